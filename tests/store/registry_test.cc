// The open-configuration registry: handle values, handle checks, reference
// counts, freeing, and finding an open path.

#include "store/registry.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "support/posix_only.h"

namespace morvalt {
namespace {

class RegistryTest : public ::testing::Test {
 protected:
  // Every test starts from, and leaves behind, an empty registry.
  void SetUp() override { ReleaseAllCfgs(); }
  void TearDown() override {
    ReleaseAllCfgs();
    EXPECT_EQ(OpenCfgCount(), 0u);
  }

  static Config* Register(const std::string& path, int32_t refs = 1) {
    Config* cfg = RegisterCfg(NewCfg(path, "", FormatVersion::kVersion20));
    cfg->ref_count = refs;
    return cfg;
  }
};

TEST_F(RegistryTest, HandlesAreNeverZeroOrOneAndAllDiffer) {
  std::set<unsigned long> handles;
  for (int i = 0; i < 25; ++i) {
    Config* cfg = Register("c" + std::to_string(i) + ".cfg");
    EXPECT_NE(cfg->handle, 0u);
    EXPECT_NE(cfg->handle, 1u);
    EXPECT_TRUE(handles.insert(cfg->handle).second) << cfg->handle;
    EXPECT_EQ(LookupCfg(cfg->handle), cfg);
  }
  EXPECT_EQ(OpenCfgCount(), 25u);
}

TEST_F(RegistryTest, HandlesAreNeverGivenOutTwice) {
  std::set<unsigned long> given;
  std::vector<unsigned long> retired;
  auto take = [&](Config* cfg) {
    EXPECT_TRUE(given.insert(cfg->handle).second) << "reused " << cfg->handle;
    return cfg->handle;
  };
  // Released one by one, then all at once, then released again: new
  // configurations, even of the same paths, get new handles every time.
  for (int round = 0; round < 3; ++round) {
    std::vector<unsigned long> now;
    for (const char* path : {"a.cfg", "b.cfg", "c.cfg"}) {
      now.push_back(take(Register(path)));
    }
    for (unsigned long old : retired) {
      EXPECT_EQ(LookupCfg(old), nullptr) << old;
    }
    if (round == 1) {
      ReleaseAllCfgs();
    } else {
      for (unsigned long handle : now) ReleaseCfg(handle);
    }
    retired.insert(retired.end(), now.begin(), now.end());
    EXPECT_EQ(OpenCfgCount(), 0u);
  }
  for (unsigned long old : retired) EXPECT_EQ(LookupCfg(old), nullptr) << old;
}

TEST_F(RegistryTest, LookupTurnsAwayEveryOtherNumber) {
  Config* a = Register("a.cfg");
  Config* b = Register("b.cfg");
  const unsigned long kNumbers[] = {
      0,
      1,
      b->handle + 1,  // the next handle, not yet given out
      b->handle + 1000,
      ULONG_MAX,
      ULONG_MAX - 1,
      // A record's own address is no handle here.
      static_cast<unsigned long>(reinterpret_cast<uintptr_t>(a)),
      static_cast<unsigned long>(reinterpret_cast<uintptr_t>(b)),
  };
  for (unsigned long number : kNumbers) {
    if (number == a->handle || number == b->handle) continue;
    EXPECT_EQ(LookupCfg(number), nullptr) << number;
  }
  EXPECT_EQ(LookupCfg(a->handle), a);
  EXPECT_EQ(LookupCfg(b->handle), b);
}

// A second open of an open path: the password must be the configuration's
// byte for byte, and each share is one more reference.
TEST_F(RegistryTest, ShareChecksThePasswordAndCountsTheOpen) {
  Config* first = Register("shared.cfg");
  first->password = "Secret";
  EXPECT_EQ(ShareCfg(*first, "secret").code(), Status::Code::kWrongPassword);
  EXPECT_EQ(ShareCfg(*first, "").code(), Status::Code::kWrongPassword);
  EXPECT_EQ(first->ref_count, 1);
  ASSERT_TRUE(ShareCfg(*first, "Secret").ok());
  EXPECT_EQ(first->ref_count, 2);
  EXPECT_EQ(OpenCfgCount(), 1u);

  first->ref_count = INT32_MAX;
  EXPECT_EQ(ShareCfg(*first, "Secret").code(), Status::Code::kRefused);
  EXPECT_EQ(first->ref_count, INT32_MAX);
}

TEST_F(RegistryTest, ReleaseDropsOneReferenceAndFreesWithTheLast) {
  Config* shared = Register("shared.cfg", 3);
  Config* bystander = Register("other.cfg");
  const unsigned long handle = shared->handle;

  ReleaseCfg(handle);
  EXPECT_EQ(LookupCfg(handle), shared);
  EXPECT_EQ(shared->ref_count, 2);
  ReleaseCfg(handle);
  EXPECT_EQ(LookupCfg(handle), shared);
  EXPECT_EQ(shared->ref_count, 1);
  EXPECT_EQ(OpenCfgCount(), 2u);

  ReleaseCfg(handle);
  EXPECT_EQ(LookupCfg(handle), nullptr);
  EXPECT_EQ(FindOpenCfg("shared.cfg"), nullptr);
  EXPECT_EQ(OpenCfgCount(), 1u);

  // Once freed, the handle does nothing, however often it comes back.
  ReleaseCfg(handle);
  ReleaseCfg(handle);
  EXPECT_EQ(LookupCfg(bystander->handle), bystander);
  EXPECT_EQ(bystander->ref_count, 1);
  EXPECT_EQ(OpenCfgCount(), 1u);
}

TEST_F(RegistryTest, ReleaseOfAnInvalidHandleChangesNothing) {
  Config* a = Register("a.cfg", 2);
  for (unsigned long number : {0ul, 1ul, a->handle + 1, ULONG_MAX}) {
    ReleaseCfg(number);
    EXPECT_EQ(OpenCfgCount(), 1u) << number;
    EXPECT_EQ(a->ref_count, 2) << number;
  }
}

TEST_F(RegistryTest, ReleaseAllFreesWhateverTheCounts) {
  std::vector<unsigned long> handles;
  for (int32_t refs : {5, 1, 2}) {
    handles.push_back(
        Register("r" + std::to_string(refs) + ".cfg", refs)->handle);
  }
  ReleaseAllCfgs();
  EXPECT_EQ(OpenCfgCount(), 0u);
  for (unsigned long handle : handles) {
    EXPECT_EQ(LookupCfg(handle), nullptr) << handle;
    ReleaseCfg(handle);  // a later close of an old handle does nothing
  }
  EXPECT_EQ(FindOpenCfg("r5.cfg"), nullptr);

  ReleaseAllCfgs();  // with nothing open
  EXPECT_EQ(OpenCfgCount(), 0u);

  // The registry starts afresh: a path opened again is a new configuration.
  Config* again = Register("r5.cfg");
  EXPECT_EQ(again->ref_count, 1);
  EXPECT_EQ(FindOpenCfg("r5.cfg"), again);
  EXPECT_EQ(OpenCfgCount(), 1u);
}

TEST_F(RegistryTest, FindOpenCfgComparesPathsExactly) {
  if (!morvalt_test::kPosix)
    GTEST_SKIP() << "file names are case-sensitive only on POSIX";
  // File names are case-sensitive here: A.cfg and a.cfg are two files.
  Config* upper = Register("/data/A.cfg");
  Config* lower = Register("/data/a.cfg");
  static const struct {
    const char* path;
    int index;  // 0 upper, 1 lower, -1 none
  } kCases[] = {
      {"/data/A.cfg", 0},
      {"/data/a.cfg", 1},
      {"/data/A.CFG", -1},
      {"/DATA/a.cfg", -1},
      {"/data//a.cfg", -1},  // other spellings of one file stay apart
      {"/data/./a.cfg", -1},
      {"data/a.cfg", -1},
      {"/data/a.cfg ", -1},
      {"/data/a.cf", -1},
      {"", -1},
  };
  Config* const kExpected[] = {upper, lower};
  for (const auto& c : kCases) {
    EXPECT_EQ(FindOpenCfg(c.path), c.index < 0 ? nullptr : kExpected[c.index])
        << c.path;
  }
}

TEST_F(RegistryTest, FindOpenCfgTakesTheOldestMatch) {
  Config* first = Register("same.cfg");
  Register("between.cfg");
  Config* second = Register("same.cfg");
  Config* third = Register("same.cfg");
  EXPECT_EQ(FindOpenCfg("same.cfg"), first);
  ReleaseCfg(first->handle);
  EXPECT_EQ(FindOpenCfg("same.cfg"), second);
  ReleaseCfg(second->handle);
  EXPECT_EQ(FindOpenCfg("same.cfg"), third);
  ReleaseCfg(third->handle);
  EXPECT_EQ(FindOpenCfg("same.cfg"), nullptr);
  EXPECT_NE(FindOpenCfg("between.cfg"), nullptr);
}

TEST_F(RegistryTest, UnregisterHandsTheRecordBack) {
  Config* a = Register("a.cfg");
  Config* b = Register("b.cfg");
  const unsigned long handle = a->handle;

  std::unique_ptr<Config> owned = UnregisterCfg(a);
  ASSERT_EQ(owned.get(), a);
  EXPECT_EQ(LookupCfg(handle), nullptr);
  EXPECT_EQ(FindOpenCfg("a.cfg"), nullptr);
  EXPECT_EQ(OpenCfgCount(), 1u);
  EXPECT_EQ(LookupCfg(b->handle), b);

  // A record that is no longer registered is not taken out a second time.
  EXPECT_EQ(UnregisterCfg(owned.get()), nullptr);
  EXPECT_EQ(OpenCfgCount(), 1u);
}

}  // namespace
}  // namespace morvalt
