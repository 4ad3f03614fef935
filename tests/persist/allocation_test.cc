// A header cannot make the reader allocate what the file does not hold, and
// an open's memory follows the text it really reads. The global operator new
// is replaced here to record the largest single request and the most bytes
// in use at once while a recorder is alive; otherwise it only forwards to
// malloc. zlib's memory comes through it too.

#include <gtest/gtest.h>
#include <malloc.h>
#include <zlib.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>

#include "persist/body_reader.h"
#include "persist/file_image.h"
#include "persist/header.h"
#include "persist/open.h"
#include "persist/persist_test_util.h"
#include "store/registry.h"
#include "support/file_bytes.h"
#include "support/temp_dir.h"

namespace {

std::atomic<bool> g_recording{false};
std::atomic<size_t> g_largest{0};
// Bytes in use counted from the recorder's start: blocks freed then that
// were taken before it count as negative, so the peak never overstates.
std::atomic<int64_t> g_in_use{0};
std::atomic<int64_t> g_peak{0};

void RecordTaken(void* p, size_t size) {
  size_t largest = g_largest.load(std::memory_order_relaxed);
  while (size > largest && !g_largest.compare_exchange_weak(
                               largest, size, std::memory_order_relaxed)) {
  }
  const auto usable = static_cast<int64_t>(malloc_usable_size(p));
  const int64_t now =
      g_in_use.fetch_add(usable, std::memory_order_relaxed) + usable;
  int64_t peak = g_peak.load(std::memory_order_relaxed);
  while (now > peak &&
         !g_peak.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
  }
}

void Release(void* p) {
  if (p != nullptr && g_recording.load(std::memory_order_relaxed)) {
    g_in_use.fetch_sub(static_cast<int64_t>(malloc_usable_size(p)),
                       std::memory_order_relaxed);
  }
  std::free(p);
}

}  // namespace

void* operator new(std::size_t size) {
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p == nullptr) throw std::bad_alloc();
  if (g_recording.load(std::memory_order_relaxed)) RecordTaken(p, size);
  return p;
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p != nullptr && g_recording.load(std::memory_order_relaxed)) {
    RecordTaken(p, size);
  }
  return p;
}

void operator delete(void* p) noexcept { Release(p); }
void operator delete(void* p, std::size_t) noexcept { Release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { Release(p); }

namespace morvalt {
namespace {

// Records the largest single request made through operator new during its
// life, and the most bytes it held at once.
class LargestAllocation {
 public:
  LargestAllocation() {
    g_largest.store(0);
    g_in_use.store(0);
    g_peak.store(0);
    g_recording.store(true);
  }
  ~LargestAllocation() { g_recording.store(false); }
  size_t bytes() const { return g_largest.load(); }
  size_t peak() const { return static_cast<size_t>(g_peak.load()); }
};

constexpr size_t kMiB = size_t{1} << 20;

// One zlib stream of `piece` repeated `count` times after `head`, made
// without the whole text in memory.
std::string DeflatedRepeats(std::string_view head, std::string_view piece,
                            size_t count, int level = 9) {
  z_stream stream{};
  if (deflateInit(&stream, level) != Z_OK) throw std::runtime_error("deflate");
  std::string chunk(head);
  std::string out;
  unsigned char buffer[64 * 1024];
  size_t left = count;
  int flush = Z_NO_FLUSH;
  do {
    // About a megabyte of text at a time.
    while (left > 0 && chunk.size() < kMiB) {
      chunk.append(piece);
      --left;
    }
    if (left == 0) flush = Z_FINISH;
    stream.next_in = reinterpret_cast<Bytef*>(&chunk[0]);
    stream.avail_in = static_cast<uInt>(chunk.size());
    int result;
    do {
      stream.next_out = buffer;
      stream.avail_out = sizeof buffer;
      result = deflate(&stream, flush);
      out.append(reinterpret_cast<char*>(buffer),
                 sizeof buffer - stream.avail_out);
    } while (stream.avail_out == 0 ||
             (flush == Z_FINISH && result != Z_STREAM_END));
    chunk.clear();
  } while (flush != Z_FINISH);
  deflateEnd(&stream);
  return out;
}

// The bytes an open of `file` holds at most, the file itself not counted.
size_t OpenPeak(const std::string& file) {
  morvalt_test::TempDir dir;
  const std::string path = dir.File("measured.cfg");
  morvalt_test::WriteBytes(path, file);
  size_t peak;
  {
    LargestAllocation recorder;
    Config* cfg = nullptr;
    EXPECT_TRUE(OpenCfg(path, "", &cfg).ok());
    peak = recorder.peak();
  }
  ReleaseAllCfgs();
  return peak;
}

// A 30-byte header claiming `text_length` with a body of `body.size()`
// bytes after it.
std::string ClaimingFile(uint32_t text_length, const std::string& body) {
  unsigned char header[kHeaderSize];
  EncodeHeader(text_length, static_cast<uint32_t>(body.size()), header);
  return std::string(reinterpret_cast<char*>(header), kHeaderSize) + body;
}

TEST(AllocationBound, RecorderSeesLargeRequests) {
  // The check below means something only if requests reach the recorder.
  LargestAllocation recorder;
  std::string big(3 * kMiB, 'x');
  EXPECT_EQ(big[kMiB], 'x');
  EXPECT_GE(recorder.bytes(), 3 * kMiB);
}

TEST(AllocationBound, FortyByteFileClaimingHugeText) {
  const std::string empty_stream = morvalt_test::ZlibCompress("");
  std::string digits_beyond_126 =
      ClaimingFile(0, "x\xDA\x01\x02\x03\x04\x05\x06\x07\x08");
  for (size_t i = 15; i < 19; ++i) digits_beyond_126[i] = '\xFF';
  static const struct {
    const char* what;
    std::string file;
  } kCases[] = {
      {"damaged body",
       ClaimingFile(kMaxLength, "x\xDA\x01\x02\x03\x04\x05\x06\x07\x08")},
      {"short stream and two bytes",
       ClaimingFile(kMaxLength,
                    empty_stream + std::string(10 - empty_stream.size(), 'z'))},
      {"digits beyond 126", digits_beyond_126},
      {"version 1.0",
       morvalt_test::Version10File("260144640", "<cfg:mem></cfg:mem>")},
  };
  for (const auto& c : kCases) {
    DecodedCfgFile decoded;
    size_t largest;
    {
      LargestAllocation recorder;
      (void)DecodeCfgFile(c.file, "", &decoded);  // refused or read: both fine
      largest = recorder.bytes();
    }
    EXPECT_LT(largest, kMiB) << c.what << " (" << c.file.size() << " bytes)";
  }
}

TEST(AllocationBound, OpeningFortyByteFileClaimingHugeText) {
  morvalt_test::TempDir dir;
  const std::string path = dir.File("claims.cfg");
  const std::string empty_stream = morvalt_test::ZlibCompress("");
  morvalt_test::WriteBytes(
      path,
      ClaimingFile(kMaxLength,
                   empty_stream + std::string(10 - empty_stream.size(), 'z')));
  ASSERT_EQ(morvalt_test::ReadBytes(path).size(), 40u);
  size_t largest;
  {
    LargestAllocation recorder;
    Config* cfg = nullptr;
    (void)OpenCfg(path, "", &cfg);  // refused or read: both fine
    largest = recorder.bytes();
  }
  ReleaseAllCfgs();
  EXPECT_LT(largest, kMiB);
}

TEST(AllocationBound, TextMemoryFollowsWhatTheBodyInflatesTo) {
  // One megabyte of text behind a header that claims 260 MB.
  auto cfg = NewCfg("", "", FormatVersion::kVersion20);
  cfg->memo.assign(kMiB, 'm');
  std::string file;
  ASSERT_TRUE(EncodeCfgFile(*cfg, &file).ok());
  EncodeBase127(kMaxLength, reinterpret_cast<unsigned char*>(&file[15]));

  DecodedCfgFile decoded;
  size_t largest;
  {
    LargestAllocation recorder;
    ASSERT_TRUE(DecodeCfgFile(file, "", &decoded).ok());
    largest = recorder.bytes();
  }
  EXPECT_EQ(decoded.text().size(), kMiB + 19);
  EXPECT_LT(largest, 8 * kMiB);
}

// The same on the second thread's reader, whose storage may grow ahead to
// all the room the header claims once the text comes near it: a text far
// short of its claim grows with what arrives, never to the claim.
TEST(AllocationBound, TextReadAlongsideFollowsWhatTheBodyInflatesTo) {
  // Letters that deflate little, so that the body could hold the claim.
  auto cfg = NewCfg("", "", FormatVersion::kVersion20);
  uint64_t state = 20261224;
  cfg->memo.resize(3 * kMiB / 2);
  for (char& c : cfg->memo) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    c = static_cast<char>('a' + (state >> 59));
  }
  std::string file;
  ASSERT_TRUE(EncodeCfgFile(*cfg, &file).ok());
  constexpr auto kClaim = static_cast<uint32_t>(100 * kMiB);
  EncodeBase127(kClaim, reinterpret_cast<unsigned char*>(&file[15]));
  CfgFileParts parts;
  ASSERT_TRUE(ReadCfgFileParts(file, "", &parts).ok());
  if (!InflatesAlongside(parts)) GTEST_SKIP() << "one processor";

  morvalt_test::TempDir dir;
  const std::string path = dir.File("claims_more.cfg");
  morvalt_test::WriteBytes(path, file);
  size_t largest;
  Config* opened = nullptr;
  {
    LargestAllocation recorder;
    ASSERT_TRUE(OpenCfg(path, "", &opened).ok());
    largest = recorder.bytes();
  }
  EXPECT_EQ(opened->memo, cfg->memo);
  ReleaseAllCfgs();
  EXPECT_LT(largest, 4 * cfg->memo.size());
}

TEST(AllocationBound, RecorderSeesBytesHeldAtOnce) {
  LargestAllocation recorder;
  {
    std::string first(2 * kMiB, 'x');
    std::string second(2 * kMiB, 'y');
    EXPECT_NE(first[kMiB], second[kMiB]);
  }
  std::string third(kMiB, 'z');
  EXPECT_EQ(third[0], 'z');
  EXPECT_GE(recorder.peak(), 4 * kMiB);
  EXPECT_LT(recorder.peak(), 5 * kMiB);
}

// A body of zeros: the text ends at its first byte, so opening it costs
// little whatever the header claims and however far the zeros go. Both
// readers are tried: a header claiming what the body could hold is read on
// a second thread (on a machine with more than one processor), here a body
// deflated at level 1, which is larger; a claim beyond it on the caller's.
TEST(AllocationBound, ZeroBodyOpensWithSmallPeak) {
  const std::string zeros(64 * 1024, '\0');
  static const struct {
    const char* what;
    int level;
    uint32_t claim;
  } kCases[] = {
      {"in order", 9, kMaxLength},
      {"alongside", 1, 240 * kMiB},
  };
  for (const auto& c : kCases) {
    const std::string body = DeflatedRepeats("", zeros, 2048, c.level);
    const std::string file = ClaimingFile(c.claim, body);  // 128 MiB of zeros
    ASSERT_LT(file.size(), 2 * kMiB) << c.what;
    CfgFileParts parts;
    ASSERT_TRUE(ReadCfgFileParts(file, "", &parts).ok());
    EXPECT_EQ(InflatesAlongside(parts),
              c.level == 1 && std::thread::hardware_concurrency() > 1)
        << c.what;
    EXPECT_LT(OpenPeak(file), kMiB) << c.what;

    DecodedCfgFile decoded;
    size_t peak;
    {
      LargestAllocation recorder;
      ASSERT_TRUE(DecodeCfgFile(file, "", &decoded).ok()) << c.what;
      peak = recorder.peak();
    }
    EXPECT_TRUE(decoded.text().empty()) << c.what;
    EXPECT_LT(peak, kMiB) << c.what;
  }
}

// What an open holds at most against the text it reads, for texts whose
// records cost the most against their length: empty sections. Each costs
// 38 bytes of text and 136 of records (a list node of two names, a key
// list, a position, an order and an unbuilt key index), so with the whole
// text held while it is parsed an open peaks at about 4.6 times the text
// (5.6 while an unbuilt index took 40 bytes and nodes were padded to 16).
TEST(AllocationBound, OpenOfEmptySectionsPeaksBelowFiveTimesItsText) {
  constexpr std::string_view kHead = "<cfg:mem></cfg:mem>";
  constexpr std::string_view kSection =
      "<sec:nam></sec:nam><sec:mem></sec:mem>";
  constexpr size_t kSections = 400 * 1000;
  const size_t text = kHead.size() + kSections * kSection.size();
  const std::string body = DeflatedRepeats(kHead, kSection, kSections);
  const std::string file = ClaimingFile(static_cast<uint32_t>(text), body);
  const size_t peak = OpenPeak(file);
  EXPECT_LE(peak, 5 * text + kMiB)
      << "peak " << peak << " for a text of " << text << " bytes";
}

}  // namespace
}  // namespace morvalt
