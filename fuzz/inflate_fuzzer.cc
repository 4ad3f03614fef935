// Inflate fuzzer: any bytes as a zlib stream, or as a text whose level-9
// stream then has one byte changed, inflated by InflateUntil and by zlib's
// inflate alone; the verdicts, messages, bytes seen and input taken differ
// nowhere.

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_dir.h"
#include "persist/compression.h"

namespace {

struct Outcome {
  bool ok = false;
  std::string message;
  size_t consumed = 0;
  std::string seen;
  std::string output;
};

using InflateFunction = morvalt::Status (*)(std::string_view, size_t,
                                            morvalt::TextBytes*,
                                            const morvalt::InflateSteps&,
                                            size_t*);

Outcome Inflate(InflateFunction inflate, std::string_view stream,
                size_t max_output, bool stop_after_one) {
  Outcome outcome;
  morvalt::TextBytes output;
  morvalt::InflateSteps steps;
  steps.sink = [&](char* run, size_t size, size_t) {
    outcome.seen.append(run, size);
    return !stop_after_one;
  };
  morvalt::Status status =
      inflate(stream, max_output, &output, steps, &outcome.consumed);
  outcome.ok = status.ok();
  outcome.message = status.message();
  if (status.ok()) outcome.output.assign(output.data(), output.size());
  return outcome;
}

// Byte 0 picks the way: bit 0 compresses the rest after byte 3 and xors
// the stream's byte at bytes 1-2 with byte 3; bits 1-2 the largest output
// (big, the text's length, a byte less, byte 1); bit 3 a sink that stops
// keeping after the first run.
std::string StreamOf(const uint8_t* data, size_t size, size_t* max_output,
                     bool* stop_after_one) {
  const uint8_t way = size > 0 ? data[0] : 0;
  *stop_after_one = (way & 8) != 0;
  std::string stream;
  size_t text_size = 0;
  if ((way & 1) && size >= 4) {
    const auto* text = reinterpret_cast<const Bytef*>(data + 4);
    text_size = size - 4;
    uLongf length = compressBound(static_cast<uLong>(text_size));
    stream.resize(length);
    if (compress2(reinterpret_cast<Bytef*>(&stream[0]), &length, text,
                  static_cast<uLong>(text_size), 9) != Z_OK) {
      abort();
    }
    stream.resize(length);
    const size_t at = (data[1] | size_t{data[2]} << 8) % stream.size();
    stream[at] = static_cast<char>(stream[at] ^ data[3]);
  } else {
    stream.assign(reinterpret_cast<const char*>(data) + (size > 0),
                  size - (size > 0));
    text_size = stream.size() * 4;
  }
  switch ((way >> 1) & 3) {
    case 0:
      *max_output = size_t{1} << 20;
      break;
    case 1:
      *max_output = text_size;
      break;
    case 2:
      *max_output = text_size > 0 ? text_size - 1 : 0;
      break;
    default:
      *max_output = size > 1 ? data[1] : 0;
  }
  return stream;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  size_t max_output = 0;
  bool stop_after_one = false;
  const std::string stream = StreamOf(data, size, &max_output, &stop_after_one);
  const Outcome fast =
      Inflate(morvalt::InflateUntil, stream, max_output, stop_after_one);
  const Outcome zlib = Inflate(morvalt::InflateUntilWithZlib, stream,
                               max_output, stop_after_one);
  if (fast.ok != zlib.ok) morvalt_fuzz::Report("the verdicts differ");
  if (fast.message != zlib.message) morvalt_fuzz::Report("the messages differ");
  if (fast.consumed != zlib.consumed) {
    morvalt_fuzz::Report("the input taken differs");
  }
  if (fast.seen != zlib.seen)
    morvalt_fuzz::Report("the sinks saw different bytes");
  if (fast.output != zlib.output) morvalt_fuzz::Report("the outputs differ");
  return 0;
}
