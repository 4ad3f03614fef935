// A test stand-in of our own for <windows.h>, not the system's: the calls
// nocase_windows.cc makes, answered as Windows does in code page 1254 under
// a Turkish user locale, which Wine cannot (nocase_turkish_test.cc).

#ifndef MORVALT_TESTS_PLATFORM_TURKISH_WINDOWS_WINDOWS_H_
#define MORVALT_TESTS_PLATFORM_TURKISH_WINDOWS_WINDOWS_H_

using BOOL = int;
using UINT = unsigned int;
using DWORD = unsigned long;
using LCID = DWORD;

constexpr UINT CP_ACP = 0;
constexpr DWORD MB_ERR_INVALID_CHARS = 0x8;
constexpr DWORD LCMAP_LOWERCASE = 0x100;
constexpr DWORD LCMAP_UPPERCASE = 0x200;
constexpr LCID LOCALE_USER_DEFAULT = 0x400;

// 1254, the ANSI code page of a Turkish Windows.
UINT GetACP();

// Bytes to characters and back through the windows-1254 table of
// tools/text/code_page_tables.cc; code pages other than CP_ACP and 1254 fail
// (0). A length of -1 takes the text up to its terminator, the terminator
// included; an output size of 0 asks for the length. A character the code
// page lacks becomes '?', with no best fit.
int MultiByteToWideChar(UINT code_page, DWORD flags, const char* bytes,
                        int byte_count, wchar_t* characters,
                        int character_room);
int WideCharToMultiByte(UINT code_page, DWORD flags, const wchar_t* characters,
                        int character_count, char* bytes, int byte_room,
                        const char* default_char, BOOL* used_default_char);

// LCMAP_LOWERCASE or LCMAP_UPPERCASE without LCMAP_LINGUISTIC_CASING: the
// file system's casing, the same in every locale ("\u0130" lowers to "i",
// the dotless "\u0131" uppers to "I", "i" and "I" pair with each other).
int LCMapStringW(LCID locale, DWORD flags, const wchar_t* source,
                 int source_count, wchar_t* destination, int destination_room);

// The Turkish locale's comparison, case ignored: "I" equals the dotless
// "\u0131" and "i" equals "\u0130", while "I" and "i" differ. Texts are
// ordered by code point, not by collation: nocase_windows.cc only asks
// whether they are equal.
int lstrcmpiA(const char* a, const char* b);

#endif  // MORVALT_TESTS_PLATFORM_TURKISH_WINDOWS_WINDOWS_H_
