// zlib calls: compress2 at level 9, a level-9 deflate fed in pieces, and a
// bounded streaming inflate.

#include "persist/compression.h"

#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <new>
#include <stdexcept>

#include "persist/fast_checksum.h"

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

// zlib's memory from a DeflateMemory.
voidpf KeptZlibAlloc(voidpf memory, uInt items, uInt size) {
  if (size != 0 && items > SIZE_MAX / size) return Z_NULL;
  return static_cast<DeflateMemory*>(memory)->Take(size_t{items} * size);
}

void KeptZlibFree(voidpf memory, voidpf address) {
  static_cast<DeflateMemory*>(memory)->Give(address);
}

// What a new state's blocks come from, and the count of their bytes.
struct CountedAlloc {
  DeflateMemory* memory;
  size_t bytes = 0;
};

voidpf CountedZlibAlloc(voidpf counted, uInt items, uInt size) {
  auto& count = *static_cast<CountedAlloc*>(counted);
  voidpf block = count.memory != nullptr
                     ? KeptZlibAlloc(count.memory, items, size)
                     : ZlibAlloc(Z_NULL, items, size);
  if (block != Z_NULL) count.bytes += size_t{items} * size;
  return block;
}

void CountedZlibFree(voidpf counted, voidpf address) {
  auto& count = *static_cast<CountedAlloc*>(counted);
  if (count.memory != nullptr) {
    KeptZlibFree(count.memory, address);
  } else {
    ZlibFree(Z_NULL, address);
  }
}

// A deflate's output grows by half its size at a time, and at least by
// kDeflateGrowth; it is made in runs of kMinDeflateRun to kMaxDeflateRun.
constexpr size_t kDeflateGrowth = 64 * 1024;
constexpr size_t kMinDeflateRun = 4 * 1024;
constexpr size_t kMaxDeflateRun = 1024 * 1024;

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

void* DeflateMemory::Take(size_t bytes) {
  // Room for the block's record first, so that a failure leaves nothing.
  try {
    out_.reserve(out_.size() + 1);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  for (size_t i = kept_.size(); i-- > 0;) {
    if (kept_[i].bytes == bytes) {
      const Block block = kept_[i];
      kept_[i] = kept_.back();
      kept_.pop_back();
      kept_bytes_ -= bytes;
      out_bytes_ += bytes;
      out_.push_back(block);
      return block.start;
    }
  }
  void* start = ::operator new(bytes, std::nothrow);
  if (start == nullptr) return nullptr;
  out_bytes_ += bytes;
  out_.push_back(Block{start, bytes});
  return start;
}

void DeflateMemory::Give(void* start) {
  size_t i = 0;
  while (i < out_.size() && out_[i].start != start) ++i;
  if (i == out_.size()) return;  // not one of ours: zlib gives back its own
  const Block block = out_[i];
  out_[i] = out_.back();
  out_.pop_back();
  out_bytes_ -= block.bytes;
  if (out_bytes_ + kept_bytes_ + block.bytes <= most_bytes_) {
    try {
      kept_.push_back(block);
      kept_bytes_ += block.bytes;
      return;
    } catch (const std::bad_alloc&) {
      // Not kept, then.
    }
  }
  ::operator delete(block.start);
}

void DeflateMemory::Release() {
  for (const Block& block : kept_) ::operator delete(block.start);
  kept_.clear();
  kept_.shrink_to_fit();
  kept_bytes_ = 0;
}

Level9Deflate::Level9Deflate(DeflateMemory* memory)
    : stream_(new z_stream_s{}) {
  // The state's bytes are counted as zlib asks for them; its copies are
  // made by deflateCopy, which asks as much again, and from the same
  // memory, since it copies the stream's allocator too.
  z_stream& stream = *stream_;
  CountedAlloc counted{memory};
  stream.zalloc = CountedZlibAlloc;
  stream.zfree = CountedZlibFree;
  stream.opaque = &counted;
  const int result = deflateInit(&stream, 9);
  stream.zalloc = memory != nullptr ? KeptZlibAlloc : ZlibAlloc;
  stream.zfree = memory != nullptr ? KeptZlibFree : ZlibFree;
  stream.opaque = memory;
  state_bytes_ = counted.bytes;
  if (result == Z_OK) return;
  if (result == Z_MEM_ERROR) throw std::bad_alloc();
  throw std::logic_error("deflateInit failed");
}

Level9Deflate::Level9Deflate(const Level9Deflate& other)
    : stream_(new z_stream_s{}), state_bytes_(other.state_bytes_) {
  const int result = deflateCopy(stream_.get(), other.stream_.get());
  if (result == Z_OK) return;
  if (result == Z_MEM_ERROR) throw std::bad_alloc();
  throw std::logic_error("deflateCopy failed");
}

Level9Deflate::~Level9Deflate() { deflateEnd(stream_.get()); }

Status Level9Deflate::Deflate(std::string_view piece, bool last,
                              TextBytes* output) {
  z_stream& stream = *stream_;
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(piece.data()));
  stream.avail_in = static_cast<uInt>(piece.size());
  const int flush = last ? Z_FINISH : Z_NO_FLUSH;
  for (;;) {
    const size_t used = output->size();
    if (output->capacity() - used < kMinDeflateRun) {
      output->reserve(used + std::max(used / 2, kDeflateGrowth));
    }
    // The stream is made in runs of about what the rest of the piece can
    // make; it is no different for that.
    const size_t room =
        std::min({output->capacity() - used,
                  stream.avail_in / 4 + kMinDeflateRun, kMaxDeflateRun});
    output->resize(used + room);  // handed over without being written first
    stream.next_out = reinterpret_cast<Bytef*>(output->data() + used);
    stream.avail_out = static_cast<uInt>(room);
    const int result = deflate(&stream, flush);
    output->resize(output->size() - stream.avail_out);
    if (result == Z_STREAM_END) return Status::Ok();
    if (result != Z_OK && result != Z_BUF_ERROR) {
      return Status::Refused("compression failed");
    }
    // Between pieces, done once all the piece is in and nothing waits for
    // room: the state then holds no output, only the text's last window.
    if (!last && stream.avail_in == 0 && stream.avail_out > 0) {
      return Status::Ok();
    }
  }
}

size_t Level9Deflate::consumed() const {
  return static_cast<size_t>(stream_->total_in);
}

size_t Level9Deflate::produced() const {
  return static_cast<size_t>(stream_->total_out);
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

namespace {

// The opening of a zlib stream whose deflate data this file inflates raw
// and checks itself: right check digits, no preset dictionary, and the
// 32 KiB window zlib inflates every other stream with, so that a distance
// is taken or refused just as zlib's own window would. zlib inflates any
// other opening itself: a smaller window there refuses distances by where
// the output runs happen to start.
bool OpensPlainly(std::string_view input) {
  if (input.size() < 2) return false;
  const unsigned method = static_cast<unsigned char>(input[0]);
  const unsigned flags = static_cast<unsigned char>(input[1]);
  return method == 0x78 && (method * 256 + flags) % 31 == 0 &&
         (flags & 0x20) == 0;
}

// The adler32 a zlib stream ends with, most significant byte first.
uint32_t StoredChecksum(std::string_view trailer) {
  uint32_t sum = 0;
  for (size_t i = 0; i < 4; ++i) {
    sum = sum << 8 | static_cast<unsigned char>(trailer[i]);
  }
  return sum;
}

// InflateUntil's work. With `check_here` the stream must open plainly: its
// deflate data goes to zlib raw, and the adler32 of the output, which is a
// tenth of zlib's inflate, is taken here by FastAdler32 while each run is
// in the cache, then held to the stream's last four bytes as zlib holds it.
// The results are zlib's own either way: the same bytes, the same verdict,
// the same count of input taken.
Status InflateStream(std::string_view input, size_t max_output,
                     TextBytes* output, const InflateSteps& steps,
                     size_t* consumed, bool check_here) {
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
  const size_t opening = check_here ? 2 : 0;  // the two bytes read above
  ZlibStream zlib;
  z_stream& stream = zlib.stream;
  stream.zalloc = ZlibAlloc;
  stream.zfree = ZlibFree;
  const int started =
      check_here ? inflateInit2(&stream, -MAX_WBITS) : inflateInit(&stream);
  if (started != Z_OK) {
    if (started == Z_MEM_ERROR) throw std::bad_alloc();
    return Status::Corrupt("inflate failed");
  }
  zlib.started = true;
  stream.next_in =
      reinterpret_cast<Bytef*>(const_cast<char*>(input.data() + opening));
  stream.avail_in = static_cast<uInt>(input.size() - opening);

  size_t produced = 0;
  size_t kept = 0;  // the bytes of the output, once the sink stops keeping
  bool keeping = true;
  uint32_t checksum = 1;  // adler32 of no bytes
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
    // Before the sink, which may change the run in place.
    if (check_here && run > 0) {
      checksum = FastAdler32(checksum,
                             reinterpret_cast<const unsigned char*>(into), run);
    }
    if (keeping && steps.sink && run > 0) {
      keeping = steps.sink(into, run, produced);
      if (!keeping) kept = produced + run;
    }
    produced += run;
    if (result == Z_BUF_ERROR && stream.avail_out > 0) break;  // input ran out
    if (result == Z_BUF_ERROR) result = Z_OK;  // just needs more room
  }
  size_t taken = opening + static_cast<size_t>(stream.total_in);
  if (check_here && result == Z_STREAM_END) {
    // zlib takes what there is of the four bytes, and ends the stream only
    // when they are all there and agree.
    const std::string_view trailer = input.substr(taken);
    if (trailer.size() < 4) {
      taken += trailer.size();
      result = Z_BUF_ERROR;
    } else {
      taken += 4;
      if (StoredChecksum(trailer) != checksum) result = Z_DATA_ERROR;
    }
  }
  if (consumed) *consumed = taken;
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

}  // namespace

Status InflateUntil(std::string_view input, size_t max_output,
                    TextBytes* output, const InflateSteps& steps,
                    size_t* consumed) {
  const bool check_here = HasFastAdler32() && OpensPlainly(input);
  return InflateStream(input, max_output, output, steps, consumed, check_here);
}

Status InflateUntilWithZlib(std::string_view input, size_t max_output,
                            TextBytes* output, const InflateSteps& steps,
                            size_t* consumed) {
  return InflateStream(input, max_output, output, steps, consumed,
                       /*check_here=*/false);
}

}  // namespace morvalt
