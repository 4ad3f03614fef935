// Power cuts during each writing export: every state the ordered and the
// weak persistence models allow opens as the records before the call or
// those after it, and a recording with a sync left out fails the check.

#include <gtest/gtest.h>
#include <morvalt.h>

#include <iostream>
#include <string>

#include "platform/fault_injection.h"
#include "platform/temporary_name.h"
#include "reliability/crash_check.h"
#include "reliability/crash_fixture.h"
#include "store/registry.h"
#include "support/file_bytes.h"
#include "support/temp_dir.h"

namespace morvalt_test {
namespace {

using morvalt::RecordingOptions;

const char* const kPassword = kCrashPassword;

// What happens to the folder before the recorded call.
enum class Setup {
  kPlain,             // the file as this process opened it
  kChangedElsewhere,  // another process saved first: the call refreshes
  kLeftovers,         // killed saves left temporary files: the call sweeps
  kNewPath,           // nothing there: the call is the first open
};

struct Operation {
  const char* name;
  Setup setup;
  const char* new_password;
  bool (*call)(unsigned long h);  // the result, or true where there is none
};

const Operation kOperations[] = {
    {"cfgSetValue text", Setup::kPlain, kPassword,
     [](unsigned long h) { return cfgSetValue(h, "Main", "Title", "new", 0); }},
    {"cfgSetValue long", Setup::kPlain, kPassword,
     [](unsigned long h) { return cfgSetValue(h, "Main", "Port", 8080L); }},
    {"cfgSetMemo", Setup::kPlain, kPassword,
     [](unsigned long h) {
       cfgSetMemo(h, "new file memo");
       return true;
     }},
    {"cfgSetSectionMemo", Setup::kPlain, kPassword,
     [](unsigned long h) {
       cfgSetSectionMemo(h, "Main", "new section memo");
       return true;
     }},
    {"cfgSetKeyMemo", Setup::kPlain, kPassword,
     [](unsigned long h) {
       cfgSetKeyMemo(h, "Main", "Port", "new key memo");
       return true;
     }},
    {"cfgEraseKey", Setup::kPlain, kPassword,
     [](unsigned long h) { return cfgEraseKey(h, "Main", "Title"); }},
    {"cfgEraseSection", Setup::kPlain, kPassword,
     [](unsigned long h) { return cfgEraseSection(h, "Other"); }},
    {"cfgEditSectionName", Setup::kPlain, kPassword,
     [](unsigned long h) {
       cfgEditSectionName(h, "Other", "Renamed");
       return true;
     }},
    {"cfgEditKeyName", Setup::kPlain, kPassword,
     [](unsigned long h) {
       cfgEditKeyName(h, "Main", "Port", "Renamed");
       return true;
     }},
    {"cfgSetPassword", Setup::kPlain, "changed password",
     [](unsigned long h) { return cfgSetPassword(h, "changed password"); }},
    {"refresh then save", Setup::kChangedElsewhere, kPassword,
     [](unsigned long h) { return cfgSetValue(h, "Main", "Title", "new", 0); }},
    {"leftover sweep", Setup::kLeftovers, kPassword,
     [](unsigned long h) { return cfgSetValue(h, "Main", "Title", "new", 0); }},
    {"first open of a new path", Setup::kNewPath, kPassword, nullptr},
};

class CrashStates : public ::testing::Test {
 protected:
  void TearDown() override {
    (void)morvalt::StopRecording();
    cfgCloseAll();
  }

  std::string Path() const { return dir_.File("c.cfg"); }

  // Records `operation` from its starting folder.
  RecordedCall Record(const Operation& operation,
                      const RecordingOptions& options = RecordingOptions()) {
    cfgCloseAll();
    LayOut({}, dir_.path());
    RecordedCall call;
    call.target = "c.cfg";
    call.old_password = kPassword;
    call.new_password = operation.new_password;
    unsigned long h = 0;
    if (operation.setup != Setup::kNewPath) {
      WriteBytes(Path(), CrashBaseBytes(scratch_.path()));
      h = cfgOpenFile(Path().c_str(), kPassword);
      EXPECT_GT(h, 1u);
    }
    if (operation.setup == Setup::kChangedElsewhere) {
      const std::string other = dir_.path() + "/./c.cfg";
      const unsigned long elsewhere = cfgOpenFile(other.c_str(), kPassword);
      EXPECT_TRUE(cfgSetValue(elsewhere, "Elsewhere", "k", "v", 0));
      cfgClose(elsewhere);
    }
    if (operation.setup == Setup::kLeftovers) {
      for (int i = 0; i < 2; ++i) {
        WriteBytes(dir_.File(morvalt::TemporaryNameFor("", "c.cfg")),
                   std::string(5000, 'x'));
      }
    }
    call.before = ReadFolder(dir_.path());
    morvalt::StartRecording(options);
    if (operation.call == nullptr) {
      h = cfgOpenFile(Path().c_str(), kPassword);
      call.returned_true = h > 1;
    } else {
      call.returned_true = operation.call(h);
    }
    call.ops = morvalt::StopRecording();
    call.after = ReadFolder(dir_.path());
    EXPECT_TRUE(call.returned_true) << operation.name;
    return call;
  }

  TempDir dir_;
  TempDir scratch_;
};

// The recording holds every operation that changes what the folder holds:
// replayed in full over the folder before, it gives the folder after.
TEST_F(CrashStates, RecordingReplaysToTheFolderAfterTheCall) {
  for (const Operation& operation : kOperations) {
    const RecordedCall call = Record(operation);
    EXPECT_EQ(ReplayAll(call.before, call.ops), call.after) << operation.name;
  }
}

TEST_F(CrashStates, EveryStateOpensAsTheOldOrTheNewRecords) {
  for (const Operation& operation : kOperations) {
    const RecordedCall call = Record(operation);
    // A new path's empty configuration is a single piece, so its states
    // are the few its create, write, rename and syncs allow, all of them.
    ExpectOldOrNewInEveryState(operation.name, call, scratch_.path(),
                               operation.setup == Setup::kNewPath ? 5 : 20);
  }
}

// The checker is checked: without the temporary file's sync its pages may
// be lost after the rename, and without the folder's sync the rename may
// be lost after the call returned; the weak model finds both, while the
// ordered model's rename carries the data and covers the first.
TEST_F(CrashStates, APlantedMissingSyncFailsTheWeakModel) {
  const Operation& operation = kOperations[0];
  struct Planted {
    const char* name;
    RecordingOptions options;
    bool ordered_passes;
  };
  const Planted kPlanted[] = {
      {"no file sync", {true, false}, true},
      {"no folder sync", {false, true}, false},
  };
  for (const Planted& planted : kPlanted) {
    const RecordedCall call = Record(operation, planted.options);
    const CrashCheck weak =
        CheckCrashStates(call, CrashModel::kWeak, scratch_.path());
    EXPECT_FALSE(weak.faults.empty()) << planted.name;
    const CrashCheck ordered =
        CheckCrashStates(call, CrashModel::kOrdered, scratch_.path());
    EXPECT_EQ(ordered.faults.empty(), planted.ordered_passes) << planted.name;
    std::cout << "planted fault, " << planted.name << ": weak model found "
              << weak.faults.size() << " bad states of " << weak.figures.states
              << "\n";
  }
}

}  // namespace
}  // namespace morvalt_test
