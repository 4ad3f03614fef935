// The folder check on POSIX: access(2) with the effective ids, as the save
// itself is checked.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "system/folder_access.h"

namespace morvalt {

std::string FolderRefusal(const std::string& native) {
  const size_t slash = native.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "."
                             : slash == 0               ? "/"
                                          : native.substr(0, slash);
  if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0 ||
      errno != EACCES) {
    return std::string();
  }
  const std::string reason = std::strerror(errno);
  if (::faccessat(AT_FDCWD, native.c_str(), W_OK, AT_EACCESS) != 0 &&
      errno != ENOENT) {
    return std::string();
  }
  return "the folder " + folder + " does not let this user create files (" +
         reason + ")";
}

}  // namespace morvalt
