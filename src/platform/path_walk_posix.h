// Where a path leads under the symbolic-link rule: the one walk the save,
// the lock and its refresh read all take, so that none opens a file another
// would refuse.

#ifndef MORVALT_PLATFORM_PATH_WALK_POSIX_H_
#define MORVALT_PLATFORM_PATH_WALK_POSIX_H_

#include <sys/stat.h>

#include <string>

#include "platform/posix_support.h"
#include "platform/status.h"

namespace morvalt {

// The folder that holds (or is to hold) the file a path names, open, so that
// nothing swapped into the path after it was checked can carry an operation
// elsewhere: every later step names the file relative to this descriptor.
struct WalkedPath {
  ScopedFd folder;   // opened only to walk on from (O_PATH where there is one)
  std::string name;  // the file's name in the folder
  std::string path;  // the same place as a path, for messages and identity
  bool found = false;     // whether `name` names a file already
  struct stat info = {};  // that file, as the walk saw it (no link followed)
  // The file type (S_IFDIR, S_IFIFO...) of a final part refused as no
  // regular file, so that a caller can say what is there; 0 otherwise.
  mode_t refused_kind = 0;
  // The walk stopped at a folder of the path that is not there, so there is
  // nowhere to make the file either.
  bool folder_missing = false;
};

// Walks `path` one part at a time from an open folder, reading each symbolic
// link on the way (the last part's chain included) and following it only
// when it cannot carry the walk to a file that the link's owner could not
// write anyway: the link belongs to the effective user or to root, or the
// file finally named (for a file still to be made, the folder that will
// hold it) belongs to the link's owner. The final part may name nothing yet.
// A path that ends at anything but a regular file (a folder, a FIFO, a
// device), runs through something that is no folder, or passes more than 40
// links is refused (a final part that is no regular file leaves its kind in
// `refused_kind`). `what` is the verb of the messages ("write", "lock").
Status WalkPath(const std::string& path, const char* what, WalkedPath* walked);

// Opens the regular file a walk found, without following a link, with
// `flags` (O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY are added), and
// checks that it is the file the walk saw. Returns 0, or an errno: ELOOP for
// a link swapped in since the walk, ESTALE for another file, ENOENT for none.
// `*info` receives the opened file's status.
int OpenWalkedFile(const WalkedPath& walked, int flags, ScopedFd* fd,
                   struct stat* info);

// Opens the walked folder itself for reading (to lock, list or sync it);
// -1 with errno when it cannot be read.
int OpenWalkedFolder(const WalkedPath& walked);

// True when two looks at a file saw the same file (device and inode).
inline bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace morvalt

#endif  // MORVALT_PLATFORM_PATH_WALK_POSIX_H_
