// Checks every state a crash could leave after a recorded call: the
// configuration opens as it was before the call or as the call left it,
// and nothing is left that a later change would not remove.

#ifndef MORVALT_TESTS_RELIABILITY_CRASH_CHECK_H_
#define MORVALT_TESTS_RELIABILITY_CRASH_CHECK_H_

#include <string>
#include <vector>

#include "reliability/crash_states.h"

namespace morvalt_test {

// The call that was recorded and what it is judged against.
struct RecordedCall {
  FolderImage before;  // the folder just before the call
  FolderImage after;   // the folder once the call returned
  std::vector<morvalt::RecordedOp> ops;
  std::string target;        // the configuration's name in the folder
  std::string old_password;  // opens the file before the call
  std::string new_password;  // opens the file after it
  bool returned_true = true;
  // Other files the call writes whole beside the target (a backup), each
  // with the one content it may hold: a state holds it so or not at all.
  // Their temporary files are left to the next write of the same file.
  FolderImage side_files;
};

struct CrashCheck {
  CrashFigures figures;
  size_t old_states = 0;
  size_t new_states = 0;
  std::vector<std::string> faults;  // what was wrong, one line per state
};

// Lays out `files` as the only files of the folder `dir`.
void LayOut(const FolderImage& files, const std::string& dir);

// The regular files of `dir`.
FolderImage ReadFolder(const std::string& dir);

// Builds the states of `call` under `model` in the scratch folder `scratch`
// and checks each.
CrashCheck CheckCrashStates(const RecordedCall& call, CrashModel model,
                            const std::string& scratch);

}  // namespace morvalt_test

#endif  // MORVALT_TESTS_RELIABILITY_CRASH_CHECK_H_
