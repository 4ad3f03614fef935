// The folder check on Windows: none; the system's own message of a refused
// save stands, since a folder's access list is not read up front.

#include "system/folder_access.h"

namespace morvalt {

std::string FolderRefusal(const std::string&) { return std::string(); }

}  // namespace morvalt
