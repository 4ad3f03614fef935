// The tagged body text: what the writer produces, what the reader makes of
// it (also in orders the writer never uses), and the texts it refuses.

#include "persist/body_text.h"

#include <gtest/gtest.h>

#include <string>

#include "persist/persist_test_util.h"
#include "support/dripping_text.h"

namespace morvalt {
namespace {

using morvalt_test::DrippingText;
using morvalt_test::Dump;
using morvalt_test::Escaped;

// Turns configurations into tagged text and back, and compares the two ends. Tests of the writer
// build records by hand with NewCfg, AddSection and AddKey and compare the text that BuildBodyText
// returns. Tests of the reader, given literal or freshly written text, go through Parsed, which
// reads the same text whole and piece by piece and records a failure itself if the readings
// differ. Records are compared as the listing that Dump makes of them, so one string covers names,
// values, attributes, memos and their order.
constexpr char kEmptyFileMemo[] = "<cfg:mem></cfg:mem>";

// Parses `text` whole, and as it arrives in steps of several sizes: every
// test below also checks that the arriving text reads exactly the same.
std::unique_ptr<Config> Parsed(const std::string& text, Status* status) {
  // The whole-text reading is the reference for the ones below. Its status goes to the caller,
  // which decides whether success or refusal is expected, so nothing here demands that parsing
  // succeeds.
  auto cfg = NewCfg("", "", FormatVersion::kVersion20);
  *status = ParseBodyText(text, *cfg);
  // With steps of 1 and 7 no tag fits into one step, as even an opening tag such as <cfg:mem> has
  // 9 characters. A step of 4096 holds most texts of this file entirely; only the long-contents
  // test needs several of them. Each step gets its own Config, because parsing fills the one it is
  // handed.
  for (size_t step : {size_t{1}, size_t{7}, size_t{4096}}) {
    auto arrived = NewCfg("", "", FormatVersion::kVersion20);
    DrippingText dripping(text, step);
    Status arrived_status = ParseBodyText(dripping, *arrived);
    // EXPECT and not ASSERT: a fatal assertion returns without a value, which does not compile in
    // a function that returns a pointer.
    EXPECT_EQ(arrived_status.code(), status->code())
        << "step " << step << ": " << Escaped(text);
    // The wording of a refusal may not depend on where the pieces end, so messages are compared as
    // well as codes.
    EXPECT_EQ(arrived_status.message(), status->message()) << "step " << step;
    // Compared after a refusal too: whatever records were read before the bad spot must be the
    // same for each step size.
    EXPECT_EQ(Dump(*arrived), Dump(*cfg))
        << "step " << step << ": " << Escaped(text);
  }
  return cfg;
}

TEST(BuildBodyText, WorkedExample) {
  std::string text = BuildBodyText(*morvalt_test::SampleCfg());
  // The sample text is shared with the reader's test below, which expects the same records from
  // it. Together the two tests pin both directions to one literal, and the size of 244 catches a
  // change of length made to literal and writer alike.
  EXPECT_EQ(text, morvalt_test::kSampleText);
  EXPECT_EQ(text.size(), 244u);
}

TEST(BuildBodyText, EmptyConfigurationIsTheFileMemoAlone) {
  std::string text = BuildBodyText(*NewCfg("", "", FormatVersion::kVersion20));
  EXPECT_EQ(text, kEmptyFileMemo);
  EXPECT_EQ(text.size(), 19u);
}

TEST(BuildBodyText, EveryElementWrittenEvenWhenEmpty) {
  auto cfg = NewCfg("", "", FormatVersion::kVersion20);
  Section* section = AddSection(*cfg, "");
  // The key's attribute is not set here, and the expected text shows what that means: the number 0
  // is written out, while the other elements have nothing between their tags.
  AddKey(*cfg, *section, "");
  EXPECT_EQ(BuildBodyText(*cfg),
            "<cfg:mem></cfg:mem><sec:nam></sec:nam><sec:mem></sec:mem>"
            "<key:nam></key:nam><key:val></key:val><key:att>0</key:att>"
            "<key:mem></key:mem>");
}

TEST(BuildBodyText, AnyNonZeroAttributeIsWrittenAsOne) {
  // The number itself is lost in writing: a key with attribute 7 comes back with 1. Round-trip
  // tests must therefore keep to 0 and 1, or their dumps would differ.
  for (int32_t attribute : {1, 2, -1, 7}) {
    auto cfg = NewCfg("", "", FormatVersion::kVersion20);
    Section* section = AddSection(*cfg, "S");
    AddKey(*cfg, *section, "K")->attribute = attribute;
    EXPECT_NE(BuildBodyText(*cfg).find("<key:att>1</key:att>"),
              std::string::npos)
        << attribute;
  }
}

TEST(ParseBodyText, WorkedExample) {
  Status status;
  auto cfg = Parsed(morvalt_test::kSampleText, &status);
  ASSERT_TRUE(status.ok()) << status.message();
  EXPECT_EQ(Dump(*cfg), Dump(*morvalt_test::SampleCfg()));
}

// No text at all is accepted, although text without any tag, such as "plain text", is refused
// further down. Both inputs here must give the same empty records.
TEST(ParseBodyText, EmptyTexts) {
  // The empty text is what the empty configuration file holds.
  for (const char* text : {"", kEmptyFileMemo}) {
    Status status;
    auto cfg = Parsed(text, &status);
    ASSERT_TRUE(status.ok()) << text << ": " << status.message();
    EXPECT_EQ(cfg->memo, "") << text;
    EXPECT_TRUE(cfg->sections.empty()) << text;
  }
}

// Records -> text -> records keeps every byte, whatever a content holds
// short of its own closing tag.
TEST(ParseBodyText, RoundTripsAwkwardContents) {
  // The near misses matter most. A value of </key:val is written as </key:val</key:val>, so a
  // search that has matched nine characters meets '<' where it wants '>' and must begin again at
  // that '<' to find the real end.
  static const char* const kTexts[] = {
      "",
      "<",
      ">",
      "<>",
      "a<b>c",
      "line one\r\nline two\n",
      "\n",
      "\x80\x9F\xA0\xE4\xFF",
      "\x01\x7F",
      "<key:val",  // partial tags
      "</key:va",
      "</key:val",
      "key:val>",
      "<cfg:mem>",  // opening tags are plain text inside a content
      "<sec:nam><key:nam>",
      "</",
      "< /key:val>",
  };
  // One content goes into every text field at once, over two sections of two keys, so a content
  // that ends too early or too late disturbs the element after it. Attributes stay unset: a
  // non-zero one would have the reader turn a value such as a<b>c into 0.
  for (const char* text : kTexts) {
    auto cfg = NewCfg("", "", FormatVersion::kVersion20);
    cfg->memo = text;
    for (int s = 0; s < 2; ++s) {
      Section* section = AddSection(*cfg, text);
      section->memo = text;
      for (int k = 0; k < 2; ++k) {
        Key* key = AddKey(*cfg, *section, text);
        key->value = text;
        key->memo = text;
      }
    }
    Status status;
    auto parsed = Parsed(BuildBodyText(*cfg), &status);
    ASSERT_TRUE(status.ok()) << Escaped(text) << ": " << status.message();
    EXPECT_EQ(Dump(*parsed), Dump(*cfg)) << Escaped(text);
  }
}

TEST(ParseBodyText, LongContentsReadTheSameArrivingInPieces) {
  // Contents far longer than a step of the search for closing tags, with
  // '<' everywhere, and closing tags that fall across the pieces.
  auto cfg = NewCfg("", "", FormatVersion::kVersion20);
  Section* section = AddSection(*cfg, std::string(70000, 's'));
  std::string value;
  // Eight characters 20000 times make 160000 bytes of false starts. None has a slash after '<', so
  // the value never holds its own closing tag.
  for (int i = 0; i < 20000; ++i) value += "<<key:va";
  AddKey(*cfg, *section, "k")->value = value;
  // The name runs straight into its closing tag, which gives 18 '<' in a row, and only the last of
  // them begins the tag.
  AddKey(*cfg, *section, std::string(17, '<'))->memo = std::string(100000, 'm');
  // And thousands of short elements, so that pieces end inside every kind
  // of tag.
  for (int k = 0; k < 6000; ++k) {
    Key* key = AddKey(*cfg, *section, "k" + std::to_string(k));
    // Plain decimals without leading zeros, at most 5999 * 37 = 221963. Odd keys get attribute 1,
    // which makes the reader rewrite the value as an integer, and only values in this form come
    // through that unchanged.
    key->value = std::to_string(k * 37);
    key->attribute = k % 2;
    if (k % 3 == 0) key->memo = "m";
  }
  const std::string text = BuildBodyText(*cfg);
  Status status;
  auto parsed = Parsed(text, &status);
  ASSERT_TRUE(status.ok()) << status.message();
  EXPECT_EQ(Dump(*parsed), Dump(*cfg));
}

// Each content holds closing tags of other elements but not its own, the one thing that would end
// it early. The key name, for instance, may hold </key:val> because the reader looks only for
// </key:nam> there.
TEST(ParseBodyText, RoundTripsClosingTagsOfOtherElements) {
  auto cfg = NewCfg("", "", FormatVersion::kVersion20);
  cfg->memo = "</sec:nam></key:val></key:mem>";
  Section* section = AddSection(*cfg, "</cfg:mem></sec:mem>");
  section->memo = "</sec:nam></key:nam>";
  Key* key = AddKey(*cfg, *section, "</key:val></key:att>");
  key->value = "</key:nam></key:mem></cfg:mem>";
  key->memo = "</key:val></sec:mem>";
  Key* number = AddKey(*cfg, *section, "n");
  // The smallest 32-bit integer, on a key marked as an integer, so the value passes through the
  // number conversion. Its positive counterpart does not fit in 32 bits, so a conversion that
  // builds the number first and negates it afterwards could fail here.
  number->value = "-2147483648";
  number->attribute = 1;

  Status status;
  auto parsed = Parsed(BuildBodyText(*cfg), &status);
  ASSERT_TRUE(status.ok()) << status.message();
  EXPECT_EQ(Dump(*parsed), Dump(*cfg));
}

TEST(ParseBodyText, ReadsElementsInOddOrders) {
  // A section or key name starts a new record, and later elements go to the newest one; what is
  // left out reads as empty or 0, and a repeated value replaces the earlier one. The value 0042
  // after attribute 1 stays 0042, since the rewrite to an integer happens when the attribute is
  // read and not at the end. Only the file memo is lenient at the front: junk before it is
  // dropped, and its opening tag may be missing.
  static const struct {
    const char* what;
    std::string text;
    std::string dump;
  } kCases[] = {
      {"key elements reversed",
       "<cfg:mem>F</cfg:mem><sec:nam>S</sec:nam><key:nam>K</key:nam>"
       "<key:mem>m</key:mem><key:att>0</key:att><key:val>v</key:val>",
       "memo [F]\nsection [S] memo []\n  key [K] = [v] att 0 memo [m]\n"},
      {"elements left out",
       "<cfg:mem></cfg:mem><sec:nam>S</sec:nam><key:nam>K</key:nam>"
       "<key:nam>L</key:nam><key:mem>m</key:mem>",
       "memo []\nsection [S] memo []\n  key [K] = [] att 0 memo []\n"
       "  key [L] = [] att 0 memo [m]\n"},
      {"section memo after its keys",
       "<cfg:mem></cfg:mem><sec:nam>S</sec:nam><key:nam>K</key:nam>"
       "<key:val>v</key:val><sec:mem>late</sec:mem>",
       "memo []\nsection [S] memo [late]\n  key [K] = [v] att 0 memo []\n"},
      {"value after the attribute",
       "<cfg:mem></cfg:mem><sec:nam>S</sec:nam><key:nam>K</key:nam>"
       "<key:att>1</key:att><key:val>0042</key:val>",
       "memo []\nsection [S] memo []\n  key [K] = [0042] att 1 memo []\n"},
      {"value given twice",
       "<cfg:mem></cfg:mem><sec:nam>S</sec:nam><key:nam>K</key:nam>"
       "<key:val>a</key:val><key:val>b</key:val>",
       "memo []\nsection [S] memo []\n  key [K] = [b] att 0 memo []\n"},
      {"sections without keys",
       "<cfg:mem></cfg:mem><sec:nam>A</sec:nam><sec:mem>m</sec:mem>"
       "<sec:nam>B</sec:nam>",
       "memo []\nsection [A] memo [m]\nsection [B] memo []\n"},
      {"keys follow the newest section",
       "<cfg:mem></cfg:mem><sec:nam>A</sec:nam><key:nam>K</key:nam>"
       "<sec:nam>B</sec:nam><key:nam>L</key:nam><key:val>v</key:val>",
       "memo []\nsection [A] memo []\n  key [K] = [] att 0 memo []\n"
       "section [B] memo []\n  key [L] = [v] att 0 memo []\n"},
      {"text before the file memo",
       "junk<cfg:mem>F</cfg:mem><sec:nam>S</sec:nam>",
       "memo [F]\nsection [S] memo []\n"},
      {"file memo without its opening tag", "</cfg:mem><sec:nam>S</sec:nam>",
       "memo []\nsection [S] memo []\n"},
      {"other tags inside a content",
       "<cfg:mem><sec:nam>x</sec:nam></cfg:mem>"
       "<sec:nam>a<key:val>b</sec:nam>",
       "memo [<sec:nam>x</sec:nam>]\nsection [a<key:val>b] memo []\n"},
  };
  for (const auto& c : kCases) {
    Status status;
    auto cfg = Parsed(c.text, &status);
    ASSERT_TRUE(status.ok()) << c.what << ": " << status.message();
    EXPECT_EQ(Dump(*cfg), c.dump) << c.what;
  }
}

TEST(ParseBodyText, AttributeRewritesTheValueOfAnIntegerKey) {
  // Both texts are read as leading numbers: blanks and a sign are accepted, the rest is ignored,
  // and no digits give 0. So " +1x" counts as 1 and " -17 apples" becomes -17. A value too large
  // stops at the limit, 99999999999 giving 2147483647. The stored attribute is then 1 whatever the
  // number was.
  static const struct {
    const char* value;
    const char* attribute;
    const char* read_value;
    int32_t read_attribute;
  } kCases[] = {
      {"0042", "1", "42", 1},
      {"42", "1", "42", 1},
      {"0042", "7", "42", 1},  // any non-zero number marks the key
      {"0042", "-1", "42", 1},
      {"0042", " +1x", "42", 1},
      {" -17 apples", "1", "-17", 1},
      {"abc", "1", "0", 1},
      {"", "1", "0", 1},
      {"99999999999", "1", "2147483647", 1},
      // An attribute text that reads as 0 leaves the value as it is.
      {"0042", "0", "0042", 0},
      {"0042", "", "0042", 0},
      {"0042", "abc", "0042", 0},
      {"0042", " -0", "0042", 0},
      {"0042", "00", "0042", 0},
  };
  for (const auto& c : kCases) {
    // The value has to stand before the attribute here, as the attribute rewrites only a value
    // already read.
    std::string text = std::string(kEmptyFileMemo) +
                       "<sec:nam>S</sec:nam><sec:mem></sec:mem>"
                       "<key:nam>K</key:nam><key:val>" +
                       c.value + "</key:val><key:att>" + c.attribute +
                       "</key:att><key:mem></key:mem>";
    Status status;
    auto cfg = Parsed(text, &status);
    ASSERT_TRUE(status.ok()) << text << ": " << status.message();
    const Key& key = cfg->sections.front().keys.front();
    EXPECT_EQ(key.value, c.read_value) << c.value << " with " << c.attribute;
    EXPECT_EQ(key.attribute, c.read_attribute)
        << c.value << " with " << c.attribute;
  }
}

TEST(ParseBodyText, TwoSectionsOfOneNameAreBothKeptInOrder) {
  Status status;
  auto cfg = Parsed(std::string(kEmptyFileMemo) +
                        "<sec:nam>View</sec:nam><sec:mem>first</sec:mem>"
                        "<key:nam>A</key:nam><key:val>1</key:val>"
                        "<key:att>0</key:att><key:mem></key:mem>"
                        "<sec:nam>VIEW</sec:nam><sec:mem>second</sec:mem>"
                        "<key:nam>A</key:nam><key:val>2</key:val>"
                        "<key:att>0</key:att><key:mem></key:mem>",
                    &status);
  ASSERT_TRUE(status.ok()) << status.message();
  EXPECT_EQ(Dump(*cfg),
            "memo []\n"
            "section [View] memo [first]\n  key [A] = [1] att 0 memo []\n"
            "section [VIEW] memo [second]\n  key [A] = [2] att 0 memo []\n");
  // Lookup ignores case and gives the earlier of two matching sections, so the order kept by the
  // reader decides which one a caller gets.
  EXPECT_EQ(FindSection(*cfg, "view")->memo, "first");
}

TEST(ParseBodyText, RefusesTextItCannotRead) {
  // Building blocks for the cases: the file memo, a section without keys, and one complete key.
  // Joined as f + s + k they form a readable text, so a case built on them fails for the one thing
  // it adds or cuts off.
  const std::string f = kEmptyFileMemo;
  const std::string s = "<sec:nam>S</sec:nam><sec:mem></sec:mem>";
  const std::string k =
      "<key:nam>K</key:nam><key:val>v</key:val><key:att>0</key:att>"
      "<key:mem></key:mem>";
  static const struct {
    const char* what;
    std::string text;
  } kCases[] = {
      // Missing closing tags.
      {"file memo not closed", "<cfg:mem>"},
      {"file memo not closed, content", "<cfg:mem>memo"},
      {"no tags at all", "plain text"},
      {"section name not closed", f + "<sec:nam>Main"},
      {"section memo not closed", f + "<sec:nam>S</sec:nam><sec:mem>m"},
      {"key name not closed", f + s + "<key:nam>K"},
      {"key value not closed", f + s + "<key:nam>K</key:nam><key:val>v"},
      {"key attribute not closed", f + s + "<key:nam>K</key:nam><key:att>1"},
      {"key memo cut short", f + s + "<key:nam>K</key:nam><key:mem>m</key:me"},
      {"upper-case tags", "<CFG:MEM></CFG:MEM>"},
      // Stray characters.
      {"character after the file memo", f + "x"},
      {"blank between elements", f + s + " " + k},
      {"line break at the end", f + s + k + "\n"},
      {"unknown tag", f + "<sec:xyz>S</sec:xyz>"},
      {"upper-case section tag", f + "<SEC:NAM>S</SEC:NAM>"},
      // A closing tag at the front.
      {"closing section tag", f + "</sec:nam>"},
      {"closing key tag", f + s + "</key:nam>" + k},
      // A second file memo.
      {"second file memo", f + f},
      {"file memo after a section", f + s + k + f},
      // Elements before the record they belong to.
      {"section memo before any section", f + "<sec:mem>m</sec:mem>"},
      {"key name before any section", f + "<key:nam>K</key:nam>"},
      {"key value before any section", f + "<key:val>v</key:val>"},
      {"key value before any key", f + s + "<key:val>v</key:val>"},
      {"key attribute before any key", f + s + "<key:att>1</key:att>"},
      {"key memo before any key", f + s + "<key:mem>m</key:mem>"},
      // Key elements after a section name and before its first key name
      // would otherwise change the last key of the section before.
      {"key value after a new section name",
       f + s + k + "<sec:nam>B</sec:nam><key:val>x</key:val>"},
      {"key attribute after a new section name",
       f + s + k +
           "<sec:nam>B</sec:nam><sec:mem></sec:mem><key:att>1</key:att>"},
      {"key memo after a new section name",
       f + s + k + "<sec:nam>B</sec:nam><key:mem>m</key:mem>"},
  };
  for (const auto& c : kCases) {
    Status status;
    // The records are dropped, as only the refusal counts here. The code is checked and not the
    // message, but Parsed still compares the messages between step sizes.
    Parsed(c.text, &status);
    EXPECT_EQ(status.code(), Status::Code::kCorrupt)
        << c.what << ": " << Escaped(c.text);
  }
}

}  // namespace
}  // namespace morvalt
