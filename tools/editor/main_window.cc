// The main window's controls and commands. Every change goes through the
// Document, which saves it before returning; the view is then filled again
// from the records, keeping the selection where the item still exists.

#include "editor/main_window.h"

#include <commctrl.h>
#include <commdlg.h>
#include <shellapi.h>

#include <functional>
#include <string>
#include <vector>

#include "editor/dialogs.h"
#include "editor/document.h"
#include "editor/editor_ids.h"
#include "editor/recent_files.h"
#include "files/cfg_file.h"
#include "platform/file_system.h"
#include "system/tool_error.h"
#include "system/windows_text.h"
#include "text/code_page.h"
#include "text/input_text.h"

namespace morvalt {
namespace {

// Identifies this timer in WM_TIMER, whose wparam carries the number given to SetTimer.
constexpr UINT_PTR kRefreshTimer = 1;
// The pause between two checks for another process's save. A check is skipped while a command
// runs, a value is being edited in place, or the memo pane has the focus.
constexpr UINT kRefreshMilliseconds = 400;

// The Document and the file helpers take UTF-8 while the controls and dialogs take UTF-16, so
// texts are converted with these two wherever they pass between them.
std::wstring W(const std::string& utf8) { return WideFromUtf8(utf8); }
std::string U(const std::wstring& wide) { return Utf8FromWide(wide); }

// The state of the one main window, shared by the free functions below through `editor`. The
// selection itself is not stored here: Current() reads it from the tree and the list. Only the
// memo pane remembers its own place, because its text may have to be saved after the selection has
// moved on.
struct Editor {
  HWND window = nullptr, tree = nullptr, list = nullptr, memo = nullptr;
  HWND memo_label = nullptr, status = nullptr, inplace = nullptr;
  HFONT font = nullptr;
  UINT dpi = 96;
  Document doc;
  std::wstring find_text;
  Place memo_place;         // whose memo the pane shows
  std::wstring memo_shown;  // the memo as the pane was filled with it
  bool in_command = false;  // a dialog or change is running: no refresh
};

// Set by CreateMainWindow before the window is created, since WM_CREATE already uses it. It points
// to a static object, so it stays valid after the window is destroyed.
Editor* editor = nullptr;

// Turns a length meant for 96 dpi into pixels of the window's current dpi, rounded: at 144 dpi, 4
// becomes 6 and 20 becomes 30.
int Scaled(int pixels) { return MulDiv(pixels, editor->dpi, 96); }

// Looks GetDpiForWindow up at run time, because linking to it directly would keep the program from
// starting on a system whose user32.dll does not have it.
UINT DpiOf(HWND window) {
  using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
  // Windows 10's; on older systems the screen's.
  auto get = reinterpret_cast<GetDpiForWindowFn>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
  if (get != nullptr) return get(window);
  HDC screen = GetDC(nullptr);
  UINT dpi = static_cast<UINT>(GetDeviceCaps(screen, LOGPIXELSX));
  ReleaseDC(nullptr, screen);
  return dpi;
}

// Makes the system's message font at 9 points for the current dpi and hands it to the controls.
// They must exist already, so CreateChildren calls this last; WM_DPICHANGED calls it again after
// storing the new dpi.
void MakeFont() {
  NONCLIENTMETRICSW metrics = {};
  metrics.cbSize = sizeof metrics;
  SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
  LOGFONTW font = metrics.lfMessageFont;
  // A negative height asks for the height of the characters rather than of the whole line cell. A
  // point is 1/72 inch, so 9 points give -12 at 96 dpi and -18 at 144 dpi.
  font.lfHeight = -MulDiv(9, static_cast<int>(editor->dpi), 72);
  if (editor->font) DeleteObject(editor->font);
  editor->font = CreateFontIndirectW(&font);
  for (HWND control : {editor->tree, editor->list, editor->memo,
                       editor->memo_label, editor->status}) {
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(editor->font),
                 TRUE);
  }
}

// ---- The status bar --------------------------------------------------

void ShowStatus(const std::wstring& message) {
  // All five parts are written on each call, so a new message replaces the last one and the file's
  // state beside it is brought up to date at the same time. With no file open, the three middle
  // parts are blank.
  Editor& e = *editor;
  std::wstring path, version, protection, page;
  if (e.doc.IsOpen()) {
    const Config& cfg = e.doc.cfg();
    path = W(e.doc.path());
    version = cfg.version == FormatVersion::kVersion10 ? L"format 1.0"
                                                       : L"format 2.0";
    protection = cfg.password.empty() ? L"no password" : L"password";
    page = W(e.doc.page().name());
  } else {
    path = L"no file";
  }
  const std::wstring parts[] = {path, version, protection, page, message};
  for (int i = 0; i < 5; ++i) {
    SendMessageW(e.status, SB_SETTEXTW, static_cast<WPARAM>(i),
                 reinterpret_cast<LPARAM>(parts[i].c_str()));
  }
}

// Sets the right edges of the five parts, counted back from the window's right side so that the
// path takes the spare room. At 96 dpi a width of 900 gives 340, 420, 510 and 610; the final -1
// lets the message run to the end.
void LayOutStatus(int width) {
  int edges[5] = {width - Scaled(560), width - Scaled(480), width - Scaled(390),
                  width - Scaled(290), -1};
  // In a narrow window the first edge would fall near or below zero; this keeps some room for the
  // path.
  if (edges[0] < Scaled(100)) edges[0] = Scaled(100);
  SendMessageW(editor->status, SB_SETPARTS, 5, reinterpret_cast<LPARAM>(edges));
}

// ---- Places and the view ---------------------------------------------

int TreeSection(HTREEITEM item) {
  // Nothing is selected in an empty tree, which counts as the file itself. Otherwise the item's
  // lParam is the section index that FillAt stored there, or kFileItem for the root.
  if (item == nullptr) return Place::kFileItem;
  TVITEMW tv = {};
  tv.mask = TVIF_PARAM;
  tv.hItem = item;
  TreeView_GetItem(editor->tree, &tv);
  return static_cast<int>(tv.lParam);
}

// The place commands act on: the selected key, or else the selected
// section (or the file at the root).
Place Current() {
  Place place;
  place.section = TreeSection(TreeView_GetSelection(editor->tree));
  if (place.section != Place::kFileItem) {
    // A row number serves as key index because FillKeys inserts the keys in file order and the
    // list is not sorted; sorting it would break this. With no row selected the call returns -1,
    // which is kNoKey.
    place.key = ListView_GetNextItem(editor->list, -1, LVNI_SELECTED);
  }
  return place;
}

std::wstring KindOf(const Key& key) {
  return key.attribute != 0 ? L"integer" : L"text";
}

// The const_cast is needed because the list view's item structure has a non-const text pointer,
// which it also uses for reading text back; setting a text does not write through it.
void SetListText(int item, int column, const std::wstring& text) {
  ListView_SetItemText(editor->list, item, column,
                       const_cast<wchar_t*>(text.c_str()));
}

// Fills the list with the keys of one section and selects row `select`, or no row when it is
// negative. The list stays empty when SectionAt gives no section. Selecting a row sends
// LVN_ITEMCHANGED, which FillAt suppresses through in_command.
void FillKeys(int section_index, int select) {
  Editor& e = *editor;
  // Drawing is off while the rows are replaced, so that the list is not painted once per row.
  // Turning it on again does not repaint by itself, hence the InvalidateRect at the end.
  SendMessageW(e.list, WM_SETREDRAW, FALSE, 0);
  ListView_DeleteAllItems(e.list);
  const Section* section = e.doc.SectionAt(section_index);
  if (section != nullptr) {
    int row = 0;
    for (const Key& key : section->keys) {
      std::wstring name = W(e.doc.Shown(key.name));
      LVITEMW item = {};
      item.mask = LVIF_TEXT | LVIF_PARAM;
      item.iItem = row;
      item.pszText = &name[0];
      item.lParam = row;
      ListView_InsertItem(e.list, &item);
      SetListText(row, 1, W(e.doc.Shown(key.value)));
      SetListText(row, 2, KindOf(key));
      SetListText(row, 3, W(e.doc.Shown(key.memo)));
      ++row;
    }
  }
  if (select >= 0) {
    ListView_SetItemState(e.list, select, LVIS_SELECTED | LVIS_FOCUSED,
                          LVIS_SELECTED | LVIS_FOCUSED);
    ListView_EnsureVisible(e.list, select, FALSE);
  }
  SendMessageW(e.list, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(e.list, nullptr, TRUE);
}

std::wstring MemoLabel(const Place& place) {
  if (place.section == Place::kFileItem) return L"Memo of the file";
  const Section* section = editor->doc.SectionAt(place.section);
  if (section == nullptr) return L"Memo";
  std::wstring name = W(editor->doc.Shown(section->name));
  if (place.key == Place::kNoKey)
    return L"Memo of the section \"" + name + L"\"";
  const Key* key = editor->doc.KeyAt(place.section, place.key);
  return L"Memo of the key \"" + W(editor->doc.Shown(key->name)) + L"\"";
}

// Shows the memo of the selected key, section or file, and records in memo_place and memo_shown
// what was shown. SaveMemo relies on both, so code that changes the pane's text must keep them in
// step.
void ShowMemo() {
  Editor& e = *editor;
  Place place = Current();
  std::string memo;
  if (e.doc.IsOpen()) {
    if (place.section == Place::kFileItem) {
      memo = e.doc.cfg().memo;
    } else if (place.key == Place::kNoKey) {
      if (const Section* s = e.doc.SectionAt(place.section)) memo = s->memo;
    } else if (const Key* k = e.doc.KeyAt(place.section, place.key)) {
      memo = k->memo;
    }
  }
  e.memo_place = place;
  // Kept in the form the pane shows, not as the stored bytes, because SaveMemo compares it with
  // the text read back from the pane.
  e.memo_shown = W(e.doc.Shown(memo));
  SetWindowTextW(e.memo, e.memo_shown.c_str());
  SetWindowTextW(e.memo_label, MemoLabel(place).c_str());
  EnableWindow(e.memo, e.doc.IsOpen());
}

// Fills the tree and list again from the records, selecting `place` where
// it still is.
void FillAt(const Place& place) {
  Editor& e = *editor;
  // FillAt runs inside commands, where the flag is already set, and also from the timer and at
  // startup, where it is not. Restoring the old value instead of clearing it keeps a running
  // command marked as running.
  const bool was_in_command = e.in_command;
  e.in_command = true;  // the selection changes below are not the user's
  TreeView_DeleteAllItems(e.tree);
  if (e.doc.IsOpen()) {
    std::wstring path = W(e.doc.path());
    size_t slash = path.find_last_of(L"\\/");
    // The root shows only the file name, "app.cfg" for "C:\cfg\app.cfg"; the full path is in the
    // caption and the status bar.
    std::wstring title =
        slash == std::wstring::npos ? path : path.substr(slash + 1);
    TVINSERTSTRUCTW insert = {};
    insert.hParent = TVI_ROOT;
    insert.hInsertAfter = TVI_LAST;
    insert.item.mask = TVIF_TEXT | TVIF_PARAM;
    insert.item.pszText = &title[0];
    insert.item.lParam = Place::kFileItem;
    HTREEITEM root = TreeView_InsertItem(e.tree, &insert);
    // The root stays selected when no section has the wanted index, for instance after the last
    // section was deleted.
    HTREEITEM selected = root;
    int index = 0;
    for (const Section& section : e.doc.cfg().sections) {
      std::wstring name = W(e.doc.Shown(section.name));
      insert.hParent = root;
      insert.item.pszText = &name[0];
      insert.item.lParam = index;
      HTREEITEM item = TreeView_InsertItem(e.tree, &insert);
      if (index == place.section) selected = item;
      ++index;
    }
    TreeView_Expand(e.tree, root, TVE_EXPAND);
    TreeView_SelectItem(e.tree, selected);
    // Called directly because Notify ignores the selection change made just above while in_command
    // is set. ShowMemo below is called for the same reason, after the list has its selection,
    // which Current() reads.
    FillKeys(selected == root ? Place::kFileItem : place.section, place.key);
  } else {
    ListView_DeleteAllItems(e.list);
  }
  e.in_command = was_in_command;
  ShowMemo();
  std::wstring caption = L"MorvaltEdit";
  if (e.doc.IsOpen()) caption = W(e.doc.path()) + L" - MorvaltEdit";
  SetWindowTextW(e.window, caption.c_str());
}

// The place a refresh should select again: the same names, wherever they
// are now.
Place SamePlaceAfter(const std::string& section, const std::string& key,
                     const Place& before) {
  // Starts as the file itself. It becomes the first section whose stored name matches, then the
  // first key of that name in it. A missing section therefore falls back to the root and a missing
  // key to its section. If "b" was section 1 and the section before it is gone, the result is
  // section 0.
  Place place;
  if (before.section == Place::kFileItem) return place;
  int s = 0;
  for (const Section& candidate : editor->doc.cfg().sections) {
    if (candidate.name == section) {
      place.section = s;
      int k = 0;
      for (const Key& key_there : candidate.keys) {
        if (before.key != Place::kNoKey && key_there.name == key) {
          place.key = k;
          break;
        }
        ++k;
      }
      break;
    }
    ++s;
  }
  return place;
}

// Runs `change` and fills the view again, keeping the selection by name;
// the status bar says "saved" or why the change failed.
void Change(const std::function<void()>& change,
            Place after_place = Place{-2, -2}) {
  Editor& e = *editor;
  const Place before = Current();
  // The names are copied before the change runs. The pointers from SectionAt and KeyAt lead into
  // the records, which the change may alter or read again from the file.
  std::string section_name, key_name;
  if (const Section* s = e.doc.SectionAt(before.section))
    section_name = s->name;
  if (const Key* k = e.doc.KeyAt(before.section, before.key))
    key_name = k->name;
  std::wstring outcome = L"saved";
  try {
    change();
  } catch (const ToolError& error) {
    // A failed change does not leave this function. The view is filled again all the same, since
    // Document reads the records from the file again after a failure and they may differ from what
    // is on screen.
    outcome = W(error.reason());
    MessageBeep(MB_ICONWARNING);
  }
  // -2 means that the caller gave no place. It cannot be mistaken for a real one, because
  // kFileItem and kNoKey are both -1 and indexes start at 0.
  Place place = after_place.section == -2
                    ? SamePlaceAfter(section_name, key_name, before)
                    : after_place;
  FillAt(place);
  ShowStatus(outcome);
}

// ---- The memo pane and the value edited in place ---------------------

void SaveMemo() {
  // Called when the pane loses the focus, before a command runs and by the save command itself,
  // often with nothing changed; the comparison below then returns without a save.
  Editor& e = *editor;
  if (!e.doc.IsOpen()) return;
  std::wstring text = ControlText(e.window, IDC_MEMO);
  // Comparing with the text as shown, not with the record, means that a memo holding bytes the
  // code page cannot show is not rewritten with U+FFFD just because the user left the pane.
  if (text == e.memo_shown) return;
  // The place is the one the text was shown for, not Current(): the selection may have moved by
  // the time the pane's text is saved.
  const Place place = e.memo_place;
  // Set before the change, so that a second call for the same text finds nothing to save.
  e.memo_shown = text;
  Change([&] { e.doc.SetMemo(place, U(text)); }, place);
}

// Closes the field over the value cell and, with `keep`, saves its text. The key is not remembered
// from BeginValueEdit but taken from the selection, so the selected row must stay the same while
// the field is open; that is one reason why the timer does not refresh then.
void EndValueEdit(bool keep) {
  Editor& e = *editor;
  HWND edit = e.inplace;
  if (edit == nullptr) return;
  // Cleared before DestroyWindow, because destroying the focused field sends it WM_KILLFOCUS.
  // InplaceProc would otherwise call this function again for the same field.
  e.inplace = nullptr;
  // The text has to be read while the field still exists.
  std::wstring text = ControlText(e.list, IDC_INPLACE);
  DestroyWindow(edit);
  SetFocus(e.list);
  const Place place = Current();
  if (!keep || place.key < 0) return;
  const Key* key = e.doc.KeyAt(place.section, place.key);
  // Unchanged text is not saved, so looking at a value and pressing Enter writes nothing and adds
  // no undo step.
  if (key == nullptr || U(text) == e.doc.Shown(key->value)) return;
  Change([&] { e.doc.SetValue(place, U(text)); }, place);
}

// Handles the keys and the end of the field over a value cell: Enter saves and Escape drops the
// text, while losing the focus to another window saves it as Enter does.
LRESULT CALLBACK InplaceProc(HWND edit, UINT message, WPARAM wparam,
                             LPARAM lparam, UINT_PTR, DWORD_PTR) {
  switch (message) {
    case WM_GETDLGCODE:
      return DLGC_WANTALLKEYS;
    case WM_KEYDOWN:
      if (wparam == VK_RETURN || wparam == VK_ESCAPE) {
        EndValueEdit(wparam == VK_RETURN);
        return 0;
      }
      break;
    case WM_CHAR:
      if (wparam == L'\r' || wparam == 27) return 0;  // no beep
      break;
    case WM_KILLFOCUS:
      // When EndValueEdit is already at work, `inplace` is null and this does nothing; only a
      // focus change from outside ends the edit here.
      if (editor->inplace == edit) EndValueEdit(true);
      break;
    case WM_NCDESTROY:
      // A subclass has to be removed before its window is gone, and this is the last message the
      // window gets.
      RemoveWindowSubclass(edit, InplaceProc, 0);
      break;
  }
  return DefSubclassProc(edit, message, wparam, lparam);
}

void BeginValueEdit() {
  Editor& e = *editor;
  const Place place = Current();
  const Key* key = e.doc.KeyAt(place.section, place.key);
  if (key == nullptr || e.inplace != nullptr) return;
  // Scrolls the row into view before its cell is measured; scrolling afterwards would leave the
  // field over another row.
  ListView_EnsureVisible(e.list, place.key, FALSE);
  RECT cell;
  ListView_GetSubItemRect(e.list, place.key, 1, LVIR_BOUNDS, &cell);
  // The field is a child of the list, so its cell coordinates need no conversion. Its
  // notifications go to the list and not to WindowProc, which is why InplaceProc handles its keys
  // and focus.
  e.inplace = CreateWindowExW(
      0, L"EDIT", W(e.doc.Shown(key->value)).c_str(),
      WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL, cell.left, cell.top,
      cell.right - cell.left, cell.bottom - cell.top, e.list,
      reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDC_INPLACE)), nullptr,
      nullptr);
  SendMessageW(e.inplace, WM_SETFONT, reinterpret_cast<WPARAM>(e.font), TRUE);
  SetWindowSubclass(e.inplace, InplaceProc, 0, 0);
  // Selects the whole value, so that typing replaces it.
  SendMessageW(e.inplace, EM_SETSEL, 0, -1);
  SetFocus(e.inplace);
}

// ---- Recent files ----------------------------------------------------

// Lists `files` in the File menu above its last separator, each with its
// number as the mnemonic.
void ShowRecentFiles(const std::vector<std::wstring>& files) {
  HMENU menu = GetSubMenu(GetMenu(editor->window), 0);
  // Takes out the entries of the previous call, found by their ids. An id that is not in the menu
  // makes DeleteMenu fail without effect, so the first call needs no special case.
  for (int id = IDM_RECENT_SEPARATOR; id <= IDM_RECENT_LAST; ++id) {
    DeleteMenu(menu, static_cast<UINT>(id), MF_BYCOMMAND);
  }
  if (files.empty()) return;
  // Counted after the deletions. With 8 items left, the separator before Exit is at 6: the new
  // separator goes to 6, two files to 7 and 8, and the old separator and Exit move to 9 and 10.
  int at = GetMenuItemCount(menu) - 2;  // above the separator before Exit
  MENUITEMINFOW item = {};
  item.cbSize = sizeof item;
  item.fMask = MIIM_FTYPE | MIIM_ID;
  item.fType = MFT_SEPARATOR;
  item.wID = IDM_RECENT_SEPARATOR;
  InsertMenuItemW(menu, static_cast<UINT>(at++), TRUE, &item);
  for (size_t i = 0; i < files.size(); ++i) {
    std::wstring label = L"&" + std::to_wstring(i + 1) + L" ";
    // A single & in a path would be taken as a mnemonic mark, so it is doubled. As first entry,
    // "C:\R&D\a.cfg" becomes "&1 C:\R&&D\a.cfg".
    for (wchar_t c : files[i]) label += c == L'&' ? L"&&" : std::wstring(1, c);
    item.fMask = MIIM_FTYPE | MIIM_ID | MIIM_STRING;
    item.fType = MFT_STRING;
    // The ids must stay within IDM_RECENT_LAST, which leaves room for eight files, for Command to
    // recognize them and the loop above to delete them.
    item.wID = IDM_RECENT_FIRST + static_cast<UINT>(i);
    item.dwTypeData = &label[0];
    InsertMenuItemW(menu, static_cast<UINT>(at++), TRUE, &item);
  }
}

void OpenPath(const std::string& path, bool create);

// A file chosen from the list: opened, or taken off it when it is gone.
void OpenRecent(size_t index) {
  // The list is read anew here, and the index from the menu id is checked against it before use.
  const std::vector<std::wstring> files = RecentFiles();
  if (index >= files.size()) return;
  const std::wstring& file = files[index];
  if (!PathExists(NativeFileNameToOpenOrMake(U(file)))) {
    ShowRecentFiles(ForgetRecentFile(file));
    MessageBoxW(editor->window,
                (file + L" is no longer there; it is taken off the list of "
                        L"recent files.")
                    .c_str(),
                L"MorvaltEdit", MB_OK | MB_ICONWARNING);
    return;
  }
  OpenPath(U(file), false);
}

// ---- Opening files ---------------------------------------------------

int Ask(const std::wstring& text, const wchar_t* title, UINT buttons) {
  return MessageBoxW(editor->window, text.c_str(), title, buttons);
}

// Opens `path` (UTF-8), asking for the password as often as it is wrong;
// a missing file is made only when `create` or the user agrees.
void OpenPath(const std::string& path, bool create) {
  Editor& e = *editor;
  e.in_command = true;
  try {
    const std::wstring wide = W(path);
    if (!create && !PathExists(NativeFileNameToOpenOrMake(path))) {
      create = Ask(wide +
                       L" does not exist.\n\nMake a new configuration "
                       L"file there?",
                   L"MorvaltEdit", MB_YESNO | MB_ICONQUESTION) == IDYES;
      if (!create) {
        e.in_command = false;
        return;
      }
    }
    std::string password;
    // The first try uses an empty password, so a file without one opens with no question. Each
    // further round comes from an answer the user typed; cancelling the prompt is the other way
    // out.
    for (;;) {
      OpenOutcome outcome = e.doc.Open(path, password, create);
      if (outcome == OpenOutcome::kOpened) break;
      std::wstring prompt =
          outcome == OpenOutcome::kNeedsPassword
              ? wide + L" is protected by a password."
              : L"That is not the password of " + wide + L". Type it again.";
      std::wstring typed;
      if (!AskPassword(e.window, prompt, &typed)) {
        e.in_command = false;
        return;
      }
      password = U(typed);
    }
    FillAt(Place{});
    ShowStatus(create ? L"saved" : L"opened");
    wchar_t full[MAX_PATH * 4];
    DWORD length = GetFullPathNameW(wide.c_str(), MAX_PATH * 4, full, nullptr);
    // On success the length leaves out the final null and is below the buffer size; a path that
    // does not fit gives a length at or above it, and 0 means failure. In those cases the file is
    // open but not added to the list.
    if (length > 0 && length < MAX_PATH * 4) {
      // The full path is remembered because a relative one would name another file once the
      // current directory differs.
      ShowRecentFiles(RememberRecentFile(full));
    }
  } catch (const ToolError& error) {
    Ask(W(error.what()), L"MorvaltEdit cannot open the file",
        MB_OK | MB_ICONERROR);
    ShowStatus(W(error.reason()));
  }
  e.in_command = false;
}

// The common dialog; empty when cancelled.
std::string AskFileName(bool save, const wchar_t* title, const wchar_t* filter,
                        const wchar_t* extension) {
  // An empty name tells the dialog to start with no file filled in; the chosen path is written to
  // the same buffer.
  wchar_t name[MAX_PATH * 4] = L"";
  OPENFILENAMEW dialog = {};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = editor->window;
  dialog.lpstrFilter = filter;
  dialog.lpstrFile = name;
  dialog.nMaxFile = MAX_PATH * 4;
  dialog.lpstrTitle = title;
  dialog.lpstrDefExt = extension;
  dialog.Flags = OFN_EXPLORER | OFN_HIDEREADONLY |
                 (save ? OFN_OVERWRITEPROMPT : OFN_FILEMUSTEXIST);
  BOOL chosen = save ? GetSaveFileNameW(&dialog) : GetOpenFileNameW(&dialog);
  return chosen ? U(name) : std::string();
}

// Each filter is a row of label and pattern pairs, each ended by a null, and the row ends with an
// extra null. The literal's own terminator supplies that one, so the written \0 at the end must
// stay.
constexpr wchar_t kCfgFilter[] =
    L"Configuration files (*.cfg)\0*.cfg\0All files (*.*)\0*.*\0";
constexpr wchar_t kJsonFilter[] =
    L"JSON (*.json)\0*.json\0All files (*.*)\0*.*\0";
constexpr wchar_t kIniFilter[] = L"INI (*.ini)\0*.ini\0All files (*.*)\0*.*\0";

void WriteTextFile(const std::string& path, const std::string& text) {
  HANDLE file = CreateFileW(W(path).c_str(), GENERIC_WRITE, 0, nullptr,
                            CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  DWORD written = 0;
  // The chain stops at the first failure, so WriteFile is not called without a file, and a write
  // that stores only part of the text counts as failed too. The handle is closed before the error
  // is thrown.
  bool ok = file != INVALID_HANDLE_VALUE &&
            WriteFile(file, text.data(), static_cast<DWORD>(text.size()),
                      &written, nullptr) &&
            written == text.size();
  if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
  if (!ok) throw ToolError(ErrorKind::kCannotWrite, path, "cannot write it");
}

void Exchange(bool import, bool ini) {
  Editor& e = *editor;
  if (!e.doc.IsOpen()) return;
  const wchar_t* filter = ini ? kIniFilter : kJsonFilter;
  const wchar_t* extension = ini ? L"ini" : L"json";
  std::string path =
      AskFileName(!import, import ? L"Import" : L"Export", filter, extension);
  if (path.empty()) return;
  // An export leaves the records as they are, so it goes round Change, which would fill the view
  // again and report "saved".
  if (!import) {
    try {
      WriteTextFile(path, e.doc.Export(ini));
      ShowStatus(L"exported to " + W(path));
    } catch (const ToolError& error) {
      ShowStatus(W(error.what()));
    }
    return;
  }
  Change(
      [&] {
        // Reading and decoding happen inside the change, so that a ToolError from them reaches the
        // status bar in the same way as one from the import itself.
        std::string text =
            DecodeInput(ReadInputOrThrow(path), path, *CodePage::Find("utf-8"));
        e.doc.Import(text, path, ini);
      },
      Place{});
}

// ---- Commands --------------------------------------------------------

std::wstring Quote(const std::string& bytes) {
  return L"\"" + W(editor->doc.Shown(bytes)) + L"\"";
}

void Delete() {
  Editor& e = *editor;
  const Place place = Current();
  const Section* section = e.doc.SectionAt(place.section);
  if (section == nullptr) return;
  std::wstring what;
  if (place.key == Place::kNoKey) {
    what = L"Delete the section " + Quote(section->name) + L" and its " +
           std::to_wstring(section->keys.size()) + L" keys?";
  } else {
    what = L"Delete the key " +
           Quote(e.doc.KeyAt(place.section, place.key)->name) +
           L" of the section " + Quote(section->name) + L"?";
  }
  // No is the default button, so pressing Enter at once deletes nothing.
  if (Ask(what, L"Delete", MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) !=
      IDYES) {
    return;
  }
  // After a key is deleted its section is selected. After a section is deleted the same index
  // selects the one that followed it, or the root if it was the last.
  Change([&] { e.doc.Remove(place); },
         Place{place.section, place.key == Place::kNoKey ? Place::kNoKey : -1});
}

void Rename() {
  Editor& e = *editor;
  const Place place = Current();
  const Section* section = e.doc.SectionAt(place.section);
  if (section == nullptr) return;
  const bool key = place.key != Place::kNoKey;
  NameAnswer answer;
  answer.name = W(e.doc.Shown(key ? e.doc.KeyAt(place.section, place.key)->name
                                  : section->name));
  if (!AskName(e.window, key ? L"Rename key" : L"Rename section", false,
               &answer)) {
    return;
  }
  // The place is given explicitly because Change would otherwise look for the old name, which a
  // successful rename has just removed.
  Change([&] { e.doc.Rename(place, U(answer.name)); }, place);
}

void NewSection() {
  Editor& e = *editor;
  NameAnswer answer;
  if (!AskName(e.window, L"New section", false, &answer)) return;
  // The index that a section added at the end will get: with 3 sections, numbered 0 to 2, it is 3.
  // If no section has that index afterwards, as when the change fails, FillAt selects the root.
  const int index = static_cast<int>(e.doc.cfg().sections.size());
  Change([&] { e.doc.AddSection(U(answer.name)); },
         Place{index, Place::kNoKey});
}

void NewKey() {
  Editor& e = *editor;
  const Place place = Current();
  const Section* section = e.doc.SectionAt(place.section);
  if (section == nullptr) {
    ShowStatus(L"select a section for the new key");
    return;
  }
  NameAnswer answer;
  if (!AskName(e.window, L"New key", true, &answer)) return;
  const int index = static_cast<int>(section->keys.size());
  Change(
      [&] {
        e.doc.AddKey(place.section, U(answer.name), U(answer.value),
                     answer.integer);
      },
      Place{place.section, index});
}

void SelectPlace(const Place& place) {
  FillAt(place);
  // A found key needs the focus in the list: focusing the tree clears the list's selection through
  // NM_SETFOCUS, and commands would then act on the section.
  SetFocus(place.key >= 0 ? editor->list : editor->tree);
}

void FindNext(bool ask) {
  Editor& e = *editor;
  if (!e.doc.IsOpen()) return;
  // Find next also asks when nothing has been searched for yet. The text is kept in the Editor, so
  // later calls go on with it from the current selection.
  if (ask || e.find_text.empty()) {
    if (!AskFindText(e.window, &e.find_text)) return;
  }
  Place found;
  if (e.doc.FindNext(U(e.find_text), Current(), &found)) {
    SelectPlace(found);
    ShowStatus(L"found \"" + e.find_text + L"\"");
  } else {
    ShowStatus(L"\"" + e.find_text + L"\" is nowhere in the file");
  }
}

void ChangePassword() {
  Editor& e = *editor;
  std::wstring password;
  if (!AskNewPassword(e.window, &password)) return;
  Change([&] { e.doc.ChangePassword(U(password)); });
}

// Tab and F6 go round the panes: tree, list, memo.
void NextPane(bool back) {
  Editor& e = *editor;
  HWND panes[] = {e.tree, e.list, e.memo};
  HWND focus = GetFocus();
  int at = 0;
  for (int i = 0; i < 3; ++i) {
    if (panes[i] == focus) at = i;
  }
  // Adding 2 modulo 3 is one step back: from the tree (0) to the memo (2). Focus anywhere else
  // counts as the tree.
  SetFocus(panes[(at + (back ? 2 : 1)) % 3]);
}

// Runs a command from the menu, an accelerator, or a key or double click in the panes. Edits still
// open are saved first, so that the command works on records that include them.
void Command(int id) {
  Editor& e = *editor;
  if (e.inplace != nullptr) EndValueEdit(true);
  // Saving now also means that when a dialog takes the focus from the memo, SaveMemo finds the
  // text unchanged and does not start a change in the middle of the command.
  if (id != IDM_SAVE_MEMO && GetFocus() == e.memo) SaveMemo();
  const bool open = e.doc.IsOpen();
  // Dialogs run message loops of their own, in which WM_TIMER still arrives. The flag stops it
  // from reading the file again while a command holds places and pointers into the records.
  e.in_command = true;
  switch (id) {
    case IDM_NEW: {
      std::string path =
          AskFileName(true, L"New configuration file", kCfgFilter, L"cfg");
      if (!path.empty())
        OpenPath(path, !PathExists(NativeFileNameToOpenOrMake(path)));
      break;
    }
    case IDM_OPEN: {
      std::string path = AskFileName(false, L"Open", kCfgFilter, L"cfg");
      if (!path.empty()) OpenPath(path, false);
      break;
    }
    case IDM_EXIT:
      DestroyWindow(e.window);
      break;
    case IDM_NEXT_PANE:
      NextPane(false);
      break;
    case IDM_PREVIOUS_PANE:
      NextPane(true);
      break;
    default:
      if (id >= IDM_RECENT_FIRST && id <= IDM_RECENT_LAST) {
        // The id's distance from the first entry is the index in the list: 2033 opens the fourth
        // file, index 3.
        OpenRecent(static_cast<size_t>(id - IDM_RECENT_FIRST));
        break;
      }
      // The commands below work on the records and do nothing without an open file.
      if (!open) break;
      switch (id) {
        case IDM_IMPORT_JSON:
          Exchange(true, false);
          break;
        case IDM_IMPORT_INI:
          Exchange(true, true);
          break;
        case IDM_EXPORT_JSON:
          Exchange(false, false);
          break;
        case IDM_EXPORT_INI:
          Exchange(false, true);
          break;
        case IDM_UNDO:
          // Change reports "saved" whenever nothing is thrown, so it is entered only if there is a
          // step to undo.
          if (e.doc.CanUndo()) Change([&] { e.doc.Undo(); });
          break;
        case IDM_REDO:
          if (e.doc.CanRedo()) Change([&] { e.doc.Redo(); });
          break;
        case IDM_EDIT_VALUE:
          BeginValueEdit();
          break;
        case IDM_NEW_SECTION:
          NewSection();
          break;
        case IDM_NEW_KEY:
          NewKey();
          break;
        case IDM_RENAME:
          Rename();
          break;
        case IDM_DELETE:
          Delete();
          break;
        case IDM_PASSWORD:
          ChangePassword();
          break;
        case IDM_SAVE_MEMO:
          SaveMemo();
          break;
        case IDM_FIND:
          FindNext(true);
          break;
        case IDM_FIND_NEXT:
          FindNext(false);
          break;
      }
  }
  e.in_command = false;
}

// ---- The window ------------------------------------------------------

void LayOut() {
  Editor& e = *editor;
  RECT client;
  GetClientRect(e.window, &client);
  // The status bar places itself at the bottom on WM_SIZE, so it is told first and its height
  // measured after.
  SendMessageW(e.status, WM_SIZE, 0, 0);
  RECT bar;
  GetWindowRect(e.status, &bar);
  LayOutStatus(client.right);
  const int height = client.bottom - (bar.bottom - bar.top);
  const int tree_width = client.right * 3 / 10;
  const int gap = Scaled(4);
  const int label = Scaled(20);
  const int memo = height / 4;
  const int right = client.right - tree_width - gap;
  MoveWindow(e.tree, 0, 0, tree_width, height, TRUE);
  MoveWindow(e.list, tree_width + gap, 0, right, height - memo - label - gap,
             TRUE);
  MoveWindow(e.memo_label, tree_width + gap, height - memo - label, right,
             label, TRUE);
  MoveWindow(e.memo, tree_width + gap, height - memo, right, memo, TRUE);
  // Shares of the list's width in percent, adding up to 100, for name, value, kind and memo.
  const int widths[] = {25, 35, 12, 28};
  for (int i = 0; i < 4; ++i) {
    ListView_SetColumnWidth(e.list, i, right * widths[i] / 100 - 2);
  }
}

// Children are created with no size; the WM_SIZE that follows WM_CREATE lays them out. For a child
// window the menu argument carries the control's id.
HWND Child(const wchar_t* cls, DWORD style, DWORD ex_style, int id) {
  return CreateWindowExW(ex_style, cls, L"", WS_CHILD | WS_VISIBLE | style, 0,
                         0, 0, 0, editor->window,
                         reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                         GetModuleHandleW(nullptr), nullptr);
}

// The tree and the list keep showing their selection without the focus, because commands act on it
// wherever the focus is.
void CreateChildren() {
  Editor& e = *editor;
  e.tree = Child(WC_TREEVIEWW,
                 WS_TABSTOP | TVS_HASLINES | TVS_LINESATROOT | TVS_HASBUTTONS |
                     TVS_SHOWSELALWAYS,
                 WS_EX_CLIENTEDGE, IDC_TREE);
  e.list = Child(WC_LISTVIEWW,
                 WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS,
                 WS_EX_CLIENTEDGE, IDC_LIST);
  ListView_SetExtendedListViewStyle(
      e.list, LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES | LVS_EX_DOUBLEBUFFER);
  const wchar_t* columns[] = {L"Name", L"Value", L"Kind", L"Memo"};
  for (int i = 0; i < 4; ++i) {
    LVCOLUMNW column = {};
    column.mask = LVCF_TEXT | LVCF_WIDTH;
    column.pszText = const_cast<wchar_t*>(columns[i]);
    column.cx = 100;
    ListView_InsertColumn(e.list, i, &column);
  }
  e.memo_label = Child(L"STATIC", SS_LEFT | SS_CENTERIMAGE, 0, IDC_MEMO_LABEL);
  e.memo = Child(
      L"EDIT",
      WS_TABSTOP | WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN,
      WS_EX_CLIENTEDGE, IDC_MEMO);
  e.status = Child(STATUSCLASSNAMEW, SBARS_SIZEGRIP, 0, IDC_STATUS);
  MakeFont();
}

// Handles what the tree and the list report. NMHDR is the first member of the larger notification
// structures, so once the code is known the header can be cast to the matching one.
LRESULT Notify(const NMHDR& header) {
  Editor& e = *editor;
  if (header.idFrom == IDC_TREE) {
    if (header.code == TVN_SELCHANGEDW && !e.in_command) {
      if (GetFocus() == e.memo) SaveMemo();
      const auto& change = reinterpret_cast<const NMTREEVIEWW&>(header);
      FillKeys(static_cast<int>(change.itemNew.lParam), -1);
      ShowMemo();
    } else if (header.code == NM_SETFOCUS) {
      // The tree in hand: commands act on the section, not a key.
      int key = ListView_GetNextItem(e.list, -1, LVNI_SELECTED);
      // Clearing the selection makes Current() return the section itself, so Delete pressed in the
      // tree removes the section and not a key picked earlier.
      if (key >= 0) ListView_SetItemState(e.list, key, 0, LVIS_SELECTED);
      ShowMemo();
    } else if (header.code == TVN_KEYDOWN &&
               reinterpret_cast<const NMTVKEYDOWN&>(header).wVKey ==
                   VK_DELETE) {
      Command(IDM_DELETE);
    }
  } else if (header.idFrom == IDC_LIST) {
    if (header.code == LVN_ITEMCHANGED && !e.in_command) {
      const auto& change = reinterpret_cast<const NMLISTVIEW&>(header);
      // The list also reports changes of the focus mark alone. The XOR keeps the bits that differ:
      // from focused and selected to selected only, LVIS_SELECTED is not among them and the memo
      // stays as it is.
      if ((change.uChanged & LVIF_STATE) &&
          ((change.uNewState ^ change.uOldState) & LVIS_SELECTED)) {
        if (GetFocus() == e.memo) SaveMemo();
        ShowMemo();
      }
    } else if (header.code == NM_DBLCLK) {
      Command(IDM_EDIT_VALUE);
    } else if (header.code == LVN_KEYDOWN &&
               reinterpret_cast<const NMLVKEYDOWN&>(header).wVKey ==
                   VK_DELETE) {
      Command(IDM_DELETE);
    }
  }
  return 0;
}

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wparam,
                            LPARAM lparam) {
  switch (message) {
    case WM_CREATE:
      // Stored here because CreateWindowExW has not returned yet, and Child needs the parent's
      // handle.
      editor->window = window;
      editor->dpi = DpiOf(window);
      CreateChildren();
      DragAcceptFiles(window, TRUE);
      SetTimer(window, kRefreshTimer, kRefreshMilliseconds, nullptr);
      return 0;
    case WM_SIZE:
      LayOut();
      return 0;
    case WM_DPICHANGED: {
      editor->dpi = HIWORD(wparam);
      MakeFont();
      const RECT* suggested = reinterpret_cast<const RECT*>(lparam);
      // The size Windows suggests for the new dpi; the WM_SIZE it causes lays the panes out with
      // the new scale.
      SetWindowPos(window, nullptr, suggested->left, suggested->top,
                   suggested->right - suggested->left,
                   suggested->bottom - suggested->top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    case WM_SETFOCUS:
      SetFocus(editor->tree);
      return 0;
    case WM_COMMAND:
      // Menu and accelerator commands come with a zero lparam, while a control sends its handle
      // there. Other notifications of the memo, such as a change of its text, pass both tests by
      // and are ignored.
      if (HIWORD(wparam) == EN_KILLFOCUS && LOWORD(wparam) == IDC_MEMO) {
        SaveMemo();
      } else if (lparam == 0 || HIWORD(wparam) == BN_CLICKED) {
        Command(LOWORD(wparam));
      }
      return 0;
    case WM_NOTIFY:
      return Notify(*reinterpret_cast<const NMHDR*>(lparam));
    case WM_TIMER:
      // The memo pane and the field over a value may hold text not yet saved, which filling the
      // view again would discard, so the refresh waits until neither is in use.
      if (wparam == kRefreshTimer && !editor->in_command &&
          editor->inplace == nullptr && GetFocus() != editor->memo) {
        try {
          if (editor->doc.RefreshIfChanged()) {
            // The records have already been read again, so the change is empty and serves only to
            // fill the view. It reports "saved", which the next line replaces.
            Change([] {});
            ShowStatus(L"another program changed the file; shown as it is now");
          }
        } catch (const ToolError& error) {
          ShowStatus(W(error.what()));
        }
      }
      return 0;
    case WM_DROPFILES: {
      HDROP drop = reinterpret_cast<HDROP>(wparam);
      wchar_t name[MAX_PATH * 4];
      // Of several files dropped together only the first is opened. DragFinish then releases the
      // memory Windows allocated for the drop.
      if (DragQueryFileW(drop, 0, name, MAX_PATH * 4) > 0) {
        OpenPath(U(name), false);
      }
      DragFinish(drop);
      return 0;
    }
    case WM_DESTROY:
      KillTimer(window, kRefreshTimer);
      PostQuitMessage(0);
      return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace

bool CreateMainWindow(HINSTANCE instance, const std::string& path, int show,
                      HWND* window) {
  static Editor the_editor;
  editor = &the_editor;
  WNDCLASSEXW cls = {};
  cls.cbSize = sizeof cls;
  cls.lpfnWndProc = WindowProc;
  cls.hInstance = instance;
  cls.hIcon = LoadIconW(nullptr, IDI_APPLICATION);
  cls.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  // A window class takes a system color as its index plus one, so that index 0 differs from no
  // brush.
  cls.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  cls.lpszMenuName = MAKEINTRESOURCEW(IDR_MAIN_MENU);
  cls.lpszClassName = MORVALT_EDIT_CLASS;
  if (!RegisterClassExW(&cls)) return false;
  *window = CreateWindowExW(0, MORVALT_EDIT_CLASS, L"MorvaltEdit",
                            WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                            900, 600, nullptr, nullptr, instance, nullptr);
  if (*window == nullptr) return false;
  ShowWindow(*window, show);
  UpdateWindow(*window);
  // With no document yet, this empties the panes, sets the caption and disables the memo, so the
  // window is in order even if the file below is not opened.
  FillAt(Place{});
  ShowStatus(L"");
  ShowRecentFiles(RecentFiles());
  if (!path.empty()) OpenPath(path, false);
  return true;
}

int RunMessageLoop(HWND window) {
  HACCEL accelerators = LoadAcceleratorsW(GetModuleHandleW(nullptr),
                                          MAKEINTRESOURCEW(IDR_ACCELERATORS));
  MSG message;
  // GetMessageW returns 0 for WM_QUIT and -1 for an error; the comparison with 0 ends the loop for
  // both.
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    // The value edited in place keeps its keys; elsewhere Tab goes round
    // the panes and the accelerators work.
    if (editor->inplace == nullptr) {
      // Only Tab pressed in a direct child of the window counts. It is taken before
      // TranslateMessage, so the memo gets no tab character. A negative key state means that Shift
      // is held, which goes backwards.
      if (message.message == WM_KEYDOWN && message.wParam == VK_TAB &&
          GetParent(message.hwnd) == window) {
        NextPane(GetKeyState(VK_SHIFT) < 0);
        continue;
      }
      if (TranslateAcceleratorW(window, accelerators, &message)) continue;
    }
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return static_cast<int>(message.wParam);
}

}  // namespace morvalt
