// What every export does with input it must turn away: handles it never gave
// or took back, null pointers, and texts the file cannot hold. Each is
// refused with the function's failure result before anything changes.

#include <gtest/gtest.h>
#include <morvalt.h>

#include <string>

#include "api/api_fixture.h"

namespace morvalt_test {
namespace {

// The text getters are compared with this array by address, so they must hand back the caller's
// own default pointer and not merely an equal text.
const char kDefault[] = "default";

// One call of an export; true when it gave its failure result. Calls
// without a result always say true: their effect is judged by the records
// and the file.
struct Call {
  const char* what;
  // A plain function pointer is enough because the lambdas in the tables capture nothing; the
  // handle is the one thing that varies, so it comes in as the argument.
  bool (*refused)(unsigned long handle);
};

class InvalidInputTest : public OpenedCfgTest {
 protected:
  // Every level gets a memo, and S holds both a text and an integer key, so the calls below name
  // records that exist. A getter that wrongly went through would return 12 or "v", which cannot be
  // mistaken for the defaults -7 and kDefault.
  void Fill() override {
    ASSERT_TRUE(cfgSetValue(h_, "S", "k", "v", 0));
    ASSERT_TRUE(cfgSetValue(h_, "S", "n", 12L));
    cfgSetMemo(h_, "file memo");
    cfgSetSectionMemo(h_, "S", "section memo");
    cfgSetKeyMemo(h_, "S", "k", "key memo");
  }

  // Runs every call and expects each refused, with records and file as
  // they were.
  template <size_t N>
  void ExpectAllRefused(const Call (&calls)[N], unsigned long handle,
                        const std::string& context) {
    // The records are dumped once, before the first call, and through h_ because the handle under
    // test may be invalid. A change made by one call therefore fails that call and the later ones
    // as well, so the first failure reported is the one to look at.
    const std::string records = Dump(h_);
    for (const Call& call : calls) {
      // A fresh watch for each call ties a rewrite of the file to the call that caused it. This is
      // what judges the calls without a result, whose lambdas end in a comma and true.
      FileWatch watch = Watch("c.cfg");
      EXPECT_TRUE(call.refused(handle)) << call.what << context;
      EXPECT_TRUE(watch.Untouched()) << call.what << context;
      EXPECT_EQ(Dump(h_), records) << call.what << context;
    }
  }
};

TEST_F(InvalidInputTest, InvalidHandles) {
  // Names and values here would be accepted with a good handle, apart from the two entries that
  // erase something missing, so the handle alone has to cause the refusal.
  static const Call kCalls[] = {
      {"cfgGetValue text",
       [](unsigned long h) {
         return cfgGetValue(h, "S", "k", kDefault) == kDefault;
       }},
      {"cfgGetValue int",
       [](unsigned long h) { return cfgGetValue(h, "S", "n", -7) == -7; }},
      {"cfgGetValue long",
       [](unsigned long h) { return cfgGetValue(h, "S", "n", -7L) == -7L; }},
      {"cfgSetValue text",
       [](unsigned long h) { return !cfgSetValue(h, "S", "k", "x", 0); }},
      {"cfgSetValue long",
       [](unsigned long h) { return !cfgSetValue(h, "S", "k", 1L); }},
      {"cfgGetMemo",
       [](unsigned long h) { return cfgGetMemo(h) == StaticEmptyText(); }},
      {"cfgSetMemo", [](unsigned long h) { return cfgSetMemo(h, "x"), true; }},
      {"cfgGetSectionMemo",
       [](unsigned long h) {
         // The address is compared, not the content: the refused getter has to return the shared
         // static empty text itself.
         return cfgGetSectionMemo(h, "S") == StaticEmptyText();
       }},
      {"cfgSetSectionMemo",
       [](unsigned long h) { return cfgSetSectionMemo(h, "S", "x"), true; }},
      {"cfgGetKeyMemo",
       [](unsigned long h) {
         return cfgGetKeyMemo(h, "S", "k") == StaticEmptyText();
       }},
      {"cfgSetKeyMemo",
       [](unsigned long h) { return cfgSetKeyMemo(h, "S", "k", "x"), true; }},
      {"cfgFindFirstSectionPosition",
       [](unsigned long h) {
         return cfgFindFirstSectionPosition(h) == nullptr;
       }},
      {"cfgFindFistKeyPosition",
       [](unsigned long h) {
         return cfgFindFistKeyPosition(h, "S") == nullptr;
       }},
      {"cfgEraseKey",
       [](unsigned long h) { return !cfgEraseKey(h, "S", "k"); }},
      {"cfgEraseKey of a missing key",
       [](unsigned long h) { return !cfgEraseKey(h, "S", "zzz"); }},
      {"cfgEraseSection",
       [](unsigned long h) { return !cfgEraseSection(h, "S"); }},
      {"cfgEraseSection of a missing section",
       [](unsigned long h) { return !cfgEraseSection(h, "zzz"); }},
      {"cfgEditSectionName",
       [](unsigned long h) { return cfgEditSectionName(h, "S", "x"), true; }},
      {"cfgEditKeyName",
       [](unsigned long h) { return cfgEditKeyName(h, "S", "k", "x"), true; }},
      {"cfgSetPassword",
       [](unsigned long h) { return !cfgSetPassword(h, "x"); }},
      {"cfgClose", [](unsigned long h) { return cfgClose(h), true; }},
  };
  // This handle was good once and its file holds the same S and k that the calls use, so a handle
  // still honoured after the close would find real records to change.
  unsigned long closed = Open("closed.cfg");
  ASSERT_TRUE(cfgSetValue(closed, "S", "k", "v", 0));
  cfgClose(closed);
  // The watch starts after the close, so the writes made while filling the file do not count. It
  // is needed because ExpectAllRefused watches c.cfg only.
  FileWatch closed_file = Watch("closed.cfg");
  // 0 and 1 are what a failed open returns in place of a handle, for an unwritable file and a
  // wrong password; then come a closed handle, one far above the open one, and the largest
  // unsigned long.
  const unsigned long kInvalid[] = {0, 1, closed, h_ + 1000, ~0ul};
  for (unsigned long handle : kInvalid) {
    ExpectAllRefused(kCalls, handle, ", handle " + std::to_string(handle));
  }
  EXPECT_TRUE(closed_file.Untouched());
}

TEST_F(InvalidInputTest, NullNames) {
  // Each entry passes one null and keeps the handle and the other names good, so the null alone
  // causes the refusal. Null memo texts do not belong in this table: the memo setters take them as
  // empty text and save.
  static const Call kCalls[] = {
      {"cfgGetValue text, null section",
       [](unsigned long h) {
         return cfgGetValue(h, nullptr, "k", kDefault) == kDefault;
       }},
      {"cfgGetValue text, null key",
       [](unsigned long h) {
         return cfgGetValue(h, "S", nullptr, kDefault) == kDefault;
       }},
      {"cfgGetValue int, null section",
       [](unsigned long h) { return cfgGetValue(h, nullptr, "n", -7) == -7; }},
      {"cfgGetValue int, null key",
       [](unsigned long h) { return cfgGetValue(h, "S", nullptr, -7) == -7; }},
      {"cfgGetValue long, null section",
       [](unsigned long h) {
         return cfgGetValue(h, nullptr, "n", -7L) == -7L;
       }},
      {"cfgGetValue long, null key",
       [](unsigned long h) {
         return cfgGetValue(h, "S", nullptr, -7L) == -7L;
       }},
      {"cfgSetValue text, null section",
       [](unsigned long h) { return !cfgSetValue(h, nullptr, "k", "x", 0); }},
      {"cfgSetValue text, null key",
       [](unsigned long h) { return !cfgSetValue(h, "S", nullptr, "x", 0); }},
      {"cfgSetValue long, null section",
       [](unsigned long h) { return !cfgSetValue(h, nullptr, "k", 1L); }},
      {"cfgSetValue long, null key",
       [](unsigned long h) { return !cfgSetValue(h, "S", nullptr, 1L); }},
      {"cfgGetSectionMemo, null section",
       [](unsigned long h) {
         return cfgGetSectionMemo(h, nullptr) == StaticEmptyText();
       }},
      {"cfgSetSectionMemo, null section",
       [](unsigned long h) {
         return cfgSetSectionMemo(h, nullptr, "x"), true;
       }},
      {"cfgGetKeyMemo, null section",
       [](unsigned long h) {
         return cfgGetKeyMemo(h, nullptr, "k") == StaticEmptyText();
       }},
      {"cfgGetKeyMemo, null key",
       [](unsigned long h) {
         return cfgGetKeyMemo(h, "S", nullptr) == StaticEmptyText();
       }},
      {"cfgSetKeyMemo, null section",
       [](unsigned long h) {
         return cfgSetKeyMemo(h, nullptr, "k", "x"), true;
       }},
      {"cfgSetKeyMemo, null key",
       [](unsigned long h) {
         return cfgSetKeyMemo(h, "S", nullptr, "x"), true;
       }},
      {"cfgFindFistKeyPosition, null section",
       [](unsigned long h) {
         return cfgFindFistKeyPosition(h, nullptr) == nullptr;
       }},
      {"cfgEraseKey, null section",
       [](unsigned long h) { return !cfgEraseKey(h, nullptr, "k"); }},
      {"cfgEraseKey, null key",
       [](unsigned long h) { return !cfgEraseKey(h, "S", nullptr); }},
      {"cfgEraseSection, null section",
       [](unsigned long h) { return !cfgEraseSection(h, nullptr); }},
      {"cfgEditSectionName, null section",
       [](unsigned long h) {
         return cfgEditSectionName(h, nullptr, "x"), true;
       }},
      {"cfgEditSectionName, null new name",
       [](unsigned long h) {
         // Section S does exist here, so the rename gets as far as the new name; the dump
         // afterwards must still show S.
         return cfgEditSectionName(h, "S", nullptr), true;
       }},
      {"cfgEditKeyName, null section",
       [](unsigned long h) {
         return cfgEditKeyName(h, nullptr, "k", "x"), true;
       }},
      {"cfgEditKeyName, null key",
       [](unsigned long h) {
         return cfgEditKeyName(h, "S", nullptr, "x"), true;
       }},
      {"cfgEditKeyName, null new name",
       [](unsigned long h) {
         return cfgEditKeyName(h, "S", "k", nullptr), true;
       }},
  };
  ExpectAllRefused(kCalls, h_, "");
}

// The reader ends each content at the first copy of its closing tag, so a
// text holding it could not come back; it is refused before anything
// changes, renames included.
TEST_F(InvalidInputTest, TextsHoldingTheirOwnClosingTag) {
  // Each entry puts the closing tag of the very element it writes at the start, in the middle or
  // at the end of the text, or makes it the whole text, so a check of one place only would not
  // pass.
  static const Call kCalls[] = {
      {"section name",
       [](unsigned long h) {
         // If this were saved, the reader would stop at the first closing tag and get the name
         // "a", with "b" and the real closing tag left over as stray input.
         return !cfgSetValue(h, "a</sec:nam>b", "k", "x", 0);
       }},
      {"section name of a long",
       [](unsigned long h) { return !cfgSetValue(h, "</sec:nam>", "k", 1L); }},
      {"key name",
       [](unsigned long h) {
         return !cfgSetValue(h, "S", "</key:nam>k", "x", 0);
       }},
      {"key name of a long",
       [](unsigned long h) { return !cfgSetValue(h, "S", "k</key:nam>", 1L); }},
      {"value",
       [](unsigned long h) {
         return !cfgSetValue(h, "S", "k", "x</key:val>", 0);
       }},
      {"value of a new key",
       [](unsigned long h) {
         // Neither the section nor the key exists yet. The value has to be checked before either
         // is created, or the dump would show an empty record left by the refused call.
         return !cfgSetValue(h, "New", "new", "</key:val>", 1);
       }},
      {"file memo",
       [](unsigned long h) { return cfgSetMemo(h, "a</cfg:mem>b"), true; }},
      {"section memo",
       [](unsigned long h) {
         return cfgSetSectionMemo(h, "S", "</sec:mem>"), true;
       }},
      {"key memo",
       [](unsigned long h) {
         return cfgSetKeyMemo(h, "S", "k", "memo</key:mem>"), true;
       }},
      {"new section name",
       [](unsigned long h) {
         // A rename has no result to report, so the refusal shows only in the dump still listing S
         // and in the untouched file.
         return cfgEditSectionName(h, "S", "T</sec:nam>"), true;
       }},
      {"new key name",
       [](unsigned long h) {
         return cfgEditKeyName(h, "S", "k", "</key:nam>j"), true;
       }},
  };
  ExpectAllRefused(kCalls, h_, "");
}

// Only an element's own closing tag is refused; other tags, and near
// misses of its own, are ordinary content.
TEST_F(InvalidInputTest, OtherTagsAreOrdinaryContent) {
  // The upper-case tag in the section name is accepted, so tags are matched by exact case although
  // section names are looked up without regard to it. The key name lacks nothing but the final
  // bracket of a section tag, and the value holds three closing tags, none of them its own.
  ASSERT_TRUE(cfgSetValue(h_, "<sec:nam></key:nam></SEC:NAM>", "</sec:nam",
                          "</key:nam></sec:nam></key:mem>", 0));
  // This ends one character short of the file memo's own closing tag. The first complete copy in
  // the file is then still the real one, so the memo reads back whole.
  cfgSetMemo(h_, "</sec:mem></key:mem></cfg:mem");
  cfgSetSectionMemo(h_, "S", "</cfg:mem></key:mem>");
  cfgSetKeyMemo(h_, "S", "k", "</cfg:mem></sec:mem>");
  cfgEditKeyName(h_, "S", "n", "</sec:nam></key:val>");
  // The dump is taken after all the edits, so the comparison shows that the file gives back
  // exactly what the records held.
  const std::string records = Dump(h_);
  EXPECT_EQ(Dump(Reopen("c.cfg")), records);
}

}  // namespace
}  // namespace morvalt_test
