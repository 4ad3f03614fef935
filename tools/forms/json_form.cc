// The JSON form, through nlohmann-json. Exported objects keep their members
// in the order written (name, value, integer, memo); imports are checked
// member by member while they are parsed, so that an object holds at most
// its few known members and the work grows with the input's size only.

#include <nlohmann/json.hpp>
#include <vector>

#include "forms/exchange_forms.h"
#include "forms/record_builder.h"
#include "system/tool_error.h"
#include "text/texts.h"

namespace morvalt {
namespace {

using Json = nlohmann::ordered_json;
using InJson = nlohmann::json;
// nlohmann's messages start with "[json.exception.NAME.ID] ", the name of
// the exception's class by the hundreds of its id.
std::string WithoutPrefix(const nlohmann::detail::exception& error) {
  static const char* const kNames[] = {
      "",           "parse_error",  "invalid_iterator",
      "type_error", "out_of_range", "other_error"};
  const int hundreds = error.id / 100;
  const char* name = hundreds >= 1 && hundreds <= 5 ? kNames[hundreds] : "";
  const std::string prefix = std::string("[json.exception.") + name + "." +
                             std::to_string(error.id) + "] ";
  const std::string message = error.what();
  return message.size() >= prefix.size() ? message.substr(prefix.size())
                                         : message;
}

// Whether a text that is not JSON looks like INI: its first line that is
// not blank is a comment, or a "[name]" with nothing of JSON in it.
bool LooksLikeIni(const std::string& text) {
  size_t first = text.find_first_not_of(" \t\r\n\xEF\xBB\xBF");
  if (first == std::string::npos) return false;
  size_t end = text.find_first_of("\r\n", first);
  std::string line = text.substr(first, end - first);
  while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) {
    line.pop_back();
  }
  if (line[0] == ';' || line[0] == '#') return true;
  return line.size() > 2 && line[0] == '[' && line.back() == ']' &&
         line.find_first_of("{\",") == std::string::npos;
}

// Reads an import as nlohmann's parser reports it, value by value, and
// builds the records at once: no tree of the whole input is made, every
// member is checked the moment its name is read (so an object holds at
// most its few known members, each once), and the work grows with the
// size of the input alone.
class ImportReader {
 public:
  using Number = InJson::number_integer_t;
  using Unsigned = InJson::number_unsigned_t;
  using Float = InJson::number_float_t;
  using Binary = InJson::binary_t;

  ImportReader(const std::string& json, const std::string& input,
               RecordBuilder& builder)
      : json_(json), input_(input), builder_(builder) {}

  bool null() { return Scalar("null"); }
  bool boolean(bool value) {
    if (Expects() == Want::kFlag) {
      key_.integer = value;
      return Done();
    }
    return Scalar("a boolean");
  }
  bool number_integer(Number) { return Scalar("a number"); }
  bool number_unsigned(Unsigned) { return Scalar("a number"); }
  bool number_float(Float, const std::string&) { return Scalar("a number"); }
  bool binary(Binary&) { return Scalar("binary"); }
  bool string(std::string& value) {
    if (Expects() != Want::kText) return Scalar("a string");
    *text_ = std::move(value);
    return Done();
  }

  bool start_object(size_t) {
    Frame& frame = frames_.back();
    if (frame.kind == Kind::kRoot) {
      frames_.push_back(Frame(Kind::kTop));
    } else if (frame.kind == Kind::kSectionList) {
      ++sections_;
      section_ = PendingSection();
      frames_.push_back(Frame(Kind::kSection));
    } else if (frame.kind == Kind::kKeyList) {
      ++keys_;
      key_ = PendingKey();
      frames_.push_back(Frame(Kind::kKey));
    } else {
      Mistyped();
    }
    return true;
  }

  bool key(std::string& name) {
    Frame& frame = frames_.back();
    static const std::vector<std::string> kTop = {"memo", "sections"};
    static const std::vector<std::string> kSection = {"name", "memo", "keys"};
    static const std::vector<std::string> kKey = {"name", "value", "integer",
                                                  "memo"};
    const std::vector<std::string>& known = frame.kind == Kind::kTop ? kTop
                                            : frame.kind == Kind::kSection
                                                ? kSection
                                                : kKey;
    size_t index = 0;
    while (index < known.size() && known[index] != name) ++index;
    if (index == known.size()) Fail("unknown member " + Quoted(name));
    unsigned bit = 1u << index;
    if ((frame.seen & bit) != 0)
      Fail("member " + Quoted(name) + " given twice");
    frame.seen |= bit;
    frame.member = name;
    return true;
  }

  bool end_object() {
    Kind kind = frames_.back().kind;
    unsigned seen = frames_.back().seen;
    if (kind == Kind::kSection) {
      if ((seen & 1u) == 0) Fail("missing member \"name\"");
      frames_.pop_back();
      builder_.StartSection(section_.name, section_.memo);
      for (const PendingKey& key : section_.keys) {
        builder_.AppendKey(key.name, key.value, key.integer, key.memo);
      }
      section_ = PendingSection();
      return Done();
    }
    if (kind == Kind::kKey) {
      if ((seen & 1u) == 0) Fail("missing member \"name\"");
      frames_.pop_back();
      section_.keys.push_back(std::move(key_));
      return Done();
    }
    frames_.pop_back();  // the top object
    builder_.FileMemo(memo_);
    return true;
  }

  bool start_array(size_t) {
    Want want = Expects();
    if (want == Want::kSections) {
      frames_.push_back(Frame(Kind::kSectionList));
    } else if (want == Want::kKeys) {
      frames_.push_back(Frame(Kind::kKeyList));
      keys_ = 0;
    } else {
      Mistyped();
    }
    return true;
  }

  bool end_array() {
    frames_.pop_back();
    return Done();
  }

  bool parse_error(size_t, const std::string&,
                   const nlohmann::detail::exception& error) {
    // Ids below 200 are syntax errors; 406 is a number beyond a double.
    if (error.id >= 200) {
      throw ToolError(ErrorKind::kBadInput,
                      input_ + ": " + WithoutPrefix(error));
    }
    std::string hint =
        LooksLikeIni(json_) ? " (for INI input, give --format ini)" : "";
    throw ToolError(ErrorKind::kBadInput, input_ + ": not valid JSON: " +
                                              WithoutPrefix(error) + hint);
  }

 private:
  enum class Kind { kRoot, kTop, kSectionList, kSection, kKeyList, kKey };
  enum class Want { kNothing, kText, kFlag, kSections, kKeys };
  struct Frame {
    explicit Frame(Kind kind) : kind(kind) {}
    Kind kind;
    unsigned seen = 0;   // the known members read, one bit each
    std::string member;  // the member whose value comes next
  };
  struct PendingKey {
    std::string name, value, memo;
    bool integer = false;
  };
  // A section's name may come after its keys, so its keys wait for it.
  struct PendingSection {
    std::string name, memo;
    std::vector<PendingKey> keys;
  };

  // What the value about to be read must be, pointing `text_` at where a
  // text goes.
  Want Expects() {
    Frame& frame = frames_.back();
    const std::string& member = frame.member;
    switch (frame.kind) {
      case Kind::kTop:
        if (member == "sections") return Want::kSections;
        text_ = &memo_;
        return Want::kText;
      case Kind::kSection:
        if (member == "keys") return Want::kKeys;
        text_ = member == "name" ? &section_.name : &section_.memo;
        return Want::kText;
      case Kind::kKey:
        if (member == "integer") return Want::kFlag;
        text_ = member == "name"    ? &key_.name
                : member == "value" ? &key_.value
                                    : &key_.memo;
        return Want::kText;
      default:
        return Want::kNothing;
    }
  }

  // After a value: the member is read.
  bool Done() {
    if (!frames_.empty()) frames_.back().member.clear();
    return true;
  }

  bool Scalar(const char*) {
    Mistyped();
    return true;
  }

  [[noreturn]] void Mistyped() {
    Frame& frame = frames_.back();
    const std::string& member = frame.member;
    switch (frame.kind) {
      case Kind::kRoot:
        Fail(
            std::string("expected an object") +
            (LooksLikeIni(json_) ? " (for INI input, give --format ini)" : ""));
      case Kind::kSectionList:
        ++sections_;
        frames_.push_back(Frame(Kind::kSection));
        Fail("expected an object");
      case Kind::kKeyList:
        ++keys_;
        frames_.push_back(Frame(Kind::kKey));
        Fail("expected an object");
      default:
        break;
    }
    if (member == "sections" || member == "keys") {
      Fail(Quoted(member) + " must be an array");
    }
    if (member == "integer") Fail(Quoted(member) + " must be true or false");
    Fail(Quoted(member) + " must be a string");
  }

  [[noreturn]] void Fail(const std::string& what) const {
    std::string where = input_;
    for (const Frame& frame : frames_) {
      if (frame.kind == Kind::kSection) {
        where += ": section " + std::to_string(sections_);
      }
      if (frame.kind == Kind::kKey) where += ", key " + std::to_string(keys_);
    }
    throw ToolError(ErrorKind::kBadInput, where + ": " + what);
  }

  const std::string& json_;
  const std::string& input_;
  RecordBuilder& builder_;
  std::vector<Frame> frames_{Frame(Kind::kRoot)};
  std::string memo_;
  PendingSection section_;
  PendingKey key_;
  std::string* text_ = nullptr;
  size_t sections_ = 0;
  size_t keys_ = 0;
};

}  // namespace

std::string ExportJson(const Config& cfg, const CodePage& page) {
  Json sections = Json::array();
  size_t section_number = 0;
  for (const Section& section : cfg.sections) {
    std::string where = "section " + std::to_string(++section_number);
    Json keys = Json::array();
    size_t key_number = 0;
    for (const Key& key : section.keys) {
      std::string key_where = where + ", key " + std::to_string(++key_number);
      Json entry;
      entry["name"] = ToUtf8Text(page, key.name, key_where + ": the name");
      entry["value"] = ToUtf8Text(page, key.value, key_where + ": the value");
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
  Json root;
  root["memo"] = ToUtf8Text(page, cfg.memo, "the file memo");
  root["sections"] = std::move(sections);
  return root.dump(2) + "\n";
}

std::string RenderKeyJson(const KeyJson& entry) {
  Json object;
  object["section"] = entry.section;
  object["key"] = entry.key;
  object["value"] = entry.value;
  object["integer"] = entry.integer;
  object["memo"] = entry.memo;
  return object.dump() + "\n";
}

void ImportJson(const std::string& json, const std::string& input,
                const CodePage& page, Config* cfg) {
  RecordBuilder builder(page, cfg);
  ImportReader reader(json, input, builder);
  InJson::sax_parse(json, &reader);
}

}  // namespace morvalt
