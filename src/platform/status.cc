// Status as text, for logs, test failures and the tool's messages.

#include "platform/status.h"

namespace morvalt {

std::string Status::ToString() const {
  const char* kind = "OK";
  switch (code_) {
    case Code::kOk:
      return kind;
    case Code::kNotFound:
      kind = "not found";
      break;
    case Code::kCorrupt:
      kind = "corrupt";
      break;
    case Code::kWrongPassword:
      kind = "wrong password";
      break;
    case Code::kRefused:
      kind = "refused";
      break;
    case Code::kIoError:
      kind = "I/O error";
      break;
  }
  if (message_.empty() || message_ == kind) return kind;
  return std::string(kind) + ": " + message_;
}

}  // namespace morvalt
