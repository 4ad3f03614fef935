// The limits, written the plain way a host program would write them.

#include "reference_limits.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#if defined(MORVALT_BENCH_HAVE_LIBDEFLATE)
#include <libdeflate.h>
#endif

#include <array>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "platform/nocase.h"

namespace morvalt_bench {
namespace {

// Does little more than the work that loading, saving and looking up cannot avoid, as a yardstick
// for the benchmarks. ReadAndInflate and ReadAndInflateWhole load the file through ReadWhole, skip
// kHeaderSize bytes and decode the zlib stream behind them; CompressAndWrite produces that same
// layout. FoldedMap runs names through Fold both when built and when searched, so the two sides
// meet on one spelling.
constexpr size_t kHeaderSize = 30;

[[noreturn]] void Fail(const char* what, const std::string& path) {
  std::perror((std::string(what) + " " + path).c_str());
  std::exit(1);
}

// Uninitialised bytes, as a reader that fills them at once would take.
std::unique_ptr<unsigned char[]> Buffer(size_t size) {
  // Plain new[] leaves the bytes unset; std::make_unique would zero them and add that pass to the
  // timed work.
  return std::unique_ptr<unsigned char[]>(new unsigned char[size]);
}

const std::array<unsigned char, 256>& FoldTable() {
  static const std::array<unsigned char, 256> table = [] {
    std::array<unsigned char, 256> made{};
    for (int c = 0; c < 256; ++c) {
      made[c] = morvalt::FoldCase(static_cast<unsigned char>(c));
    }
    return made;
  }();
  return table;
}

void Fold(const char* name, std::string& out) {
  const std::array<unsigned char, 256>& fold = FoldTable();
  out.assign(name);
  // Where char is signed, byte 0xE9 reads as -23; the cast to unsigned char makes it index 233.
  for (char& c : out)
    c = static_cast<char>(fold[static_cast<unsigned char>(c)]);
}

// The whole file at `path` in a fresh buffer; its size in `*size`.
std::unique_ptr<unsigned char[]> ReadWhole(const std::string& path,
                                           size_t* size) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) Fail("open", path);
  struct stat info;
  if (::fstat(fd, &info) != 0) Fail("stat", path);
  *size = static_cast<size_t>(info.st_size);
  std::unique_ptr<unsigned char[]> file = Buffer(*size);
  size_t got = 0;
  // read may return less than asked, so the loop goes on from `got`; 0 means the file ended before
  // the size fstat gave, and fails too.
  while (got < *size) {
    ssize_t n = ::read(fd, file.get() + got, *size - got);
    if (n <= 0) Fail("read", path);
    got += static_cast<size_t>(n);
  }
  ::close(fd);
  return file;
}

}  // namespace

size_t ReadAndInflate(const std::string& path, size_t text_size) {
  size_t size = 0;
  std::unique_ptr<unsigned char[]> file = ReadWhole(path, &size);
  std::unique_ptr<unsigned char[]> text = Buffer(text_size + 1);
  // Room on entry, bytes produced on return: a longer text fails, a shorter one passes with its
  // own size.
  uLongf produced = static_cast<uLongf>(text_size);
  if (::uncompress(text.get(), &produced, file.get() + kHeaderSize,
                   static_cast<uLong>(size - kHeaderSize)) != Z_OK) {
    Fail("inflate", path);
  }
  benchmark::DoNotOptimize(text.get());
  return produced;
}

size_t ReadAndInflateWhole(const std::string& path, size_t text_size) {
#if defined(MORVALT_BENCH_HAVE_LIBDEFLATE)
  size_t size = 0;
  std::unique_ptr<unsigned char[]> file = ReadWhole(path, &size);
  std::unique_ptr<unsigned char[]> text = Buffer(text_size + 1);
  // Made on the first call, then shared and not freed, so later timings leave its setup out; one
  // thread at a time may use it.
  static libdeflate_decompressor* const decompressor =
      libdeflate_alloc_decompressor();
  size_t taken = 0;  // the password block follows the stream
  size_t produced = 0;
  if (decompressor == nullptr ||
      libdeflate_zlib_decompress_ex(decompressor, file.get() + kHeaderSize,
                                    size - kHeaderSize, text.get(), text_size,
                                    &taken, &produced) != LIBDEFLATE_SUCCESS) {
    Fail("inflate", path);
  }
  benchmark::DoNotOptimize(text.get());
  return produced;
#else
  (void)text_size;
  Fail("libdeflate is not built in for", path);
#endif
}

bool HasWholeBufferInflate() {
#if defined(MORVALT_BENCH_HAVE_LIBDEFLATE)
  return true;
#else
  return false;
#endif
}

size_t CompressAndWrite(const std::string& text, const std::string& path) {
  uLongf size = ::compressBound(static_cast<uLong>(text.size()));
  std::unique_ptr<unsigned char[]> body = Buffer(size);
  if (::compress2(body.get(), &size,
                  reinterpret_cast<const Bytef*>(text.data()),
                  static_cast<uLong>(text.size()), 9) != Z_OK) {
    Fail("compress", path);
  }
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) Fail("create", path);
  // Zeros hold the header's place so that the stream starts at byte 30, where ReadAndInflate looks
  // for it.
  unsigned char header[kHeaderSize] = {};
  if (::write(fd, header, sizeof header) !=
          static_cast<ssize_t>(sizeof header) ||
      ::write(fd, body.get(), size) != static_cast<ssize_t>(size)) {
    Fail("write", path);
  }
  if (::close(fd) != 0) Fail("close", path);
  // compress2 has cut the size from the bound to the real length. The header is not counted: for
  // 1000 returned, the file has 1030 bytes.
  return size;
}

// Keeps pointers to the value texts, not copies, so `sections` must outlive the map unchanged.
FoldedMap::FoldedMap(const std::vector<SectionData>& sections) {
  sections_.reserve(sections.size());
  std::string folded;
  for (const SectionData& section : sections) {
    Fold(section.name.c_str(), folded);
    // Sections whose names fold alike share one entry.
    Keys& keys = sections_[folded];
    keys.reserve(section.keys.size());
    for (const KeyData& key : section.keys) {
      Fold(key.name.c_str(), folded);
      // emplace keeps the first value: with Port=1 and then PORT=2 in one section, Find gives 1.
      keys.emplace(folded, key.value.c_str());
    }
  }
}

// The buffers keep their capacity between calls, which spares repeated lookups an allocation; as
// they are shared, one map serves one thread at a time.
const char* FoldedMap::Find(const char* section, const char* key) const {
  Fold(section, section_buffer_);
  auto found = sections_.find(section_buffer_);
  if (found == sections_.end()) return nullptr;
  Fold(key, key_buffer_);
  auto value = found->second.find(key_buffer_);
  return value == found->second.end() ? nullptr : value->second;
}

size_t FoldedMap::Walk() const {
  size_t seen = 0;
  for (const auto& section : sections_) {
    // Without these the compiler could drop the loads and leave little but the count.
    benchmark::DoNotOptimize(section.first.data());
    for (const auto& key : section.second) {
      benchmark::DoNotOptimize(key.first.data());
      benchmark::DoNotOptimize(key.second);
      ++seen;
    }
  }
  return seen;
}

}  // namespace morvalt_bench
