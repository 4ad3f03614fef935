// The dialogs' procedures over the templates of editor.rc: each fills its
// fields from, and reads them back into, the state it was given.

#include "editor/dialogs.h"

#include "editor/editor_ids.h"

namespace morvalt {
namespace {

// What AskName hands to NameProc. The pointers are borrowed from the caller, which is sound
// because the dialog is modal and AskName waits for it.
struct NameState {
  const std::wstring* title;
  bool with_value;
  NameAnswer* answer;
};

INT_PTR CALLBACK NameProc(HWND dialog, UINT message, WPARAM wparam,
                          LPARAM lparam) {
  // Windows sends some messages before WM_INITDIALOG, and for those this pointer is still null.
  // Use state only in the branches below, which run once it is set.
  auto* state =
      reinterpret_cast<NameState*>(GetWindowLongPtrW(dialog, DWLP_USER));
  if (message == WM_INITDIALOG) {
    state = reinterpret_cast<NameState*>(lparam);
    SetWindowLongPtrW(dialog, DWLP_USER, lparam);
    SetWindowTextW(dialog, state->title->c_str());
    SetDlgItemTextW(dialog, IDC_NAME_EDIT, state->answer->name.c_str());
    SetDlgItemTextW(dialog, IDC_VALUE_EDIT, state->answer->value.c_str());
    for (int id : {IDC_VALUE_LABEL, IDC_VALUE_EDIT, IDC_INTEGER}) {
      // Hidden controls still exist and keep their text, so the reading on OK works the same with
      // or without the value fields.
      ShowWindow(GetDlgItem(dialog, id), state->with_value ? SW_SHOW : SW_HIDE);
    }
    // Selects the whole name, so that typing replaces it.
    SendDlgItemMessageW(dialog, IDC_NAME_EDIT, EM_SETSEL, 0, -1);
    return TRUE;
  }
  if (message == WM_COMMAND) {
    if (LOWORD(wparam) == IDOK) {
      // The answer is written on OK alone; after a cancel the caller's contents are as they were.
      state->answer->name = ControlText(dialog, IDC_NAME_EDIT);
      state->answer->value = ControlText(dialog, IDC_VALUE_EDIT);
      state->answer->integer =
          IsDlgButtonChecked(dialog, IDC_INTEGER) == BST_CHECKED;
      EndDialog(dialog, IDOK);
      return TRUE;
    }
    if (LOWORD(wparam) == IDCANCEL) {
      EndDialog(dialog, IDCANCEL);
      return TRUE;
    }
  }
  return FALSE;
}

// The password, find and new-password dialogs: the text fields listed,
// read back on OK; `must_agree` asks the two fields to be equal.
struct TextState {
  // A null prompt leaves the text of the template in place.
  const wchar_t* prompt;
  // Control ids; a second of 0 means there is one field and nothing to compare.
  int first, second;
  std::wstring* text;
};

INT_PTR CALLBACK TextProc(HWND dialog, UINT message, WPARAM wparam,
                          LPARAM lparam) {
  auto* state =
      reinterpret_cast<TextState*>(GetWindowLongPtrW(dialog, DWLP_USER));
  if (message == WM_INITDIALOG) {
    state = reinterpret_cast<TextState*>(lparam);
    SetWindowLongPtrW(dialog, DWLP_USER, lparam);
    if (state->prompt) SetDlgItemTextW(dialog, IDC_PROMPT, state->prompt);
    SetDlgItemTextW(dialog, state->first, state->text->c_str());
    SendDlgItemMessageW(dialog, state->first, EM_SETSEL, 0, -1);
    return TRUE;
  }
  if (message == WM_COMMAND) {
    if (LOWORD(wparam) == IDOK) {
      std::wstring text = ControlText(dialog, state->first);
      // On a mismatch the dialog stays open and the caller's text is untouched, since EndDialog is
      // not called. Two empty fields are equal and pass.
      if (state->second != 0 && text != ControlText(dialog, state->second)) {
        MessageBoxW(dialog, L"The two passwords differ; type them again.",
                    L"Change password", MB_OK | MB_ICONWARNING);
        return TRUE;
      }
      *state->text = text;
      EndDialog(dialog, IDOK);
      return TRUE;
    }
    if (LOWORD(wparam) == IDCANCEL) {
      EndDialog(dialog, IDCANCEL);
      return TRUE;
    }
  }
  return FALSE;
}

// The address of the by-value state stays good because DialogBoxParamW returns only when the
// dialog has ended. Any result other than IDOK, a failure to create the dialog included, counts as
// false.
bool RunTextDialog(HWND owner, int dialog, TextState state) {
  return DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(dialog),
                         owner, TextProc,
                         reinterpret_cast<LPARAM>(&state)) == IDOK;
}

}  // namespace

// The length excludes the closing null, hence the extra character, and the count copied then cuts
// it off again: "abc" needs a buffer of 4 and is resized to 3. An empty control gives an empty
// string.
std::wstring ControlText(HWND dialog, int id) {
  HWND control = GetDlgItem(dialog, id);
  std::wstring text(static_cast<size_t>(GetWindowTextLengthW(control)) + 1,
                    L'\0');
  text.resize(static_cast<size_t>(
      GetWindowTextW(control, &text[0], static_cast<int>(text.size()))));
  return text;
}

bool AskName(HWND owner, const std::wstring& title, bool with_value,
             NameAnswer* answer) {
  NameState state{&title, with_value, answer};
  return DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_NAME),
                         owner, NameProc,
                         reinterpret_cast<LPARAM>(&state)) == IDOK;
}

bool AskPassword(HWND owner, const std::wstring& prompt,
                 std::wstring* password) {
  // Clearing first makes the field open empty and leaves the password empty after a cancel.
  password->clear();
  return RunTextDialog(owner, IDD_PASSWORD,
                       TextState{prompt.c_str(), IDC_PASSWORD, 0, password});
}

bool AskNewPassword(HWND owner, std::wstring* password) {
  password->clear();
  return RunTextDialog(
      owner, IDD_NEW_PASSWORD,
      TextState{nullptr, IDC_NEW_PASSWORD, IDC_NEW_PASSWORD_AGAIN, password});
}

// Unlike the password dialogs, this one keeps the text passed in, so an earlier search can be
// offered again.
bool AskFindText(HWND owner, std::wstring* text) {
  return RunTextDialog(owner, IDD_FIND,
                       TextState{nullptr, IDC_FIND_TEXT, 0, text});
}

}  // namespace morvalt
