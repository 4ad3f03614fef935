// One side of the file exchange between the Linux and the Windows library:
// built for both, it writes, changes and dumps the same configurations, so
// that the two sides' files and dumps can be compared byte for byte.

//   morvalt_exchange_peer write DIR      new files in DIR
//   morvalt_exchange_peer change DIR     further changes to the files in DIR
//   morvalt_exchange_peer dump DIR OUT   everything a host sees, into OUT

#include <morvalt.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Dump goes through these in order, so the order also fixes the layout of the dump. Write and
// Change spell the same names out themselves, and a renamed file has to change in those places
// too.
const char* const kFiles[] = {"plain.cfg", "locked.cfg", "large.cfg"};
// Every password the files may have; a dump tries them in turn.
const char* const kPasswords[] = {"", "S\xE9same, ouvre-toi", "new one"};

// Failures are counted instead of ending the run, so one run reports as many as it meets; main
// turns a count above 0 into exit code 1.
int g_failures = 0;

void Check(bool ok, const char* what, const std::string& where) {
  if (!ok) {
    std::fprintf(stderr, "%s failed: %s\n", what, where.c_str());
    ++g_failures;
  }
}

// Handles above 1 are usable. A result of 1 moves on to the next password, while 0 ends the search
// at once. On failure the return is 0 and `*password` keeps what the caller put there.
unsigned long OpenExisting(const std::string& path, const char** password) {
  for (const char* candidate : kPasswords) {
    unsigned long handle = cfgOpenFile(path.c_str(), candidate);
    if (handle > 1) {
      *password = candidate;
      return handle;
    }
    if (handle == 0) break;
  }
  return 0;
}

// A text of many lines and odd bytes that still compresses, the same on
// every run and every platform.
std::string LargeValue(unsigned seed, size_t size) {
  // The loop checks the size only between appends, so the text can run over by up to two
  // characters: three digits added at 999 of 1000 give 1002.
  std::string text;
  unsigned state = seed;
  while (text.size() < size) {
    // Unsigned arithmetic wraps instead of overflowing, which keeps the sequence equal on both
    // platforms. Seed 0 gives state 12345, pick 0 and "a"; then state 3554416254, pick 36 and
    // "254", so the text starts "a254".
    state = state * 1103515245u + 12345u;
    // The high bits are used because the low bits of such a generator repeat after very few steps.
    const unsigned pick = (state >> 16) % 40;
    if (pick < 26) {
      text.push_back(static_cast<char>('a' + pick));
    } else if (pick < 30) {
      text.push_back(' ');
    } else if (pick < 32) {
      text.append("\r\n");
    } else if (pick < 34) {
      // Gives bytes 0xC0 to 0xFF, which are negative where char is signed.
      text.push_back(static_cast<char>(0xC0 + (state >> 8) % 64));
    } else if (pick < 36) {
      text.push_back('<');
    } else {
      text.append(std::to_string(state % 1000));
    }
  }
  return text;
}

void Write(const std::string& dir) {
  const std::string plain = dir + "/plain.cfg";
  unsigned long h = cfgOpenFile(plain.c_str(), "");
  Check(h > 1, "create", plain);
  cfgSetMemo(h, "Written by the exchange peer.\r\nSecond line\tand a tab.");
  Check(cfgSetValue(h, "General", "Name", "Morvalt", 0), "set", plain);
  Check(cfgSetValue(h, "General", "Count", 42L), "set", plain);
  // Written as a subtraction because 2147483648 does not fit the 32-bit long of Windows.
  Check(cfgSetValue(h, "General", "Lowest", -2147483647L - 1), "set", plain);
  Check(cfgSetValue(h, "General", "Empty", "", 0), "set", plain);
  Check(cfgSetValue(h, "General", "Markup", "<key:val>a</key:va> & <b>", 0),
        "set", plain);
  // The blanks around the number make the dump's int[] field show how each library converts padded
  // text.
  Check(cfgSetValue(h, "General", "Padded", " 17 ", 1), "set", plain);
  cfgSetKeyMemo(h, "General", "Count", "how many");
  // The literal is split because a hex escape takes in as many hex digits as follow: unsplit, the
  // "e" would become part of \xDF.
  Check(cfgSetValue(h,
                    "Stra\xDF"
                    "e",
                    "\xC4rger", "\xFC\xF6\xE4 \x80", 0),
        "set", plain);
  cfgSetSectionMemo(h,
                    "Stra\xDF"
                    "e",
                    "Windows-1252 letters");
  // The squares less 100 cover both signs: -100 for Key0, 0 for Key10, 741 for Key29.
  for (int i = 0; i < 30; ++i) {
    const std::string key = "Key" + std::to_string(i);
    Check(
        cfgSetValue(h, "Numbers", key.c_str(), static_cast<long>(i * i - 100)),
        "set", plain);
  }
  Check(cfgEraseKey(h, "Numbers", "Key7"), "erase", plain);
  cfgEditKeyName(h, "Numbers", "Key8", "Eight");
  // Change later erases this section under its new name, so the rename has to reach the file for
  // that erase to succeed.
  Check(cfgSetValue(h, "Doomed", "Key", "value", 0), "set", plain);
  cfgEditSectionName(h, "Doomed", "Renamed");
  cfgClose(h);

  const std::string locked = dir + "/locked.cfg";
  h = cfgOpenFile(locked.c_str(), kPasswords[1]);
  Check(h > 1, "create", locked);
  Check(cfgSetValue(h, "Account", "User", "host", 0), "set", locked);
  Check(cfgSetValue(h, "Account", "Token", "0123456789abcdef", 0), "set",
        locked);
  cfgSetMemo(h, "Scrambled with its password.");
  cfgClose(h);

  const std::string large = dir + "/large.cfg";
  h = cfgOpenFile(large.c_str(), "");
  Check(h > 1, "create", large);
  for (int section = 0; section < 8; ++section) {
    const std::string name = "Section " + std::to_string(section);
    for (int key = 0; key < 25; ++key) {
      const std::string key_name = "Entry" + std::to_string(key);
      // With fewer than 100 keys in a section no two entries share a seed: section 3, key 4 uses
      // 304. The 200 values come to at least 200000 bytes.
      const std::string value =
          LargeValue(static_cast<unsigned>(section * 100 + key), 1000);
      Check(cfgSetValue(h, name.c_str(), key_name.c_str(), value.c_str(), 0),
            "set", large);
    }
  }
  cfgClose(h);
}

// Needs the files Write made in the same directory: it erases sections that Write put there.
void Change(const std::string& dir) {
  const char* password = nullptr;
  const std::string plain = dir + "/plain.cfg";
  unsigned long h = OpenExisting(plain, &password);
  Check(h > 1, "open", plain);
  Check(cfgSetValue(h, "General", "Count", 43L), "set", plain);
  Check(cfgEraseSection(h, "Renamed"), "erase", plain);
  Check(cfgSetValue(h, "Added", "By", "the other side", 1), "set", plain);
  cfgSetKeyMemo(h,
                "Stra\xDF"
                "e",
                "\xC4rger", "memo added later");
  cfgClose(h);

  const std::string locked = dir + "/locked.cfg";
  h = OpenExisting(locked, &password);
  Check(h > 1, "open", locked);
  // From here the dump has to get to the third password to open this file, and for large.cfg,
  // changed below, to the second.
  Check(cfgSetPassword(h, kPasswords[2]), "password", locked);
  Check(cfgSetValue(h, "Account", "User", "other host", 0), "set", locked);
  cfgClose(h);

  const std::string large = dir + "/large.cfg";
  h = OpenExisting(large, &password);
  Check(h > 1, "open", large);
  Check(cfgEraseSection(h, "Section 3"), "erase", large);
  Check(cfgSetPassword(h, kPasswords[1]), "password", large);
  cfgClose(h);
}

void Dump(const std::string& dir, const std::string& out_path) {
  std::string dump;
  for (const char* file : kFiles) {
    const std::string path = dir + "/" + file;
    const char* password = nullptr;
    const unsigned long h = OpenExisting(path, &password);
    Check(h > 1, "open", path);
    // Check has already counted the failure; going on would build a string from the null
    // `password`.
    if (h <= 1) continue;
    dump += std::string("file[") + file + "] password[" + password + "]\n";
    dump += std::string("memo[") + cfgGetMemo(h) + "]\n";
    __POSITION* section_position = cfgFindFirstSectionPosition(h);
    // Nothing here assigns the position, so the walk relies on cfgFindNextSection moving it on.
    // The key loop relies on cfgFindNextKey in the same way.
    while (section_position != nullptr) {
      const char* section = cfgFindNextSection(h, section_position);
      if (section == nullptr) break;
      dump += std::string("section[") + section + "] memo[" +
              cfgGetSectionMemo(h, section) + "]\n";
      __POSITION* key_position = cfgFindFistKeyPosition(h, section);
      while (key_position != nullptr) {
        const char* key = nullptr;
        const char* value = nullptr;
        int attribute = -1;
        cfgFindNextKey(h, section, key_position, key, value, attribute);
        // An empty name means no key was found, and ends this section without a line for it.
        if (*key == '\0') break;
        dump += std::string("  key[") + key + "] value[" + value +
                "] attribute[" + std::to_string(attribute) + "] memo[" +
                cfgGetKeyMemo(h, section, key) + "] int[" +
                std::to_string(cfgGetValue(h, section, key, -1)) + "]\n";
      }
    }
    cfgClose(h);
  }
  // Binary, so that line ends come out the same on both systems.
  std::FILE* out = std::fopen(out_path.c_str(), "wb");
  Check(out != nullptr, "write", out_path);
  if (out == nullptr) return;
  Check(std::fwrite(dump.data(), 1, dump.size(), out) == dump.size(), "write",
        out_path);
  // Buffered bytes may be written only on closing, so a full disk can show up here after fwrite
  // has succeeded.
  Check(std::fclose(out) == 0, "write", out_path);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  if (command == "write" && argc == 3) {
    Write(argv[2]);
  } else if (command == "change" && argc == 3) {
    Change(argv[2]);
  } else if (command == "dump" && argc == 4) {
    Dump(argv[2], argv[3]);
  } else {
    std::fprintf(stderr, "usage: %s write DIR | change DIR | dump DIR OUT\n",
                 argv[0]);
    // Wrong usage has its own exit code, so a caller can tell it from failed checks, which give 1.
    return 2;
  }
  return g_failures == 0 ? 0 : 1;
}
