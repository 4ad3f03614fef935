// The JSON form, through nlohmann-json. Objects keep their members in the
// order written, so exports read name, value, integer, memo.

#include <nlohmann/json.hpp>

#include "exchange_forms.h"
#include "record_builder.h"
#include "texts.h"
#include "tool_error.h"

namespace morvalt {
namespace {

using Json = nlohmann::ordered_json;

// Reads the members of one JSON object, refusing any it does not know.
class Members {
 public:
  // The object is held by reference and must outlive this reader; `where` is copied and prefixes
  // each message. Both are set before the checks, because Fail already uses where_ here.
  Members(const Json& object, std::string where,
          std::initializer_list<const char*> known)
      : object_(object), where_(std::move(where)) {
    // items() would also walk an array, with its indexes as keys, so the kind is checked first and
    // the message names the real trouble.
    if (!object.is_object()) Fail("expected an object");
    for (const auto& member : object.items()) {
      bool is_known = false;
      for (const char* name : known) is_known |= member.key() == name;
      if (!is_known) Fail("unknown member " + Quoted(member.key()));
    }
  }

  // An absent optional member reads as an empty string, so the caller cannot tell it from "". A
  // null counts as present and is refused, not being a string.
  std::string Text(const char* name, bool required = false) const {
    auto found = object_.find(name);
    if (found == object_.end()) {
      if (required) Fail("missing member " + Quoted(name));
      return std::string();
    }
    if (!found->is_string()) Fail(Quoted(name) + " must be a string");
    return found->get<std::string>();
  }

  // Only a JSON boolean passes: 1 or "true" is refused, and an absent member means false.
  bool Flag(const char* name) const {
    auto found = object_.find(name);
    if (found == object_.end()) return false;
    if (!found->is_boolean()) Fail(Quoted(name) + " must be true or false");
    return found->get<bool>();
  }

  const Json& List(const char* name) const {
    // Static, because the function returns a reference; callers can then loop over an absent list
    // without testing for it.
    static const Json kEmpty = Json::array();
    auto found = object_.find(name);
    if (found == object_.end()) return kEmpty;
    if (!found->is_array()) Fail(Quoted(name) + " must be an array");
    return *found;
  }

  [[noreturn]] void Fail(const std::string& what) const {
    throw ToolError(kExitBadInput, where_ + ": " + what);
  }

 private:
  const Json& object_;
  std::string where_;
};

// nlohmann's messages start with "[json.exception.parse_error.101] ".
std::string WithoutPrefix(const std::string& message) {
  size_t end = message.find("] ");
  return end == std::string::npos ? message : message.substr(end + 2);
}

}  // namespace

std::string ExportJson(const Config& cfg, const CodePage& page) {
  Json sections = Json::array();
  size_t section_number = 0;
  for (const Section& section : cfg.sections) {
    // Counted from 1, so trouble with the second key of the first section is reported under
    // "section 1, key 2".
    std::string where = "section " + std::to_string(++section_number);
    Json keys = Json::array();
    size_t key_number = 0;
    for (const Key& key : section.keys) {
      std::string key_where = where + ", key " + std::to_string(++key_number);
      Json entry;
      entry["name"] = ToUtf8Text(page, key.name, key_where + ": the name");
      entry["value"] = ToUtf8Text(page, key.value, key_where + ": the value");
      // Any nonzero attribute is written as true, so the number itself does not reach the export.
      entry["integer"] = key.attribute != 0;
      entry["memo"] = ToUtf8Text(page, key.memo, key_where + ": the memo");
      keys.push_back(std::move(entry));
    }
    Json entry;
    entry["name"] = ToUtf8Text(page, section.name, where + ": the name");
    entry["memo"] = ToUtf8Text(page, section.memo, where + ": the memo");
    entry["keys"] = std::move(keys);
    sections.push_back(std::move(entry));
  }
  // Starts as null and turns into an object at the first member assigned.
  Json root;
  root["memo"] = ToUtf8Text(page, cfg.memo, "the file memo");
  root["sections"] = std::move(sections);
  return root.dump(2) + "\n";
}

void ImportJson(const std::string& json, const std::string& input,
                const CodePage& page, Config* cfg) {
  Json root;
  try {
    root = Json::parse(json);
  } catch (const Json::parse_error& error) {
    throw ToolError(kExitBadInput,
                    input + ": not valid JSON: " + WithoutPrefix(error.what()));
  }
  RecordBuilder builder(page, cfg);
  // The input is checked piece by piece while the builder is fed, so a fault in section 3 is
  // thrown after sections 1 and 2 have been handed over.
  Members top(root, input, {"memo", "sections"});
  builder.FileMemo(top.Text("memo"));
  size_t section_number = 0;
  for (const Json& section : top.List("sections")) {
    std::string where = input + ": section " + std::to_string(++section_number);
    Members fields(section, where, {"name", "memo", "keys"});
    builder.StartSection(fields.Text("name", true), fields.Text("memo"));
    size_t key_number = 0;
    // Keys follow their StartSection call, since AppendKey is not told which section they belong
    // to.
    for (const Json& key : fields.List("keys")) {
      Members entry(key, where + ", key " + std::to_string(++key_number),
                    {"name", "value", "integer", "memo"});
      builder.AppendKey(entry.Text("name", true), entry.Text("value"),
                        entry.Flag("integer"), entry.Text("memo"));
    }
  }
}

}  // namespace morvalt
