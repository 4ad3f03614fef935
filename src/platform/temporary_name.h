// Names of temporary files that no other process can guess, so that the
// exclusive create of a save cannot be steered into an existing file or link.

#ifndef MORVALT_PLATFORM_TEMPORARY_NAME_H_
#define MORVALT_PLATFORM_TEMPORARY_NAME_H_

#include <string>

namespace morvalt {

// `folder_prefix` (the folder with its trailing separator) followed by
// ".morvalt-", sixteen random letters and digits and ".tmp". Safe to call
// from any thread.
std::string TemporaryNameIn(const std::string& folder_prefix);

}  // namespace morvalt

#endif  // MORVALT_PLATFORM_TEMPORARY_NAME_H_
