// zlib calls: compress2 at level 9, and a bounded streaming inflate.

#include "persist/compression.h"

#include <zlib.h>

#include <algorithm>

namespace morvalt {
namespace {

// Deflate cannot expand data by more than about 1032 to 1, so a first
// allocation of this much is what the input can really hold.
constexpr size_t kMaxInflateRatio = 1032;
constexpr size_t kMinFirstAllocation = 1024;
// The output is handed to the sink in runs that stay in a core's cache.
constexpr size_t kRunSize = 128 * 1024;

}  // namespace

size_t CompressedSizeBound(size_t length) {
  return compressBound(static_cast<uLong>(length));
}

Status CompressLevel9(std::string_view input, unsigned char* output,
                      size_t* output_size) {
  uLongf produced = static_cast<uLongf>(*output_size);
  int result =
      compress2(output, &produced, reinterpret_cast<const Bytef*>(input.data()),
                static_cast<uLong>(input.size()), 9);
  if (result != Z_OK) {
    return Status::Refused(result == Z_BUF_ERROR ? "compressed data too large"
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
  TextBytes& buffer = *output;
  buffer.resize(InflateRoom(input.size(), max_output));
  z_stream stream{};
  if (consumed) *consumed = 0;
  if (inflateInit(&stream) != Z_OK) {
    buffer.clear();
    return Status::Corrupt("inflate failed");
  }
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
  stream.avail_in = static_cast<uInt>(input.size());

  size_t produced = 0;
  int result = Z_OK;
  while (result == Z_OK) {
    if (produced == buffer.size()) {
      size_t grown = std::min(buffer.size() * 2, max_output + 1);
      if (grown <= buffer.size()) break;
      buffer.resize(grown);
    }
    const size_t room = std::min(buffer.size() - produced, kRunSize);
    stream.next_out = reinterpret_cast<Bytef*>(buffer.data() + produced);
    stream.avail_out = static_cast<uInt>(room);
    result = inflate(&stream, Z_NO_FLUSH);
    const size_t run = room - stream.avail_out;
    if (sink && run > 0) sink(buffer.data() + produced, run, produced);
    produced += run;
    if (result == Z_BUF_ERROR && stream.avail_out > 0) break;  // input ran out
    if (result == Z_BUF_ERROR) result = Z_OK;  // just needs more room
  }
  if (consumed) *consumed = static_cast<size_t>(stream.total_in);
  inflateEnd(&stream);
  if (produced > max_output) {
    return Status::Corrupt("body inflates past its declared length");
  }
  if (result != Z_STREAM_END) {
    return Status::Corrupt("compressed data is damaged or cut short");
  }
  buffer.resize(produced);
  return Status::Ok();
}

}  // namespace morvalt
