// The test stand-in for the Windows calls of nocase_windows.cc (windows.h
// here): code page 1254 from the tool's own table, and the casing of a
// Turkish Windows from a small explicit table, the same on every machine.

#include "windows.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "text/code_page_tables.h"

namespace {

// Byte 0x80 + i of windows-1254 is character High()[i]. Without the table
// the stand-in has nothing to answer with.
const uint16_t* High() {
  static const uint16_t* const high = [] {
    for (size_t i = 0; i < morvalt::kWindowsCodePageCount; ++i) {
      if (morvalt::kWindowsCodePages[i].number == 1254) {
        return morvalt::kWindowsCodePages[i].high;
      }
    }
    std::fputs("code_page_tables.cc has no windows-1254\n", stderr);
    std::abort();
  }();
  return high;
}

bool IsThisCodePage(UINT code_page) {
  return code_page == CP_ACP || code_page == GetACP();
}

wchar_t Decode(unsigned char c) {
  return c < 0x80 ? static_cast<wchar_t>(c)
                  : static_cast<wchar_t>(High()[c - 0x80]);
}

// The byte of `character`, or false when the code page lacks it.
bool Encode(wchar_t character, char& byte) {
  if (character >= 0 && character < 0x80) {
    byte = static_cast<char>(character);
    return true;
  }
  for (int i = 0; i < 0x80; ++i) {
    if (High()[i] == character) {
      byte = static_cast<char>(0x80 + i);
      return true;
    }
  }
  return false;
}

struct CaseMapping {
  wchar_t from;
  wchar_t to;
};

// Unicode's simple case mapping for every character of windows-1254 that
// has one, beyond ASCII and the Latin-1 letters. The capitals of the micro
// sign and of the florin are no byte of the page: the real LCMapStringW
// gives them too, and nocase_windows.cc must leave such a byte alone.
constexpr CaseMapping kUpper[] = {
    {0x00B5, 0x039C},  // micro sign to Greek capital mu
    {0x00FF, 0x0178},  // y diaeresis
    {0x011F, 0x011E},  // g breve
    {0x0131, L'I'},    // dotless i
    {0x0153, 0x0152},  // oe ligature
    {0x015F, 0x015E},  // s cedilla
    {0x0161, 0x0160},  // s caron
    {0x0192, 0x0191},  // florin
};
constexpr CaseMapping kLower[] = {
    {0x011E, 0x011F},  // G breve
    {0x0130, L'i'},    // I with dot above
    {0x0152, 0x0153},  // OE ligature
    {0x015E, 0x015F},  // S cedilla
    {0x0160, 0x0161},  // S caron
    {0x0178, 0x00FF},  // Y diaeresis
};

template <size_t n>
wchar_t Mapped(const CaseMapping (&mappings)[n], wchar_t c) {
  for (const CaseMapping& mapping : mappings) {
    if (mapping.from == c) return mapping.to;
  }
  return c;
}

wchar_t SimpleUpper(wchar_t c) {
  if ((c >= L'a' && c <= L'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7)) {
    return c - 0x20;
  }
  return Mapped(kUpper, c);
}

wchar_t SimpleLower(wchar_t c) {
  if ((c >= L'A' && c <= L'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) {
    return c + 0x20;
  }
  return Mapped(kLower, c);
}

// Turkish upper case: the dotted "i" has its own capital, and only the
// dotless "\u0131" uppers to "I".
wchar_t TurkishUpper(wchar_t c) {
  return c == L'i' ? static_cast<wchar_t>(0x0130) : SimpleUpper(c);
}

}  // namespace

UINT GetACP() { return 1254; }

int MultiByteToWideChar(UINT code_page, DWORD, const char* bytes,
                        int byte_count, wchar_t* characters,
                        int character_room) {
  if (!IsThisCodePage(code_page) || bytes == nullptr) return 0;
  // Every byte of windows-1254 is a character (the table gives the bytes
  // it leaves undefined their own value), so MB_ERR_INVALID_CHARS never
  // fails.
  const int count =
      byte_count < 0 ? static_cast<int>(std::strlen(bytes)) + 1 : byte_count;
  if (character_room == 0) return count;
  if (character_room < count) return 0;
  for (int i = 0; i < count; ++i) {
    characters[i] = Decode(static_cast<unsigned char>(bytes[i]));
  }
  return count;
}

int WideCharToMultiByte(UINT code_page, DWORD, const wchar_t* characters,
                        int character_count, char* bytes, int byte_room,
                        const char* default_char, BOOL* used_default_char) {
  if (!IsThisCodePage(code_page) || characters == nullptr) return 0;
  const int count = character_count < 0
                        ? static_cast<int>(std::wcslen(characters)) + 1
                        : character_count;
  if (byte_room == 0) return count;
  if (byte_room < count) return 0;
  if (used_default_char != nullptr) *used_default_char = 0;
  for (int i = 0; i < count; ++i) {
    if (!Encode(characters[i], bytes[i])) {
      bytes[i] = default_char != nullptr ? *default_char : '?';
      if (used_default_char != nullptr) *used_default_char = 1;
    }
  }
  return count;
}

int LCMapStringW(LCID, DWORD flags, const wchar_t* source, int source_count,
                 wchar_t* destination, int destination_room) {
  if (flags != LCMAP_LOWERCASE && flags != LCMAP_UPPERCASE) return 0;
  const int count = source_count < 0 ? static_cast<int>(std::wcslen(source)) + 1
                                     : source_count;
  if (destination_room == 0) return count;
  if (destination_room < count) return 0;
  for (int i = 0; i < count; ++i) {
    destination[i] = flags == LCMAP_LOWERCASE ? SimpleLower(source[i])
                                              : SimpleUpper(source[i]);
  }
  return count;
}

int lstrcmpiA(const char* a, const char* b) {
  std::wstring left;
  std::wstring right;
  for (; *a != '\0'; ++a) {
    left += TurkishUpper(Decode(static_cast<unsigned char>(*a)));
  }
  for (; *b != '\0'; ++b) {
    right += TurkishUpper(Decode(static_cast<unsigned char>(*b)));
  }
  // Character by character, not wstring::compare: glibc's vectorised
  // wmemcmp reads whole 32-byte blocks, which memcheck reports as reads
  // past the end of a short string.
  for (size_t i = 0; i < left.size() && i < right.size(); ++i) {
    if (left[i] != right[i]) return left[i] < right[i] ? -1 : 1;
  }
  return left.size() < right.size() ? -1 : left.size() > right.size() ? 1 : 0;
}
