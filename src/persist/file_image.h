// A whole configuration file as bytes in memory: header, compressed and
// scrambled body, password block. No paths here, so tests feed it directly.

#ifndef MORVALT_PERSIST_FILE_IMAGE_H_
#define MORVALT_PERSIST_FILE_IMAGE_H_

#include <functional>
#include <string>
#include <string_view>

#include "persist/header.h"
#include "persist/text_bytes.h"
#include "platform/status.h"
#include "store/records.h"

namespace morvalt {

constexpr size_t kMaxPassword = 255;        // bytes of a password
constexpr size_t kPasswordBlockSize = 256;  // bytes of its block, at most

// The password block for `password`: empty for the empty password. Refuses
// a password over 255 bytes or one whose compressed copy exceeds 256 bytes.
Status EncodePasswordBlock(std::string_view password, std::string* block);

// The complete version 2.0 file of `cfg`. Refuses a configuration whose
// password cannot be stored or whose text or body is too long for the
// header to describe.
Status EncodeCfgFile(const Config& cfg, std::string* image);

// The file a new path gets: the header with both lengths 0, no body, and the
// password block when there is a password.
Status EncodeEmptyCfgFile(std::string_view password, std::string* image);

// A file image cut into its header, body and password block, as every
// reader of a file cuts it; nothing is inflated yet.
struct CfgFileCut {
  Header header;
  std::string_view body;   // between the header and the block
  std::string_view block;  // empty when there is none (always in 1.0)
  size_t block_at = 0;     // where the block starts, after the header
};

// The most bytes a reader takes of a file whose header is `header`.
// Version 2.0: the header, the body of B bytes and a password block of at
// most 256, the last thing in the file; a longer file is refused. Version
// 1.0: the header and room for the longest stream of L bytes a writer
// makes, with some to spare; what lies beyond the stream is ignored there,
// so a longer file is read only that far.
uint64_t CfgFileLimit(const Header& header);

// kCorrupt, saying so, for a version 2.0 file of `size` bytes that is longer
// than CfgFileLimit; OK for any other.
Status CheckCfgFileSize(const Header& header, uint64_t size);

// Reads the header of `file` and cuts the rest. Version 2.0: the block is
// what lies from 30 + B on, at most 256 bytes, and the body all between the
// header and the block; version 1.0: all after the header is the body.
// Refuses a file that is not a configuration file (kCorrupt).
Status CutCfgFile(std::string_view file, CfgFileCut* cut);

// The password block inflated, all of its at most 256 bytes: the stored
// password is what comes before the first zero byte. An absent block holds
// the empty password. `*consumed`, when given, gets the bytes of `block` the
// stream took. Refuses a block that does not inflate (kCorrupt).
Status InflatePasswordBlock(std::string_view block, std::string* inflated,
                            size_t* consumed = nullptr);

// A file image read up to its body: the header and the password block are
// checked, the body is not inflated yet.
struct CfgFileParts {
  FormatVersion version = FormatVersion::kVersion20;
  std::string_view body;
  size_t text_length = 0;       // what the header claims
  std::string stored_password;  // the text is scrambled with it
};

// Reads `file` opened with `password` up to its body. Version 2.0 compares
// the stored password with `password` byte for byte (kWrongPassword when
// they differ); version 1.0 has none to compare. Refuses a file that is not
// a configuration file, is longer than its header says (CheckCfgFileSize) or
// whose password block is damaged (kCorrupt).
Status ReadCfgFileParts(std::string_view file, std::string_view password,
                        CfgFileParts* parts);

// Called from the thread doing the inflate each time a longer start of the
// text is final, with its length: those bytes may be read from then on.
using TextArrival = std::function<void(size_t length)>;

// Moves a text being inflated into storage of `size` bytes, keeping its
// first `kept`; as InflateSteps::grow (persist/compression.h).
using TextGrowth =
    std::function<void(TextBytes* text, size_t size, size_t kept)>;

// The body's text, inflated and unscrambled, up to its first zero byte.
// Refuses a damaged body (kCorrupt): the whole stream is checked, but what
// it yields after the run that holds the zero byte is not kept, so memory
// for the text follows the text, whatever the header claims and however
// much the body inflates to. `grow`, when given, makes each move of the
// storage as InflateSteps::grow, and the storage is then never moved
// otherwise; without it, storage far larger than the text is cut to it.
Status InflateBodyText(const CfgFileParts& parts, TextBytes* text,
                       const TextArrival& arrival = {},
                       const TextGrowth& grow = {});

struct DecodedCfgFile {
  FormatVersion version = FormatVersion::kVersion20;
  TextBytes bytes;  // the unscrambled body text

  std::string_view text() const { return {bytes.data(), bytes.size()}; }
};

// Reads a whole file image opened with `password`: ReadCfgFileParts, then
// InflateBodyText.
Status DecodeCfgFile(std::string_view file, std::string_view password,
                     DecodedCfgFile* decoded);

}  // namespace morvalt

#endif  // MORVALT_PERSIST_FILE_IMAGE_H_
