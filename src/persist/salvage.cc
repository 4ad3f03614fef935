// Salvage: the body is inflated whole into memory, as far as the stream
// goes, and the reader's own parser picks the longest start of the text that
// ends with a complete record. The elements are cut here by the reader's
// rule (a content ends at the first closing tag of its element), so every
// start tried ends where the reader would be between two elements.

#include "persist/salvage.h"

#include <algorithm>
#include <vector>

#include "persist/body_text.h"
#include "persist/compression.h"
#include "persist/file_image.h"
#include "persist/header.h"
#include "persist/scramble.h"
#include "persist/tags.h"
#include "persist/text_bytes.h"

namespace morvalt {
namespace {

constexpr const Element* kRecordElements[] = {&kSectionName,  &kSectionMemo,
                                              &kKeyName,      &kKeyValue,
                                              &kKeyAttribute, &kKeyMemo};

const Element* ElementAt(std::string_view text, size_t at) {
  for (const Element* element : kRecordElements) {
    if (text.compare(at, kOpenTagSize, element->open) == 0) return element;
  }
  return nullptr;
}

// The lengths of the starts of `text` that end after a complete record, in
// increasing order: after the file memo, before each section or key name,
// after each section or key memo, and, for a text that is all there
// (`whole`), at its end when its elements run up to it. Empty when the file
// memo's closing tag is missing, since a reader takes nothing then.
std::vector<size_t> RecordEnds(std::string_view text, bool whole) {
  std::vector<size_t> ends;
  size_t memo_close = text.find(kFileMemo.close);
  if (memo_close == std::string_view::npos) return ends;
  size_t at = memo_close + kCloseTagSize;
  ends.push_back(at);
  while (at < text.size()) {
    const Element* element = ElementAt(text, at);
    if (element == nullptr) return ends;
    size_t close = text.find(element->close, at + kOpenTagSize);
    if (close == std::string_view::npos) return ends;
    if ((element == &kSectionName || element == &kKeyName) &&
        ends.back() != at) {
      ends.push_back(at);
    }
    at = close + kCloseTagSize;
    if (element == &kSectionMemo || element == &kKeyMemo) ends.push_back(at);
  }
  if (whole && ends.back() != at) ends.push_back(at);
  return ends;
}

std::unique_ptr<Config> ParseStart(std::string_view text, size_t length,
                                   std::string_view path,
                                   std::string_view password) {
  std::unique_ptr<Config> cfg =
      NewCfg(path, password, FormatVersion::kVersion20);
  if (!ParseBodyText(text.substr(0, length), *cfg).ok()) return nullptr;
  return cfg;
}

// Fills the records from the longest start at `ends` that the reader
// accepts. A start that is accepted has every shorter one accepted too (the
// reader takes the same elements in the same order up to there), so the
// longest is found by halving.
void KeepRecords(std::string_view text, const std::vector<size_t>& ends,
                 std::string_view path, SalvagedCfg* salvaged) {
  const std::string& password = salvaged->password;
  if (!ends.empty()) {
    if (auto cfg = ParseStart(text, ends.back(), path, password)) {
      salvaged->cfg = std::move(cfg);
      salvaged->text_kept = ends.back();
      return;
    }
    // ends[good] is accepted, ends[bad] is not; -1 and ends.size() stand
    // for the empty start and beyond the last.
    ptrdiff_t good = -1;
    ptrdiff_t bad = static_cast<ptrdiff_t>(ends.size()) - 1;
    std::unique_ptr<Config> kept;
    while (bad - good > 1) {
      ptrdiff_t middle = good + (bad - good) / 2;
      if (auto cfg = ParseStart(text, ends[middle], path, password)) {
        kept = std::move(cfg);
        good = middle;
      } else {
        bad = middle;
      }
    }
    if (kept != nullptr) {
      salvaged->cfg = std::move(kept);
      salvaged->text_kept = ends[good];
      return;
    }
  }
  salvaged->cfg = NewCfg(path, password, FormatVersion::kVersion20);
  salvaged->text_kept = 0;
}

// A text cut inside its first tag starts as one too when its bytes are the
// tag's first ones.
bool StartsAsText(const TextBytes& raw, std::string_view password) {
  if (raw.empty()) return false;
  const size_t size = std::min(raw.size(), kOpenTagSize);
  char start[kOpenTagSize];
  std::copy(raw.begin(), raw.begin() + size, start);
  ScrambleBodyText(start, size, password);
  return std::string_view(start, size) ==
         std::string_view(kFileMemo.open).substr(0, size);
}

std::string BeforeZero(std::string text) {
  text.resize(std::min(text.find('\0'), text.size()));
  return text;
}

}  // namespace

size_t SalvagedCfg::sections() const {
  return cfg != nullptr ? cfg->sections.size() : 0;
}

size_t SalvagedCfg::keys() const {
  size_t keys = 0;
  if (cfg == nullptr) return 0;
  for (const Section& section : cfg->sections) keys += section.keys.size();
  return keys;
}

Status SalvageCfgFile(std::string_view file, std::string_view password,
                      std::string_view path, SalvagedCfg* salvaged) {
  CfgFileCut cut;
  Status status = CutCfgFile(file, &cut);
  if (!status.ok()) return status;
  const bool v20 = cut.header.version == FormatVersion::kVersion20;
  salvaged->version = cut.header.version;
  salvaged->text_length = static_cast<size_t>(cut.header.text_length);

  // The stored password, when a block tells it.
  bool stored_known = false;
  std::string stored;
  if (!cut.block.empty()) {
    if (InflatePasswordBlock(cut.block, &stored).ok()) {
      stored_known = true;
    } else {
      salvaged->block_damaged = true;
    }
  }
  if (stored_known) {
    stored = BeforeZero(std::move(stored));
    if (v20 && stored != password) return Status::WrongPassword();
  }

  // A damaged block may stand where it does because the body length is
  // what is damaged: the stream then shows where the body really ends.
  const std::string_view rest = file.substr(kHeaderSize);
  std::string_view body = salvaged->block_damaged ? rest : cut.body;
  salvaged->body_size = body.size();
  TextBytes raw;
  if (body.empty() &&
      (cut.header.text_length > 0 || (v20 && cut.header.body_length > 0))) {
    salvaged->body_damage = "the body is missing";
  } else if (!body.empty()) {
    size_t produced = 0;
    size_t consumed = 0;
    Status inflated = InflateAtMost(
        body, kMaxLength, &raw,
        [&produced](char*, size_t size, size_t at) { produced = at + size; },
        &consumed);
    salvaged->body_read = consumed;
    if (!inflated.ok()) {
      salvaged->body_damage = inflated.message();
      raw.resize(std::min({raw.size(), produced, size_t{kMaxLength}}));
    }
  }
  if (salvaged->block_damaged && salvaged->body_damage.empty() &&
      salvaged->body_read < rest.size()) {
    std::string found;
    if (InflatePasswordBlock(
            rest.substr(salvaged->body_read, kPasswordBlockSize), &found)
            .ok()) {
      stored = BeforeZero(std::move(found));
      stored_known = true;
      salvaged->block_damaged = false;
      salvaged->body_size = salvaged->body_read;
      if (v20 && stored != password) return Status::WrongPassword();
    }
  }

  // Without a block to tell it, the text says which password scrambled it.
  if (stored_known) {
    salvaged->password = stored;
  } else {
    salvaged->password = std::string(password);
    if (!password.empty() && !StartsAsText(raw, password) &&
        StartsAsText(raw, "")) {
      salvaged->password.clear();
    }
  }
  salvaged->text_recognised = StartsAsText(raw, salvaged->password);
  salvaged->raw_inflated = raw.size();
  ScrambleBodyText(raw.data(), raw.size(), salvaged->password);
  std::string_view text(raw.data(), raw.size());
  text = text.substr(0, std::min(text.find('\0'), text.size()));
  salvaged->text_inflated = text.size();

  KeepRecords(text, RecordEnds(text, salvaged->body_damage.empty()), path,
              salvaged);
  return Status::Ok();
}

}  // namespace morvalt
