// The files the editor opened last, most recent first, kept per user in
// HKCU\Software\Morvalt\MorvaltEdit\Recent as the values "1" to "8".

#ifndef MORVALT_TOOLS_EDITOR_RECENT_FILES_H_
#define MORVALT_TOOLS_EDITOR_RECENT_FILES_H_

#include <string>
#include <vector>

namespace morvalt {

constexpr size_t kMostRecentFiles = 8;

// The list as stored; empty when there is none or it cannot be read.
std::vector<std::wstring> RecentFiles();

// Puts `path` first (once: an older entry for the same file goes) and
// keeps the newest kMostRecentFiles. Returns the list as it now is.
std::vector<std::wstring> RememberRecentFile(const std::wstring& path);

// Takes `path` off the list. Returns the list as it now is.
std::vector<std::wstring> ForgetRecentFile(const std::wstring& path);

}  // namespace morvalt

#endif  // MORVALT_TOOLS_EDITOR_RECENT_FILES_H_
