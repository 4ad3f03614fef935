// The bounded read shared by every input, and the --max-input sizes; the
// opening itself is the operating system's (input_file_posix.cc,
// input_file_windows.cc).

#include "files/input_file.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <limits>

#include "system/tool_error.h"

namespace morvalt {
namespace {

uint64_t g_input_limit = kDefaultInputLimit;

[[noreturn]] void ThrowTooLarge(const std::string& shown) {
  throw ToolError(ErrorKind::kCannotRead,
                  shown + " is larger than the " + DescribeSize(InputLimit()) +
                      " input limit; --max-input raises it");
}

// Reads `input` to its end, or to one byte past the limit, which is then
// refused. Closes the file unless it is standard input.
std::string ReadBounded(const OpenedInput& input, const std::string& shown) {
  const uint64_t limit = InputLimit();
  const bool is_stdin = input.file == stdin;
  auto close = [&] {
    if (!is_stdin) std::fclose(input.file);
  };
  if (input.regular && input.size > limit) {
    close();
    ThrowTooLarge(shown);
  }
  std::string bytes;
  // A regular file is read in one piece of its size; a stream grows as it
  // comes.
  if (input.regular) bytes.reserve(static_cast<size_t>(input.size) + 1);
  char buffer[1 << 16];
  size_t got;
  errno = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, input.file)) > 0) {
    if (bytes.size() + got > limit) {
      close();
      ThrowTooLarge(shown);
    }
    bytes.append(buffer, got);
    // The end of input typed at a terminal (Ctrl-D) ends one read only: a
    // further read would wait for more rather than see the end again.
    if (std::feof(input.file)) break;
  }
  const bool failed = std::ferror(input.file) != 0;
  const int error = errno;
  if (is_stdin) std::clearerr(stdin);
  close();
  if (failed) {
    throw ToolError(ErrorKind::kCannotRead,
                    "cannot read " + shown + ": " +
                        (error != 0 ? std::strerror(error) : "read failed"));
  }
  return bytes;
}

}  // namespace

uint64_t InputLimit() { return g_input_limit; }

void SetInputLimit(uint64_t bytes) { g_input_limit = bytes; }

bool ParseInputSize(const std::string& text, uint64_t* bytes) {
  size_t digits = text.find_first_not_of("0123456789");
  if (digits == std::string::npos) digits = text.size();
  if (digits == 0 || digits > 19) return false;  // 19 digits fit 64 bits
  const uint64_t value = std::stoull(text.substr(0, digits));
  std::string unit = text.substr(digits);
  for (char& c : unit) {
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  static const struct {
    const char* names[3];
    int shift;
  } kUnits[] = {
      {{"", "B", nullptr}, 0},
      {{"K", "KB", "KIB"}, 10},
      {{"M", "MB", "MIB"}, 20},
      {{"G", "GB", "GIB"}, 30},
  };
  for (const auto& u : kUnits) {
    for (const char* name : u.names) {
      if (name == nullptr || unit != name) continue;
      // Half of what a size can count: a string of the limit must fit.
      const uint64_t most = std::numeric_limits<size_t>::max() / 2;
      if (value == 0 || value > (most >> u.shift)) return false;
      *bytes = value << u.shift;
      return true;
    }
  }
  return false;
}

std::string DescribeSize(uint64_t bytes) {
  static const struct {
    int shift;
    const char* name;
  } kUnits[] = {{30, "GiB"}, {20, "MiB"}, {10, "KiB"}};
  for (const auto& unit : kUnits) {
    const uint64_t one = uint64_t{1} << unit.shift;
    if (bytes >= one && bytes % one == 0) {
      return std::to_string(bytes >> unit.shift) + " " + unit.name;
    }
  }
  return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
}

std::string ReadRegularFile(const std::string& native, const std::string& shown,
                            FileIdentity* identity) {
  const OpenedInput input = OpenInput(native, shown, true);
  if (identity != nullptr) *identity = input.identity;
  return ReadBounded(input, shown);
}

std::string ReadStream(const std::string& native, const std::string& shown) {
  if (native == "-") {
    OpenedInput input;
    input.file = stdin;
    return ReadBounded(input, shown);
  }
  return ReadBounded(OpenInput(native, shown, false), shown);
}

}  // namespace morvalt
