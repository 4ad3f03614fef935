// Reading passwords from files, the environment and the terminal.

#include "passwords.h"

#include <cstdlib>

#include "platform/file_system.h"
#include "terminal.h"
#include "tool_error.h"

namespace morvalt {
namespace {

// Each password passes through here, whatever its source. `where` names that source in the
// message, and the reason from FromUtf8 completes the sentence.
std::string InCodePage(const std::string& utf8, const std::string& where,
                       const CodePage& page) {
  std::string bytes, why;
  if (!page.FromUtf8(utf8, &bytes, &why)) {
    throw ToolError(kExitRefused, "the password from " + where + " " + why);
  }
  return bytes;
}

std::string ReadPasswordFile(const std::string& path, const CodePage& page) {
  std::string content;
  Status status = ReadWholeFile(path, &content);
  if (!status.ok()) throw ToolError(kExitCannotRead, status.message());
  // Takes off one line break at most: "abc\r\n" gives "abc", but "abc\n\n" keeps its first "\n". A
  // "\r" is dropped only when a "\n" followed it.
  if (!content.empty() && content.back() == '\n') {
    content.pop_back();
    if (!content.empty() && content.back() == '\r') content.pop_back();
  }
  return InCodePage(content, path, page);
}

}  // namespace

// The file wins over the environment, and a file that cannot be read throws instead of falling
// back to the variable. A variable set to an empty string still counts as given. On false,
// `*password` is left untouched.
bool PasswordSource::Given(std::string* password) const {
  if (!password_file_.empty()) {
    *password = ReadPasswordFile(password_file_, page_);
    return true;
  }
  if (const char* value = std::getenv(kPasswordVariable)) {
    *password = InCodePage(value, kPasswordVariable, page_);
    return true;
  }
  return false;
}

std::string PasswordSource::ForProtectedFile(const std::string& path) const {
  std::string password;
  if (Given(&password)) return password;
  std::string typed;
  if (!ReadHiddenLine("Password for " + path + ": ", &typed)) {
    throw ToolError(kExitPassword,
                    path + ": has a password; give it with --password-file, " +
                        kPasswordVariable + " or on a terminal");
  }
  return InCodePage(typed, "the terminal", page_);
}

// Does not look at kPasswordVariable: a new password comes from its own file or is typed twice.
std::string ReadNewPassword(const std::string& new_password_file,
                            const std::string& path, const CodePage& page) {
  if (!new_password_file.empty()) {
    return ReadPasswordFile(new_password_file, page);
  }
  std::string first, second;
  if (!ReadHiddenLine("New password for " + path + ": ", &first)) {
    throw ToolError(kExitPassword,
                    path +
                        ": no terminal to type the new password on; give "
                        "it with --new-password-file");
  }
  if (!ReadHiddenLine("Repeat the new password: ", &second)) {
    throw ToolError(kExitPassword, path + ": no password typed");
  }
  // Compared as typed, before conversion, so a character the code page cannot hold is reported
  // only once both entries agree.
  if (first != second) {
    throw ToolError(kExitPassword, path + ": the new passwords differ");
  }
  return InCodePage(first, "the terminal", page);
}

}  // namespace morvalt
