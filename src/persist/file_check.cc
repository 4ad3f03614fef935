// Verifying a file image part by part. The parts are cut exactly as the
// reader cuts them (file_image.cc), so a problem found here is one that
// reading meets too, or one that reading steps over.

#include "persist/file_check.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <memory>

#include "persist/body_text.h"
#include "persist/header.h"
#include "persist/scramble.h"
#include "store/records.h"

namespace morvalt {
namespace {

constexpr size_t kPasswordBlockSize = 256;
constexpr size_t kMaxPassword = 255;
constexpr size_t kTextLengthAt = 15;
constexpr size_t kBodyLengthAt = 20;

struct Parts {
  std::string_view body;
  std::string_view block;
  size_t block_at = 0;  // offset of the block from the end of the header
};

// The reader's cut: the block is what lies from 30 + B on, at most 256
// bytes, and the body everything between the header and the block.
Parts CutParts(std::string_view file, const Header& header) {
  Parts parts;
  std::string_view rest = file.substr(kHeaderSize);
  if (header.version != FormatVersion::kVersion20) {
    parts.body = rest;
    return parts;
  }
  parts.block_at = header.body_length < static_cast<int64_t>(rest.size())
                       ? static_cast<size_t>(header.body_length)
                       : rest.size();
  parts.block = rest.substr(parts.block_at, kPasswordBlockSize);
  parts.body = rest.substr(0, rest.size() - parts.block.size());
  return parts;
}

enum class Inflated { kOk, kTooLong, kDamaged };

// Inflates the stream at the front of `input`, at most `max_output` bytes,
// and tells how many input bytes the stream took.
Inflated InflateMeasured(std::string_view input, size_t max_output,
                         std::string* output, size_t* consumed) {
  output->clear();
  *consumed = 0;
  z_stream stream{};
  if (inflateInit(&stream) != Z_OK) return Inflated::kDamaged;
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
  stream.avail_in = static_cast<uInt>(input.size());
  unsigned char chunk[16384];
  int result = Z_OK;
  while (result == Z_OK) {
    stream.next_out = chunk;
    stream.avail_out = sizeof chunk;
    result = inflate(&stream, Z_NO_FLUSH);
    size_t produced = sizeof chunk - stream.avail_out;
    if (output->size() + produced > max_output) {
      inflateEnd(&stream);
      return Inflated::kTooLong;
    }
    output->append(reinterpret_cast<char*>(chunk), produced);
    if (result == Z_BUF_ERROR && stream.avail_out == 0) result = Z_OK;
  }
  *consumed = stream.total_in;
  inflateEnd(&stream);
  return result == Z_STREAM_END ? Inflated::kOk : Inflated::kDamaged;
}

std::string Number(int64_t value) { return std::to_string(value); }

std::string Hex(unsigned char byte) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02x", byte);
  return text;
}

void Problem(FileCheck* check, std::string what, bool refused) {
  check->problems.push_back({std::move(what), refused});
}

// Version 2.0 header bytes that no writer sets and readers ignore.
void CheckHeader20(std::string_view file, FileCheck* check) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(file.data());
  static const size_t kZeroBytes[] = {11, 12, 13, 14, 19, 24,
                                      25, 26, 27, 28, 29};
  for (size_t at : kZeroBytes) {
    if (bytes[at] != 0) {
      Problem(check,
              "header byte " + Number(at) + " is " + Hex(bytes[at]) +
                  " where it should be 0",
              false);
    }
  }
  static const struct {
    size_t at;
    const char* name;
  } kLengths[] = {{kTextLengthAt, "text"}, {kBodyLengthAt, "body"}};
  for (const auto& length : kLengths) {
    for (size_t digit = 0; digit < 4; ++digit) {
      unsigned char value = bytes[length.at + digit];
      if (value > 126) {
        Problem(check,
                std::string(length.name) + " length digit " + Number(digit) +
                    " is " + Number(value) + ", above 126",
                false);
      }
    }
  }
}

// Returns false when the block does not inflate.
bool CheckPasswordBlock(const Parts& parts, size_t rest_size,
                        FileCheck* check) {
  if (parts.block.empty()) return true;
  std::string stored;
  size_t consumed = 0;
  if (InflateMeasured(parts.block, kPasswordBlockSize, &stored, &consumed) !=
      Inflated::kOk) {
    Problem(check, "damaged password block", true);
    return false;
  }
  size_t after = rest_size - parts.block_at - consumed;
  if (after > 0) {
    Problem(check, Number(after) + " bytes follow the password block", false);
  }
  size_t zero = stored.find('\0');
  if (zero != std::string::npos) {
    Problem(check,
            "the stored password has a zero byte at offset " + Number(zero) +
                "; only the bytes before it count",
            false);
    stored.resize(zero);
  }
  if (stored.empty()) {
    Problem(check, "the password block holds the empty password", false);
  } else if (stored.size() > kMaxPassword) {
    Problem(check, "the stored password is longer than 255 bytes", false);
  }
  return true;
}

std::string StoredPassword(const Parts& parts) {
  std::string stored;
  size_t consumed = 0;
  if (parts.block.empty() ||
      InflateMeasured(parts.block, kPasswordBlockSize, &stored, &consumed) !=
          Inflated::kOk) {
    return std::string();
  }
  return stored.substr(0, stored.find('\0'));
}

// Reads the unscrambled text into records, counts them, and notes a text
// that the next save would write differently.
void CheckText(const std::string& text, FormatVersion version, FileCheck* check) {
  std::unique_ptr<Config> cfg = NewCfg("", "", version);
  Status status = ParseBodyText(text, *cfg);
  if (!status.ok()) {
    Problem(check, "body text: " + status.message(), true);
    return;
  }
  check->facts.sections = cfg->sections.size();
  for (const Section& section : cfg->sections) {
    check->facts.keys += section.keys.size();
  }
  std::string rebuilt = BuildBodyText(*cfg);
  if (rebuilt != text) {
    size_t at = static_cast<size_t>(
        std::mismatch(rebuilt.begin(),
                      rebuilt.begin() + std::min(rebuilt.size(), text.size()),
                      text.begin())
            .first -
        rebuilt.begin());
    check->notes.push_back(
        "the body text differs from what a save writes from byte " +
        Number(at) + " on; the next change writes it anew");
  }
}

}  // namespace

bool CheckFileParts(std::string_view file, FileCheck* check) {
  FileFacts& facts = check->facts;
  facts.file_size = file.size();
  Header header;
  Status status = DecodeHeader(file, &header);
  if (!status.ok()) {
    Problem(check, status.message(), true);
    return false;
  }
  facts.header_read = true;
  facts.version = header.version;
  facts.text_length = header.text_length;
  facts.body_length = header.body_length;
  Parts parts = CutParts(file, header);
  facts.body_size = parts.body.size();
  facts.block_size = parts.block.size();
  facts.has_password = !parts.block.empty();
  size_t rest_size = file.size() - kHeaderSize;

  if (header.version == FormatVersion::kVersion10) {
    check->notes.push_back(
        "version 1.0 file: it is read as it is and written as version 2.0 "
        "at its next change");
    return true;
  }
  CheckHeader20(file, check);
  if (header.body_length > static_cast<int64_t>(rest_size)) {
    Problem(check,
            "the header gives a body length of " + Number(header.body_length) +
                " bytes, but only " + Number(rest_size) +
                " bytes follow the header",
            false);
  }
  if ((header.text_length == 0) != (header.body_length == 0)) {
    Problem(check,
            "the header gives a text length of " + Number(header.text_length) +
                " with a body length of " + Number(header.body_length),
            false);
  }
  return CheckPasswordBlock(parts, rest_size, check);
}

Status CheckFileText(std::string_view file, std::string_view password,
                     FileCheck* check) {
  Header header;
  Status status = DecodeHeader(file, &header);
  if (!status.ok()) return status;
  Parts parts = CutParts(file, header);
  std::string stored = StoredPassword(parts);
  if (header.version == FormatVersion::kVersion20 && stored != password) {
    return Status::WrongPassword();
  }

  std::string text;
  if (!parts.body.empty()) {
    size_t consumed = 0;
    Inflated inflated = InflateMeasured(
        parts.body, static_cast<size_t>(header.text_length), &text, &consumed);
    if (inflated == Inflated::kTooLong) {
      Problem(check,
              "the body inflates past its declared length of " +
                  Number(header.text_length) + " bytes",
              true);
      return Status::Ok();
    }
    if (inflated == Inflated::kDamaged) {
      Problem(check, "the body is damaged or cut short", true);
      return Status::Ok();
    }
    check->facts.inflated_size = text.size();
    if (static_cast<int64_t>(text.size()) < header.text_length) {
      Problem(check,
              "the body inflates to " + Number(text.size()) +
                  " bytes where the header gives " + Number(header.text_length),
              false);
    }
    // Version 1.0 readers ignore what follows the stream, by definition.
    if (header.version == FormatVersion::kVersion20 && consumed < parts.body.size()) {
      Problem(check,
              Number(parts.body.size() - consumed) +
                  " bytes follow the end of the body's compressed stream",
              false);
    }
  }
  ScrambleBodyText(&text[0], text.size(), stored);
  size_t zero = text.find('\0');
  if (zero != std::string::npos) {
    Problem(check,
            "the body text has a zero byte at offset " + Number(zero) +
                "; reading stops there",
            false);
    text.resize(zero);
  }
  CheckText(text, header.version, check);
  return Status::Ok();
}

}  // namespace morvalt
