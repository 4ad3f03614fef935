// The file services the library needs, one implementation per operating
// system (file_system_posix.cc; the Windows one sits beside it).

#ifndef MORVALT_PLATFORM_FILE_SYSTEM_H_
#define MORVALT_PLATFORM_FILE_SYSTEM_H_

#include <string>
#include <string_view>

#include "platform/file_lock.h"
#include "platform/status.h"

namespace morvalt {

// True when anything at all exists under `path`: a file, a directory, or a
// symbolic link (even one that points nowhere).
bool PathExists(const std::string& path);

// Reads the whole file at `path` into `*contents`. A directory, or a file
// that cannot be opened or read, gives a non-OK status and leaves
// `*contents` empty.
Status ReadWholeFile(const std::string& path, std::string* contents);

// Replaces the content of the file at `path` with `data`, atomically: the
// bytes go to a new temporary file in the same directory, are synced, and
// the temporary file is renamed over the target. A symbolic link is
// followed, so the file it names is replaced and the link stays, but only a
// link that cannot carry the save to a file its owner could not write
// anyway: one of the effective user's (or root's), or one whose owner owns
// the file finally named (for a new file, the folder to hold it); any other
// link on the way fails the save and nothing is written. The temporary file
// is made readable by its creator only and, before any content, given the
// replaced file's owner and group where the process may (POSIX: root, or a
// group of the user's), its permission bits (a new file: 0666 less the
// umask) and its extended attributes, ACLs included; an ACL that cannot be
// carried over fails the save. On failure the old file is untouched, the
// temporary file is removed and the status names the path and the reason.
// The temporary file is named after the target (platform/temporary_name.h);
// with `remove_leftovers` those that killed saves of the same target left
// behind are removed first, which only the holder of the target's lock
// (platform/file_lock.h) may ask for.
// With `written`, it receives the identity of the file this save put in
// place (one that matches no file when another process replaced it since).
Status ReplaceFileContents(const std::string& path, std::string_view data,
                           bool remove_leftovers = false,
                           FileIdentity* written = nullptr);

// True when two paths given by hosts name the same open configuration: an
// exact comparison where file names are case-sensitive, a case-insensitive
// one where they are not. Different spellings of one file stay different.
bool SamePath(const std::string& a, const std::string& b);

}  // namespace morvalt

#endif  // MORVALT_PLATFORM_FILE_SYSTEM_H_
