// MorvaltEdit.exe driven as a user would: its controls found by their IDs,
// clicks and keys sent as messages, and the file checked through the
// library after each step; screenshots for the manual when asked for.

#include <windows.h>
// After windows.h, which it needs.
#include <commctrl.h>
#include <dlgs.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <initializer_list>
#include <string>
#include <thread>
#include <vector>

#include "editor/editor_ids.h"
#include "morvalt.h"
#include "support/file_bytes.h"
#include "support/start_process_windows.h"
#include "support/temp_dir.h"

namespace morvalt_test {
namespace {

bool WaitUntil(const std::function<bool()>& done, int milliseconds = 5000) {
  for (int waited = 0; waited < milliseconds; waited += 20) {
    if (done()) return true;
    Sleep(20);
  }
  return done();
}

// Memory inside the editor's process, for the messages whose arguments
// point at structures (Windows copies none of them between processes).
class RemoteMemory {
 public:
  RemoteMemory(HANDLE process, size_t size) : process_(process) {
    at_ = VirtualAllocEx(process, nullptr, size, MEM_COMMIT | MEM_RESERVE,
                         PAGE_READWRITE);
  }
  ~RemoteMemory() { VirtualFreeEx(process_, at_, 0, MEM_RELEASE); }
  char* at(size_t offset = 0) const { return static_cast<char*>(at_) + offset; }
  void Write(size_t offset, const void* data, size_t size) {
    WriteProcessMemory(process_, at(offset), data, size, nullptr);
  }
  void Read(size_t offset, void* data, size_t size) const {
    ReadProcessMemory(process_, at(offset), data, size, nullptr);
  }

 private:
  HANDLE process_;
  void* at_;
};

// What EnumWindows looks for: a visible window of the process, of a class
// and, when given, a caption.
struct WindowSearch {
  DWORD pid;
  const wchar_t *cls, *title;
  HWND found;
};

BOOL CALLBACK MatchWindow(HWND window, LPARAM param) {
  auto* s = reinterpret_cast<WindowSearch*>(param);
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  wchar_t name[64] = L"", caption[128] = L"";
  GetClassNameW(window, name, 64);
  GetWindowTextW(window, caption, 128);
  if (pid == s->pid && IsWindowVisible(window) && wcscmp(name, s->cls) == 0 &&
      (s->title == nullptr || wcscmp(caption, s->title) == 0)) {
    s->found = window;
    return FALSE;
  }
  return TRUE;
}

// One running editor and its controls.
class Editor {
 public:
  explicit Editor(const std::string& file) {
    char self[MAX_PATH];
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    std::string program = self;
    program =
        program.substr(0, program.find_last_of("\\/") + 1) + "MorvaltEdit.exe";
    std::string command = "\"" + program + "\" \"" + file + "\"";
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    DWORD error = 0;
    StartProcessRetryingWineHiccups(
        [&] {
          return CreateProcessA(program.c_str(), &command[0], nullptr, nullptr,
                                FALSE, 0, nullptr, nullptr, &startup,
                                &process_);
        },
        &error);
    EXPECT_EQ(error, 0u) << "cannot start " << program;
    WaitUntil(
        [&] { return (window_ = TopWindow(MORVALT_EDIT_CLASS, nullptr)); },
        15000);
    tree = GetDlgItem(window_, IDC_TREE);
    list = GetDlgItem(window_, IDC_LIST);
    memo = GetDlgItem(window_, IDC_MEMO);
    status = GetDlgItem(window_, IDC_STATUS);
  }
  ~Editor() {
    if (process_.hProcess == nullptr) return;
    PostMessageW(window_, WM_CLOSE, 0, 0);
    if (WaitForSingleObject(process_.hProcess, 5000) != WAIT_OBJECT_0) {
      TerminateProcess(process_.hProcess, 1);
    }
    CloseHandle(process_.hProcess);
    CloseHandle(process_.hThread);
  }

  HWND window() const { return window_; }

  // The control that has the keyboard in the editor.
  HWND Focus() const {
    GUITHREADINFO info = {};
    info.cbSize = sizeof info;
    GetGUIThreadInfo(process_.dwThreadId, &info);
    return info.hwndFocus;
  }

  // Keys pressed together as the keyboard would, into the window in
  // front: the modifiers first, released in the reverse order.
  static void Press(std::initializer_list<WORD> keys) {
    std::vector<INPUT> inputs;
    for (int up = 0; up < 2; ++up) {
      for (size_t i = 0; i < keys.size(); ++i) {
        INPUT input = {};
        input.type = INPUT_KEYBOARD;
        input.ki.wVk = up ? keys.begin()[keys.size() - 1 - i] : keys.begin()[i];
        input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
        inputs.push_back(input);
      }
    }
    SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
  }

  // A top-level window of the editor of class `cls` and, when given, the
  // caption `title`.
  HWND TopWindow(const wchar_t* cls, const wchar_t* title) const {
    WindowSearch search{process_.dwProcessId, cls, title, nullptr};
    EnumWindows(MatchWindow, reinterpret_cast<LPARAM>(&search));
    return search.found;
  }

  HWND WaitForDialog(const wchar_t* title) const {
    HWND dialog = nullptr;
    WaitUntil(
        [&] { return (dialog = TopWindow(L"#32770", title)) != nullptr; });
    return dialog;
  }

  // A menu command, posted: it may open a dialog that waits for the test.
  void Menu(int id) const { PostMessageW(window_, WM_COMMAND, id, 0); }
  // The same, sent: returns once the command is done.
  void Run(int id) const { SendMessageW(window_, WM_COMMAND, id, 0); }

  void SelectSection(int index) const {
    auto item = reinterpret_cast<LPARAM>(reinterpret_cast<HTREEITEM>(
        SendMessageW(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0)));
    if (index >= 0) {
      item = SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CHILD, item);
      for (int i = 0; i < index; ++i) {
        item = SendMessageW(tree, TVM_GETNEXTITEM, TVGN_NEXT, item);
      }
    }
    SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, item);
  }

  void SelectKey(int row) const {
    RemoteMemory memory(process_.hProcess, sizeof(LVITEMW));
    LVITEMW item = {};
    item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    item.state = item.stateMask;
    memory.Write(0, &item, sizeof item);
    SendMessageW(list, LVM_SETITEMSTATE, row,
                 reinterpret_cast<LPARAM>(memory.at()));
  }

  int KeyCount() const {
    return static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
  }

  std::wstring KeyText(int row, int column) const {
    RemoteMemory memory(process_.hProcess, sizeof(LVITEMW) + 1024);
    LVITEMW item = {};
    item.iSubItem = column;
    item.pszText = reinterpret_cast<wchar_t*>(memory.at(sizeof item));
    item.cchTextMax = 500;
    memory.Write(0, &item, sizeof item);
    SendMessageW(list, LVM_GETITEMTEXTW, row,
                 reinterpret_cast<LPARAM>(memory.at()));
    wchar_t text[500] = L"";
    memory.Read(sizeof item, text, sizeof text - sizeof(wchar_t));
    return text;
  }

  std::wstring StatusText(int part) const {
    RemoteMemory memory(process_.hProcess, 2048);
    SendMessageW(status, SB_GETTEXTW, part,
                 reinterpret_cast<LPARAM>(memory.at()));
    wchar_t text[1000] = L"";
    memory.Read(0, text, sizeof text - sizeof(wchar_t));
    return text;
  }

  // Types `text` into the dialog's control and presses its button.
  static void Answer(HWND dialog, int control, const std::wstring& text,
                     int button = IDOK) {
    SendMessageW(GetDlgItem(dialog, control), WM_SETTEXT, 0,
                 reinterpret_cast<LPARAM>(text.c_str()));
    PostMessageW(dialog, WM_COMMAND, button, 0);
  }

  // The common file dialog `title` answered with `file` and OK.
  void ChooseFile(const wchar_t* title, const std::string& file) const {
    HWND dialog = WaitForDialog(title);
    ASSERT_NE(dialog, nullptr) << "no file dialog";
    // The name's box: a combo box in the explorer's dialog, an edit box in
    // older ones.
    HWND name = GetDlgItem(dialog, cmb13);
    if (name == nullptr) name = GetDlgItem(dialog, edt1);
    ASSERT_NE(name, nullptr);
    // The dialog takes backslashes only.
    std::wstring wide(file.begin(), file.end());
    std::replace(wide.begin(), wide.end(), L'/', L'\\');
    SendMessageW(name, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(wide.c_str()));
    PostMessageW(dialog, WM_COMMAND, IDOK, 0);
  }

  // The value of the selected key typed in place and Enter pressed.
  void EditValue(const std::wstring& text) const {
    Menu(IDM_EDIT_VALUE);
    HWND edit = nullptr;
    WaitUntil(
        [&] { return (edit = GetDlgItem(list, IDC_INPLACE)) != nullptr; });
    ASSERT_NE(edit, nullptr);
    SendMessageW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
    SendMessageW(edit, WM_KEYDOWN, VK_RETURN, 0);
  }

  HWND tree = nullptr, list = nullptr, memo = nullptr, status = nullptr;

 private:
  PROCESS_INFORMATION process_ = {};
  HWND window_ = nullptr;
};

std::wstring Text(HWND window) {
  wchar_t text[1000] = L"";
  SendMessageW(window, WM_GETTEXT, 1000, reinterpret_cast<LPARAM>(text));
  return text;
}

// A screenshot of the virtual desktop by the runner (run_ui_tests.sh),
// which watches the folder for requests; none when the test runs alone.
void Screenshot(const std::string& name) {
  const char* folder = getenv("MORVALT_EDITOR_SHOTS");
  if (folder == nullptr) return;
  const std::string request = std::string(folder) + "/" + name + ".want";
  WriteBytes(request, "");
  WaitUntil([&] { return !Exists(request); }, 10000);
}

// The file as the library reads it.
struct Opened {
  Opened(const std::string& path, const char* password = "")
      : handle(cfgOpenFile(path.c_str(), password)) {}
  ~Opened() { cfgClose(handle); }
  std::string Value(const char* section, const char* key) const {
    return cfgGetValue(handle, section, key, "<none>");
  }
  unsigned long handle;
};

constexpr wchar_t kRecentKey[] = L"Software\\Morvalt\\MorvaltEdit\\Recent";

// The editor's recent files as it keeps them for the user, most recent
// first, by file name alone (the folder is the test's).
std::vector<std::wstring> StoredRecentFiles() {
  std::vector<std::wstring> names;
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, kRecentKey, 0, KEY_QUERY_VALUE, &key) !=
      ERROR_SUCCESS) {
    return names;
  }
  for (int i = 1; i <= 8; ++i) {
    wchar_t file[1024] = L"";
    DWORD size = sizeof file - sizeof(wchar_t);
    if (RegQueryValueExW(key, std::to_wstring(i).c_str(), nullptr, nullptr,
                         reinterpret_cast<BYTE*>(file),
                         &size) == ERROR_SUCCESS) {
      std::wstring path = file;
      names.push_back(path.substr(path.find_last_of(L"\\/") + 1));
    }
  }
  RegCloseKey(key);
  return names;
}

class EditorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = dir_.File("settings.cfg");
    Opened cfg(path_);
    cfgSetValue(cfg.handle, "Main", "Name", "Alpha", 0);
    cfgSetValue(cfg.handle, "Main", "Count", 7L);
    cfgSetValue(cfg.handle, "Window", "Width", 640L);
    cfgSetMemo(cfg.handle, "Settings of the sample application");
  }

  TempDir dir_;
  std::string path_;
};

TEST_F(EditorTest, EachEditIsSavedAndUndone) {
  Editor editor(path_);
  ASSERT_NE(editor.window(), nullptr);
  editor.SelectSection(0);
  ASSERT_TRUE(WaitUntil([&] { return editor.KeyCount() == 2; }));
  EXPECT_EQ(editor.KeyText(0, 0), L"Name");
  EXPECT_EQ(editor.KeyText(1, 2), L"integer");
  EXPECT_NE(editor.StatusText(3).find(L"windows-1252"), std::wstring::npos);
  Screenshot("editor-main");

  editor.SelectKey(0);
  editor.EditValue(L"Beta");
  EXPECT_TRUE(
      WaitUntil([&] { return Opened(path_).Value("Main", "Name") == "Beta"; }));
  EXPECT_EQ(editor.StatusText(4), L"saved");

  // An integer key takes integers only; the file keeps its value.
  editor.SelectKey(1);
  editor.EditValue(L"seven");
  EXPECT_TRUE(WaitUntil([&] {
    return editor.StatusText(4).find(L"not a 32-bit integer") !=
           std::wstring::npos;
  }));
  EXPECT_EQ(Opened(path_).Value("Main", "Count"), "7");

  editor.Menu(IDM_NEW_KEY);
  HWND dialog = editor.WaitForDialog(L"New key");
  ASSERT_NE(dialog, nullptr);
  SendMessageW(GetDlgItem(dialog, IDC_VALUE_EDIT), WM_SETTEXT, 0,
               reinterpret_cast<LPARAM>(L"red"));
  Editor::Answer(dialog, IDC_NAME_EDIT, L"Colour");
  EXPECT_TRUE(WaitUntil(
      [&] { return Opened(path_).Value("Main", "Colour") == "red"; }));

  editor.SelectKey(2);
  editor.Menu(IDM_RENAME);
  dialog = editor.WaitForDialog(L"Rename key");
  ASSERT_NE(dialog, nullptr);
  Editor::Answer(dialog, IDC_NAME_EDIT, L"Color");
  EXPECT_TRUE(
      WaitUntil([&] { return Opened(path_).Value("Main", "Color") == "red"; }));
  EXPECT_EQ(Opened(path_).Value("Main", "Colour"), "<none>");

  editor.SelectKey(2);
  SendMessageW(editor.memo, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"warm"));
  editor.Run(IDM_SAVE_MEMO);
  EXPECT_STREQ(cfgGetKeyMemo(Opened(path_).handle, "Main", "Color"), "warm");

  editor.SelectKey(2);
  editor.Menu(IDM_DELETE);
  dialog = editor.WaitForDialog(L"Delete");
  ASSERT_NE(dialog, nullptr);
  EXPECT_NE(Text(GetDlgItem(dialog, 0xFFFF)).find(L"\"Color\""),
            std::wstring::npos)
      << "the confirmation names what goes";
  PostMessageW(dialog, WM_COMMAND, IDYES, 0);
  EXPECT_TRUE(WaitUntil(
      [&] { return Opened(path_).Value("Main", "Color") == "<none>"; }));

  // Undo puts the key back with its value and memo.
  editor.Run(IDM_UNDO);
  {
    Opened cfg(path_);
    EXPECT_EQ(cfg.Value("Main", "Color"), "red");
    EXPECT_STREQ(cfgGetKeyMemo(cfg.handle, "Main", "Color"), "warm");
  }
  editor.Run(IDM_REDO);
  EXPECT_EQ(Opened(path_).Value("Main", "Color"), "<none>");

  editor.Menu(IDM_NEW_SECTION);
  dialog = editor.WaitForDialog(L"New section");
  ASSERT_NE(dialog, nullptr);
  Editor::Answer(dialog, IDC_NAME_EDIT, L"Extra");
  EXPECT_TRUE(WaitUntil([&] {
    Opened cfg(path_);
    return cfgFindFistKeyPosition(cfg.handle, "Extra") == nullptr &&
           Text(editor.window()).find(L"settings.cfg") != std::wstring::npos &&
           editor.StatusText(4) == L"saved";
  }));
}

TEST_F(EditorTest, ShowsAnotherProcesssChangeWithinASecond) {
  Editor editor(path_);
  editor.SelectSection(0);
  ASSERT_TRUE(WaitUntil([&] { return editor.KeyCount() == 2; }));
  {
    Opened cfg(path_);
    ASSERT_TRUE(cfgSetValue(cfg.handle, "Main", "Added", "elsewhere", 0));
  }
  EXPECT_TRUE(WaitUntil([&] { return editor.KeyCount() == 3; }, 1500));
  EXPECT_EQ(editor.KeyText(2, 1), L"elsewhere");
  // The section stays selected across the refresh.
  EXPECT_EQ(editor.KeyText(0, 0), L"Name");
}

TEST_F(EditorTest, FindsNamesIgnoringCase) {
  Editor editor(path_);
  editor.Menu(IDM_FIND);
  HWND dialog = editor.WaitForDialog(L"Find");
  ASSERT_NE(dialog, nullptr);
  SendMessageW(GetDlgItem(dialog, IDC_FIND_TEXT), WM_SETTEXT, 0,
               reinterpret_cast<LPARAM>(L"width"));
  Screenshot("editor-find");
  PostMessageW(dialog, WM_COMMAND, IDOK, 0);
  EXPECT_TRUE(WaitUntil([&] {
    return editor.KeyCount() == 1 && editor.KeyText(0, 0) == L"Width";
  }));
}

TEST_F(EditorTest, AsksForThePasswordAgainAfterAWrongOne) {
  const std::string locked = dir_.File("locked.cfg");
  {
    Opened cfg(locked, "secret");
    cfgSetValue(cfg.handle, "Main", "Name", "Hidden", 0);
  }
  Editor editor(locked);
  HWND dialog = editor.WaitForDialog(L"Password");
  ASSERT_NE(dialog, nullptr);
  EXPECT_NE(
      GetWindowLongW(GetDlgItem(dialog, IDC_PASSWORD), GWL_STYLE) & ES_PASSWORD,
      0)
      << "the password is masked";
  Screenshot("editor-password");
  Editor::Answer(dialog, IDC_PASSWORD, L"wrong");
  ASSERT_TRUE(WaitUntil([&] {
    HWND again = editor.TopWindow(L"#32770", L"Password");
    return again != nullptr &&
           Text(GetDlgItem(again, IDC_PROMPT)).find(L"not the password") !=
               std::wstring::npos;
  }));
  Editor::Answer(editor.TopWindow(L"#32770", L"Password"), IDC_PASSWORD,
                 L"secret");
  ASSERT_TRUE(WaitUntil([&] { return editor.StatusText(2) == L"password"; }));
  editor.SelectSection(0);
  EXPECT_TRUE(WaitUntil([&] { return editor.KeyCount() == 1; }));
}

// Files it must not take or write: each gives a clear message, and the
// file and its folder stay as they were.
TEST_F(EditorTest, RefusesBadFilesAndWritesNothing) {
  std::string damaged = ReadBytes(path_);
  damaged[damaged.size() / 2] ^= 0x5a;
  damaged.resize(damaged.size() - 3);
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"damaged.cfg", damaged},
      {"picture.cfg", std::string("GIF89a\x01\x00\x01\x00\x80\x00", 12)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = dir_.File(c.name);
    WriteBytes(file, c.bytes);
    const auto names = dir_.Names();
    Editor editor(file);
    HWND box = editor.WaitForDialog(L"MorvaltEdit cannot open the file");
    ASSERT_NE(box, nullptr);
    EXPECT_NE(Text(GetDlgItem(box, 0xFFFF)).find(L"cfg"), std::wstring::npos);
    PostMessageW(box, WM_COMMAND, IDOK, 0);
    EXPECT_EQ(ReadBytes(file), c.bytes);
    EXPECT_EQ(dir_.Names(), names);
  }
}

TEST_F(EditorTest, AReadOnlyFileKeepsItsValueAndSaysWhy) {
  Editor editor(path_);
  editor.SelectSection(0);
  ASSERT_TRUE(WaitUntil([&] { return editor.KeyCount() == 2; }));
  const std::string before = ReadBytes(path_);
  SetFileAttributesA(path_.c_str(), FILE_ATTRIBUTE_READONLY);
  editor.SelectKey(0);
  editor.EditValue(L"Gamma");
  EXPECT_TRUE(WaitUntil([&] {
    const std::wstring why = editor.StatusText(4);
    return !why.empty() && why != L"saved" && why != L"opened";
  }));
  SetFileAttributesA(path_.c_str(), FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(ReadBytes(path_), before);
  // The view shows the file, not the change that failed.
  EXPECT_EQ(editor.KeyText(0, 1), L"Alpha");
}

// Files opened in turn are listed most recent first; one chosen from the
// list opens, and one gone from its folder is taken off with a message.
TEST_F(EditorTest, RecentFilesOpenAndForgetMissingOnes) {
  RegDeleteKeyW(HKEY_CURRENT_USER, kRecentKey);
  const std::string other = dir_.File("other.cfg");
  {
    Opened cfg(other);
    cfgSetValue(cfg.handle, "Other", "Colour", "blue", 0);
  }
  for (const std::string& file : {path_, other}) {
    Editor editor(file);
    ASSERT_TRUE(WaitUntil([&] { return editor.StatusText(4) == L"opened"; }));
  }
  EXPECT_EQ(StoredRecentFiles(),
            (std::vector<std::wstring>{L"other.cfg", L"settings.cfg"}));

  Editor editor("");
  ASSERT_NE(editor.window(), nullptr);
  // The menu's second entry: the file opened before the last one.
  editor.Run(IDM_RECENT_FIRST + 1);
  EXPECT_NE(Text(editor.window()).find(L"settings.cfg"), std::wstring::npos);
  EXPECT_EQ(StoredRecentFiles(),
            (std::vector<std::wstring>{L"settings.cfg", L"other.cfg"}));

  ASSERT_TRUE(DeleteFileA(other.c_str()));
  editor.Menu(IDM_RECENT_FIRST + 1);
  HWND box = editor.WaitForDialog(L"MorvaltEdit");
  ASSERT_NE(box, nullptr);
  EXPECT_NE(Text(GetDlgItem(box, 0xFFFF)).find(L"other.cfg"),
            std::wstring::npos);
  PostMessageW(box, WM_COMMAND, IDOK, 0);
  EXPECT_TRUE(WaitUntil([&] {
    return StoredRecentFiles() == std::vector<std::wstring>{L"settings.cfg"};
  }));
  EXPECT_NE(Text(editor.window()).find(L"settings.cfg"), std::wstring::npos);
}

// Tab, Shift+Tab and F6 go round the panes, and the accelerators reach
// their commands, from the keyboard alone.
TEST_F(EditorTest, KeyboardReachesPanesAndCommands) {
  Editor editor(path_);
  editor.SelectSection(0);
  ASSERT_TRUE(WaitUntil([&] { return editor.KeyCount() == 2; }));
  SetForegroundWindow(editor.window());
  ASSERT_TRUE(WaitUntil([&] { return editor.Focus() == editor.tree; }));
  struct Step {
    std::initializer_list<WORD> keys;
    HWND to;
  } steps[] = {
      {{VK_TAB}, editor.list},         {{VK_TAB}, editor.memo},
      {{VK_TAB}, editor.tree},         {{VK_SHIFT, VK_TAB}, editor.memo},
      {{VK_F6}, editor.tree},          {{VK_SHIFT, VK_F6}, editor.memo},
      {{VK_SHIFT, VK_F6}, editor.list}};
  for (const Step& step : steps) {
    Editor::Press(step.keys);
    EXPECT_TRUE(WaitUntil([&] { return editor.Focus() == step.to; }))
        << "key " << step.keys.begin()[step.keys.size() - 1];
  }

  // F2 edits the selected value in place; Ctrl+Z and Ctrl+Y undo and redo.
  editor.SelectKey(0);
  Editor::Press({VK_F2});
  HWND edit = nullptr;
  ASSERT_TRUE(WaitUntil([&] {
    return (edit = GetDlgItem(editor.list, IDC_INPLACE)) != nullptr;
  }));
  SendMessageW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"Beta"));
  Editor::Press({VK_RETURN});
  EXPECT_TRUE(
      WaitUntil([&] { return Opened(path_).Value("Main", "Name") == "Beta"; }));
  Editor::Press({VK_CONTROL, 'Z'});
  EXPECT_TRUE(WaitUntil(
      [&] { return Opened(path_).Value("Main", "Name") == "Alpha"; }));
  Editor::Press({VK_CONTROL, 'Y'});
  EXPECT_TRUE(
      WaitUntil([&] { return Opened(path_).Value("Main", "Name") == "Beta"; }));

  // Del asks before it takes the key; No keeps it.
  editor.SelectKey(0);
  Editor::Press({VK_DELETE});
  HWND box = editor.WaitForDialog(L"Delete");
  ASSERT_NE(box, nullptr);
  PostMessageW(box, WM_COMMAND, IDNO, 0);
  ASSERT_TRUE(WaitUntil([&] { return !IsWindow(box); }));
  EXPECT_EQ(Opened(path_).Value("Main", "Name"), "Beta");

  // Ctrl+F asks what to find; F3 finds it again from elsewhere.
  Editor::Press({VK_CONTROL, 'F'});
  HWND find = editor.WaitForDialog(L"Find");
  ASSERT_NE(find, nullptr);
  Editor::Answer(find, IDC_FIND_TEXT, L"width");
  EXPECT_TRUE(WaitUntil([&] {
    return editor.KeyCount() == 1 && editor.KeyText(0, 0) == L"Width";
  }));
  editor.SelectSection(0);
  ASSERT_TRUE(WaitUntil([&] { return editor.KeyCount() == 2; }));
  SetForegroundWindow(editor.window());
  Editor::Press({VK_F3});
  EXPECT_TRUE(WaitUntil([&] {
    return editor.KeyCount() == 1 && editor.KeyText(0, 0) == L"Width";
  }));
}

// A file exported through File > Export and imported into another through
// File > Import gives that one the same sections and values.
TEST_F(EditorTest, ExportsAndImportsJsonAndIni) {
  struct Case {
    const char* name;
    int export_id, import_id;
    bool keeps_memos;
  } cases[] = {{"json", IDM_EXPORT_JSON, IDM_IMPORT_JSON, true},
               {"ini", IDM_EXPORT_INI, IDM_IMPORT_INI, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string exported = dir_.File(std::string("out.") + c.name);
    const std::string target = dir_.File(std::string("in-") + c.name + ".cfg");
    {
      Opened cfg(target);
      cfgSetValue(cfg.handle, "Old", "Gone", "soon", 0);
    }
    {
      Editor editor(path_);
      ASSERT_TRUE(WaitUntil([&] { return editor.StatusText(4) == L"opened"; }));
      editor.Menu(c.export_id);
      editor.ChooseFile(L"Export", exported);
      ASSERT_TRUE(WaitUntil([&] {
        return editor.StatusText(4).find(L"exported to") != std::wstring::npos;
      }));
    }
    EXPECT_NE(ReadBytes(exported).find("Alpha"), std::string::npos);
    Editor editor(target);
    ASSERT_TRUE(WaitUntil([&] { return editor.StatusText(4) == L"opened"; }));
    editor.Menu(c.import_id);
    editor.ChooseFile(L"Import", exported);
    ASSERT_TRUE(WaitUntil([&] { return editor.StatusText(4) == L"saved"; }));
    Opened cfg(target);
    EXPECT_EQ(cfg.Value("Main", "Name"), "Alpha");
    EXPECT_EQ(cfgGetValue(cfg.handle, "Main", "Count", 0L), 7L);
    EXPECT_EQ(cfg.Value("Window", "Width"), "640");
    EXPECT_EQ(cfg.Value("Old", "Gone"), "<none>") << "an import replaces all";
    if (c.keeps_memos) {
      EXPECT_STREQ(cfgGetMemo(cfg.handle),
                   "Settings of the sample application");
    }
  }
}

}  // namespace
}  // namespace morvalt_test
