// The inflate against zlib's own on streams at the edges of the format:
// every stream gives the same verdict, message, bytes and count of input
// taken both ways, and the verdict each edge calls for.

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "persist/compression.h"
#include "persist/fast_checksum.h"
#include "support/zlib_compress.h"

namespace morvalt {
namespace {

using morvalt_test::ZlibCompress;

// Deflate data written bit by bit, for blocks no compressor writes.
class Bits {
 public:
  // `count` bits of `value`, least significant first: header fields.
  Bits& Put(uint32_t value, int count) {
    for (int i = 0; i < count; ++i) Bit((value >> i) & 1);
    return *this;
  }
  // A Huffman code, most significant bit first.
  Bits& Code(uint32_t code, int length) {
    for (int i = length - 1; i >= 0; --i) Bit((code >> i) & 1);
    return *this;
  }
  Bits& Align() {
    used_ = 0;
    return *this;
  }
  Bits& Bytes(const std::string& bytes) {
    Align();
    data_ += bytes;
    return *this;
  }
  const std::string& data() const { return data_; }

 private:
  void Bit(uint32_t bit) {
    if (used_ == 0) data_.push_back('\0');
    data_.back() = static_cast<char>(data_.back() | bit << used_);
    used_ = (used_ + 1) % 8;
  }
  std::string data_;
  int used_ = 0;
};

// `deflate` wrapped as zlib wraps it, with the adler32 of `text`.
std::string Wrapped(const std::string& deflate, const std::string& text) {
  const uLong sum = adler32(1, reinterpret_cast<const Bytef*>(text.data()),
                            static_cast<uInt>(text.size()));
  std::string stream = "\x78\xda" + deflate;
  for (int shift = 24; shift >= 0; shift -= 8) {
    stream.push_back(static_cast<char>((sum >> shift) & 0xff));
  }
  return stream;
}

// A dynamic block of "ab" whose literal code gives 'a', 'b' and the end of
// the block two bits each, and 'c' too when `complete`: without 'c' a
// quarter of the code space is unused, and zlib refuses the block although
// no code of the data falls there.
std::string TwoBitLiterals(bool complete) {
  Bits bits;
  bits.Put(1, 1).Put(2, 2);             // the last block, dynamic codes
  bits.Put(0, 5).Put(0, 5).Put(14, 4);  // 257 + 0, 1 + 0, 4 + 14
  // Code lengths of the code-length code, in the format's order
  // 16 17 18 0 8 7 9 6 10 5 11 4 12 3 13 2 14 1: 0, 1, 2 and 18 take two
  // bits each, so 0 -> 00, 1 -> 01, 2 -> 10, 18 -> 11.
  for (int length : {0, 0, 2, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2}) {
    bits.Put(static_cast<uint32_t>(length), 3);
  }
  const int lengths_of_two = complete ? 3 : 2;  // from 'a' (97) on
  bits.Code(3, 2).Put(97 - 11, 7);              // 97 zeros
  for (int i = 0; i < lengths_of_two; ++i) bits.Code(2, 2);
  int zeros = 256 - 97 - lengths_of_two;
  bits.Code(3, 2).Put(138 - 11, 7);  // 138 zeros
  bits.Code(3, 2).Put(static_cast<uint32_t>(zeros - 138 - 11), 7);
  bits.Code(2, 2);  // the end of the block: 2 bits
  bits.Code(0, 2);  // one distance code, unused: 0 bits
  // 'a' 00, 'b' 01, then the end of the block: 10, or 11 after 'c' 10.
  bits.Code(0, 2).Code(1, 2).Code(complete ? 3 : 2, 2);
  return Wrapped(bits.data(), "ab");
}

// A block of the fixed codes: `symbols` as (code, length) pairs.
std::string FixedBlock(const std::vector<std::pair<uint32_t, int>>& symbols,
                       const std::string& text) {
  Bits bits;
  bits.Put(1, 1).Put(1, 2);
  for (const auto& symbol : symbols) bits.Code(symbol.first, symbol.second);
  return Wrapped(bits.data(), text);
}

constexpr std::pair<uint32_t, int> kLiteralA{0x30 + 'a', 8};
constexpr std::pair<uint32_t, int> kLengthThree{1, 7};  // symbol 257
constexpr std::pair<uint32_t, int> kDistanceOne{0, 5};
constexpr std::pair<uint32_t, int> kEndOfBlock{0, 7};

std::string StoredBlock(uint16_t length, uint16_t check,
                        const std::string& bytes) {
  Bits bits;
  bits.Put(1, 1).Put(0, 2).Align().Put(length, 16).Put(check, 16);
  bits.Bytes(bytes);
  return Wrapped(bits.data(), bytes);
}

// About 300 kB that compresses well: many of the inflate's runs.
std::string LargeText() {
  std::string text;
  for (int i = 0; text.size() < 300000; ++i) {
    text += "[Section" + std::to_string(i % 977) + "]\r\nKey" +
            std::to_string(i) + "=" + std::string(i % 40, 'v') + "\r\n";
  }
  return text;
}

// Text whose repeats lie more than 256 bytes back.
std::string FarRepeats() {
  std::string block;
  uint32_t seed = 7;
  for (int i = 0; i < 2000; ++i) {
    seed = seed * 1103515245 + 12345;
    block.push_back(static_cast<char>('a' + (seed >> 16) % 26));
  }
  std::string text;
  for (int i = 0; i < 200; ++i) text += block;
  return text;
}

std::string WithOpening(std::string stream, const char* opening) {
  stream[0] = opening[0];
  stream[1] = opening[1];
  return stream;
}

struct Outcome {
  bool ok = false;
  std::string message;
  size_t consumed = 0;
  std::string seen;    // what the sink saw, in order
  std::string output;  // on success
};

using InflateFunction = Status (*)(std::string_view, size_t, TextBytes*,
                                   const InflateSteps&, size_t*);

// The sink stops keeping after `keep_runs` runs (0: never).
Outcome InflateWith(InflateFunction inflate, const std::string& stream,
                    size_t max_output, int keep_runs = 0) {
  Outcome outcome;
  TextBytes output;
  InflateSteps steps;
  int runs = 0;
  steps.sink = [&](char* run, size_t size, size_t at) {
    EXPECT_EQ(at, outcome.seen.size());
    outcome.seen.append(run, size);
    return keep_runs == 0 || ++runs < keep_runs;
  };
  Status status =
      inflate(stream, max_output, &output, steps, &outcome.consumed);
  outcome.ok = status.ok();
  outcome.message = status.message();
  if (status.ok()) outcome.output.assign(output.data(), output.size());
  return outcome;
}

struct Case {
  const char* name;
  std::string stream;
  size_t max_output;
  const char* expected;  // the text on success, or what the message says
  bool accepted;
  int keep_runs = 0;
};

std::vector<Case> Cases() {
  const std::string large = LargeText();
  const std::string stream = ZlibCompress(large);
  const std::string far = FarRepeats();
  const std::string far_stream = ZlibCompress(far);
  const size_t size = large.size();
  std::vector<Case> cases = {
      {"level 9", stream, size, "", true},
      {"bytes after the stream", stream + "trailing", size, "", true},
      {"level 0", ZlibCompress(large, 0), size, "", true},
      {"empty text", ZlibCompress(""), 10, "", true},
      {"a byte past the limit", stream, size - 1, "past its declared", false},
      {"cut in the deflate data", stream.substr(0, stream.size() / 2), size,
       "damaged", false},
      {"no input", "", 10, "damaged", false},
      {"one byte", "\x78", 10, "damaged", false},
      {"only the opening", "\x78\xda", 10, "damaged", false},
      {"wrong check digits", WithOpening(stream, "\x78\xdb"), size, "damaged",
       false},
      {"not deflate", WithOpening(stream, "\x79\x18"), size, "damaged", false},
      {"window over 32 KiB", WithOpening(stream, "\x88\x1c"), size, "damaged",
       false},
      {"preset dictionary",
       "\x78\x20" + std::string(4, '\1') + stream.substr(2), size, "damaged",
       false},
      // zlib keeps 256 bytes of such a stream between its calls: whether a
      // distance is refused depends on where the output runs start.
      {"256-byte window", WithOpening(far_stream, "\x08\x1d"), far.size(), "",
       false},
      {"32 KiB window, far repeats", far_stream, far.size(), "", true},
      {"complete two-bit literals", TwoBitLiterals(true), 10, "ab", true},
      {"incomplete literal code", TwoBitLiterals(false), 10, "damaged", false},
      {"a repeat of one byte back",
       FixedBlock({kLiteralA, kLengthThree, kDistanceOne, kEndOfBlock}, "aaaa"),
       10, "aaaa", true},
      {"a distance before the start",
       FixedBlock({kLengthThree, kDistanceOne, kEndOfBlock}, "aaa"), 10,
       "damaged", false},
      {"literal/length symbol 286",
       FixedBlock({kLiteralA, {0xc6, 8}, kEndOfBlock}, "a"), 10, "damaged",
       false},
      {"distance symbol 30",
       FixedBlock({kLiteralA, kLengthThree, {30, 5}, kEndOfBlock}, "aaaa"), 10,
       "damaged", false},
      {"stored block", StoredBlock(3, 0xfffc, "xyz"), 10, "xyz", true},
      {"stored lengths disagree", StoredBlock(3, 0, "xyz"), 10, "damaged",
       false},
      {"block type 3", Wrapped(Bits().Put(1, 1).Put(3, 2).data(), ""), 10,
       "damaged", false},
      {"sink stops after one run", stream, size, "", true, 1},
  };
  // That of the small window is zlib's, whichever it is.
  for (Case& c : cases) {
    if (std::string(c.name) == "256-byte window") {
      c.accepted = InflateWith(InflateUntilWithZlib, c.stream, c.max_output).ok;
    }
  }
  for (size_t cut = 1; cut <= 4; ++cut) {
    cases.push_back({"cut in the checksum",
                     stream.substr(0, stream.size() - cut), size, "damaged",
                     false});
  }
  for (size_t byte = 1; byte <= 4; ++byte) {
    std::string changed = stream;
    changed[changed.size() - byte] ^= 0x10;
    cases.push_back({"checksum changed", changed, size, "damaged", false});
  }
  return cases;
}

TEST(InflateTest, MatchesZlibOnEdgeStreams) {
  const std::string large = LargeText();
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    const Outcome fast =
        InflateWith(InflateUntil, c.stream, c.max_output, c.keep_runs);
    const Outcome zlib =
        InflateWith(InflateUntilWithZlib, c.stream, c.max_output, c.keep_runs);
    EXPECT_EQ(fast.ok, zlib.ok);
    EXPECT_EQ(fast.message, zlib.message);
    EXPECT_EQ(fast.consumed, zlib.consumed);
    EXPECT_EQ(fast.seen, zlib.seen);
    EXPECT_EQ(fast.output, zlib.output);
    EXPECT_EQ(fast.ok, c.accepted);
    if (!c.accepted) {
      EXPECT_NE(fast.message.find(c.expected), std::string::npos)
          << fast.message;
    } else if (*c.expected != '\0') {
      EXPECT_EQ(fast.output, c.expected);
    } else if (c.keep_runs == 0 && c.max_output == large.size()) {
      EXPECT_EQ(fast.output, large);
    }
  }
}

TEST(InflateTest, ConsumedEndsAtTheStream) {
  const std::string stream = ZlibCompress(LargeText());
  const Outcome outcome =
      InflateWith(InflateUntil, stream + "after", LargeText().size());
  ASSERT_TRUE(outcome.ok);
  EXPECT_EQ(outcome.consumed, stream.size());
}

TEST(InflateTest, FastChecksumAgreesWithZlib) {
  const std::string text = LargeText();
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  for (size_t size : {size_t{0}, size_t{1}, size_t{5551}, size_t{5552},
                      size_t{65537}, text.size()}) {
    SCOPED_TRACE(size);
    uint32_t sum = FastAdler32(1, bytes, size / 3);
    sum = FastAdler32(sum, bytes + size / 3, size - size / 3);
    EXPECT_EQ(sum, adler32(1, bytes, static_cast<uInt>(size)));
  }
}

}  // namespace
}  // namespace morvalt
