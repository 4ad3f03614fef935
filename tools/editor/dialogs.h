// The editor's small modal dialogs: a name (and value), the password of a
// file, a new password typed twice, and the text to find. Each returns
// false when the user cancels.

#ifndef MORVALT_TOOLS_EDITOR_DIALOGS_H_
#define MORVALT_TOOLS_EDITOR_DIALOGS_H_

#include <windows.h>

#include <string>

namespace morvalt {

struct NameAnswer {
  std::wstring name, value;
  bool integer = false;
};

// `with_value` shows the value and integer fields (a new key); `title` is
// the caption, `*answer` the fields' first contents and the result.
bool AskName(HWND owner, const std::wstring& title, bool with_value,
             NameAnswer* answer);

// The password of a file, masked; `prompt` says which file and why.
bool AskPassword(HWND owner, const std::wstring& prompt,
                 std::wstring* password);

// A new password, typed twice the same.
bool AskNewPassword(HWND owner, std::wstring* password);

bool AskFindText(HWND owner, std::wstring* text);

// The text of a dialog's control.
std::wstring ControlText(HWND dialog, int id);

}  // namespace morvalt

#endif  // MORVALT_TOOLS_EDITOR_DIALOGS_H_
