// Why the last call on this thread failed, as morvalt_last_error reports it:
// a kind and a one-line message naming the file, kept per thread.

#ifndef MORVALT_API_LAST_ERROR_H_
#define MORVALT_API_LAST_ERROR_H_

#include <string>
#include <string_view>

#include "platform/status.h"
#include "store/records.h"

namespace morvalt {

// The kinds of morvalt_ext.h, by the same numbers.
enum class FailureKind : int {
  kNone = 0,
  kNotFound = 1,
  kWrongPassword = 2,
  kNotAConfiguration = 3,
  kCannotRead = 4,
  kCannotWrite = 5,
  kLocked = 6,
  kInvalidText = 7,
  kOutOfMemory = 8,
  kInvalidHandle = 9,
};

// Which step a status came from: the same I/O error means "cannot read"
// from the lock and the refresh, "cannot write" from the save.
enum class FailedStep { kRead, kWrite };

// The kind a failed step's status stands for. An I/O error of a lock that
// waited out the whole bound is a lock held by another.
FailureKind KindOf(const Status& status, FailedStep step,
                   bool waited_out_bound = false);

// What the call now ending on this thread reports. None of them throws.
void NoteSuccess() noexcept;
void NoteFailure(FailureKind kind, std::string_view path,
                 std::string_view why) noexcept;
void NoteStatus(const Status& status, FailedStep step, std::string_view path,
                bool waited_out_bound = false) noexcept;
// A change refused before it began: notes why, naming the configuration's
// file where there is one. What is missing is the configuration itself (a
// null `cfg`: the handle is invalid) or a record or name it was to find.
inline void NoteMissing(const Config* cfg) noexcept {
  if (cfg == nullptr) {
    NoteFailure(FailureKind::kInvalidHandle, "", "invalid handle");
  } else {
    NoteFailure(FailureKind::kNotFound, cfg->path, "no such section or key");
  }
}
inline void NoteUnfit(const Config* cfg = nullptr) noexcept {
  NoteFailure(FailureKind::kInvalidText, cfg != nullptr ? cfg->path : "",
              "a text the file format cannot hold");
}

// The exception a call is ending by (inside a catch handler): out of
// memory for an allocation that failed.
void NoteException() noexcept;

}  // namespace morvalt

#endif  // MORVALT_API_LAST_ERROR_H_
