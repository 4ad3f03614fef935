// Telling a folder that refuses new files apart from a file that refuses a
// write, for the message of a save that failed.

#ifndef MORVALT_TOOLS_SYSTEM_FOLDER_ACCESS_H_
#define MORVALT_TOOLS_SYSTEM_FOLDER_ACCESS_H_

#include <string>

namespace morvalt {

// Why the folder of the file `native` keeps this user from creating files
// in it, as "the folder DIR does not let this user create files (REASON)",
// when the folder denies write or search permission while the file itself
// is writable or absent: a save writes a new file beside the old one, so
// then it is the folder that refused. Empty when the folder lets the user
// create files, when the file refuses too (its own message says so), and
// on Windows, where a folder's access list is not checked up front.
std::string FolderRefusal(const std::string& native);

}  // namespace morvalt

#endif  // MORVALT_TOOLS_SYSTEM_FOLDER_ACCESS_H_
