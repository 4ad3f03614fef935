// zlib calls: compress2 at level 9, and a bounded streaming inflate.

#include "persist/compression.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <new>

namespace morvalt {
namespace {

// Deflate cannot expand data by more than about 1032 to 1, so a first
// allocation of this much is what the input can really hold.
constexpr size_t kMaxInflateRatio = 1032;
constexpr size_t kMinFirstAllocation = 1024;
// The output is handed to the sink in runs that stay in a core's cache.
constexpr size_t kRunSize = 128 * 1024;
// An output starts no larger than this, whatever the stream may hold: a body
// whose text ends early costs no more than it.
constexpr size_t kFirstOutput = 64 * 1024;
// What follows the kept output is inflated into this much, over and over.
constexpr size_t kScratchRunSize = 16 * 1024;

// The size after `size` for an output that is full: twice as large, but at
// once `room` (all the stream can still need) when that is less than three
// times as large, so a text as long as the header says is not copied again
// near its end; past `room` on to `limit`, twice as large each time.
size_t NextOutputSize(size_t size, size_t room, size_t limit) {
  const size_t next = size < room && room / 3 < size ? room : size * 2;
  return std::min(next, limit);
}

// An inflate's state, ended however the inflate ends.
struct ZlibStream {
  z_stream stream{};
  bool started = false;
  ZlibStream() = default;
  ZlibStream(const ZlibStream&) = delete;
  ZlibStream& operator=(const ZlibStream&) = delete;
  ~ZlibStream() {
    if (started) inflateEnd(&stream);
  }
};

// zlib's memory comes through operator new like the rest of the library's,
// and memory it cannot get is std::bad_alloc from the call that wanted it,
// not a damaged stream. zlib sees a null pointer: no exception crosses it.
voidpf ZlibAlloc(voidpf, uInt items, uInt size) {
  if (size != 0 && items > SIZE_MAX / size) return Z_NULL;
  return ::operator new (size_t{items} * size, std::nothrow);
}

void ZlibFree(voidpf, voidpf address) { ::operator delete(address); }

}  // namespace

size_t CompressedSizeBound(size_t length) {
  return compressBound(static_cast<uLong>(length));
}

Status CompressLevel9(std::string_view input, unsigned char* output,
                      size_t* output_size) {
  // compress2's steps, with zlib's memory from ZlibAlloc.
  z_stream stream{};
  stream.zalloc = ZlibAlloc;
  stream.zfree = ZlibFree;
  int result = deflateInit(&stream, 9);
  if (result == Z_MEM_ERROR) throw std::bad_alloc();
  if (result != Z_OK) return Status::Refused("compression failed");
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
  stream.avail_in = static_cast<uInt>(input.size());
  stream.next_out = output;
  stream.avail_out = static_cast<uInt>(*output_size);
  result = deflate(&stream, Z_FINISH);
  const size_t produced = static_cast<size_t>(stream.total_out);
  deflateEnd(&stream);
  if (result == Z_MEM_ERROR) throw std::bad_alloc();
  if (result != Z_STREAM_END) {
    return Status::Refused(result == Z_OK || result == Z_BUF_ERROR
                               ? "compressed data too large"
                               : "compression failed");
  }
  *output_size = produced;
  return Status::Ok();
}

size_t InflateRoom(size_t input_size, size_t max_output) {
  size_t first =
      std::min(max_output, input_size * kMaxInflateRatio + kMinFirstAllocation);
  // One byte beyond the limit shows a stream that goes on past it.
  return first + (first == max_output ? 1 : 0);
}

Status InflateAtMost(std::string_view input, size_t max_output,
                     TextBytes* output, const InflatedRunSink& sink,
                     size_t* consumed) {
  InflateSteps steps;
  if (sink) {
    steps.sink = [&sink](char* run, size_t size, size_t at) {
      sink(run, size, at);
      return true;
    };
  }
  return InflateUntil(input, max_output, output, steps, consumed);
}

Status InflateUntil(std::string_view input, size_t max_output,
                    TextBytes* output, const InflateSteps& steps,
                    size_t* consumed) {
  TextBytes& buffer = *output;
  const size_t room = InflateRoom(input.size(), max_output);
  const size_t limit = max_output + 1;  // shows a stream going past the max
  auto grow = [&](size_t size, size_t keep) {
    if (steps.grow) {
      steps.grow(&buffer, size, keep);
    } else {
      buffer.resize(size);
    }
  };
  if (consumed) *consumed = 0;
  if (buffer.size() < std::min(room, kFirstOutput)) {
    grow(std::min(room, kFirstOutput), 0);
  }
  ZlibStream zlib;
  z_stream& stream = zlib.stream;
  stream.zalloc = ZlibAlloc;
  stream.zfree = ZlibFree;
  const int started = inflateInit(&stream);
  if (started != Z_OK) {
    if (started == Z_MEM_ERROR) throw std::bad_alloc();
    return Status::Corrupt("inflate failed");
  }
  zlib.started = true;
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
  stream.avail_in = static_cast<uInt>(input.size());

  size_t produced = 0;
  size_t kept = 0;  // the bytes of the output, once the sink stops keeping
  bool keeping = true;
  char scratch[kScratchRunSize];
  int result = Z_OK;
  while (result == Z_OK) {
    char* into = scratch;
    size_t space;
    if (keeping) {
      if (produced == buffer.size()) {
        const size_t grown = NextOutputSize(buffer.size(), room, limit);
        if (grown <= buffer.size()) break;
        grow(grown, produced);
      }
      into = buffer.data() + produced;
      space = std::min(buffer.size() - produced, kRunSize);
    } else {
      // As far as a kept output could have grown, and no further.
      if (produced >= limit) break;
      space = std::min(sizeof scratch, limit - produced);
    }
    stream.next_out = reinterpret_cast<Bytef*>(into);
    stream.avail_out = static_cast<uInt>(space);
    result = inflate(&stream, Z_NO_FLUSH);
    const size_t run = space - stream.avail_out;
    if (keeping && steps.sink && run > 0) {
      keeping = steps.sink(into, run, produced);
      if (!keeping) kept = produced + run;
    }
    produced += run;
    if (result == Z_BUF_ERROR && stream.avail_out > 0) break;  // input ran out
    if (result == Z_BUF_ERROR) result = Z_OK;  // just needs more room
  }
  if (consumed) *consumed = static_cast<size_t>(stream.total_in);
  if (result == Z_MEM_ERROR) throw std::bad_alloc();
  if (produced > max_output) {
    return Status::Corrupt("body inflates past its declared length");
  }
  if (result != Z_STREAM_END) {
    return Status::Corrupt("compressed data is damaged or cut short");
  }
  if (keeping) kept = produced;
  buffer.resize(kept);
  return Status::Ok();
}

}  // namespace morvalt
