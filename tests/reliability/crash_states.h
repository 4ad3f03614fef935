// Builds, from a recording of a change's file operations and the folder as
// it was before, the folders a power cut at any point could leave, under an
// ordered (ext4 data=ordered) and a weak (POSIX minimum) persistence model.

#ifndef MORVALT_TESTS_RELIABILITY_CRASH_STATES_H_
#define MORVALT_TESTS_RELIABILITY_CRASH_STATES_H_

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/fault_injection.h"

namespace morvalt_test {

// The regular files of one folder: name to content.
using FolderImage = std::map<std::string, std::string>;

// What the disk keeps of operations that were asked for but not yet made
// durable by a sync.
//  kOrdered: operations before a completed sync of a file are on disk for
//    that file (its data, and the folder entries made for it), those before
//    a completed folder sync for the folder; after them a file's data
//    survives as any prefix of its 4 KiB pieces in order, the folder's
//    entries as any prefix of its creates, renames and unlinks in order, and
//    a rename that survives brings the data written to its file before it.
//  kWeak: a file's pieces written after its last sync survive as any subset;
//    a create, rename or unlink after the last folder sync survives or not,
//    each on its own (order is kept only across syncs).
enum class CrashModel { kOrdered, kWeak };

const char* CrashModelName(CrashModel model);

// The size of the pieces a file's writes reach the disk in.
constexpr size_t kPieceSize = 4096;

struct CrashState {
  FolderImage files;
  // The crash came after the last operation: the call had returned.
  bool after_return = false;
};

struct CrashFigures {
  size_t states = 0;          // distinct states visited
  size_t crash_points = 0;    // operations + 1
  size_t sampled_points = 0;  // crash points whose choices were sampled
};

// Calls `visit` once for each distinct state a crash could leave, among at
// most `limit` choices per crash point (and per surviving prefix of folder
// entries, in the ordered model); beyond it the choices are sampled with a
// fixed seed, the extremes always included.
CrashFigures BuildCrashStates(
    const FolderImage& before, const std::vector<morvalt::RecordedOp>& ops,
    CrashModel model, size_t limit,
    const std::function<void(const CrashState&)>& visit);

// The folder once every recorded operation is on disk: what the call left.
FolderImage ReplayAll(const FolderImage& before,
                      const std::vector<morvalt::RecordedOp>& ops);

}  // namespace morvalt_test

#endif  // MORVALT_TESTS_RELIABILITY_CRASH_STATES_H_
