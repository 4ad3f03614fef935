// Reading passwords from files, the environment and the terminal.

#include "files/passwords.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "system/command_line.h"
#include "system/terminal.h"
#include "system/tool_error.h"
#include "system/windows_text.h"

namespace morvalt {
namespace {

// Turns a password from a file, standard input, the environment or a hidden prompt into bytes of
// the configuration's code page. Each source ends in InCodePage, so a caller gets converted bytes
// or a ToolError. PasswordSource tries the file, then the variable, and ForProtectedFile prompts
// only when neither is given. ReadNewPassword takes a file or two matching prompts and does not
// look at the environment.
std::string InCodePage(const std::string& utf8, const std::string& where,
                       const CodePage& page) {
  std::string bytes, why;
  if (!page.FromUtf8(utf8, &bytes, &why)) {
    throw ToolError(ErrorKind::kRefused,
                    "the password from " + where + " " + why);
  }
  return bytes;
}

// At most `limit` bytes of the file at `path` ("-": standard input), and
// one more when there are more.
std::string ReadAtMost(const std::string& path, size_t limit) {
  bool is_stdin = path == "-";
  std::FILE* file =
      is_stdin
          ? stdin
          : std::fopen(NativeFileName(path, ErrorKind::kCannotRead).c_str(),
                       "rb");
  if (file == nullptr) {
    int error = errno;
    throw ToolError(ErrorKind::kCannotRead,
                    "cannot open " + path + ": " + std::strerror(error));
  }
  std::string content(limit + 1, '\0');
  size_t got = std::fread(&content[0], 1, content.size(), file);
  bool failed = std::ferror(file) != 0;
  // Saved before fclose, which may change errno.
  int error = errno;
  // Standard input was not opened here, so it stays open.
  if (!is_stdin) std::fclose(file);
  if (failed) {
    throw ToolError(ErrorKind::kCannotRead,
                    "cannot read " + (is_stdin ? "standard input" : path) +
                        ": " + std::strerror(error));
  }
  content.resize(got);
  return content;
}

std::string ReadPasswordFile(const std::string& path, const CodePage& page) {
  // Room for the longest password and its line break, and one byte to tell
  // a longer file.
  std::string content = ReadAtMost(path, kPasswordFileLimit + 2);
  const std::string name = path == "-" ? "standard input" : path;
  // The break is measured before the limit is checked, so it does not count. 256 bytes and \r\n
  // make 258 and pass; a longer file fills all 259 bytes read, and even with \r\n at their end 257
  // are left, one too many.
  size_t line_break =
      content.size() >= 2 && content.compare(content.size() - 2, 2, "\r\n") == 0
          ? 2
      : !content.empty() && content.back() == '\n' ? 1
                                                   : 0;
  if (content.size() - line_break > kPasswordFileLimit) {
    throw ToolError(ErrorKind::kRefused,
                    "the password file " + name + " holds more than " +
                        std::to_string(kPasswordFileLimit) + " bytes");
  }
  // One break goes, no more: "abc\n\n" leaves "abc\n", and a \r without \n after it stays part of
  // the password.
  if (!content.empty() && content.back() == '\n') {
    content.pop_back();
    if (!content.empty() && content.back() == '\r') content.pop_back();
  }
  return InCodePage(content, name, page);
}

}  // namespace

bool PasswordSource::Given(std::string* password) const {
  std::string source;
  return Given(password, &source);
}

bool PasswordSource::Given(std::string* password, std::string* source) const {
  // The file wins over the variable, and a file that cannot be read throws rather than falling
  // back to it.
  if (!password_file_.empty()) {
    *password = ReadPasswordFile(password_file_, page_);
    *source = "--password-file gives one";
    return true;
  }
  std::string value;
  if (EnvironmentValue(kPasswordVariable, &value)) {
    *password = InCodePage(value, kPasswordVariable, page_);
    *source = std::string(kPasswordVariable) + " is set";
    return true;
  }
  return false;
}

std::string PasswordSource::ForProtectedFile(const std::string& path) const {
  std::string password;
  // An empty password counts as given, so it is returned without a prompt.
  if (Given(&password)) return password;
  std::string typed;
  if (!ReadHiddenLine("Password for " + path + ": ", &typed)) {
    throw ToolError(
        ErrorKind::kPassword, path,
        std::string("has a password; give it with --password-file, ") +
            kPasswordVariable + " or on a terminal");
  }
  return InCodePage(typed, "the terminal", page_);
}

std::string ReadNewPassword(const std::string& new_password_file,
                            const std::string& path, const CodePage& page) {
  if (!new_password_file.empty()) {
    return ReadPasswordFile(new_password_file, page);
  }
  std::string first, second;
  if (!ReadHiddenLine("New password for " + path + ": ", &first)) {
    throw ToolError(ErrorKind::kPassword, path,
                    "no terminal to type the new password on; give it with "
                    "--new-password-file");
  }
  if (!ReadHiddenLine("Repeat the new password: ", &second)) {
    throw ToolError(ErrorKind::kPassword, path, "no password typed");
  }
  // Compared as typed, before the conversion, so a mismatch is reported ahead of a character the
  // code page lacks.
  if (first != second) {
    throw ToolError(ErrorKind::kPassword, path, "the new passwords differ");
  }
  return InCodePage(first, "the terminal", page);
}

}  // namespace morvalt
