// The small result every fallible step inside the library returns: success,
// or a kind of failure with a message naming the defect.

#ifndef MORVALT_PLATFORM_STATUS_H_
#define MORVALT_PLATFORM_STATUS_H_

#include <string>
#include <utility>

namespace morvalt {

class [[nodiscard]] Status {
 public:
  enum class Code {
    kOk,
    kNotFound,       // no such file, section or key
    kCorrupt,        // not a configuration file, or a damaged one
    kWrongPassword,  // the file's password differs from the one given
    kRefused,        // a text or number the format cannot hold
    kIoError,        // the operating system refused a file operation
  };

  Status() = default;
  static Status Ok() { return Status(); }
  static Status NotFound(std::string msg) {
    return {Code::kNotFound, std::move(msg)};
  }
  static Status Corrupt(std::string msg) {
    return {Code::kCorrupt, std::move(msg)};
  }
  static Status WrongPassword() {
    return {Code::kWrongPassword, "wrong password"};
  }
  static Status Refused(std::string msg) {
    return {Code::kRefused, std::move(msg)};
  }
  static Status IoError(std::string msg) {
    return {Code::kIoError, std::move(msg)};
  }

  bool ok() const { return code_ == Code::kOk; }
  Code code() const { return code_; }
  const std::string& message() const { return message_; }
  // The kind and the message in one line, e.g. "I/O error: x.cfg: disk full".
  std::string ToString() const;

 private:
  Status(Code code, std::string message)
      : code_(code), message_(std::move(message)) {}

  Code code_ = Code::kOk;
  std::string message_;
};

}  // namespace morvalt

#endif  // MORVALT_PLATFORM_STATUS_H_
