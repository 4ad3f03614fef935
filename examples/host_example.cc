// A small host: creates a configuration in a temporary folder, fills it,
// walks it, edits it, protects it with a password and reads it back.

#include <morvalt.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>

namespace {

// Neither loop has a step of its own: cfgFindNextSection and cfgFindNextKey take the position,
// hand back the entry there and move it on, leaving null after the last. A configuration or
// section with no entries starts at null and prints no lines.
void Print(unsigned long cfg, const char* title) {
  std::printf("== %s\n", title);
  std::printf("file memo: \"%s\"\n", cfgGetMemo(cfg));
  for (__POSITION* s = cfgFindFirstSectionPosition(cfg); s != nullptr;) {
    const char* section = cfgFindNextSection(cfg, s);
    std::printf("[%s]  memo: \"%s\"\n", section,
                cfgGetSectionMemo(cfg, section));
    for (__POSITION* k = cfgFindFistKeyPosition(cfg, section); k != nullptr;) {
      const char* key = nullptr;
      const char* value = nullptr;
      int is_integer = 0;
      cfgFindNextKey(cfg, section, k, key, value, is_integer);
      std::printf("  %s = %s%s  memo: \"%s\"\n", key, value,
                  is_integer ? " (integer)" : "",
                  cfgGetKeyMemo(cfg, section, key));
    }
  }
}

}  // namespace

int main() {
  // A folder of its own, made new (create_directory fails on one that
  // exists), so that the example never opens a file it did not make.
  namespace fs = std::filesystem;
  // The random number keeps runs apart. If the name is taken all the same, create_directory
  // returns false and the example ends with 1.
  const fs::path folder =
      fs::temp_directory_path() /
      ("morvalt-example-" + std::to_string(std::random_device()()));
  std::error_code error;
  if (!fs::create_directory(folder, error)) {
    std::fprintf(stderr, "cannot make %s\n", folder.string().c_str());
    return 1;
  }
  const std::string path = (folder / "desk.cfg").string();

  unsigned long cfg = cfgOpenFile(path.c_str(), "");
  // Handles start above 1, so both 0 and 1 mean that the open failed.
  if (cfg <= 1) {
    std::fprintf(stderr, "cannot create %s\n", path.c_str());
    return 1;
  }
  cfgSetMemo(cfg, "Front desk terminal");
  cfgSetValue(cfg, "Main", "Title", "Front desk", 0);
  // The L suffix makes the value a long and so picks the numeric overload; text values go with a
  // fifth argument.
  cfgSetValue(cfg, "Main", "Port", 8080L);
  cfgSetKeyMemo(cfg, "Main", "Port", "TCP port");
  cfgSetValue(cfg, "View", "Width", 1024L);
  cfgSetValue(cfg, "View", "Height", 768L);
  cfgSetSectionMemo(cfg, "view", "Window geometry");
  cfgSetValue(cfg, "Scratch", "Temp", "to be erased", 0);
  Print(cfg, "after setting values");

  // The int default 0 picks the overload that returns a number, as %d needs. Names match in any
  // letter case, so this finds Main/Port and prints 8080.
  std::printf("Port read as a number: %d\n",
              cfgGetValue(cfg, "MAIN", "port", 0));
  cfgEditSectionName(cfg, "View", "Window");
  cfgEditKeyName(cfg, "Main", "Title", "Caption");
  // Height was set under View, but the rename above has already taken effect, so the section must
  // be named Window here.
  cfgEraseKey(cfg, "Window", "Height");
  cfgEraseSection(cfg, "Scratch");
  if (!cfgSetPassword(cfg, "s3cret")) {
    std::fprintf(stderr, "cannot set the password\n");
    return 1;
  }
  cfgClose(cfg);

  std::printf("reopening with a wrong password gives %lu\n",
              cfgOpenFile(path.c_str(), "guess"));
  cfg = cfgOpenFile(path.c_str(), "s3cret");
  if (cfg <= 1) {
    std::fprintf(stderr, "cannot reopen %s\n", path.c_str());
    return 1;
  }
  Print(cfg, "after renaming, erasing, setting a password and reopening");
  cfgCloseAll();

  // With an error code given, remove_all does not throw, so a failed clean-up still ends in 0.
  fs::remove_all(folder, error);
  return 0;
}
