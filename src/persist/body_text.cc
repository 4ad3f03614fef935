// Building and parsing the body text. Parsing runs one cursor over the text,
// so it stays linear however long the text is.

#include "persist/body_text.h"

#include "persist/tags.h"
#include "store/integer_text.h"

namespace morvalt {
namespace {

constexpr std::string_view kAttributeOn = "<key:att>1</key:att>";
constexpr std::string_view kAttributeOff = "<key:att>0</key:att>";
constexpr size_t kElementOverhead = kOpenTagSize + kCloseTagSize;

size_t BuiltSize(const _struct_Cfg& cfg) {
  size_t size = kElementOverhead + cfg.memo.size();
  for (const _struct_Section& section : cfg.sections) {
    size += 2 * kElementOverhead + section.name.size() + section.memo.size();
    for (const _struct_Key& key : section.keys) {
      size += 3 * kElementOverhead + kAttributeOn.size() + key.name.size() +
              key.value.size() + key.memo.size();
    }
  }
  return size;
}

void Append(std::string& text, const Element& element,
            const std::string& content) {
  text.append(element.open);
  text.append(content);
  text.append(element.close);
}

// The reader's view of the text: everything before `at` has been consumed.
class Cursor {
 public:
  explicit Cursor(std::string_view text) : text_(text) {}

  bool AtEnd() const { return at_ == text_.size(); }
  void SkipTo(size_t at) { at_ = at; }
  bool Stands(const Element& element) const {
    return text_.compare(at_, kOpenTagSize, element.open) == 0;
  }

  // Consumes the element at the front; its content is everything up to the
  // first occurrence of its closing tag.
  Status Consume(const Element& element, std::string_view* content) {
    size_t end = text_.find(element.close, at_ + kOpenTagSize);
    if (end == std::string_view::npos) {
      return Status::Corrupt("missing closing tag " +
                             std::string(element.close));
    }
    *content = text_.substr(at_ + kOpenTagSize, end - at_ - kOpenTagSize);
    at_ = end + kCloseTagSize;
    return Status::Ok();
  }

 private:
  std::string_view text_;
  size_t at_ = 0;
};

// The file memo: the first memo element anywhere, as the format defines it;
// what comes before its closing tag is consumed.
Status ReadFileMemo(std::string_view text, Cursor& cursor, _struct_Cfg& cfg) {
  size_t open = text.find(kFileMemo.open);
  size_t close = text.find(kFileMemo.close);
  if (close == std::string_view::npos) {
    return Status::Corrupt("missing closing tag </cfg:mem>");
  }
  if (open != std::string_view::npos && close > open) {
    cfg.memo.assign(text.substr(open + kOpenTagSize,
                                close - open - kOpenTagSize));
  }
  cursor.SkipTo(close + kCloseTagSize);
  return Status::Ok();
}

// One pass: each of the six steps, in order, consumes its element when it
// stands at the front and has the record it belongs to.
Status ReadOnePass(Cursor& cursor, _struct_Cfg& cfg,
                   _struct_Section*& section, _struct_Key*& key,
                   bool* consumed) {
  std::string_view content;
  *consumed = false;
  auto step = [&](const Element& element, bool has_owner,
                  auto apply) -> Status {
    if (!has_owner || !cursor.Stands(element)) return Status::Ok();
    Status status = cursor.Consume(element, &content);
    if (!status.ok()) return status;
    *consumed = true;
    apply();
    return status;
  };

  Status status = step(kSectionName, true, [&] {
    section = AddSection(cfg, content);
    key = nullptr;  // a key element now belongs to this section's keys only
  });
  if (status.ok()) {
    status = step(kSectionMemo, section != nullptr,
                  [&] { section->memo.assign(content); });
  }
  if (status.ok()) {
    status = step(kKeyName, section != nullptr,
                  [&] { key = AddKey(cfg, *section, content); });
  }
  if (status.ok()) {
    status = step(kKeyValue, key != nullptr, [&] { key->value.assign(content); });
  }
  if (status.ok()) {
    status = step(kKeyAttribute, key != nullptr, [&] {
      if (ParseInteger(content) == 0) {
        key->attribute = 0;
      } else {
        key->attribute = 1;
        key->value = FormatInteger(ParseInteger(key->value));
      }
    });
  }
  if (status.ok()) {
    status = step(kKeyMemo, key != nullptr, [&] { key->memo.assign(content); });
  }
  return status;
}

}  // namespace

std::string BuildCfgText(const _struct_Cfg& cfg) {
  std::string text;
  text.reserve(BuiltSize(cfg));
  Append(text, kFileMemo, cfg.memo);
  for (const _struct_Section& section : cfg.sections) {
    Append(text, kSectionName, section.name);
    Append(text, kSectionMemo, section.memo);
    for (const _struct_Key& key : section.keys) {
      Append(text, kKeyName, key.name);
      Append(text, kKeyValue, key.value);
      text.append(key.attribute != 0 ? kAttributeOn : kAttributeOff);
      Append(text, kKeyMemo, key.memo);
    }
  }
  return text;
}

Status ParseCfgText(std::string_view text, _struct_Cfg& cfg) {
  if (text.empty()) return Status::Ok();
  Cursor cursor(text);
  Status status = ReadFileMemo(text, cursor, cfg);
  _struct_Section* section = nullptr;
  _struct_Key* key = nullptr;
  while (status.ok() && !cursor.AtEnd()) {
    bool consumed = false;
    status = ReadOnePass(cursor, cfg, section, key, &consumed);
    if (status.ok() && !consumed) {
      return Status::Corrupt("unreadable body text: no element at the front");
    }
  }
  return status;
}

}  // namespace morvalt
