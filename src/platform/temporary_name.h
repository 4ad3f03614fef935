// Names of temporary files that no other process can guess, so that the
// exclusive create of a save cannot be steered into an existing file or
// link, and that carry the target's name, so that leftovers are found.

#ifndef MORVALT_PLATFORM_TEMPORARY_NAME_H_
#define MORVALT_PLATFORM_TEMPORARY_NAME_H_

#include <string>
#include <string_view>

namespace morvalt {

// `folder_prefix` (the folder with its trailing separator, or empty)
// followed by ".<name>.<16 random letters and digits>.morvalt-tmp", where
// <name> is `file_name`, or for a name over 64 bytes its first 48 and 16
// hex digits of a digest of all of it, so that the whole fits the file
// system's limit and still tells long names apart. Safe to call from any
// thread.
std::string TemporaryNameFor(const std::string& folder_prefix,
                             std::string_view file_name);

// True when `candidate` (a name in a folder, without the folder) is one
// that TemporaryNameFor gives for `file_name`.
bool IsTemporaryNameFor(std::string_view candidate, std::string_view file_name);

}  // namespace morvalt

#endif  // MORVALT_PLATFORM_TEMPORARY_NAME_H_
