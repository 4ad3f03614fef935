// morvalt_last_error and the thread's record of its last failure.

#include <cstring>
#include <new>
#include <string>

#include "api/last_error.h"
#include "morvalt_ext.h"

namespace morvalt {
namespace {

// Room kept for the message from the start, so that noting a failure (an
// allocation failure above all) seldom has to allocate.
constexpr size_t kMessageRoom = 512;

struct LastError {
  FailureKind kind = FailureKind::kNone;
  std::string message;
  LastError() {
    try {
      message.reserve(kMessageRoom);
    } catch (...) {
      // Noting a failure copes with a message it cannot store.
    }
  }
};

LastError& ThisThreads() {
  thread_local LastError last;
  return last;
}

}  // namespace

FailureKind KindOf(const Status& status, FailedStep step,
                   bool waited_out_bound) {
  switch (status.code()) {
    case Status::Code::kOk:
      return FailureKind::kNone;
    case Status::Code::kNotFound:
      return FailureKind::kNotFound;
    case Status::Code::kCorrupt:
      return FailureKind::kNotAConfiguration;
    case Status::Code::kWrongPassword:
      return FailureKind::kWrongPassword;
    case Status::Code::kRefused:
      return FailureKind::kInvalidText;
    case Status::Code::kIoError:
      break;
  }
  if (waited_out_bound) return FailureKind::kLocked;
  return step == FailedStep::kRead ? FailureKind::kCannotRead
                                   : FailureKind::kCannotWrite;
}

void NoteSuccess() noexcept {
  LastError& last = ThisThreads();
  last.kind = FailureKind::kNone;
  last.message.clear();
}

void NoteFailure(FailureKind kind, std::string_view path,
                 std::string_view why) noexcept {
  LastError& last = ThisThreads();
  last.kind = kind;
  try {
    // Most messages of the lower layers name the file already.
    last.message.clear();
    if (!path.empty() && why.find(path) == std::string_view::npos) {
      last.message.append(path).append(": ");
    }
    last.message.append(why);
  } catch (...) {
    last.message.clear();
  }
}

void NoteStatus(const Status& status, FailedStep step, std::string_view path,
                bool waited_out_bound) noexcept {
  if (status.ok()) return NoteSuccess();
  NoteFailure(KindOf(status, step, waited_out_bound), path, status.message());
}

void NoteException() noexcept {
  try {
    throw;
  } catch (const std::bad_alloc&) {
    NoteFailure(FailureKind::kOutOfMemory, "", "out of memory");
  } catch (...) {
    NoteFailure(FailureKind::kOutOfMemory, "", "out of memory");
  }
}

}  // namespace morvalt

int morvalt_last_error(int* kind, char* message, unsigned long size) {
  const morvalt::LastError& last = morvalt::ThisThreads();
  const int result = static_cast<int>(last.kind);
  if (kind != nullptr) *kind = result;
  if (message != nullptr && size != 0) {
    const size_t length =
        last.message.size() < size - 1 ? last.message.size() : size - 1;
    std::memcpy(message, last.message.data(), length);
    message[length] = '\0';
  }
  return result;
}
