// Reading the tool's inputs whole, but never more than the input limit of
// the run (--max-input), and configurations from regular files only.

#ifndef MORVALT_TOOLS_FILES_INPUT_FILE_H_
#define MORVALT_TOOLS_FILES_INPUT_FILE_H_

#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/file_lock.h"

namespace morvalt {

// Large enough for any real configuration, script or import; small enough
// that /dev/zero given by mistake ends in a message, not out of memory.
inline constexpr uint64_t kDefaultInputLimit = uint64_t{256} << 20;

// The limit of this run: the default until --max-input sets another. One
// per run, read by every reader below however deep in a command it is.
uint64_t InputLimit();
void SetInputLimit(uint64_t bytes);

// Reads a --max-input SIZE: decimal digits with an optional K, M or G (of
// 1024, 1024^2, 1024^3 bytes; either case, "KiB" and "MB" too). False for
// anything else, for 0, and for a size beyond what memory can hold.
bool ParseInputSize(const std::string& text, uint64_t* bytes);

// `bytes` as the messages show it: "256 MiB", "64 KiB", "1000 bytes".
std::string DescribeSize(uint64_t bytes);

// The bytes of the configuration file `native` (its name as the platform
// opens it; `shown`, as typed, names it in messages). Anything but a
// regular file, such as a FIFO, a device or a folder, is refused at once
// without waiting for a writer, as is a file over the input limit. With
// `identity`, it receives the device and file number of the file read (from
// the open file, so never of another put at the name since). Throws
// ToolError (ErrorKind::kCannotRead).
std::string ReadRegularFile(const std::string& native, const std::string& shown,
                            FileIdentity* identity = nullptr);

// The bytes of the input `native` read as a stream to its end: "-" is
// standard input; a pipe, a FIFO (which waits for its writer, as every
// reader of one does), a device or a regular file are read as they come,
// to at most the input limit. Throws ToolError (ErrorKind::kCannotRead).
std::string ReadStream(const std::string& native, const std::string& shown);

// An input opened by the operating system's part (input_file_posix.cc,
// input_file_windows.cc).
struct OpenedInput {
  std::FILE* file = nullptr;
  bool regular = false;  // a regular file, whose size is `size`
  uint64_t size = 0;
  FileIdentity identity;  // of a regular file: its device and file number
};

// Opens `native` for reading. With `regular_only`, anything but a regular
// file is refused before a read could block (a FIFO is opened without
// waiting for a writer, then looked at). Throws ToolError
// (ErrorKind::kCannotRead) naming `shown`.
OpenedInput OpenInput(const std::string& native, const std::string& shown,
                      bool regular_only);

}  // namespace morvalt

#endif  // MORVALT_TOOLS_FILES_INPUT_FILE_H_
