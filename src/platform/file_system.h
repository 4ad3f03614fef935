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
// link on the way fails the save and nothing is written. The lock
// (platform/file_lock.h) walks the path by the same rule, so a file a save
// would refuse is never read either. A path that names anything but a
// regular file is refused. An existing file is replaced only when the
// process may write the file itself (POSIX: write permission for the
// effective user, which root always has; Windows: not read-only); otherwise
// the status says "the file is read-only for this user".
// The temporary file is made readable by its creator only and, before any
// content, given the replaced file's owner and group where the process may
// (POSIX: root, or a group of the user's), its permission bits and its
// extended attributes, ACLs included; an ACL that cannot be carried over
// fails the save. Where the replaced file's group cannot be given (a user
// not in that group), the file keeps the user's group or a set-group-ID
// folder's, and that group gets no access (its permission bits are cleared,
// or with an ACL only the owning group's entry, so that the named users and
// groups of the ACL keep theirs): no member of a group the old file did not
// let in can read it. Likewise where the replaced file is another user's and
// the process cannot give the new file that owner (POSIX, not root): the new
// file is the saving user's, with a mode that user did not choose, so others
// get no access (the mode's other bits are cleared, and with them an access
// ACL's "other" entry); the group rule still holds, so a member of a team
// file's group keeps the group's access. On Windows the replaced file's
// access list travels with the content and nothing is cleared. A
// new file stays 0600 until its content is written and only then gets the
// usual mode, 0666 less the umask (with a folder's default ACL, the ACL it
// inherits), so a set-group-ID folder's group never opens it half written.
// On failure the old file is untouched, the temporary file is removed and
// the status names the path and the reason.
// The temporary file is named after the target (platform/temporary_name.h);
// with `remove_leftovers` those that killed saves of the same target left
// behind are removed first, which only the holder of the target's lock may
// ask for. On POSIX only regular files of the target's owner or of the
// effective user are removed, never a file another user planted under such a
// name in a shared folder.
// With `written`, it receives the identity of the file this save put in
// place (one that matches no file when another process replaced it since).
Status ReplaceFileContents(const std::string& path, std::string_view data,
                           bool remove_leftovers = false,
                           FileIdentity* written = nullptr);

// Writes `data` to `path` as ReplaceFileContents does, but the new file takes
// its owner, group, permission bits and extended attributes (ACLs) from the
// file `model` names rather than from the file it replaces: made 0600, then
// given the model's attributes before any content, never wider than the model.
// The model is reached by the same link rule and must be a regular file; the
// group rule above holds for the model's group, and an existing `path` must
// be writable by the process. Windows: the new file gets the model's access
// list and is moved over the target, so the target's own list is not kept.
// No leftovers are removed.
// `model_identity`, when given, is the file the caller means: the one whose
// bytes `data` holds, or the one that was written from them. Where another
// user may write the model's folder, the name may by now be the file that
// user put there, whose mode would let him read `data`; a model that is not
// the file `model_identity` names (device and file number) fails with
// "cannot write PATH: MODEL changed while it was being read" and nothing is
// written. Null takes whatever file `model` names.
Status ReplaceFileContentsLike(const std::string& path,
                               const std::string& model, std::string_view data,
                               const FileIdentity* model_identity,
                               FileIdentity* written = nullptr);

// True when two paths given by hosts name the same open configuration: an
// exact comparison where file names are case-sensitive, a case-insensitive
// one where they are not. Different spellings of one file stay different.
bool SamePath(const std::string& a, const std::string& b);

}  // namespace morvalt

#endif  // MORVALT_PLATFORM_FILE_SYSTEM_H_
