// Where the tool's passwords come from. Never the command line, where other
// users could read them from the process list: a file, the environment, or
// a prompt on the terminal. Passwords are typed in UTF-8 and used in the
// file's code page, like every other text.

#ifndef MORVALT_TOOLS_FILES_PASSWORDS_H_
#define MORVALT_TOOLS_FILES_PASSWORDS_H_

#include <string>

#include "text/code_page.h"

namespace morvalt {

// The environment variable that may hold the password.
inline constexpr char kPasswordVariable[] = "MORVALT_PASSWORD";

// The most a password file may hold, one trailing line break aside: a
// longer one (/dev/zero, a file given by mistake) is refused unread.
inline constexpr size_t kPasswordFileLimit = 256;

// The password of the configuration a command works on.
class PasswordSource {
 public:
  // `password_file` is the --password-file argument, empty when absent;
  // "-" is standard input.
  PasswordSource(std::string password_file, const CodePage& page)
      : password_file_(std::move(password_file)), page_(page) {}

  // The password given without asking: the content of the password file
  // (one trailing line break is not part of it), else MORVALT_PASSWORD when
  // it is set (also to the empty text). False when neither is given.
  // Throws ToolError when the file cannot be read or the text does not fit
  // the code page.
  bool Given(std::string* password) const;
  // The same, with `*source` saying where it came from, for messages:
  // "MORVALT_PASSWORD is set", "--password-file gives one".
  bool Given(std::string* password, std::string* source) const;

  // The password for `path`, a file that has one: the given one, else one
  // asked for on the terminal. Throws ToolError (ErrorKind::kPassword) when
  // there is no terminal to ask on.
  std::string ForProtectedFile(const std::string& path) const;

 private:
  std::string password_file_;
  const CodePage& page_;
};

// A new password for `path`: the content of `new_password_file` when it is
// not empty, else typed twice on the terminal without echo. Throws ToolError
// when the two differ, there is no terminal, or the text does not fit the
// code page.
std::string ReadNewPassword(const std::string& new_password_file,
                            const std::string& path, const CodePage& page);

}  // namespace morvalt

#endif  // MORVALT_TOOLS_FILES_PASSWORDS_H_
