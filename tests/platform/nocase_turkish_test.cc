// Names in code page 1254 under a Turkish locale, where "I" pairs with the
// dotless "\xFD" and "\xDD" with "i": the real nocase_windows.cc and
// name_index.cc, built against our stand-in windows.h (turkish_windows/).

#include <gtest/gtest.h>
#include <windows.h>

#include <cstddef>
#include <list>
#include <string>

#include "platform/nocase.h"
#include "store/name_index.h"

namespace morvalt {
namespace {

// The bytes of `text` as escapes, for failure messages.
std::string Shown(const std::string& text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string shown = "\"";
  for (unsigned char c : text) {
    if (c >= 0x20 && c < 0x7F) {
      shown += static_cast<char>(c);
    } else {
      shown += "\\x";
      shown += kHex[c >> 4];
      shown += kHex[c & 0xF];
    }
  }
  return shown + '"';
}

// `name` with every byte folded by the table.
std::string FoldedText(const std::string& name) {
  std::string folded;
  for (unsigned char c : name) folded += static_cast<char>(FoldCase(c));
  return folded;
}

bool LstrcmpiEqual(const std::string& a, const std::string& b) {
  return lstrcmpiA(a.c_str(), b.c_str()) == 0;
}

TEST(TurkishNames, TableFoldsByTurkishCase) {
  // "I" and "i" are no pair here: each goes with the other Turkish i,
  // so ASCII does not fold as A to Z alone.
  static const struct {
    unsigned char byte;
    unsigned char folded;
  } kCases[] = {
      {'I', 0xFD},  {0xFD, 0xFD},  // I with the dotless i, its own lower case
      {0xDD, 'i'},  {'i', 'i'},    // I with dot above with i
      {'K', 'k'},   {'Z', 'z'},    // the other ASCII letters as everywhere
      {0xD0, 0xF0}, {0xF0, 0xF0},  // G breve
      {0xDE, 0xFE}, {0x9F, 0xFF},  // S cedilla, Y diaeresis
      {0xB5, 0xB5},  // micro sign: its capital is no byte of the page
      {0xDF, 0xDF},  // sharp s
      {0xD7, 0xD7},  // multiplication sign
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(FoldCase(c.byte), c.folded) << std::hex << int{c.byte};
  }
}

// Pairs whose answer follows from the stand-in's rules: Turkish upper case,
// letter by letter, "i" to "\xDD" and "\xFD" to "I". Long names put the
// Turkish letters in the first, the middle and the last eight bytes, which
// the name index hashes and compares a word at a time.
const struct NamePair {
  std::string a;
  std::string b;
  bool match;
} kPairs[] = {
    {"KIZ", "k\xFDz", true},
    {"Ii", "I\xDD", true},
    {"FILE", "file", false},
    {"F\xDDLE", "file", true},
    {"ABC", "abc", true},
    {"I", "\xFD", true},
    {"i", "\xDD", true},
    {"I", "i", false},
    {"\xDD", "\xFD", false},
    {"\xDE"
     "EH\xDDR",
     "\xFE"
     "ehir",
     true},
    {"K\xFDZ", "K\xFDZ", true},
    {"KIZ", "k\xFDzlar", false},
    {"INSTALLDIR", "\xFDnstalld\xFDr", true},
    {"INSTALLDIR", "installdir", false},
    {"\xDDNSTALLD\xDDR", "installdir", true},
    {"ABCDEFGHIJKLMNOPQRST", "abcdefgh\xFDjklmnopqrst", true},
    {"ABCDEFGHIJKLMNOPQRST", "abcdefghijklmnopqrst", false},
    {"PROGRAMDATAFOLDERLIST", "programdatafolderl\xFDst", true},
    {"PROGRAMDATAFOLDERLIST", "programdatafolderlist", false},
};

TEST(TurkishNames, MatchAndHashAgreeWithLstrcmpi) {
  for (const NamePair& pair : kPairs) {
    for (bool swapped : {false, true}) {
      const std::string& a = swapped ? pair.b : pair.a;
      const std::string& b = swapped ? pair.a : pair.b;
      SCOPED_TRACE(Shown(a) + " vs " + Shown(b));
      ASSERT_EQ(LstrcmpiEqual(a, b), pair.match) << "the stand-in's rules";
      EXPECT_EQ(NamesMatch(a, b), pair.match);
      EXPECT_EQ(SameName(a, b), pair.match);
      EXPECT_EQ(SameFoldedName(a, b), FoldedNamesMatch(a, b));
      if (pair.match) {
        EXPECT_EQ(FoldedNameHash(a), FoldedNameHash(b));
      }
      // A name hashes as its folded form does: any other folding (ASCII by
      // A to Z) would part names the table joins.
      EXPECT_EQ(FoldedNameHash(a), FoldedNameHash(FoldedText(a)));
    }
  }
}

struct Record {
  std::string name;
  size_t order;
};

TEST(TurkishNames, IndexFindsTheRecordLstrcmpiNames) {
  // A list long enough to be indexed, with the names of the pairs among
  // others; each lookup must find the first record lstrcmpiA calls equal.
  std::list<Record> list;
  for (const NamePair& pair : kPairs) {
    list.push_back({pair.b, list.size()});
  }
  while (list.size() < 2 * kIndexedListSize) {
    list.push_back({"key" + std::to_string(list.size()), list.size()});
  }
  NameIndex<Record> index;
  for (const NamePair& pair : kPairs) {
    SCOPED_TRACE(Shown(pair.a));
    const Record* expected = nullptr;
    for (const Record& record : list) {
      if (LstrcmpiEqual(pair.a, record.name)) {
        expected = &record;
        break;
      }
    }
    EXPECT_EQ(index.Find(list, pair.a), expected);
    EXPECT_EQ(ScanForName(list, pair.a), expected);
  }
}

}  // namespace
}  // namespace morvalt
