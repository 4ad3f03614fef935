// Calls each of the 24 exports and the C functions of morvalt_ext.h once, for
// tests/windows/check_conventions.cmake:
// compiled for the Microsoft ABI under each default calling convention a
// host may choose (/Gd, /Gz, /Gr, /Gv), it must reference exactly the names
// Morvalt.dll exports. Only compiled, never linked or run.

#include <morvalt.h>
#include <morvalt_ext.h>

void CallEveryExport(unsigned long handle, char const* text) {
  cfgOpenFile(text, text);
  cfgClose(handle);
  cfgCloseAll();
  cfgGetValue(handle, text, text, text);
  cfgGetValue(handle, text, text, 0);
  cfgGetValue(handle, text, text, 0L);
  cfgSetValue(handle, text, text, text, 0);
  cfgSetValue(handle, text, text, 0L);
  cfgGetMemo(handle);
  cfgSetMemo(handle, text);
  cfgGetSectionMemo(handle, text);
  cfgSetSectionMemo(handle, text, text);
  cfgGetKeyMemo(handle, text, text);
  cfgSetKeyMemo(handle, text, text, text);
  struct __POSITION* position = cfgFindFirstSectionPosition(handle);
  cfgFindNextSection(handle, position);
  position = cfgFindFistKeyPosition(handle, text);
  char const* name = text;
  char const* value = text;
  int attribute = 0;
  cfgFindNextKey(handle, text, position, name, value, attribute);
  cfgEraseKey(handle, text, text);
  cfgEraseSection(handle, text);
  cfgEditSectionName(handle, text, text);
  cfgEditKeyName(handle, text, text, text);
  cfgSetPassword(handle, text);
  CMorvalt left;
  CMorvalt right;
  left = right;
  morvalt_edit_begin(handle);
  morvalt_edit_commit(handle);
  morvalt_edit_cancel(handle);
  morvalt_changed(handle);
  morvalt_wait_for_change(handle, 0);
  int kind = 0;
  char message[8];
  morvalt_last_error(&kind, message, sizeof message);
}
