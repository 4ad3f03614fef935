// The editor's main window: the tree of sections, the list of the selected
// section's keys, the memo pane and the status bar, and the commands of its
// menu, all over one Document.

#ifndef MORVALT_TOOLS_EDITOR_MAIN_WINDOW_H_
#define MORVALT_TOOLS_EDITOR_MAIN_WINDOW_H_

#include <windows.h>

#include <string>

namespace morvalt {

// Registers the window class, makes the window, and opens `path` (UTF-8;
// empty: none) as File > Open would. False when the window cannot be made.
bool CreateMainWindow(HINSTANCE instance, const std::string& path, int show,
                      HWND* window);

// Runs the message loop with the window's accelerators and pane keys
// until the window closes; returns the exit code.
int RunMessageLoop(HWND window);

}  // namespace morvalt

#endif  // MORVALT_TOOLS_EDITOR_MAIN_WINDOW_H_
