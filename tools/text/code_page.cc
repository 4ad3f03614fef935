// The code pages by name and number, and the conversion of their texts
// from and to UTF-8.

#include "text/code_page.h"

#include <cctype>
#include <cstdio>

#include "system/command_line.h"
#include "text/code_page_tables.h"

namespace morvalt {
namespace {

// The ISO pages: Latin-1 is the identity, Latin-9 changes eight bytes.
struct IsoTables {
  CodePage::HighHalf latin1;
  CodePage::HighHalf latin9;
};

// The tables are built on the first call and last until the program ends, so the pages made in
// All() can keep pointers into them.
const IsoTables& BuildIsoTables() {
  static const IsoTables tables = [] {
    IsoTables t{};
    for (int i = 0; i < 128; ++i) {
      // Both start as the identity: index 0x24 stands for byte 0xA4 and gets U+00A4.
      t.latin1[i] = t.latin9[i] = static_cast<uint16_t>(0x80 + i);
    }
    static const struct {
      unsigned char byte;
      uint16_t code_point;
    } kLatin9[] = {{0xA4, 0x20AC}, {0xA6, 0x0160}, {0xA8, 0x0161},
                   {0xB4, 0x017D}, {0xB8, 0x017E}, {0xBC, 0x0152},
                   {0xBD, 0x0153}, {0xBE, 0x0178}};
    // The list holds whole bytes while the table starts at 0x80, so 0xA4 lands at index 0x24 and
    // its U+00A4 is replaced by U+20AC.
    for (const auto& change : kLatin9)
      t.latin9[change.byte - 0x80] = change.code_point;
    return t;
  }();
  return tables;
}

// Find() passes both the wanted name and each page's own name through this, so "ISO_8859-15" and
// "iso-8859-15" meet as "iso885915". The cast to unsigned char matters because std::tolower is
// undefined for negative values other than EOF.
std::string Normalised(std::string_view name) {
  std::string out;
  for (char c : name) {
    if (c == '-' || c == '_') continue;
    out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return out;
}

std::string CodePointName(uint32_t code_point) {
  char text[16];
  std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(code_point));
  return text;
}

}  // namespace

// `*at` must be inside `text`, as the lead byte is read unchecked. On failure neither `*at` nor
// `*code_point` changes.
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
    // A lead byte cannot be a continuation byte (0x80 to 0xBF), 0xC0 or 0xC1, which could only
    // begin overlong forms, or 0xF5 and up, which would pass U+10FFFF.
    return false;
  }
  // `i` is below the size, so the subtraction cannot wrap; a sequence cut off by the end of the
  // text is refused before its missing bytes are read.
  if (text.size() - i - 1 < extra) return false;
  for (size_t k = 1; k <= extra; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return false;
    // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
    value = (value << 6) | (byte(i + k) & 0x3F);
  }
  // Indexed by `extra`, the smallest value that needs that many continuation bytes. E0 80 80
  // decodes to 0, below 0x800, and is refused as overlong; F4 90 80 80 gives 0x110000, past the
  // last code point.
  static const uint32_t kSmallest[] = {0, 0x80, 0x800, 0x10000};
  if (value < kSmallest[extra] || value > 0x10FFFF ||
      (value >= 0xD800 && value <= 0xDFFF)) {
    return false;
  }
  *code_point = value;
  *at = i + 1 + extra;
  return true;
}

// The value is not checked, so callers must pass a valid code point. U+0160 takes the two-byte
// branch and becomes C5 A0.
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

// Every page once, windows-1252 first: the Windows pages from the tables,
// then the ISO ones, then utf-8.
const std::vector<CodePage>& CodePage::All() {
  // Built once and not changed afterwards, so the pointers and references that the lookups hand
  // out stay valid.
  static const std::vector<CodePage> pages = [] {
    std::vector<CodePage> all;
    const WindowsCodePageTable* first = &kWindowsCodePages[0];
    const WindowsCodePageTable* last = first + kWindowsCodePageCount;
    for (const WindowsCodePageTable* t = first; t != last; ++t) {
      if (t->number == 1252)
        all.push_back(CodePage(t->name, t->number, &t->high));
    }
    for (const WindowsCodePageTable* t = first; t != last; ++t) {
      if (t->number != 1252)
        all.push_back(CodePage(t->name, t->number, &t->high));
    }
    const IsoTables& iso = BuildIsoTables();
    all.push_back(CodePage("iso-8859-1", 28591, &iso.latin1));
    all.push_back(CodePage("iso-8859-15", 28605, &iso.latin9));
    // The null table is what tells ToUtf8() and FromUtf8() that no byte mapping is needed.
    all.push_back(CodePage("utf-8", 65001, nullptr));
    return all;
  }();
  return pages;
}

const CodePage* CodePage::Find(std::string_view name) {
  static const struct {
    const char* alias;
    const char* name;
  } kAliases[] = {{"latin1", "iso-8859-1"}, {"latin9", "iso-8859-15"}};
  std::string wanted = Normalised(name);
  for (const auto& alias : kAliases) {
    // The target is normalised as well, since the loop below compares it with normalised page
    // names.
    if (wanted == alias.alias) wanted = Normalised(alias.name);
  }
  for (const CodePage& page : All()) {
    // Without its dash "windows-1250" is "windows1250"; dropping the seven letters leaves "1250",
    // which "cp" is put in front of.
    std::string own = Normalised(page.name());
    // windows-1250 is cp1250 too.
    if (wanted == own ||
        (own.rfind("windows", 0) == 0 && wanted == "cp" + own.substr(7))) {
      return &page;
    }
  }
  return nullptr;
}

const CodePage* CodePage::FindNumber(unsigned number) {
  for (const CodePage& page : All()) {
    if (page.number() == number) return &page;
  }
  return nullptr;
}

std::vector<std::string> CodePage::Names() {
  std::vector<std::string> names;
  for (const CodePage& page : All()) names.push_back(page.name());
  return names;
}

const CodePage& CodePage::DefaultFor(unsigned ansi_code_page,
                                     std::string* note) {
  // Dereferenced without a test, so the Windows tables must contain windows-1252.
  const CodePage& western = *Find("windows-1252");
  if (ansi_code_page == 0) {
    if (note != nullptr) *note = western.name();
    return western;
  }
  const CodePage* page = FindNumber(ansi_code_page);
  if (page == nullptr) {
    if (note != nullptr) {
      *note = western.name() + ", as the ANSI code page " +
              std::to_string(ansi_code_page) + " is not one the tool knows";
    }
    return western;
  }
  if (note != nullptr) *note = page->name() + ", the ANSI code page";
  return *page;
}

const CodePage& CodePage::Default() { return DefaultFor(AnsiCodePage()); }

std::string CodePage::DefaultNote() {
  std::string note;
  DefaultFor(AnsiCodePage(), &note);
  return note;
}

bool CodePage::ToUtf8(std::string_view bytes, std::string* utf8,
                      std::string* why) const {
  utf8->clear();
  if (high_ == nullptr) {
    // This pass only validates; the bytes are copied whole afterwards, so a failure leaves `*utf8`
    // empty.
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

// On failure `*bytes` keeps what was converted before the fault, so callers must go by the result.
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
    // Zero is valid UTF-8 and gets through DecodeUtf8(), so it needs its own test, placed ahead of
    // the copying branch to cover the utf-8 page too.
    if (code_point == 0) {
      *why = "contains a zero character, which no file text can hold";
      return false;
    }
    if (high_ == nullptr || code_point < 0x80) {
      bytes->append(utf8.substr(start, at - start));
      continue;
    }
    // Searches the table backwards, from character to byte. In iso-8859-15 U+20AC is found at 0x24
    // and gives byte 0xA4, while U+00A4, whose entry was replaced, is refused.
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
