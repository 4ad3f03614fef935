/* A host as a program built by another compiler sees Morvalt.dll: it loads
 * the DLL, finds all 24 exports by their decorated names and the C functions
 * of morvalt_ext.h by theirs, and runs a short scenario through them
 * (create, set, walk, password, reopen, an edit, the last error, unload). */

#include <stdbool.h>
#include <stdio.h>
#include <string.h>
#include <windows.h>

#include "morvalt_ext.h" /* the kinds of error; the functions are looked up */

/* CMorvalt::operator= is a member function. On 64-bit Windows it takes the
 * object as its first argument. On 32-bit Windows it is __thiscall, which C
 * does not have: the object goes in ECX, the argument on the stack, and the
 * callee pops it. __fastcall passes its first two arguments in ECX and EDX
 * and is otherwise alike, so a dummy second argument makes the call. */
#if defined(__x86_64__)
#define PTR "E" /* pointers and references carry __ptr64 */
/* Q marks a public member and the E and AA after it a 64-bit `this`, non-const, in the one calling
   convention of x64. AEAV0@ is the returned reference and AEBV0@ the const argument; both 0s point
   back to the class name CMorvalt. */
#define MEMBER_NAME "??4CMorvalt@@QEAAAEAV0@AEBV0@@Z"
typedef void* (*AssignFn)(void*, const void*);
#define ASSIGN(self, other) cfg.assign((self), (other))
#elif defined(__i386__)
/* Empty on 32-bit, where pointers carry no size mark: "?cfgGetMemo@@YAP" PTR "BDK@Z" becomes
   ?cfgGetMemo@@YAPBDK@Z here and ?cfgGetMemo@@YAPEBDK@Z on 64-bit. */
#define PTR ""
#define MEMBER_NAME "??4CMorvalt@@QAEAAV0@ABV0@@Z"
/* The int takes up EDX. Without it the source pointer would travel in EDX, where a __thiscall
   callee does not look, and the callee would pop a stack argument nobody pushed. */
typedef void*(__attribute__((fastcall)) * AssignFn)(void*, int, const void*);
#define ASSIGN(self, other) cfg.assign((self), 0, (other))
#else
#error "32-bit or 64-bit x86 only"
#endif

/* The exports, with the types a host written in C gives them: references
 * are pointers, bool is one byte, POSITION is an opaque pointer. */
typedef unsigned long (*OpenFileFn)(const char*, const char*);
typedef void (*CloseFn)(unsigned long);
typedef void (*CloseAllFn)(void);
/* The next three types belong to overloads of one C++ name, cfgGetValue. C has no overloading, so
   each gets its own pointer type, and the last parameter is the default returned when the key is
   not found. */
typedef const char* (*GetTextFn)(unsigned long, const char*, const char*,
                                 const char*);
typedef int (*GetIntFn)(unsigned long, const char*, const char*, int);
typedef long (*GetLongFn)(unsigned long, const char*, const char*, long);
/* The last argument is the key's attribute, the number KeyList prints after the slash. */
typedef bool (*SetTextFn)(unsigned long, const char*, const char*, const char*,
                          int);
typedef bool (*SetLongFn)(unsigned long, const char*, const char*, long);
typedef const char* (*GetMemoFn)(unsigned long);
typedef void (*SetMemoFn)(unsigned long, const char*);
typedef const char* (*GetSectionMemoFn)(unsigned long, const char*);
typedef void (*SetSectionMemoFn)(unsigned long, const char*, const char*);
typedef const char* (*GetKeyMemoFn)(unsigned long, const char*, const char*);
typedef void (*SetKeyMemoFn)(unsigned long, const char*, const char*,
                             const char*);
typedef void* (*FirstSectionFn)(unsigned long);
/* The void** is a POSITION passed by reference: the call returns the current name and moves the
   position on, to NULL after the last section. */
typedef const char* (*NextSectionFn)(unsigned long, void**);
typedef void* (*FirstKeyFn)(unsigned long, const char*);
/* Position, name, value and attribute are all references in C++, so the callee writes through four
   pointers here. */
typedef void (*NextKeyFn)(unsigned long, const char*, void**, const char**,
                          const char**, int*);
typedef bool (*EraseKeyFn)(unsigned long, const char*, const char*);
typedef bool (*EraseSectionFn)(unsigned long, const char*);
typedef void (*EditSectionNameFn)(unsigned long, const char*, const char*);
typedef void (*EditKeyNameFn)(unsigned long, const char*, const char*,
                              const char*);
typedef bool (*SetPasswordFn)(unsigned long, const char*);
/* morvalt_ext.h's functions: __cdecl, the default of this compiler too. */
typedef int (*EditFn)(unsigned long);
typedef int (*ChangedFn)(unsigned long);
/* The kind is both returned and stored through the first pointer. The message goes to the buffer,
   whose size is the last argument; NULL and 0 ask for the kind alone. */
typedef int (*LastErrorFn)(int*, char*, unsigned long);

/* Filled by Load and used by everything below. The pointers lead into the loaded DLL, so after
   FreeLibrary none may be called until Load has filled them again. */
static struct {
  OpenFileFn open_file;
  CloseFn close;
  CloseAllFn close_all;
  GetTextFn get_text;
  GetIntFn get_int;
  GetLongFn get_long;
  SetTextFn set_text;
  SetLongFn set_long;
  GetMemoFn get_memo;
  SetMemoFn set_memo;
  GetSectionMemoFn get_section_memo;
  SetSectionMemoFn set_section_memo;
  GetKeyMemoFn get_key_memo;
  SetKeyMemoFn set_key_memo;
  FirstSectionFn first_section;
  NextSectionFn next_section;
  FirstKeyFn first_key;
  NextKeyFn next_key;
  EraseKeyFn erase_key;
  EraseSectionFn erase_section;
  EditSectionNameFn edit_section_name;
  EditKeyNameFn edit_key_name;
  SetPasswordFn set_password;
  AssignFn assign;
  EditFn edit_begin;
  EditFn edit_commit;
  EditFn edit_cancel;
  ChangedFn changed;
  LastErrorFn last_error;
} cfg;

/* Counts failed checks and missing exports alike; main turns it into the exit code. */
static int failures = 0;

/* Reports and goes on, so one run shows every failed check. The condition is evaluated exactly
   once, which matters because many conditions are calls that change the configuration. The
   do-while makes the macro a single statement. */
#define CHECK(condition)                                                  \
  do {                                                                    \
    if (!(condition)) {                                                   \
      fprintf(stderr, "c_host.c:%d: failed: %s\n", __LINE__, #condition); \
      ++failures;                                                         \
    }                                                                     \
  } while (0)

/* A NULL from the DLL becomes a failed check instead of a crash in strcmp; even two NULLs do not
   count as the same. */
static int Same(const char* a, const char* b) {
  return a != NULL && b != NULL && strcmp(a, b) == 0;
}

/* Resolves one export; a missing one is reported and counted. */
static void (*Resolve(HMODULE dll, const char* name))(void) {
  FARPROC address = GetProcAddress(dll, name);
  if (address == NULL) {
    fprintf(stderr, "Morvalt.dll does not export %s\n", name);
    ++failures;
  }
  /* The generic function pointer is only a carrier: Load casts it to the real type before any
     call, as calling through the wrong type is undefined. */
  return (void (*)(void))address;
}

static bool Load(HMODULE* dll) {
  *dll = LoadLibraryA("Morvalt.dll");
  if (*dll == NULL) {
    fprintf(stderr, "cannot load Morvalt.dll (error %lu)\n",
            (unsigned long)GetLastError());
    return false;
  }
  /* Compared at the end instead of with zero, because main loads the DLL a second time and
     failures of the scenario must not make that load look failed. */
  const int before = failures;
  /* In these names YA is a free __cdecl function, followed by the return type and the arguments: K
     unsigned long, H int, J long, X void, _N bool, PBD const char*. A digit repeats an earlier
     compound argument type, so KPBD0 means a handle and two strings. */
  cfg.open_file = (OpenFileFn)Resolve(*dll, "?cfgOpenFile@@YAKP" PTR "BD0@Z");
  cfg.close = (CloseFn)Resolve(*dll, "?cfgClose@@YAXK@Z");
  cfg.close_all = (CloseAllFn)Resolve(*dll, "?cfgCloseAll@@YAXXZ");
  cfg.get_text =
      (GetTextFn)Resolve(*dll, "?cfgGetValue@@YAP" PTR "BDKP" PTR "BD00@Z");
  /* This name and the next differ in H and J only, int and long, so a swapped pair would still
     resolve. */
  cfg.get_int = (GetIntFn)Resolve(*dll, "?cfgGetValue@@YAHKP" PTR "BD0H@Z");
  cfg.get_long = (GetLongFn)Resolve(*dll, "?cfgGetValue@@YAJKP" PTR "BD0J@Z");
  cfg.set_text = (SetTextFn)Resolve(*dll, "?cfgSetValue@@YA_NKP" PTR "BD00H@Z");
  cfg.set_long = (SetLongFn)Resolve(*dll, "?cfgSetValue@@YA_NKP" PTR "BD0J@Z");
  cfg.get_memo = (GetMemoFn)Resolve(*dll, "?cfgGetMemo@@YAP" PTR "BDK@Z");
  cfg.set_memo = (SetMemoFn)Resolve(*dll, "?cfgSetMemo@@YAXKP" PTR "BD@Z");
  cfg.get_section_memo = (GetSectionMemoFn)Resolve(
      *dll, "?cfgGetSectionMemo@@YAP" PTR "BDKP" PTR "BD@Z");
  cfg.set_section_memo =
      (SetSectionMemoFn)Resolve(*dll, "?cfgSetSectionMemo@@YAXKP" PTR "BD0@Z");
  cfg.get_key_memo =
      (GetKeyMemoFn)Resolve(*dll, "?cfgGetKeyMemo@@YAP" PTR "BDKP" PTR "BD0@Z");
  cfg.set_key_memo =
      (SetKeyMemoFn)Resolve(*dll, "?cfgSetKeyMemo@@YAXKP" PTR "BD00@Z");
  cfg.first_section = (FirstSectionFn)Resolve(
      *dll, "?cfgFindFirstSectionPosition@@YAP" PTR "AU__POSITION@@K@Z");
  cfg.next_section =
      (NextSectionFn)Resolve(*dll, "?cfgFindNextSection@@YAP" PTR "BDKA" PTR
                                   "AP" PTR "AU__POSITION@@@Z");
  cfg.first_key = (FirstKeyFn)Resolve(
      *dll, "?cfgFindFistKeyPosition@@YAP" PTR "AU__POSITION@@KP" PTR "BD@Z");
  /* The 2 repeats the third compound argument type, const char*&: name and value are both
     references to strings. The final AH is the int& for the attribute. */
  cfg.next_key = (NextKeyFn)Resolve(*dll, "?cfgFindNextKey@@YAXKP" PTR "BDA" PTR
                                          "AP" PTR "AU__POSITION@@A" PTR
                                          "AP" PTR "BD2A" PTR "AH@Z");
  cfg.erase_key = (EraseKeyFn)Resolve(*dll, "?cfgEraseKey@@YA_NKP" PTR "BD0@Z");
  cfg.erase_section =
      (EraseSectionFn)Resolve(*dll, "?cfgEraseSection@@YA_NKP" PTR "BD@Z");
  cfg.edit_section_name = (EditSectionNameFn)Resolve(
      *dll, "?cfgEditSectionName@@YAXKP" PTR "BD0@Z");
  cfg.edit_key_name =
      (EditKeyNameFn)Resolve(*dll, "?cfgEditKeyName@@YAXKP" PTR "BD00@Z");
  cfg.set_password =
      (SetPasswordFn)Resolve(*dll, "?cfgSetPassword@@YA_NKP" PTR "BD@Z");
  cfg.assign = (AssignFn)Resolve(*dll, MEMBER_NAME);
  cfg.edit_begin = (EditFn)Resolve(*dll, "morvalt_edit_begin");
  cfg.edit_commit = (EditFn)Resolve(*dll, "morvalt_edit_commit");
  cfg.edit_cancel = (EditFn)Resolve(*dll, "morvalt_edit_cancel");
  cfg.changed = (ChangedFn)Resolve(*dll, "morvalt_changed");
  cfg.last_error = (LastErrorFn)Resolve(*dll, "morvalt_last_error");
  return failures == before;
}

/* "name=value/attribute" of every key of a section, in walk order. */
static void KeyList(unsigned long handle, const char* section, char* out,
                    size_t size) {
  out[0] = '\0';
  void* position = cfg.first_key(handle, section);
  while (position != NULL) {
    const char* name = NULL;
    const char* value = NULL;
    /* A value the scenario never stores, so an attribute the call leaves unset shows up as /-1 in
       the list. */
    int attribute = -1;
    void* before = position;
    cfg.next_key(handle, section, &position, &name, &value, &attribute);
    /* A position that did not move would loop forever. Stopping leaves the list short, and the
       caller's comparison then fails. */
    if (position == before) break;
    char entry[200];
    snprintf(entry, sizeof entry, "%s%s=%s/%d", out[0] ? " " : "", name, value,
             attribute);
    /* The bound is the room left, less the terminating NUL: after "Title=Main window/0", 19
       characters, a buffer of 1000 takes 980 more. A list that is too long is cut, not written
       past the end. */
    strncat(out, entry, size - strlen(out) - 1);
  }
}

/* Section names in walk order, separated by spaces. */
static void SectionList(unsigned long handle, char* out, size_t size) {
  out[0] = '\0';
  void* position = cfg.first_section(handle);
  while (position != NULL) {
    const char* name = cfg.next_section(handle, &position);
    if (name == NULL) break;
    if (out[0]) strncat(out, " ", size - strlen(out) - 1);
    strncat(out, name, size - strlen(out) - 1);
  }
}

static void Scenario(const char* path) {
  char text[1000];
  unsigned long handle = cfg.open_file(path, "");
  /* Handles of open configurations are above 1; 1 is the answer to a refused open, as the wrong
     passwords below show. */
  CHECK(handle > 1);
  CHECK(cfg.set_text(handle, "Window", "Title", "Main window", 0));
  /* No attribute is passed here, yet the walk below expects Width with attribute 1: the long
     overload sets it by itself. */
  CHECK(cfg.set_long(handle, "Window", "Width", 640L));
  CHECK(cfg.set_text(handle, "Window", "Height", "480", 1));
  CHECK(cfg.set_text(handle, "Paths", "Home", "C:\\Users\\host", 0));
  cfg.set_memo(handle, "Settings of the C host");
  cfg.set_section_memo(handle, "Window", "The main window");
  cfg.set_key_memo(handle, "Window", "Width", "in pixels");

  /* Section and key names are found whatever their case; the password further down is not so
     lenient. */
  CHECK(Same(cfg.get_text(handle, "window", "TITLE", "none"), "Main window"));
  CHECK(Same(cfg.get_text(handle, "Window", "Missing", "none"), "none"));
  CHECK(cfg.get_int(handle, "Window", "Width", -1) == 640);
  /* Height was stored as text, so this also covers the conversion from string to number. */
  CHECK(cfg.get_long(handle, "Window", "Height", -1L) == 480L);
  CHECK(cfg.get_int(handle, "Nowhere", "Width", -7) == -7);
  CHECK(Same(cfg.get_memo(handle), "Settings of the C host"));
  CHECK(Same(cfg.get_section_memo(handle, "Window"), "The main window"));
  CHECK(Same(cfg.get_key_memo(handle, "Window", "Width"), "in pixels"));

  SectionList(handle, text, sizeof text);
  CHECK(Same(text, "Window Paths"));
  KeyList(handle, "Window", text, sizeof text);
  CHECK(Same(text, "Title=Main window/0 Width=640/1 Height=480/1"));

  cfg.edit_section_name(handle, "Paths", "Folders");
  cfg.edit_key_name(handle, "Window", "Title", "Caption");
  CHECK(cfg.erase_key(handle, "Window", "Height"));
  CHECK(cfg.set_text(handle, "Scratch", "Key", "gone soon", 0));
  CHECK(cfg.erase_section(handle, "Scratch"));
  CHECK(cfg.set_password(handle, "c host secret"));
  cfg.close(handle);
  /* The closed handle is dead: the getter returns the default, not the 640 stored a moment ago. */
  CHECK(cfg.get_int(handle, "Window", "Width", -1) == -1);

  /* No password and one in the wrong case are both refused, which also shows that the password
     reached the file. */
  CHECK(cfg.open_file(path, "") == 1);
  CHECK(cfg.open_file(path, "C HOST SECRET") == 1);
  handle = cfg.open_file(path, "c host secret");
  CHECK(handle > 1);
  SectionList(handle, text, sizeof text);
  /* The renamed section keeps its place in the order, and the erased Scratch has not come back. */
  CHECK(Same(text, "Window Folders"));
  KeyList(handle, "Window", text, sizeof text);
  CHECK(Same(text, "Caption=Main window/0 Width=640/1"));
  KeyList(handle, "Folders", text, sizeof text);
  CHECK(Same(text, "Home=C:\\Users\\host/0"));
  CHECK(Same(cfg.get_key_memo(handle, "Window", "Width"), "in pixels"));
  /* Sharing the open configuration counts one more reference. */
  CHECK(cfg.open_file(path, "c host secret") == handle);
  /* Two opens need two closes, so after this one the handle still reads 640. close_all then ends
     it whatever references remain. */
  cfg.close(handle);
  CHECK(cfg.get_int(handle, "Window", "Width", -1) == 640);
  cfg.close_all();
  CHECK(cfg.get_int(handle, "Window", "Width", -1) == -1);

  /* The empty class: assignment copies nothing and returns its target. */
  char left = 0;
  /* An object of an empty C++ class occupies one byte, so a char is enough for each side. */
  char right = 0;
  CHECK(ASSIGN(&left, &right) == &left);
}

/* An edit of two keys committed and one cancelled, seen after a reopen; the
 * kind and message of a failed call (the wrong password for the file the
 * scenario protected). */
static void Extensions(const char* path, const char* protected_path) {
  char message[300];
  int kind = -1;
  unsigned long handle = cfg.open_file(path, "");
  CHECK(handle > 1);
  CHECK(cfg.edit_begin(handle));
  CHECK(cfg.set_text(handle, "Edit", "One", "1", 0));
  CHECK(cfg.set_long(handle, "Edit", "Two", 2L));
  CHECK(cfg.edit_commit(handle));
  CHECK(cfg.edit_begin(handle));
  CHECK(cfg.set_text(handle, "Edit", "One", "cancelled", 0));
  CHECK(cfg.edit_cancel(handle));
  /* Cancelling restores the value in memory too, without a reopen, and leaves nothing marked as
     changed. */
  CHECK(Same(cfg.get_text(handle, "Edit", "One", ""), "1"));
  CHECK(!cfg.changed(handle));
  cfg.close(handle);

  handle = cfg.open_file(path, "");
  CHECK(Same(cfg.get_text(handle, "Edit", "One", ""), "1"));
  CHECK(cfg.get_long(handle, "Edit", "Two", -1L) == 2L);
  CHECK(!cfg.edit_commit(handle)); /* no edit open */
  CHECK(cfg.last_error(&kind, message, sizeof message) == kind);
  CHECK(kind != MORVALT_NO_ERROR && message[0] != '\0');
  cfg.close(handle);

  /* A handle that no open returned: the call must fail with its own kind of error instead of
     following the number. */
  CHECK(!cfg.edit_begin(0x7fff1234ul));
  CHECK(cfg.last_error(&kind, message, sizeof message) ==
        MORVALT_INVALID_HANDLE);
  CHECK(kind == MORVALT_INVALID_HANDLE && message[0] != '\0');
  CHECK(cfg.open_file(protected_path, "not the password") == 1);
  CHECK(cfg.last_error(&kind, message, sizeof message) ==
        MORVALT_WRONG_PASSWORD);
  CHECK(strstr(message, "host.cfg") != NULL);
  handle = cfg.open_file(path, "");
  CHECK(cfg.set_text(handle, "Edit", "Three", "3", 0));
  /* The calls that succeeded since the refused open have replaced its error with none. */
  CHECK(cfg.last_error(&kind, NULL, 0) == MORVALT_NO_ERROR);
  cfg.close(handle);
}

int main(void) {
  char folder[MAX_PATH + 1];
  DWORD length = GetTempPathA(sizeof folder, folder);
  /* The 40 characters kept free cover what is appended: 15 for "morvalt-c-host-", up to 10 for the
     process id and 9 for "\host.cfg", 34 in all. Exit code 2 means the setup failed, 1 that checks
     did. */
  if (length == 0 || length > MAX_PATH - 40) return 2;
  snprintf(folder + length, sizeof folder - length, "morvalt-c-host-%lu",
           (unsigned long)GetCurrentProcessId());
  if (!CreateDirectoryA(folder, NULL)) return 2;
  char path[MAX_PATH + 1];
  snprintf(path, sizeof path, "%s\\host.cfg", folder);
  char ext_path[MAX_PATH + 1];
  snprintf(ext_path, sizeof ext_path, "%s\\edit.cfg", folder);

  HMODULE dll;
  if (Load(&dll)) {
    Scenario(path);
    Extensions(ext_path, path);

    /* Unloading with a configuration open writes nothing and frees
     * nothing: the file already holds every change. */
    unsigned long handle = cfg.open_file(path, "c host secret");
    CHECK(handle > 1);
    CHECK(cfg.set_text(handle, "Window", "State", "before unload", 0));
    /* The handle is left open on purpose; it means nothing to the copy loaded next, which has to
       read the value from the file. */
    CHECK(FreeLibrary(dll));
    if (Load(&dll)) {
      handle = cfg.open_file(path, "c host secret");
      CHECK(handle > 1);
      CHECK(Same(cfg.get_text(handle, "Window", "State", ""), "before unload"));
      cfg.close_all();
    }
    FreeLibrary(dll);
  }

  /* RemoveDirectoryA removes only an empty folder, so both files have to go first. */
  DeleteFileA(path);
  DeleteFileA(ext_path);
  RemoveDirectoryA(folder);
  if (failures != 0) {
    fprintf(stderr, "%d checks failed\n", failures);
    return 1;
  }
  printf("all 24 exports and the C functions found, the scenario passed\n");
  return 0;
}
