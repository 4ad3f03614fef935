// Verifying a file image part by part. The parts are cut and inflated by
// the reader's own functions (file_image.h, compression.h), so a problem
// found here is one that reading meets too, or one that reading steps over.

#include "persist/file_check.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "persist/body_text.h"
#include "persist/compression.h"
#include "persist/file_image.h"
#include "persist/header.h"
#include "persist/scramble.h"
#include "persist/text_bytes.h"
#include "store/records.h"

namespace morvalt {
namespace {

// Each length field is four bytes, one digit to a byte: the text length lies at 15 to 18 and the
// body length at 20 to 23. The bytes around them, 19 and 24 to 29, are among those CheckHeader20
// expects to be zero.
constexpr size_t kTextLengthAt = 15;
constexpr size_t kBodyLengthAt = 20;

std::string Number(int64_t value) { return std::to_string(value); }

std::string Hex(unsigned char byte) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02x", byte);
  return text;
}

void Problem(FileCheck* check, std::string what, bool refused) {
  check->problems.push_back({std::move(what), refused});
}

// BodyDamaged builds this sentence a second time to find the warning CheckFileParts left, so it
// may depend only on facts that stay the same between the two stages. It needs a header already
// read: the subtraction counts on a file of at least kHeaderSize bytes.
std::string BodyPastEnd(const FileFacts& facts) {
  return "the header gives a body length of " + Number(facts.body_length) +
         " bytes, but only " +
         Number(static_cast<int64_t>(facts.file_size - kHeaderSize)) +
         " bytes follow the header";
}

// The body does not inflate. When the body length reaches past the end of
// the file, the two findings are one: the file is cut short, and the
// warning about the length becomes that error.
void BodyDamaged(FileCheck* check) {
  if (check->facts.body_past_end) {
    const std::string past_end = BodyPastEnd(check->facts);
    // The warning is rewritten where it stands, so the list keeps its order and the cut file is
    // reported once. With no such warning, the plain damage report below is added.
    for (FileProblem& problem : check->problems) {
      if (!problem.refused && problem.what == past_end) {
        problem.what = "the file is cut short: " + past_end;
        problem.refused = true;
        return;
      }
    }
  }
  Problem(check, "the body is damaged or cut short", true);
}

// Version 2.0 header bytes that no writer sets and readers ignore.
void CheckHeader20(std::string_view file, FileCheck* check) {
  // Unsigned bytes keep values from 128 up positive, for the comparison with 126 as well as for
  // the printed numbers.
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
      // A digit out of range is only a warning. For example, 200 in byte 21 is reported as body
      // length digit 1, since the body digits start at 20.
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
bool CheckPasswordBlock(const CfgFileCut& cut, size_t rest_size,
                        FileCheck* check) {
  // An empty block is how a file without a password looks, so there is nothing to inflate and the
  // check goes on.
  if (cut.block.empty()) return true;
  std::string stored;
  size_t consumed = 0;
  Status status = InflatePasswordBlock(cut.block, &stored, &consumed);
  if (!status.ok()) {
    Problem(check, "damaged password block", true);
    return false;
  }
  // This counts to the end of the file, beyond the kPasswordBlockSize bytes that the cut block can
  // hold. With 500 bytes after the header, a block at 400 and a stream of 20 bytes, 80 bytes
  // follow it. The inflate takes no more than the block holds, so the result cannot wrap.
  size_t after = rest_size - cut.block_at - consumed;
  if (after > 0) {
    Problem(check, Number(after) + " bytes follow the password block", false);
  }
  size_t zero = stored.find('\0');
  if (zero != std::string::npos) {
    Problem(check,
            "the stored password has a zero byte at offset " + Number(zero) +
                "; only the bytes before it count",
            false);
    // Cutting here makes the two tests below judge the password that ReadCfgFileParts compares,
    // not the raw stored bytes.
    stored.resize(zero);
  }
  // EncodePasswordBlock writes no block at all for an empty password, so a block that holds one
  // did not come from a save.
  if (stored.empty()) {
    Problem(check, "the password block holds the empty password", false);
  } else if (stored.size() > kMaxPassword) {
    Problem(check, "the stored password is longer than 255 bytes", false);
  }
  return true;
}

// Reads the unscrambled text into records, counts them, and notes a text
// that the next save would write differently.
void CheckText(std::string_view text, FormatVersion version, FileCheck* check) {
  // This configuration is scratch: it is filled to count its parts and to rebuild the text, then
  // dropped.
  std::unique_ptr<Config> cfg = NewCfg("", "", version);
  Status status = ParseBodyText(text, *cfg);
  if (!status.ok()) {
    Problem(check, "body text: " + status.message(), true);
    return;
  }
  check->facts.sections = cfg->sections.size();
  for (const Section& section : cfg->sections) {
    // Keys are added to the count already in the facts, which is 0 in a fresh FileCheck.
    check->facts.keys += section.keys.size();
  }
  const std::string rebuilt = BuildBodyText(*cfg);
  if (rebuilt != text) {
    // The comparison stops at the shorter text's length, so neither is read past its end. If one
    // is the start of the other, that length is the answer: 10 rebuilt bytes against the first 8
    // of them give offset 8.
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
  CfgFileCut cut;
  Status status = CutCfgFile(file, &cut);
  if (!status.ok()) {
    Problem(check, status.message(), true);
    return false;
  }
  const Header& header = cut.header;
  facts.header_read = true;
  facts.version = header.version;
  facts.text_length = header.text_length;
  facts.body_length = header.body_length;
  facts.body_size = cut.body.size();
  facts.block_size = cut.block.size();
  facts.has_password = !cut.block.empty();
  size_t rest_size = file.size() - kHeaderSize;

  if (header.version == FormatVersion::kVersion10) {
    check->notes.push_back(
        "version 1.0 file: it is read as it is and written as version 2.0 "
        "at its next change");
    return true;
  }
  CheckHeader20(file, check);
  // Reading refuses a file far longer than its header says before it looks
  // at the password block or the body, so the check stops there too.
  const Status size = CheckCfgFileSize(header, file.size());
  if (!size.ok()) Problem(check, size.message(), true);
  if (header.body_length > static_cast<int64_t>(rest_size)) {
    facts.body_past_end = true;
    Problem(check, BodyPastEnd(facts), false);
  }
  if ((header.text_length == 0) != (header.body_length == 0)) {
    Problem(check,
            "the header gives a text length of " + Number(header.text_length) +
                " with a body length of " + Number(header.body_length),
            false);
  }
  return CheckPasswordBlock(cut, rest_size, check) && size.ok();
}

Status CheckFileText(std::string_view file, std::string_view password,
                     FileCheck* check) {
  CfgFileParts parts;
  // The file is cut again and the password compared before anything is added to the check, so a
  // wrong password leaves the findings as they were.
  Status status = ReadCfgFileParts(file, password, &parts);
  if (!status.ok()) return status;

  TextBytes text;
  if (!parts.body.empty()) {
    // The sink only counts: a stream that goes past the declared length
    // has then given more bytes than it, a damaged one has not.
    size_t produced = 0;
    size_t consumed = 0;
    status = InflateAtMost(
        parts.body, parts.text_length, &text,
        [&produced](char*, size_t size, size_t at) { produced = at + size; },
        &consumed);
    if (!status.ok()) {
      // The inflate is given room for one byte past the limit, so for a declared length of 100 an
      // overlong stream brings the count to 101 or more.
      if (produced > parts.text_length) {
        Problem(check,
                "the body inflates past its declared length of " +
                    Number(parts.text_length) + " bytes",
                true);
      } else {
        BodyDamaged(check);
      }
      // The defect is recorded in the check, so the call itself succeeds; there is no complete
      // text to examine further.
      return Status::Ok();
    }
    check->facts.inflated_size = text.size();
    if (text.size() < parts.text_length) {
      Problem(check,
              "the body inflates to " + Number(text.size()) +
                  " bytes where the header gives " + Number(parts.text_length),
              false);
    }
    // Version 1.0 readers ignore what follows the stream, by definition.
    if (parts.version == FormatVersion::kVersion20 &&
        consumed < parts.body.size()) {
      Problem(check,
              Number(parts.body.size() - consumed) +
                  " bytes follow the end of the body's compressed stream",
              false);
    }
  }
  // Unscrambling has to come before the search for a zero byte, which means nothing in scrambled
  // text. The same routine scrambles in EncodeCfgFile and undoes it here.
  ScrambleBodyText(text.data(), text.size(), parts.stored_password);
  std::string_view whole(text.data(), text.size());
  size_t zero = whole.find('\0');
  if (zero != std::string_view::npos) {
    Problem(check,
            "the body text has a zero byte at offset " + Number(zero) +
                "; reading stops there",
            false);
    whole = whole.substr(0, zero);
  }
  CheckText(whole, parts.version, check);
  return Status::Ok();
}

}  // namespace morvalt
