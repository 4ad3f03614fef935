// Encoding and decoding whole file images.

#include "persist/file_image.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "persist/body_text.h"
#include "persist/compression.h"
#include "persist/header.h"
#include "persist/scramble.h"

namespace morvalt {
namespace {

// The header is written over the front of the image, which must already be at least kHeaderSize
// bytes long.
void PutHeader(uint32_t text_length, uint32_t body_length, std::string& image) {
  EncodeHeader(text_length, body_length,
               reinterpret_cast<unsigned char*>(&image[0]));
}

}  // namespace

Status EncodePasswordBlock(std::string_view password, std::string* block) {
  block->clear();
  // An empty password is stored as no block at all, and ReadCfgFileParts turns a missing block
  // back into an empty password.
  if (password.empty()) return Status::Ok();
  if (password.size() > kMaxPassword) {
    return Status::Refused("password longer than 255 bytes");
  }
  unsigned char buffer[kPasswordBlockSize];
  // This goes in as the buffer's capacity and comes back as the stream's length. A stream that
  // does not fit is refused, so every block written fits the window CutCfgFile reads.
  size_t produced = sizeof buffer;
  if (!CompressLevel9(password, buffer, &produced).ok()) {
    return Status::Refused("password too long to store");
  }
  block->assign(reinterpret_cast<const char*>(buffer), produced);
  return Status::Ok();
}

Status EncodeCfgFile(const Config& cfg, std::string* image) {
  std::string block;
  Status status = EncodePasswordBlock(cfg.password, &block);
  if (!status.ok()) return status;

  std::string text = BuildBodyText(cfg);
  if (text.size() > kMaxLength) {
    return Status::Refused("configuration too large for the file format");
  }
  // The text is scrambled before it is compressed, so readers must inflate first and unscramble
  // after. Its length stays the same, and that is the length the header gets.
  ScrambleBodyText(&text[0], text.size(), cfg.password);

  // Compress straight into the image, behind the room for its header.
  size_t body_size = CompressedSizeBound(text.size());
  image->assign(kHeaderSize + body_size, '\0');
  status = CompressLevel9(
      text, reinterpret_cast<unsigned char*>(&(*image)[kHeaderSize]),
      &body_size);
  if (!status.ok()) return status;
  // Data that does not compress comes out slightly longer than it went in, so a text within the
  // limit can still give a body beyond it.
  if (body_size > kMaxLength) {
    return Status::Refused("configuration too large for the file format");
  }
  // The unused room is cut off before the block is appended, because readers look for the block
  // right at the body length: after a body of 300 bytes it starts 300 bytes past the header.
  image->resize(kHeaderSize + body_size);
  PutHeader(static_cast<uint32_t>(text.size()),
            static_cast<uint32_t>(body_size), *image);
  image->append(block);
  return Status::Ok();
}

// No stream is written here, not even that of an empty text, and both lengths are zero.
// InflateBodyText takes the missing body as an empty text.
Status EncodeEmptyCfgFile(std::string_view password, std::string* image) {
  std::string block;
  Status status = EncodePasswordBlock(password, &block);
  if (!status.ok()) return status;
  image->assign(kHeaderSize, '\0');
  PutHeader(0, 0, *image);
  image->append(block);
  return Status::Ok();
}

uint64_t CfgFileLimit(const Header& header) {
  if (header.version == FormatVersion::kVersion20) {
    return kHeaderSize + static_cast<uint64_t>(header.body_length) +
           kPasswordBlockSize;
  }
  // zlib's compress never makes more than L + L / 4096 + 13 bytes of L; an
  // eighth and 64 KiB more leave room for writers with smaller blocks.
  const uint64_t text = static_cast<uint64_t>(header.text_length);
  return kHeaderSize + text + text / 8 + 64 * 1024;
}

Status CheckCfgFileSize(const Header& header, uint64_t size) {
  if (header.version != FormatVersion::kVersion20 ||
      size <= CfgFileLimit(header)) {
    return Status::Ok();
  }
  return Status::Corrupt(
      "the file is longer than its header says: " + std::to_string(size) +
      " bytes where its header " + "allows at most " +
      std::to_string(CfgFileLimit(header)));
}

Status CutCfgFile(std::string_view file, CfgFileCut* cut) {
  Status status = DecodeHeader(file, &cut->header);
  if (!status.ok()) return status;
  std::string_view rest = file.substr(kHeaderSize);
  // A version 1.0 file keeps these values: all that follows the header is body, and there is no
  // block. The views point into `file`, which must outlive the cut.
  cut->body = rest;
  cut->block = std::string_view();
  cut->block_at = 0;
  if (cut->header.version == FormatVersion::kVersion20) {
    // A body length past the end is held to what is there. With 320 bytes after the header and a
    // body length of 300, the block is the last 20; with only 200 bytes, the block is empty and
    // the body is all 200.
    cut->block_at = cut->header.body_length < static_cast<int64_t>(rest.size())
                        ? static_cast<size_t>(cut->header.body_length)
                        : rest.size();
    cut->block = rest.substr(cut->block_at, kPasswordBlockSize);
    cut->body = rest.substr(0, rest.size() - cut->block.size());
  }
  return Status::Ok();
}

Status InflatePasswordBlock(std::string_view block, std::string* inflated,
                            size_t* consumed) {
  inflated->clear();
  if (consumed) *consumed = 0;
  if (block.empty()) return Status::Ok();
  TextBytes bytes;
  Status status =
      InflateAtMost(block, kPasswordBlockSize, &bytes, {}, consumed);
  if (!status.ok()) return Status::Corrupt("damaged password block");
  inflated->assign(bytes.data(), bytes.size());
  return Status::Ok();
}

Status ReadCfgFileParts(std::string_view file, std::string_view password,
                        CfgFileParts* parts) {
  CfgFileCut cut;
  Status status = CutCfgFile(file, &cut);
  if (!status.ok()) return status;
  status = CheckCfgFileSize(cut.header, file.size());
  if (!status.ok()) return status;
  parts->version = cut.header.version;
  parts->text_length = static_cast<size_t>(cut.header.text_length);
  parts->body = cut.body;
  status = InflatePasswordBlock(cut.block, &parts->stored_password);
  if (!status.ok()) return status;
  // Only the bytes before a zero byte count as the password.
  parts->stored_password.resize(std::min(parts->stored_password.find('\0'),
                                         parts->stored_password.size()));
  if (cut.header.version == FormatVersion::kVersion20 &&
      parts->stored_password != password) {
    return Status::WrongPassword();
  }
  return Status::Ok();
}

Status InflateBodyText(const CfgFileParts& parts, TextBytes* text,
                       const TextArrival& arrival, const TextGrowth& grow) {
  if (parts.body.empty()) {  // the empty configuration file
    text->clear();
    if (arrival) arrival(0);
    return Status::Ok();
  }
  // The text ends at its first zero byte, and the output with the run that
  // holds it; the rest of the stream is only checked. Each run is
  // unscrambled and searched as it comes out of the inflate, while it is in
  // the cache.
  size_t text_end = std::string_view::npos;
  InflateSteps steps;
  steps.sink = [&](char* run, size_t size, size_t at) {
    // The offset `at` lets the scramble carry on from run to run as if the text were handled in
    // one piece.
    ScrambleBodyText(run, size, parts.stored_password, at);
    if (const void* zero = std::memchr(run, 0, size)) {
      // The position counts from the start of the text: a zero at index 10 of the run at 65536
      // ends the text at 65546.
      text_end = at + static_cast<size_t>(static_cast<const char*>(zero) - run);
    }
    if (arrival)
      arrival(text_end != std::string_view::npos ? text_end : at + size);
    // Returning false ends the keeping, so the sink is not called again and text_end stays at the
    // first zero.
    return text_end == std::string_view::npos;
  };
  steps.grow = grow;
  Status status = InflateUntil(parts.body, parts.text_length, text, steps);
  // The stream's checksum is judged only at its end, so `arrival` may already have been told of
  // text when this failure is returned.
  if (!status.ok()) return status;
  if (text_end != std::string_view::npos) text->resize(text_end);
  // Storage this call may move is cut to the text when the header claimed
  // much more than the body held, so the text costs what it is long.
  if (!grow && text->capacity() - text->size() > text->size() / 4) {
    text->shrink_to_fit();
  }
  return Status::Ok();
}

Status DecodeCfgFile(std::string_view file, std::string_view password,
                     DecodedCfgFile* decoded) {
  CfgFileParts parts;
  Status status = ReadCfgFileParts(file, password, &parts);
  if (!status.ok()) return status;
  // The version is set before the body is inflated, so it is filled in even when the body turns
  // out damaged.
  decoded->version = parts.version;
  return InflateBodyText(parts, &decoded->bytes);
}

}  // namespace morvalt
