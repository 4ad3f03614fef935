// Recovering what a damaged file image still holds: its body inflated as far
// as the stream allows, and every record the text holds completely before
// the first damage. Bytes in memory only; the image is never changed.

#ifndef MORVALT_PERSIST_SALVAGE_H_
#define MORVALT_PERSIST_SALVAGE_H_

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "platform/status.h"
#include "store/format_version.h"
#include "store/records.h"

namespace morvalt {

struct SalvagedCfg {
  FormatVersion version = FormatVersion::kVersion20;
  size_t text_length = 0;  // L as the header states it
  // The bytes taken as the body, and how many of them the inflate took
  // before the stream ended or failed; the rest is unread.
  size_t body_size = 0;
  size_t body_read = 0;
  // The inflate's failure ("compressed data is damaged or cut short"), or
  // empty when the stream inflated whole.
  std::string body_damage;
  // The password block is there but does not inflate; its place may be
  // what is damaged, so the body is then taken to run to the end of the
  // file.
  bool block_damaged = false;
  // The text as it came out of the inflate, up to a zero byte; and the part
  // of it that holds the kept records.
  size_t text_inflated = 0;
  size_t text_kept = 0;
  // Every byte the inflate gave, a zero byte and what follows it included:
  // text_length in a sound file.
  size_t raw_inflated = 0;
  // Whether the text starts as every writer starts one, with the file
  // memo's tag (a text shorter than the tag: with its start): when it does
  // not, it was scrambled with another password
  // than the one it was read with, or is damaged from its first bytes.
  bool text_recognised = false;
  // The password the text was unscrambled with: the stored one when the
  // block tells it, else the given one or none, whichever gives a text that
  // starts as a text does.
  std::string password;
  // The file memo (when its element is whole) and every complete record,
  // in file order: a section once its name and memo elements are whole, a
  // key once its memo element is, or the next record begins, or a sound
  // text ends after it. Made by NewCfg(path, password, version 2.0).
  std::unique_ptr<Config> cfg;

  size_t sections() const;
  size_t keys() const;
  // Nothing was lost: the body inflated whole to the length the header
  // gives, and all its text was kept.
  bool whole() const {
    return body_damage.empty() && !block_damaged &&
           text_kept == text_inflated && raw_inflated == text_length;
  }
};

// Salvages `file` as described above into `*salvaged`, the records for a
// configuration at `path`. A sound password block must store `password`
// (byte for byte, version 2.0; kWrongPassword otherwise), and so must one
// found right after the body's stream when the block is damaged. Refuses a
// file whose header cannot be read (kCorrupt): then nothing can be told
// apart.
Status SalvageCfgFile(std::string_view file, std::string_view password,
                      std::string_view path, SalvagedCfg* salvaged);

}  // namespace morvalt

#endif  // MORVALT_PERSIST_SALVAGE_H_
