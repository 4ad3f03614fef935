// Building and parsing the body text. Parsing runs one cursor over the text,
// so it stays linear however long the text is.

#include "persist/body_text.h"

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "persist/tags.h"
#include "store/integer_text.h"

namespace morvalt {
namespace {

constexpr std::string_view kAttributeOn = "<key:att>1</key:att>";
constexpr std::string_view kAttributeOff = "<key:att>0</key:att>";
constexpr size_t kElementOverhead = kOpenTagSize + kCloseTagSize;

size_t BuiltSize(const Config& cfg) {
  size_t size = kElementOverhead + cfg.memo.size();
  for (const Section& section : cfg.sections) {
    size += 2 * kElementOverhead + section.name.size() + section.memo.size();
    for (const Key& key : section.keys) {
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

// The steps of a pass run for every key of a file being opened; the call of
// a step costs more than its work.
#if defined(__GNUC__)
#define MORVALT_INLINE_STEP [[gnu::always_inline]] inline
#define MORVALT_RARE_STEP [[gnu::noinline]]
#else
#define MORVALT_INLINE_STEP inline
#define MORVALT_RARE_STEP
#endif

// The reader's view of the text: everything before `at` has been consumed.
// A text that is still arriving is read exactly as the whole text would be:
// whenever a step needs bytes beyond those arrived, it waits for them, and
// only the text's real end makes it stop short. After a wait the text may
// stand elsewhere; the views taken before stay readable until Settle.
class Cursor {
 public:
  explicit Cursor(std::string_view text)
      : data_(text.data()), end_(text.size()) {}
  // The place is asked for after the wait: it holds all that has arrived.
  explicit Cursor(ArrivingText& text)
      : end_(text.WaitFor(0)), arriving_(&text) {
    data_ = text.data();
  }

  const char* data() const { return data_; }
  size_t at() const { return at_; }
  // No view of the text is held any more: the places it left may go.
  void Settle() {
    if (moved_) {
      data_ = arriving_->Settle();
      moved_ = false;
    }
  }
  bool AtEnd() { return at_ == end_ && !Reach(at_ + 1); }
  void SkipTo(size_t at) { at_ = at; }
  bool Stands(const Element& element) {
    return (end_ - at_ >= kOpenTagSize || Reach(at_ + kOpenTagSize)) &&
           std::memcmp(data_ + at_, element.open.data(), kOpenTagSize) == 0;
  }

  // Takes the element at the front into `*content` when it is `element`.
  // False when it is not, or has no closing tag (then `*missing` names it);
  // once something is missing, nothing more is taken.
  MORVALT_INLINE_STEP bool Take(const Element& element,
                                std::string_view* content,
                                const Element** missing) {
    if (*missing != nullptr || !Stands(element)) return false;
    if (!Consume(element, content)) {
      *missing = &element;
      return false;
    }
    return true;
  }

  // Takes `whole`, one of the writer's two attribute elements, when it
  // stands at the front, content and all: the quick way to read what every
  // key of a written file has.
  MORVALT_INLINE_STEP bool TakeWhole(std::string_view whole,
                                     std::string_view* content,
                                     const Element** missing) {
    if (*missing != nullptr ||
        (end_ - at_ < whole.size() && !Reach(at_ + whole.size())) ||
        std::memcmp(data_ + at_, whole.data(), whole.size()) != 0) {
      return false;
    }
    *content = whole.substr(kOpenTagSize, whole.size() - kElementOverhead);
    at_ += whole.size();
    return true;
  }

  // Consumes the element at the front; its content is everything up to the
  // first occurrence of its closing tag. False when there is none.
  bool Consume(const Element& element, std::string_view* content) {
    size_t end = FindClose(element, at_ + kOpenTagSize);
    if (end == std::string_view::npos) return false;
    *content =
        std::string_view(data_ + at_ + kOpenTagSize, end - at_ - kOpenTagSize);
    at_ = end + kCloseTagSize;
    return true;
  }

  // The first closing tag of `element` from `from` on, or npos. Looks for
  // '<' sixteen (or eight) bytes at a time where the compiler allows it:
  // most contents are shorter than that, so one step finds their end.
  size_t FindClose(const Element& element, size_t from) {
    size_t at = from;
    for (;;) {
      const char* const data = data_;  // where the text stands after a wait
#if defined(__SSE2__)
      const __m128i opening = _mm_set1_epi8('<');
      // Sixteen bytes at a time while a whole tag could follow them...
      while (at + 16 + kCloseTagSize <= end_) {
        const __m128i bytes =
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at));
        unsigned found = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_cmpeq_epi8(bytes, opening)));
        while (found != 0) {
          const size_t tag = at + static_cast<size_t>(__builtin_ctz(found));
          if (std::memcmp(data + tag, element.close.data(), kCloseTagSize) ==
              0) {
            return tag;
          }
          found &= found - 1;
        }
        at += 16;
      }
#elif defined(__GNUC__) && defined(__BYTE_ORDER__) && \
    __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
      constexpr uint64_t kOnes = 0x0101010101010101ull;
      // Eight bytes at a time while a whole tag could follow them...
      while (at + 8 + kCloseTagSize <= end_) {
        uint64_t word;
        std::memcpy(&word, data + at, 8);
        word ^= kOnes * '<';  // a '<' becomes a zero byte
        const uint64_t zeros = (word - kOnes) & ~word & (kOnes << 7);
        if (zeros == 0) {
          at += 8;
          continue;
        }
        at += static_cast<size_t>(__builtin_ctzll(zeros)) / 8;  // the first
        if (std::memcmp(data + at, element.close.data(), kCloseTagSize) == 0) {
          return at;
        }
        ++at;
      }
#endif
      // ...then byte by byte up to the end of what has arrived...
      for (; at + kCloseTagSize <= end_; ++at) {
        if (data[at] == '<' &&
            std::memcmp(data + at, element.close.data(), kCloseTagSize) == 0) {
          return at;
        }
      }
      // ...and on from there once more has, until the text's end.
      if (!Reach(at + kCloseTagSize)) return std::string_view::npos;
    }
  }

 private:
  // Waits until the text reaches `length` bytes; false when it ends short
  // of them (a whole text has arrived already). Rarely taken, so kept out of
  // the steps' way.
  MORVALT_RARE_STEP bool Reach(size_t length) {
    if (arriving_ == nullptr || end_ >= length) return end_ >= length;
    end_ = arriving_->WaitFor(length);
    const char* now = arriving_->data();
    if (now != data_) {
      data_ = now;
      moved_ = true;
    }
    return end_ >= length;
  }

  const char* data_ = nullptr;
  size_t end_;  // the bytes arrived so far
  size_t at_ = 0;
  ArrivingText* arriving_ = nullptr;  // null: the whole text is there
  bool moved_ = false;  // the text has left a place since the last Settle
};

Status MissingClosingTag(const Element& element) {
  return Status::Corrupt("missing closing tag " + std::string(element.close));
}

// The file memo: the first memo element anywhere, as the format defines it;
// what comes before its closing tag is consumed.
Status ReadFileMemo(Cursor& cursor, Config& cfg) {
  size_t close = cursor.FindClose(kFileMemo, 0);
  if (close == std::string_view::npos) return MissingClosingTag(kFileMemo);
  // An opening tag that starts before the closing tag lies wholly before it.
  const std::string_view before(cursor.data(), close);
  size_t open = before.find(kFileMemo.open);
  if (open != std::string_view::npos) {
    cfg.memo.assign(before.substr(open + kOpenTagSize));
  }
  cursor.SkipTo(close + kCloseTagSize);
  return Status::Ok();
}

// The attribute element's rule: a content that reads as 0 leaves the key
// as it is; any other makes it an integer key, its value rewritten as the
// "%d" form of the value read so far (unless it is in that form already).
bool IsIntegerMark(std::string_view content) {
  return content == "1" || (content != "0" && ParseInteger(content) != 0);
}

void MarkInteger(std::string& value) {
  if (!IsCanonicalInteger(value)) value = FormatInteger(ParseInteger(value));
}

// One pass: each of the six steps, in order, consumes its element when it
// stands at the front and has the record it belongs to. Whether a step can
// act depends on the text and on which records exist, never on their
// contents, so the contents are taken first and a new record is then made
// with all of its fields at once. Sets `*missing` to the element whose
// closing tag is absent (the steps before it still act), and returns
// whether anything was consumed. Runs once per key, so it builds no Status.
bool ReadOnePass(Cursor& cursor, Config& cfg, Section*& section, Key*& key,
                 const Element** missing) {
  std::string_view section_name, section_memo, key_name, value, attribute, memo;
  const bool new_section = cursor.Take(kSectionName, &section_name, missing);
  const bool has_section = new_section || section != nullptr;
  const bool has_section_memo =
      has_section && cursor.Take(kSectionMemo, &section_memo, missing);
  const bool new_key = has_section && cursor.Take(kKeyName, &key_name, missing);
  // A new section leaves no current key until its first key name.
  const bool has_key = new_key || (!new_section && key != nullptr);
  const bool has_value = has_key && cursor.Take(kKeyValue, &value, missing);
  const bool has_attribute =
      has_key && (cursor.TakeWhole(kAttributeOff, &attribute, missing) ||
                  cursor.TakeWhole(kAttributeOn, &attribute, missing) ||
                  cursor.Take(kKeyAttribute, &attribute, missing));
  const bool has_memo = has_key && cursor.Take(kKeyMemo, &memo, missing);
  const bool consumed = new_section || has_section_memo || new_key ||
                        has_value || has_attribute || has_memo;

  if (new_section) {
    section = AddSection(cfg, section_name, section_memo);
    key = nullptr;
  } else if (has_section_memo) {
    section->memo.assign(section_memo.data(), section_memo.size());
  }
  const bool integer = has_attribute && IsIntegerMark(attribute);
  if (new_key) {
    key = AddKey(cfg, *section, key_name, value, integer ? 1 : 0, memo);
    if (integer) MarkInteger(key->value);
    return consumed;
  }
  if (has_value) key->value.assign(value.data(), value.size());
  if (has_attribute) {
    key->attribute = integer ? 1 : 0;
    if (integer) MarkInteger(key->value);
  }
  if (has_memo) key->memo.assign(memo.data(), memo.size());
  return consumed;
}

}  // namespace

std::string BuildBodyText(const Config& cfg) {
  std::string text;
  text.reserve(BuiltSize(cfg));
  Append(text, kFileMemo, cfg.memo);
  for (const Section& section : cfg.sections) {
    Append(text, kSectionName, section.name);
    Append(text, kSectionMemo, section.memo);
    for (const Key& key : section.keys) {
      Append(text, kKeyName, key.name);
      Append(text, kKeyValue, key.value);
      text.append(key.attribute != 0 ? kAttributeOn : kAttributeOff);
      Append(text, kKeyMemo, key.memo);
    }
  }
  return text;
}

namespace {

Status ParseFromCursor(Cursor& cursor, Config& cfg) {
  if (cursor.AtEnd()) return Status::Ok();  // the empty configuration
  Status status = ReadFileMemo(cursor, cfg);
  if (!status.ok()) return status;
  Section* section = nullptr;
  Key* key = nullptr;
  while (!cursor.AtEnd()) {
    cursor.Settle();  // the records made so far hold copies, no views
    const Element* missing = nullptr;
    bool consumed = ReadOnePass(cursor, cfg, section, key, &missing);
    if (missing != nullptr) return MissingClosingTag(*missing);
    if (!consumed) {
      return Status::Corrupt("unreadable body text: no element at the front");
    }
  }
  return Status::Ok();
}

}  // namespace

Status ParseBodyText(std::string_view text, Config& cfg) {
  Cursor cursor(text);
  return ParseFromCursor(cursor, cfg);
}

Status ParseBodyText(ArrivingText& text, Config& cfg) {
  Cursor cursor(text);
  return ParseFromCursor(cursor, cfg);
}

}  // namespace morvalt
