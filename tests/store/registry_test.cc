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

  static _struct_Cfg* Register(const std::string& path, int32_t refs = 1) {
    _struct_Cfg* cfg = RegisterCfg(NewCfg(path, "", 20));
    cfg->refCount = refs;
    return cfg;
  }
};

TEST_F(RegistryTest, HandlesAreNeverZeroOrOneAndAllDiffer) {
  std::set<unsigned long> handles;
  for (int i = 0; i < 25; ++i) {
    _struct_Cfg* cfg = Register("c" + std::to_string(i) + ".cfg");
    EXPECT_NE(cfg->self, 0u);
    EXPECT_NE(cfg->self, 1u);
    EXPECT_TRUE(handles.insert(cfg->self).second) << cfg->self;
    EXPECT_EQ(LookupCfg(cfg->self), cfg);
  }
  EXPECT_EQ(OpenCfgCount(), 25u);
}

TEST_F(RegistryTest, HandlesAreNeverGivenOutTwice) {
  std::set<unsigned long> given;
  std::vector<unsigned long> retired;
  auto take = [&](_struct_Cfg* cfg) {
    EXPECT_TRUE(given.insert(cfg->self).second) << "reused " << cfg->self;
    return cfg->self;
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
  _struct_Cfg* a = Register("a.cfg");
  _struct_Cfg* b = Register("b.cfg");
  const unsigned long kNumbers[] = {
      0,
      1,
      b->self + 1,  // the next handle, not yet given out
      b->self + 1000,
      ULONG_MAX,
      ULONG_MAX - 1,
      // A record's own address is no handle here.
      static_cast<unsigned long>(reinterpret_cast<uintptr_t>(a)),
      static_cast<unsigned long>(reinterpret_cast<uintptr_t>(b)),
  };
  for (unsigned long number : kNumbers) {
    if (number == a->self || number == b->self) continue;
    EXPECT_EQ(LookupCfg(number), nullptr) << number;
  }
  EXPECT_EQ(LookupCfg(a->self), a);
  EXPECT_EQ(LookupCfg(b->self), b);
}

TEST_F(RegistryTest, ReleaseDropsOneReferenceAndFreesWithTheLast) {
  _struct_Cfg* shared = Register("shared.cfg", 3);
  _struct_Cfg* bystander = Register("other.cfg");
  const unsigned long handle = shared->self;

  ReleaseCfg(handle);
  EXPECT_EQ(LookupCfg(handle), shared);
  EXPECT_EQ(shared->refCount, 2);
  ReleaseCfg(handle);
  EXPECT_EQ(LookupCfg(handle), shared);
  EXPECT_EQ(shared->refCount, 1);
  EXPECT_EQ(OpenCfgCount(), 2u);

  ReleaseCfg(handle);
  EXPECT_EQ(LookupCfg(handle), nullptr);
  EXPECT_EQ(FindOpenCfg("shared.cfg"), nullptr);
  EXPECT_EQ(OpenCfgCount(), 1u);

  // Once freed, the handle does nothing, however often it comes back.
  ReleaseCfg(handle);
  ReleaseCfg(handle);
  EXPECT_EQ(LookupCfg(bystander->self), bystander);
  EXPECT_EQ(bystander->refCount, 1);
  EXPECT_EQ(OpenCfgCount(), 1u);
}

TEST_F(RegistryTest, ReleaseOfAnInvalidHandleChangesNothing) {
  _struct_Cfg* a = Register("a.cfg", 2);
  for (unsigned long number : {0ul, 1ul, a->self + 1, ULONG_MAX}) {
    ReleaseCfg(number);
    EXPECT_EQ(OpenCfgCount(), 1u) << number;
    EXPECT_EQ(a->refCount, 2) << number;
  }
}

TEST_F(RegistryTest, ReleaseAllFreesWhateverTheCounts) {
  std::vector<unsigned long> handles;
  for (int32_t refs : {5, 1, 2}) {
    handles.push_back(
        Register("r" + std::to_string(refs) + ".cfg", refs)->self);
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
  _struct_Cfg* again = Register("r5.cfg");
  EXPECT_EQ(again->refCount, 1);
  EXPECT_EQ(FindOpenCfg("r5.cfg"), again);
  EXPECT_EQ(OpenCfgCount(), 1u);
}

TEST_F(RegistryTest, FindOpenCfgComparesPathsExactly) {
  // File names are case-sensitive here: A.cfg and a.cfg are two files.
  _struct_Cfg* upper = Register("/data/A.cfg");
  _struct_Cfg* lower = Register("/data/a.cfg");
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
  _struct_Cfg* const kExpected[] = {upper, lower};
  for (const auto& c : kCases) {
    EXPECT_EQ(FindOpenCfg(c.path), c.index < 0 ? nullptr : kExpected[c.index])
        << c.path;
  }
}

TEST_F(RegistryTest, FindOpenCfgTakesTheOldestMatch) {
  _struct_Cfg* first = Register("same.cfg");
  Register("between.cfg");
  _struct_Cfg* second = Register("same.cfg");
  _struct_Cfg* third = Register("same.cfg");
  EXPECT_EQ(FindOpenCfg("same.cfg"), first);
  ReleaseCfg(first->self);
  EXPECT_EQ(FindOpenCfg("same.cfg"), second);
  ReleaseCfg(second->self);
  EXPECT_EQ(FindOpenCfg("same.cfg"), third);
  ReleaseCfg(third->self);
  EXPECT_EQ(FindOpenCfg("same.cfg"), nullptr);
  EXPECT_NE(FindOpenCfg("between.cfg"), nullptr);
}

TEST_F(RegistryTest, UnregisterHandsTheRecordBack) {
  _struct_Cfg* a = Register("a.cfg");
  _struct_Cfg* b = Register("b.cfg");
  const unsigned long handle = a->self;

  std::unique_ptr<_struct_Cfg> owned = UnregisterCfg(a);
  ASSERT_EQ(owned.get(), a);
  EXPECT_EQ(LookupCfg(handle), nullptr);
  EXPECT_EQ(FindOpenCfg("a.cfg"), nullptr);
  EXPECT_EQ(OpenCfgCount(), 1u);
  EXPECT_EQ(LookupCfg(b->self), b);

  // A record that is no longer registered is not taken out a second time.
  EXPECT_EQ(UnregisterCfg(owned.get()), nullptr);
  EXPECT_EQ(OpenCfgCount(), 1u);
}

}  // namespace
}  // namespace morvalt
