// Code page tables and UTF-8 encoding and decoding.

#include "code_page.h"

#include <cctype>
#include <cstdio>

namespace morvalt {
namespace {

// windows-1252 for 0x80-0x9F; the five undefined bytes keep their own
// value as a code point so that they survive the trip through UTF-8.
constexpr uint16_t k1252Low[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Code points of bytes 0x80 to 0xFF, indexed by byte minus 0x80. CodePage objects point into these
// arrays, so the one instance is a function-local static that is filled on first use and stays in
// place.
struct Tables {
  CodePage::HighHalf windows1252;
  CodePage::HighHalf latin1;
  CodePage::HighHalf latin9;
};

const Tables& BuildTables() {
  static const Tables tables = [] {
    Tables t{};
    for (int i = 0; i < 128; ++i) {
      uint16_t identity = static_cast<uint16_t>(0x80 + i);
      t.latin1[i] = identity;
      t.latin9[i] = identity;
      t.windows1252[i] = i < 32 ? k1252Low[i] : identity;
    }
    // The bytes at which latin9 departs from the identity mapping set above: 0xA4 lands at index
    // 0x24 and becomes U+20AC, the euro sign.
    static const struct {
      unsigned char byte;
      uint16_t code_point;
    } kLatin9[] = {{0xA4, 0x20AC}, {0xA6, 0x0160}, {0xA8, 0x0161},
                   {0xB4, 0x017D}, {0xB8, 0x017E}, {0xBC, 0x0152},
                   {0xBD, 0x0153}, {0xBE, 0x0178}};
    for (const auto& change : kLatin9)
      t.latin9[change.byte - 0x80] = change.code_point;
    return t;
  }();
  return tables;
}

// Reduces "ISO_8859-1" to "iso88591". The aliases in Find have to be spelled in this reduced form,
// or they would never match.
std::string Normalised(std::string_view name) {
  std::string out;
  for (char c : name) {
    if (c == '-' || c == '_') continue;
    out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return out;
}

// Pads to at least four hex digits; even a full 32-bit value needs only 11 bytes with its
// terminator.
std::string CodePointName(uint32_t code_point) {
  char text[16];
  std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(code_point));
  return text;
}

}  // namespace

// Needs `*at` below the size of `text`, as the lead byte is read unchecked. On false neither
// output is changed.
bool DecodeUtf8(std::string_view text, size_t* at, uint32_t* code_point) {
  auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  size_t i = *at;
  unsigned char lead = byte(i);
  size_t extra;
  uint32_t value;
  if (lead < 0x80) {
    *code_point = lead;
    *at = i + 1;
    return true;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    extra = 1;
    value = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    extra = 2;
    value = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    extra = 3;
    value = lead & 0x07;
  } else {
    // Continuation bytes cannot lead, 0xC0 and 0xC1 could only start overlong forms, and leads
    // above 0xF4 would exceed U+10FFFF.
    return false;
  }
  if (text.size() - i - 1 < extra) return false;
  for (size_t k = 1; k <= extra; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return false;
    // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
    value = (value << 6) | (byte(i + k) & 0x3F);
  }
  // Indexed by the number of continuation bytes, the least value that needs that length. E0 80 80
  // decodes to 0, below 0x800, so it is refused as overlong.
  static const uint32_t kSmallest[] = {0, 0x80, 0x800, 0x10000};
  if (value < kSmallest[extra] || value > 0x10FFFF ||
      (value >= 0xD800 && value <= 0xDFFF)) {
    return false;
  }
  *code_point = value;
  *at = i + 1 + extra;
  return true;
}

// Does no range check, so the caller must pass a valid code point. U+00E9 becomes C3 A9.
void AppendUtf8(uint32_t code_point, std::string* out) {
  if (code_point < 0x80) {
    out->push_back(static_cast<char>(code_point));
  } else if (code_point < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (code_point >> 6)));
    out->push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  } else if (code_point < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (code_point >> 12)));
    out->push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (code_point >> 18)));
    out->push_back(static_cast<char>(0x80 | ((code_point >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  }
}

const CodePage* CodePage::Find(std::string_view name) {
  const Tables& tables = BuildTables();
  // kAliases picks a page by its position here, so the two lists must change together.
  static const CodePage kPages[] = {
      CodePage("windows-1252", &tables.windows1252),
      CodePage("iso-8859-1", &tables.latin1),
      CodePage("iso-8859-15", &tables.latin9),
      CodePage("utf-8", nullptr),
  };
  static const struct {
    const char* alias;
    int page;
  } kAliases[] = {{"windows1252", 0}, {"cp1252", 0},    {"iso88591", 1},
                  {"latin1", 1},      {"iso885915", 2}, {"latin9", 2},
                  {"utf8", 3}};
  std::string wanted = Normalised(name);
  for (const auto& alias : kAliases) {
    if (wanted == alias.alias) return &kPages[alias.page];
  }
  return nullptr;
}

std::vector<std::string> CodePage::Names() {
  return {"windows-1252", "iso-8859-1", "iso-8859-15", "utf-8"};
}

// Dereferences without a check, so this name must stay findable through kAliases.
const CodePage& CodePage::Default() { return *Find("windows-1252"); }

bool CodePage::ToUtf8(std::string_view bytes, std::string* utf8,
                      std::string* why) const {
  utf8->clear();
  // The utf-8 page has no table: the text is only validated, then copied whole, so a failure
  // leaves `*utf8` empty.
  if (high_ == nullptr) {
    for (size_t at = 0; at < bytes.size();) {
      uint32_t code_point;
      size_t start = at;
      if (!DecodeUtf8(bytes, &at, &code_point)) {
        *why = "is not valid UTF-8 (byte " + std::to_string(start) +
               "); choose its code page with --encoding";
        return false;
      }
    }
    utf8->assign(bytes);
    return true;
  }
  utf8->reserve(bytes.size());
  for (char c : bytes) {
    auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      utf8->push_back(c);
    } else {
      AppendUtf8((*high_)[byte - 0x80], utf8);
    }
  }
  return true;
}

// `utf8` must not be a view of `*bytes`, which is cleared first. On false `*bytes` still holds
// what was converted before the fault, so use it only on success.
bool CodePage::FromUtf8(std::string_view utf8, std::string* bytes,
                        std::string* why) const {
  bytes->clear();
  bytes->reserve(utf8.size());
  for (size_t at = 0; at < utf8.size();) {
    size_t start = at;
    uint32_t code_point;
    if (!DecodeUtf8(utf8, &at, &code_point)) {
      *why = "is not valid UTF-8 (byte " + std::to_string(start) + ")";
      return false;
    }
    // Stands before the copying branch so that the utf-8 page refuses zero too.
    if (code_point == 0) {
      *why = "contains a zero character, which no file text can hold";
      return false;
    }
    if (high_ == nullptr || code_point < 0x80) {
      bytes->append(utf8.substr(start, at - start));
      continue;
    }
    // Searches the table backwards, from code point to byte. In iso-8859-15 the euro sign is found
    // at index 0x24 and gives byte 0xA4, while U+00A4 has no entry and fails.
    int found = -1;
    for (int i = 0; i < 128 && found < 0; ++i) {
      if ((*high_)[i] == code_point) found = i;
    }
    if (found < 0) {
      *why = "has a character " + name_ + " cannot hold (" +
             CodePointName(code_point) + ")";
      return false;
    }
    bytes->push_back(static_cast<char>(0x80 + found));
  }
  return true;
}

}  // namespace morvalt
