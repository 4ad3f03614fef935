// Every change that saves, with a file operation failing at each step of its
// save in turn: the file then holds the old state or the new one, a result
// says which, no temporary file stays, and the next save writes it all.

#include "platform/fault_injection.h"

#include <gtest/gtest.h>
#include <morvalt.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "reliability/cfg_state.h"
#include "store/registry.h"
#include "support/file_bytes.h"
#include "support/temp_dir.h"

namespace morvalt_test {
namespace {

namespace fs = std::filesystem;
using morvalt::FileFault;
using morvalt::FileOp;

struct Changer {
  const char* name;
  bool has_result;
  bool (*change)(unsigned long h);  // the result, or true where there is none
};

const Changer kChangers[] = {
    {"cfgSetValue text", true,
     [](unsigned long h) { return cfgSetValue(h, "Main", "Title", "new", 0); }},
    {"cfgSetValue text, new section", true,
     [](unsigned long h) { return cfgSetValue(h, "Added", "k", "v", 0); }},
    {"cfgSetValue long", true,
     [](unsigned long h) { return cfgSetValue(h, "Main", "Port", 8080L); }},
    {"cfgSetMemo", false,
     [](unsigned long h) {
       cfgSetMemo(h, "new file memo");
       return true;
     }},
    {"cfgSetSectionMemo", false,
     [](unsigned long h) {
       cfgSetSectionMemo(h, "Main", "new section memo");
       return true;
     }},
    {"cfgSetKeyMemo", false,
     [](unsigned long h) {
       cfgSetKeyMemo(h, "Main", "Port", "new key memo");
       return true;
     }},
    {"cfgEraseKey", true,
     [](unsigned long h) { return cfgEraseKey(h, "Main", "Title"); }},
    {"cfgEraseSection", true,
     [](unsigned long h) { return cfgEraseSection(h, "Other"); }},
    {"cfgEditSectionName", false,
     [](unsigned long h) {
       cfgEditSectionName(h, "Other", "Renamed");
       return true;
     }},
    {"cfgEditKeyName", false,
     [](unsigned long h) {
       cfgEditKeyName(h, "Main", "Port", "Renamed");
       return true;
     }},
    {"cfgSetPassword", true,
     [](unsigned long h) { return cfgSetPassword(h, "changed password"); }},
};

struct Fault {
  const char* name;
  FileFault fault;   // nth is set per step
  bool writes_only;  // only meaningful at a write
};

const Fault kFaults[] = {
    {"ENOSPC", {0, ENOSPC, false, false}, false},
    {"EIO", {0, EIO, false, false}, false},
    {"EACCES", {0, EACCES, false, false}, false},
    {"short write", {0, 0, true, false}, true},
    {"short write, then ENOSPC on", {0, ENOSPC, true, true}, true},
};

FileFault At(const Fault& fault, int nth) {
  FileFault placed = fault.fault;
  placed.nth = nth;
  return placed;
}

// A save survives a short write (the rest is written after it) and a failed
// sync of the directory (the new file is in place by then); every other
// fault must leave the old file.
bool SaveSurvives(const Fault& fault, const std::vector<FileOp>& ops, int nth) {
  if (fault.fault.short_write && !fault.fault.sticky) return true;
  if (fault.fault.short_write) return false;
  bool renamed = false;
  for (int i = 0; i < nth - 1; ++i) renamed |= ops[i] == FileOp::kRename;
  return renamed;
}

// Where the configuration lives: a plain file, or a file with a password
// reached through a symbolic link from another folder.
struct Layout {
  const char* name;
  const char* password;
  bool through_link;
};

const Layout kLayouts[] = {
    {"plain file", "", false},
    {"password, through a link", "pw", true},
};

class FaultInjectionTest : public ::testing::Test {
 protected:
  void TearDown() override {
    (void)morvalt::DisarmFileFault();
    cfgCloseAll();
  }

  // Makes the file every run starts from.
  void Prepare(const Layout& layout) {
    cfgCloseAll();
    layout_ = &layout;
    if (layout.through_link) fs::create_directory(dir_.File("real"));
    unsigned long h = cfgOpenFile(Target().c_str(), layout.password);
    ASSERT_GT(h, 1u);
    ASSERT_TRUE(cfgSetValue(h, "Main", "Port", 42L));
    ASSERT_TRUE(cfgSetValue(h, "Main", "Title", "Front desk", 0));
    ASSERT_TRUE(cfgSetValue(h, "Other", "k", "v", 0));
    cfgSetKeyMemo(h, "Main", "Port", "TCP port");
    cfgCloseAll();
    if (layout.through_link) {
      fs::create_symlink("real/c.cfg", dir_.File("c.cfg"));
    }
    base_bytes_ = ReadBytes(Target());
    ASSERT_FALSE(base_bytes_.empty());
  }

  std::string Path() const { return dir_.File("c.cfg"); }
  // Another spelling of the path: a configuration of its own, read from
  // disk, while the first stays open.
  std::string OtherSpelling() const { return dir_.path() + "/./c.cfg"; }
  std::string Target() const {
    return layout_->through_link ? dir_.File("real/c.cfg") : Path();
  }

  // The file as a fresh open sees it, or "" when it does not open.
  std::string OnDisk(const std::string& password) {
    unsigned long h = cfgOpenFile(OtherSpelling().c_str(), password.c_str());
    if (h <= 1) return "";
    std::string state = Describe(*morvalt::LookupCfg(h));
    cfgClose(h);
    return state;
  }

  // Nothing in the folders but the configuration (and the link).
  void ExpectNoTemporaryFile() {
    if (layout_->through_link) {
      EXPECT_EQ(dir_.Names(), (std::vector<std::string>{"c.cfg", "real"}));
      std::vector<std::string> real;
      for (const auto& entry : fs::directory_iterator(dir_.File("real"))) {
        real.push_back(entry.path().filename().string());
      }
      EXPECT_EQ(real, std::vector<std::string>{"c.cfg"});
      EXPECT_TRUE(fs::is_symlink(Path()));
    } else {
      EXPECT_EQ(dir_.Names(), std::vector<std::string>{"c.cfg"});
    }
  }

  // Runs `changer` from the prepared file with `fault` armed; returns the
  // operations its save made.
  std::vector<FileOp> RunChanger(const Changer& changer, const FileFault& fault,
                                 bool* saved) {
    cfgCloseAll();
    WriteBytes(Target(), base_bytes_);
    const unsigned long h = cfgOpenFile(Path().c_str(), layout_->password);
    EXPECT_GT(h, 1u);
    const std::string before = Describe(*morvalt::LookupCfg(h));
    // As another process would, another spelling changes the file, so the
    // change must read it first.
    std::string disk_before = before;
    if (changed_elsewhere_) {
      unsigned long other =
          cfgOpenFile(OtherSpelling().c_str(), layout_->password);
      EXPECT_TRUE(cfgSetValue(other, "Elsewhere", "k", "v", 0));
      cfgClose(other);
      disk_before = OnDisk(layout_->password);
    }
    const std::string bytes_before = ReadBytes(Target());

    morvalt::ArmFileFault(fault);
    const bool result = changer.change(h);
    const std::vector<FileOp> ops = morvalt::DisarmFileFault();

    const morvalt::Config& cfg = *morvalt::LookupCfg(h);
    const std::string in_memory = Describe(cfg);
    EXPECT_NE(in_memory, before) << "the change must change something";
    ExpectNoTemporaryFile();
    *saved = ReadBytes(Target()) != bytes_before;
    if (*saved) {
      EXPECT_EQ(OnDisk(cfg.password), in_memory) << "not the new state";
      if (changed_elsewhere_) {
        EXPECT_NE(in_memory.find("Elsewhere"), std::string::npos)
            << "the other change was lost";
      }
    } else {
      EXPECT_EQ(OnDisk(layout_->password), disk_before);  // the old bytes, too
    }
    if (changer.has_result) {
      EXPECT_EQ(result, *saved);
    }

    // The next save that works writes everything the records hold.
    EXPECT_TRUE(cfgSetValue(h, "Next", "k", "v", 0));
    const std::string expected = Describe(cfg);
    const std::string password = cfg.password;
    cfgCloseAll();
    const unsigned long reopened =
        cfgOpenFile(Path().c_str(), password.c_str());
    EXPECT_GT(reopened, 1u);
    if (reopened > 1) {
      EXPECT_EQ(Describe(*morvalt::LookupCfg(reopened)), expected);
    }
    ExpectNoTemporaryFile();
    return ops;
  }

  TempDir dir_;
  const Layout* layout_ = nullptr;
  bool changed_elsewhere_ = false;
  std::string base_bytes_;
};

// The order of the operations is what makes the save safe: the temporary
// file has its owner, attributes and then mode before its first byte (an
// ACL inherited from the folder is gone before the mode could widen it), the
// data
// is synced before the rename, and only the directory sync follows it.
TEST_F(FaultInjectionTest, SaveMakesTheSafeSequence) {
  Prepare(kLayouts[0]);
  bool saved = false;
  const std::vector<FileOp> ops = RunChanger(kChangers[0], FileFault(), &saved);
  EXPECT_TRUE(saved);
  // The change reads the locked file first, to see whether another
  // process rewrote it (an identity can repeat; the bytes tell).
  const std::vector<FileOp> expected = {
      FileOp::kLock,       FileOp::kRead,   FileOp::kCreate, FileOp::kChown,
      FileOp::kAttributes, FileOp::kChmod,  FileOp::kWrite,  FileOp::kSync,
      FileOp::kClose,      FileOp::kRename, FileOp::kSync};
  EXPECT_EQ(ops, expected);

  // When another process changed the file, the same steps merge it in.
  changed_elsewhere_ = true;
  std::vector<FileOp> refreshed = RunChanger(kChangers[0], FileFault(), &saved);
  EXPECT_TRUE(saved);
  EXPECT_EQ(refreshed, expected);
}

TEST_F(FaultInjectionTest, EveryChangerSurvivesAFaultAtEachStep) {
  int injected = 0;
  for (const bool changed_elsewhere : {false, true}) {
    changed_elsewhere_ = changed_elsewhere;
    SCOPED_TRACE(changed_elsewhere ? "file changed by another process"
                                   : "file unchanged since read");
    for (const Layout& layout : kLayouts) {
      SCOPED_TRACE(layout.name);
      fs::remove_all(dir_.path());
      fs::create_directory(dir_.path());
      Prepare(layout);
      if (HasFatalFailure()) return;
      for (const Changer& changer : kChangers) {
        bool saved = false;
        const std::vector<FileOp> ops =
            RunChanger(changer, FileFault(), &saved);
        ASSERT_TRUE(saved) << changer.name;
        ASSERT_GE(ops.size(), 6u) << changer.name << ": the seam saw no save";
        for (int nth = 1; nth <= static_cast<int>(ops.size()); ++nth) {
          for (const Fault& fault : kFaults) {
            if (fault.writes_only && ops[nth - 1] != FileOp::kWrite) continue;
            SCOPED_TRACE(std::string(changer.name) + ", " + fault.name +
                         " at " + morvalt::FileOpName(ops[nth - 1]) +
                         " (operation " + std::to_string(nth) + ")");
            RunChanger(changer, At(fault, nth), &saved);
            EXPECT_EQ(saved, SaveSurvives(fault, ops, nth));
            ++injected;
          }
        }
      }
    }
  }
  std::cout << "[ figures  ] " << injected
            << " faults injected into saves, all survived\n";
  RecordProperty("faults_injected", injected);
}

// cfgOpenFile of a new path writes the empty file the same safe way; when
// that fails it returns 0, registers nothing and leaves nothing behind.
TEST_F(FaultInjectionTest, CreatingANewFileSurvivesAFaultAtEachStep) {
  layout_ = &kLayouts[0];
  int injected = 0;
  for (const char* password : {"", "pw"}) {
    cfgCloseAll();
    fs::remove(Path());
    morvalt::ArmFileFault(FileFault());
    ASSERT_GT(cfgOpenFile(Path().c_str(), password), 1u);
    const std::vector<FileOp> ops = morvalt::DisarmFileFault();
    ASSERT_GE(ops.size(), 5u) << "the seam saw no save";
    for (int nth = 1; nth <= static_cast<int>(ops.size()); ++nth) {
      for (const Fault& fault : kFaults) {
        if (fault.writes_only && ops[nth - 1] != FileOp::kWrite) continue;
        SCOPED_TRACE(std::string("password \"") + password + "\", " +
                     fault.name + " at " + morvalt::FileOpName(ops[nth - 1]) +
                     " (operation " + std::to_string(nth) + ")");
        cfgCloseAll();
        fs::remove(Path());
        morvalt::ArmFileFault(At(fault, nth));
        unsigned long h = cfgOpenFile(Path().c_str(), password);
        (void)morvalt::DisarmFileFault();
        ++injected;
        EXPECT_EQ(h > 1, SaveSurvives(fault, ops, nth));
        if (h == 0) {
          EXPECT_EQ(dir_.Names(), std::vector<std::string>{});
          EXPECT_EQ(morvalt::OpenCfgCount(), 0u);
          h = cfgOpenFile(Path().c_str(), password);  // works once mended
        }
        ASSERT_GT(h, 1u);
        EXPECT_EQ(dir_.Names(), std::vector<std::string>{"c.cfg"});
        EXPECT_EQ(OnDisk(password), Describe(*morvalt::LookupCfg(h)));
        EXPECT_TRUE(cfgSetValue(h, "S", "k", "v", 0));
        const std::string expected = Describe(*morvalt::LookupCfg(h));
        cfgCloseAll();
        h = cfgOpenFile(Path().c_str(), password);
        ASSERT_GT(h, 1u);
        EXPECT_EQ(Describe(*morvalt::LookupCfg(h)), expected);
      }
    }
  }
  std::cout << "[ figures  ] " << injected
            << " faults injected into the creation of a new file\n";
  RecordProperty("faults_injected", injected);
}

}  // namespace
}  // namespace morvalt_test
