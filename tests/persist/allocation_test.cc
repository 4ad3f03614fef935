// A header cannot make the reader allocate what the file does not hold. The
// global operator new is replaced here to record the largest single request
// while a recorder is alive; otherwise it only forwards to malloc.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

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

}  // namespace

void* operator new(std::size_t size) {
  if (g_recording.load(std::memory_order_relaxed)) {
    size_t largest = g_largest.load(std::memory_order_relaxed);
    while (size > largest && !g_largest.compare_exchange_weak(
                                 largest, size, std::memory_order_relaxed)) {
    }
  }
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace morvalt {
namespace {

// Records the largest single request made through operator new during its
// life.
class LargestAllocation {
 public:
  LargestAllocation() {
    g_largest.store(0);
    g_recording.store(true);
  }
  ~LargestAllocation() { g_recording.store(false); }
  size_t bytes() const { return g_largest.load(); }
};

constexpr size_t kMiB = size_t{1} << 20;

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

}  // namespace
}  // namespace morvalt
