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
  // Finer than the code, where the one who raises the failure knows it:
  // what the tool tells its users and scripts apart. Callers that look at
  // the code alone see the same failures as before.
  enum class Kind {
    kGeneral,        // nothing more than the code says
    kNotConfigFile,  // kCorrupt: bytes of another kind, not a damaged file
  };

  Status() = default;
  static Status Ok() { return Status(); }
  static Status NotFound(std::string msg) {
    return {Code::kNotFound, std::move(msg)};
  }
  static Status Corrupt(std::string msg) {
    return {Code::kCorrupt, std::move(msg)};
  }
  // kCorrupt for bytes that are no configuration file at all, with the
  // message "not a configuration file: WHY".
  static Status NotConfigFile(const std::string& why) {
    Status status(Code::kCorrupt, "not a configuration file: " + why);
    status.kind_ = Kind::kNotConfigFile;
    return status;
  }
  // This failure with `message` in place of its own, of the same code and
  // kind: for naming a path in front.
  Status WithMessage(std::string message) const {
    Status status(code_, std::move(message));
    status.kind_ = kind_;
    return status;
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
  Kind kind() const { return kind_; }
  const std::string& message() const { return message_; }
  // The kind and the message in one line, e.g. "I/O error: x.cfg: disk full".
  std::string ToString() const;

 private:
  Status(Code code, std::string message)
      : code_(code), message_(std::move(message)) {}

  Code code_ = Code::kOk;
  Kind kind_ = Kind::kGeneral;
  std::string message_;
};

}  // namespace morvalt

#endif  // MORVALT_PLATFORM_STATUS_H_
