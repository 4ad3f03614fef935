// A configuration file as the tool reads and writes it: records of its own,
// outside the library's registry, saved once per command.

#ifndef MORVALT_TOOLS_FILES_CFG_FILE_H_
#define MORVALT_TOOLS_FILES_CFG_FILE_H_

#include <functional>
#include <memory>
#include <string>

#include "files/passwords.h"
#include "store/records.h"
#include "text/code_page.h"

namespace morvalt {

enum class IfMissing { kFail, kCreate };

// File names are given as typed (UTF-8); Config::path holds the native name
// the library opens (windows_text.h), and PathOf gives it back for messages.

// Reads the configuration at `path`. A file with a password gets it from
// `passwords` (given, or asked for on the terminal); a given password must
// match the file's, and a version 1.0 file adopts it. A missing path throws
// ToolError (ErrorKind::kCannotRead), or with kCreate gives an empty
// configuration that takes the given password, if any, and is written by the
// first save. A path that is no regular file (a FIFO, a device) or a file over
// the input limit is refused unread (ErrorKind::kCannotRead, as
// ReadFileOrThrow). Throws ToolError with the matching exit status for every
// failure.
std::unique_ptr<Config> LoadCfg(const std::string& path,
                                const PasswordSource& passwords,
                                IfMissing if_missing);

// The safety nets of a change.
struct EditOptions {
  // Print the change as a diff of the `show` form and write nothing.
  bool dry_run = false;
  // Keep the file as it was before the change as FILE~.
  bool backup = false;
  // The code page of the file's texts, for the diff.
  const CodePage* page = &CodePage::Default();
};

// Makes one change of the file `cfg` was loaded from, as the library's
// exports do (persist/locked_edit.h): under the file's lock the records are
// first brought up to date with what another process wrote since LoadCfg
// read it, then `edit` changes them, the file as it was is copied to FILE~
// when asked for (atomically, like every write, with the file's owner,
// group, mode and ACL), and the file is written once, atomically. A ToolError
// thrown by `edit` leaves the file untouched; a file that cannot be locked in
// time or read any more throws ToolError. With `dry_run`, `edit` changes the
// records as loaded, the diff goes to standard output and nothing is written.
void EditCfgOrThrow(Config& cfg, const EditOptions& options,
                    const std::function<void()>& edit);

// Writes `cfg` to cfg.path, where no file may be yet, once and atomically
// under the path's lock. The new file takes its owner, group, mode and ACL
// from the file `model` (a native name) before any content, so it is never
// open to more users than the file it was made from; `model_identity` is
// the file whose bytes it was made from, and another at `model` by now fails
// the write. False, with nothing written, when a file is at the path (also
// one that appeared just now); throws ToolError for every failure.
bool WriteNewCfgLike(const Config& cfg, const std::string& model,
                     const FileIdentity& model_identity);

// Reads the whole configuration file at `path`: a regular file only, to
// the input limit (input_file.h), and with `identity` the device and file
// number of the file read; throws ToolError (ErrorKind::kCannotRead).
std::string ReadFileOrThrow(const std::string& path,
                            FileIdentity* identity = nullptr);

// Reads the input at `path` ("-": standard input) as a stream to its end,
// to the input limit: a script or an import may come from a pipe or a FIFO.
// Throws ToolError (ErrorKind::kCannotRead).
std::string ReadInputOrThrow(const std::string& path);

// The name of the file `cfg` was loaded from or is written to, as typed.
std::string PathOf(const Config& cfg);

}  // namespace morvalt

#endif  // MORVALT_TOOLS_FILES_CFG_FILE_H_
