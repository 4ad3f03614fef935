// The list of recent files in the user's registry. Losing it is harmless,
// so a registry that cannot be read or written leaves it empty or as it was.

#include "editor/recent_files.h"

#include <windows.h>

#include <algorithm>

namespace morvalt {
namespace {

// Keeps a short list of paths in numbered registry values, newest first. The registry holds the
// only copy: a change reads the list back, edits it in memory and writes the slots again. Adding a
// path removes it first, and so stores the list twice.
constexpr wchar_t kRecentKey[] = L"Software\\Morvalt\\MorvaltEdit\\Recent";

// File names on Windows compare without regard to case.
bool SameFile(const std::wstring& a, const std::wstring& b) {
  return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(),
                              static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

void Store(const std::vector<std::wstring>& files) {
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, kRecentKey, 0, nullptr, 0,
                      KEY_SET_VALUE, nullptr, &key, nullptr) != ERROR_SUCCESS) {
    return;
  }
  // Goes over all eight slots, so that a list that got shorter leaves no old entry behind: with
  // three files, "1" to "3" are written and "4" to "8" deleted.
  for (size_t i = 0; i < kMostRecentFiles; ++i) {
    const std::wstring name = std::to_wstring(i + 1);
    if (i < files.size()) {
      const std::wstring& file = files[i];
      // The size is in bytes and counts the terminating null.
      RegSetValueExW(key, name.c_str(), 0, REG_SZ,
                     reinterpret_cast<const BYTE*>(file.c_str()),
                     static_cast<DWORD>((file.size() + 1) * sizeof(wchar_t)));
    } else {
      RegDeleteValueW(key, name.c_str());
    }
  }
  RegCloseKey(key);
}

}  // namespace

std::vector<std::wstring> RecentFiles() {
  std::vector<std::wstring> files;
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, kRecentKey, 0, KEY_QUERY_VALUE, &key) !=
      ERROR_SUCCESS) {
    return files;
  }
  for (size_t i = 0; i < kMostRecentFiles; ++i) {
    wchar_t file[MAX_PATH * 4] = L"";
    // Holds back one character of the zeroed buffer, so the text ends in a null even when the
    // stored value lacks one.
    DWORD size = sizeof file - sizeof(wchar_t);
    DWORD type = 0;
    // A slot that is missing, too long for the buffer or of another type is skipped, and later
    // ones move up.
    if (RegQueryValueExW(key, std::to_wstring(i + 1).c_str(), nullptr, &type,
                         reinterpret_cast<BYTE*>(file),
                         &size) == ERROR_SUCCESS &&
        type == REG_SZ && file[0] != L'\0') {
      files.push_back(file);
    }
  }
  RegCloseKey(key);
  return files;
}

std::vector<std::wstring> RememberRecentFile(const std::wstring& path) {
  std::vector<std::wstring> files = ForgetRecentFile(path);
  files.insert(files.begin(), path);
  // With eight other files listed, the insertion makes nine and the oldest drops off.
  if (files.size() > kMostRecentFiles) files.resize(kMostRecentFiles);
  Store(files);
  return files;
}

std::vector<std::wstring> ForgetRecentFile(const std::wstring& path) {
  std::vector<std::wstring> files = RecentFiles();
  files.erase(std::remove_if(files.begin(), files.end(),
                             [&](const std::wstring& file) {
                               return SameFile(file, path);
                             }),
              files.end());
  Store(files);
  return files;
}

}  // namespace morvalt
