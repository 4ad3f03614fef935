// The table of exit statuses, and mapping the library's statuses to kinds.

#include "system/tool_error.h"

namespace morvalt {

// ExitStatusHelp prints the rows in this order, taking each number from ExitStatusOf and not from
// the position. The bound is fixed: with fewer rows the rest would be value-initialised without an
// error, so change it together with the rows.
const ExitStatusRow kExitStatusTable[10] = {
    {ErrorKind::kOk, "success"},
    {ErrorKind::kNotFound,
     "the section or key asked for is absent (also the file, for `set "
     "--existing`); `find` found nothing"},
    {ErrorKind::kUsage,
     "wrong command line (unknown subcommand or option, missing argument, "
     "unknown encoding)"},
    {ErrorKind::kCannotRead,
     "a file cannot be read: the configuration file is missing (`set` and "
     "`import` create it instead) or not a regular file, or it, the `--input` "
     "file or a password file cannot be read, or it or the input is larger "
     "than the input limit (`--max-input`)"},
    {ErrorKind::kDamaged,
     "not a configuration file, or a damaged one; `check` found errors or "
     "warnings"},
    {ErrorKind::kPassword,
     "wrong password, no password to be had, or the two new passwords "
     "differ"},
    {ErrorKind::kRefused,
     "a text or number the file cannot hold; a rename to a name in use; `get "
     "--int --strict` of a value that is not an integer; a password file over "
     "256 bytes"},
    {ErrorKind::kBadInput,
     "import input that is not valid JSON or INI of the expected form, or "
     "that would empty the file; a `batch` script that is not of its "
     "language"},
    {ErrorKind::kCannotWrite,
     "the file or the standard output cannot be written"},
    {ErrorKind::kInternal, "out of memory or another unexpected failure"},
};

std::string ExitStatusHelp() {
  // "  N  " before the first line of a meaning, as many blanks before the
  // others; the backticks are the documentation's, not the terminal's.
  constexpr size_t kIndent = 5;
  // The longest line allowed, without its line break: after 70 characters a word of 8 still fits
  // (70 + 1 + 8 = 79), while one of 9 starts a new line.
  constexpr size_t kWidth = 79;
  std::string help;
  for (const ExitStatusRow& row : kExitStatusTable) {
    std::string line = "  " + std::to_string(ExitStatusOf(row.kind)) + "  ";
    std::string word;
    // Moves the collected word into the line, first breaking the line if the word would not fit. A
    // line no longer than kIndent holds no word yet, so it gets neither a blank nor a break, and
    // an overlong word cannot leave an empty line behind.
    auto flush_word = [&] {
      // Blanks in a row therefore add nothing.
      if (word.empty()) return;
      if (line.size() > kIndent && line.size() + 1 + word.size() > kWidth) {
        help += line + "\n";
        line = std::string(kIndent, ' ');
      } else if (line.size() > kIndent) {
        line += ' ';
      }
      line += word;
      word.clear();
    };
    for (const char* c = row.meaning; *c != '\0'; ++c) {
      if (*c == ' ') {
        // Lines break only at blanks; backticks are dropped before the word is measured, so they
        // take up no width.
        flush_word();
      } else if (*c != '`') {
        word += *c;
      }
    }
    // The last word has no blank after it to trigger the flush.
    flush_word();
    help += line + "\n";
  }
  return help;
}

// Never returns normally: each listed failure throws in its case, and whatever leaves the switch,
// kOk included, ends as kInternal. Call it only with a status that failed.
void ThrowStatus(const Status& status, const std::string& path) {
  switch (status.code()) {
    case Status::Code::kIoError:
      // Unlike the other cases, this one passes the message without `path`.
      throw ToolError(ErrorKind::kCannotWrite, status.message());
    case Status::Code::kNotFound:
      throw ToolError(ErrorKind::kNotFound, path, status.message());
    case Status::Code::kCorrupt:
      // A file of another kind is named as such; a configuration file that
      // is damaged, as damaged.
      throw ToolError(ErrorKind::kDamaged, path,
                      status.kind() == Status::Kind::kNotConfigFile
                          ? status.message()
                          : "damaged file: " + status.message());
    case Status::Code::kWrongPassword:
      throw ToolError(ErrorKind::kPassword, path, "wrong password");
    case Status::Code::kRefused:
      throw ToolError(ErrorKind::kRefused, path, status.message());
    case Status::Code::kOk:
      break;
  }
  throw ToolError(ErrorKind::kInternal, path, "unexpected failure");
}

}  // namespace morvalt
