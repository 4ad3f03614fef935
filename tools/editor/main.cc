// MorvaltEdit.exe: starts the common controls and the main window on the
// file named on the command line, if any.

#include <windows.h>
// After windows.h, which they need.
#include <commctrl.h>
#include <shellapi.h>

#include "editor/main_window.h"
#include "system/windows_text.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show) {
  INITCOMMONCONTROLSEX controls = {sizeof controls,
                                   ICC_TREEVIEW_CLASSES | ICC_LISTVIEW_CLASSES |
                                       ICC_BAR_CLASSES | ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controls);
  int count = 0;
  wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  std::string path;
  if (arguments != nullptr && count > 1) {
    path = morvalt::Utf8FromWide(arguments[1]);
  }
  LocalFree(arguments);
  HWND window = nullptr;
  if (!morvalt::CreateMainWindow(instance, path, show, &window)) return 1;
  return morvalt::RunMessageLoop(window);
}
