// Every text is converted and checked before it is stored.

#include "forms/record_builder.h"

#include "persist/tags.h"
#include "store/integer_text.h"
#include "system/tool_error.h"
#include "text/texts.h"

namespace morvalt {
namespace {

// Converts UTF-8 texts to the bytes of the file's code page, checks each against the element it is
// meant for, and stores it in the configuration. StartSection sets the section that later
// AppendKey calls add to, so it has to come first. In both, every text is checked before the
// record is added, so a refused text leaves no half-filled record behind.
std::string Checked(const CodePage& page, const Element& element,
                    const std::string& utf8, const std::string& what) {
  std::string bytes = ToFileText(page, utf8, what);
  RequireFits(element, bytes, what);
  return bytes;
}

}  // namespace

void RecordBuilder::FileMemo(const std::string& memo) {
  cfg_->memo = Checked(page_, kFileMemo, memo, "the file memo");
}

void RecordBuilder::StartSection(const std::string& name,
                                 const std::string& memo) {
  section_where_ =
      "section " + std::to_string(++sections_) + " " + Quoted(name);
  // Key numbers start again at 1 in each section.
  keys_ = 0;
  std::string bytes =
      Checked(page_, kSectionName, name, section_where_ + ": the name");
  std::string memo_bytes =
      Checked(page_, kSectionMemo, memo, section_where_ + ": the memo");
  section_ = AddSection(*cfg_, bytes);
  section_->memo = std::move(memo_bytes);
}

void RecordBuilder::AppendKey(const std::string& name, const std::string& value,
                              bool integer, const std::string& memo) {
  std::string where =
      section_where_ + ", key " + std::to_string(++keys_) + " " + Quoted(name);
  std::string name_bytes = Checked(page_, kKeyName, name, where + ": the name");
  std::string value_bytes =
      Checked(page_, kKeyValue, value, where + ": the value");
  std::string memo_bytes = Checked(page_, kKeyMemo, memo, where + ": the memo");
  // The test is on the converted bytes, which are what gets stored, while the message quotes the
  // text as it was given.
  if (integer && !IsCanonicalInteger(value_bytes)) {
    throw ToolError(ErrorKind::kRefused,
                    where + ": marked as an integer, but the value " +
                        Quoted(value) +
                        " is not a 32-bit integer in plain decimal form");
  }
  Key* key = AddKey(*cfg_, *section_, name_bytes);
  key->value = std::move(value_bytes);
  key->attribute = integer ? 1 : 0;
  key->memo = std::move(memo_bytes);
}

}  // namespace morvalt
