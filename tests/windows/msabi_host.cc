// A host as a Windows developer with another toolchain builds it: clang in
// the Microsoft C++ ABI, no C run-time, linked by lld-link against Morvalt.lib
// (tests/windows/build_msabi_host.cmake). It calls every export, and the C
// functions of morvalt_ext.h, through the headers' own declarations and
// reports through WriteFile.

#include <morvalt.h>
#include <morvalt_ext.h>

// The few kernel32 functions it needs, declared here: no Windows SDK.
extern "C" {
typedef void* Handle;
__declspec(dllimport) Handle __stdcall GetStdHandle(unsigned long which);
__declspec(dllimport) int __stdcall WriteFile(Handle file, void const* data,
                                              unsigned long size,
                                              unsigned long* written,
                                              void* overlapped);
__declspec(dllimport) __declspec(noreturn) void __stdcall ExitProcess(
    unsigned int code);
__declspec(dllimport) unsigned long __stdcall GetTempPathA(unsigned long size,
                                                           char* path);
__declspec(dllimport) unsigned long __stdcall GetCurrentProcessId(void);
__declspec(dllimport) int __stdcall CreateDirectoryA(char const* path,
                                                     void* security);
__declspec(dllimport) int __stdcall RemoveDirectoryA(char const* path);
__declspec(dllimport) int __stdcall DeleteFileA(char const* path);
}

namespace {

const unsigned long kStdError = static_cast<unsigned long>(-12);
const unsigned long kStdOutput = static_cast<unsigned long>(-11);

// A bounded text buffer, since there is no C run-time.
class Text {
 public:
  // Holds at most 599 characters and the terminator; what does not fit is dropped without a sign.
  // The text is terminated after each Add, so c_str() can be read at any point.
  Text() : length_(0) { data_[0] = '\0'; }
  Text& Add(char const* text) {
    for (; *text != '\0' && length_ + 1 < sizeof data_; ++text)
      data_[length_++] = *text;
    data_[length_] = '\0';
    return *this;
  }
  // Takes the digits from the low end and then turns them round: 480 gives '0', '8', '4' and is
  // added as "480". An unsigned long on Windows has 32 bits, so at most 10 digits and the
  // terminator go into the 12 bytes.
  Text& AddNumber(unsigned long number) {
    char digits[12];
    int count = 0;
    // A do loop, so that 0 still yields the digit "0".
    do {
      digits[count++] = static_cast<char>('0' + number % 10);
      number /= 10;
    } while (number != 0);
    char reversed[12];
    for (int i = 0; i < count; ++i) reversed[i] = digits[count - 1 - i];
    reversed[count] = '\0';
    return Add(reversed);
  }
  char const* c_str() const { return data_; }
  unsigned long length() const { return length_; }

 private:
  char data_[600];
  unsigned long length_;
};

void Write(unsigned long which, Text const& text) {
  unsigned long written = 0;
  WriteFile(GetStdHandle(which), text.c_str(), text.length(), &written,
            nullptr);
}

// A null pointer equals nothing, not even another null, so a getter that gave null fails its
// check. "ab" and "abc" part at the third character, where the terminator meets 'c'.
bool Same(char const* a, char const* b) {
  if (a == nullptr || b == nullptr) return false;
  for (; *a == *b; ++a, ++b)
    if (*a == '\0') return true;
  return false;
}

// Both counters are raised by Check alone; Run reads them at the end for the summary and the exit
// code.
int checks = 0;
int failures = 0;

// Records a failure and goes on, so one run reports all the failed checks. Code after a failed
// check must therefore bear running with the result that failed.
void Check(bool ok, int line, char const* what) {
  ++checks;
  if (ok) return;
  ++failures;
  Text report;
  report.Add("msabi_host.cc:").AddNumber(static_cast<unsigned long>(line));
  Write(kStdError, report.Add(": failed: ").Add(what).Add("\r\n"));
}

// Evaluates the condition once, which matters because many conditions are calls that change the
// configuration. The macro is needed for the line and the source text of the place that uses it.
#define CHECK(condition) Check((condition), __LINE__, #condition)

// "name=value/attribute" of every key of a section, in walk order.
Text Keys(unsigned long handle, char const* section) {
  Text out;
  // The walk's state is this position alone: cfgFindNextKey takes it by reference, and the loop
  // runs until it has become null.
  __POSITION* position = cfgFindFistKeyPosition(handle, section);
  while (position != nullptr) {
    char const* name = nullptr;
    char const* value = nullptr;
    // No check expects -1: left unwritten, it would show up in the text as 4294967295.
    int attribute = -1;
    cfgFindNextKey(handle, section, position, name, value, attribute);
    if (out.length() != 0) out.Add(" ");
    out.Add(name).Add("=").Add(value).Add("/");
    out.AddNumber(static_cast<unsigned long>(attribute));
  }
  return out;
}

// Section names in walk order, separated by spaces.
Text Sections(unsigned long handle) {
  Text out;
  __POSITION* position = cfgFindFirstSectionPosition(handle);
  while (position != nullptr) {
    char const* name = cfgFindNextSection(handle, position);
    // Add reads through its argument, so a null name must end the walk here.
    if (name == nullptr) break;
    if (out.length() != 0) out.Add(" ");
    out.Add(name);
  }
  return out;
}

void Scenario(char const* path) {
  unsigned long handle = cfgOpenFile(path, "");
  // Both 0 and 1 are failure results of an open, 1 being the one for a wrong password, so a real
  // handle is above 1.
  CHECK(handle > 1);
  CHECK(cfgSetValue(handle, "Window", "Title", "Main window", 0));
  // This overload takes no attribute; the walk below expects the number as the text "640" with
  // attribute 1.
  CHECK(cfgSetValue(handle, "Window", "Width", 640L));
  CHECK(cfgSetValue(handle, "Window", "Height", "-480", 1));
  CHECK(cfgSetValue(handle, "Paths", "Home", "C:\\Users\\host", 0));
  cfgSetMemo(handle, "Settings of the clang host");
  cfgSetSectionMemo(handle, "Window", "The main window");
  cfgSetKeyMemo(handle, "Window", "Width", "in pixels");

  char const* fallback = "none";
  // The names are asked for in another letter case than they were stored in, and must be found all
  // the same.
  CHECK(Same(cfgGetValue(handle, "window", "TITLE", fallback), "Main window"));
  // Compares pointers, not text: a missing key must give back the caller's own fallback pointer.
  CHECK(cfgGetValue(handle, "Window", "Missing", fallback) == fallback);
  // The type of the fallback picks the overload: -1 calls the int getter, 1L in the next check the
  // long one.
  CHECK(cfgGetValue(handle, "Window", "Width", -1) == 640);
  CHECK(cfgGetValue(handle, "Window", "Height", 1L) == -480L);
  CHECK(cfgGetValue(handle, "Nowhere", "Width", -7) == -7);
  CHECK(Same(cfgGetMemo(handle), "Settings of the clang host"));
  CHECK(Same(cfgGetSectionMemo(handle, "Window"), "The main window"));
  CHECK(Same(cfgGetKeyMemo(handle, "Window", "Width"), "in pixels"));
  CHECK(Same(cfgGetKeyMemo(handle, "Window", "Nothing"), ""));

  CHECK(Same(Sections(handle).c_str(), "Window Paths"));
  CHECK(Same(Keys(handle, "Window").c_str(),
             "Title=Main window/0 Width=640/1 Height=-480/1"));

  // From here on the records are changed in ways that only the reopened file can confirm: two
  // renames, an erased key, and a section that comes and goes. The password is set last, so the
  // checks after the close also need it to get in.
  cfgEditSectionName(handle, "Paths", "Folders");
  cfgEditKeyName(handle, "Window", "Title", "Caption");
  CHECK(cfgEraseKey(handle, "Window", "Height"));
  CHECK(cfgSetValue(handle, "Scratch", "Key", "gone soon", 0));
  CHECK(cfgEraseSection(handle, "Scratch"));
  CHECK(cfgSetPassword(handle, "clang host secret"));
  cfgClose(handle);
  // That was the only reference, so the handle is dead and the fallback comes back.
  CHECK(cfgGetValue(handle, "Window", "Width", -1) == -1);

  // With a password set, an empty one and one in the wrong letter case are both refused with 1.
  CHECK(cfgOpenFile(path, "") == 1);
  CHECK(cfgOpenFile(path, "CLANG HOST SECRET") == 1);
  handle = cfgOpenFile(path, "clang host secret");
  CHECK(handle > 1);
  CHECK(Same(Sections(handle).c_str(), "Window Folders"));
  CHECK(Same(Keys(handle, "Window").c_str(),
             "Caption=Main window/0 Width=640/1"));
  CHECK(Same(Keys(handle, "Folders").c_str(), "Home=C:\\Users\\host/0"));
  CHECK(Same(cfgGetKeyMemo(handle, "Window", "Width"), "in pixels"));
  // A shared open counts one more reference.
  CHECK(cfgOpenFile(path, "clang host secret") == handle);
  // Two opens, one close: the handle must still answer. cfgCloseAll then ends it whatever count is
  // left.
  cfgClose(handle);
  CHECK(cfgGetValue(handle, "Window", "Width", -1) == 640);
  cfgCloseAll();
  CHECK(cfgGetValue(handle, "Window", "Width", -1) == -1);
}

// A handle that was never given out: every export's failure result.
void BadHandle() {
  const unsigned long bad = 0x7fff1234ul;
  char const* fallback = "fallback";
  CHECK(cfgGetValue(bad, "S", "K", fallback) == fallback);
  CHECK(cfgGetValue(bad, "S", "K", 5) == 5);
  CHECK(cfgGetValue(bad, "S", "K", 6L) == 6L);
  CHECK(!cfgSetValue(bad, "S", "K", "v", 0));
  CHECK(!cfgSetValue(bad, "S", "K", 1L));
  CHECK(Same(cfgGetMemo(bad), ""));
  // The setters and renames without a result can only be checked for coming back at all.
  cfgSetMemo(bad, "m");
  CHECK(Same(cfgGetSectionMemo(bad, "S"), ""));
  cfgSetSectionMemo(bad, "S", "m");
  CHECK(Same(cfgGetKeyMemo(bad, "S", "K"), ""));
  cfgSetKeyMemo(bad, "S", "K", "m");
  CHECK(cfgFindFirstSectionPosition(bad) == nullptr);
  CHECK(cfgFindFistKeyPosition(bad, "S") == nullptr);
  // Gives a position that is not null but belongs to no walk, so that the call's setting it to
  // null can be seen.
  int made_up = 0;
  __POSITION* position = reinterpret_cast<__POSITION*>(&made_up);
  CHECK(cfgFindNextSection(bad, position) == nullptr);
  CHECK(position == nullptr);
  // The call before has set it to null, so it is filled again for the key walk.
  position = reinterpret_cast<__POSITION*>(&made_up);
  char const* name = nullptr;
  char const* value = nullptr;
  // On failure the two strings become empty but the attribute is left alone; 42 shows that it was
  // not written.
  int attribute = 42;
  cfgFindNextKey(bad, "S", position, name, value, attribute);
  CHECK(position == nullptr && Same(name, "") && Same(value, ""));
  CHECK(attribute == 42);
  CHECK(!cfgEraseKey(bad, "S", "K"));
  CHECK(!cfgEraseSection(bad, "S"));
  cfgEditSectionName(bad, "S", "T");
  cfgEditKeyName(bad, "S", "K", "L");
  CHECK(!cfgSetPassword(bad, "p"));
  cfgClose(bad);
}

// An edit committed and one cancelled, the change check, and the kind and
// message of failed calls, through Morvalt.lib's undecorated names.
void Extensions(char const* path) {
  unsigned long handle = cfgOpenFile(path, "");
  CHECK(handle > 1);
  CHECK(morvalt_edit_begin(handle) == 1);
  CHECK(cfgSetValue(handle, "Edit", "One", "1", 0));
  CHECK(cfgSetValue(handle, "Edit", "Two", 2L));
  CHECK(morvalt_edit_commit(handle) == 1);
  CHECK(morvalt_edit_begin(handle) == 1);
  // Overwrites the committed "1" inside an edit that is then cancelled; the reopened file below
  // must still say "1".
  CHECK(cfgSetValue(handle, "Edit", "One", "cancelled", 0));
  CHECK(morvalt_edit_cancel(handle) == 1);
  // The handle's own commit must not be reported as a change.
  CHECK(morvalt_changed(handle) == 0);
  CHECK(morvalt_wait_for_change(handle, 0) == 0);
  cfgClose(handle);

  handle = cfgOpenFile(path, "");
  CHECK(Same(cfgGetValue(handle, "Edit", "One", ""), "1"));
  CHECK(cfgGetValue(handle, "Edit", "Two", -1L) == 2L);
  CHECK(morvalt_edit_commit(handle) == 0);  // no edit open
  int kind = -1;
  char message[300];
  // The kind comes back twice, as the result and through the pointer, and both must agree.
  CHECK(morvalt_last_error(&kind, message, sizeof message) == kind);
  CHECK(kind != MORVALT_NO_ERROR && message[0] != '\0');
  CHECK(cfgSetValue(handle, "Edit", "Three", "3", 0));
  // The successful set has cleared the error of the commit before it. Null pointers with size 0
  // ask for the kind alone.
  CHECK(morvalt_last_error(nullptr, nullptr, 0) == MORVALT_NO_ERROR);
  cfgClose(handle);

  CHECK(morvalt_edit_begin(0x7fff1234ul) == 0);
  CHECK(morvalt_last_error(&kind, message, sizeof message) ==
        MORVALT_INVALID_HANDLE);
  CHECK(kind == MORVALT_INVALID_HANDLE && message[0] != '\0');
  CHECK(morvalt_changed(0x7fff1234ul) == 0);
}

// The empty class: a member call (this in ECX on 32-bit Windows) that copies
// nothing and returns its target.
void Assignment() {
  CMorvalt left;
  CMorvalt right;
  // Binding the result to a reference lets the check compare addresses, which tells the target
  // itself from a copy.
  CMorvalt& result = (left = right);
  CHECK(&result == &left);
}

// Returns the exit code: 0 when all checks pass, 1 when one failed, 2 when the temporary folder
// could not be set up and no check ran.
int Run() {
  char folder[300];
  unsigned long length = GetTempPathA(sizeof folder - 40, folder);
  // GetTempPathA gives 0 on an error and the size it needs when the buffer is too small, so only a
  // length from 1 to 259 means that the path was written.
  if (length == 0 || length >= sizeof folder - 40) return 2;
  Text dir;
  // The temporary path already ends in a backslash, so none is added. The process id keeps runs at
  // the same time apart.
  dir.Add(folder).Add("morvalt-msabi-host-").AddNumber(GetCurrentProcessId());
  // Fails when the folder exists already, so the scenarios always start without files from an
  // earlier run.
  if (!CreateDirectoryA(dir.c_str(), nullptr)) return 2;
  Text path;
  path.Add(dir.c_str()).Add("\\host.cfg");

  Text edit_path;
  edit_path.Add(dir.c_str()).Add("\\edit.cfg");

  // Each scenario has its own file: this one leaves host.cfg with a password, while Extensions
  // opens its file with an empty one.
  Scenario(path.c_str());
  Extensions(edit_path.c_str());
  BadHandle();
  Assignment();

  // The files go first, since RemoveDirectoryA removes only an empty folder. Failures here do not
  // change the exit code.
  DeleteFileA(path.c_str());
  DeleteFileA(edit_path.c_str());
  RemoveDirectoryA(dir.c_str());
  Text summary;
  summary.Add("msabi_host: ").AddNumber(static_cast<unsigned long>(checks));
  if (failures != 0) {
    summary.Add(" checks, ").AddNumber(static_cast<unsigned long>(failures));
    Write(kStdError, summary.Add(" failed\r\n"));
    return 1;
  }
  Write(kStdOutput,
        summary.Add(" checks passed, every export and C function called\r\n"));
  return 0;
}

}  // namespace

// The entry point lld-link is given (/entry:HostEntry): no C run-time runs
// before it.
extern "C" void HostEntry() { ExitProcess(static_cast<unsigned int>(Run())); }
