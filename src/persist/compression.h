// zlib at the two places the format uses it: the body and the password
// block. Whole buffers in, whole buffers out.

#ifndef MORVALT_PERSIST_COMPRESSION_H_
#define MORVALT_PERSIST_COMPRESSION_H_

#include <cstddef>
#include <functional>
#include <string_view>

#include "persist/text_bytes.h"
#include "platform/status.h"

namespace morvalt {

// The most bytes that compressing `length` bytes can produce.
size_t CompressedSizeBound(size_t length);

// Compresses `input` at level 9 into `output`, whose capacity goes in through
// `*output_size` and whose produced length comes back through it. Fails when
// the result does not fit.
Status CompressLevel9(std::string_view input, unsigned char* output,
                      size_t* output_size);

// Told of each run of bytes the inflate has just written, in order, while
// they are still in the cache: `run` starts at offset `at` of the output and
// may be changed in place.
using InflatedRunSink = std::function<void(char* run, size_t size, size_t at)>;

// The room InflateAtMost first gives its output: all that `input` can
// inflate to within `max_output`, and one byte more. An output sized so
// before the call keeps its storage while the stream fits in it.
size_t InflateRoom(size_t input_size, size_t max_output);

// Inflates the zlib stream at the front of `input` into `*output`; bytes
// after the end of the stream are ignored. Fails for a stream that is
// damaged, ends early or would produce more than `max_output` bytes. The
// output grows with what the stream really yields, so a large `max_output`
// costs nothing by itself. `sink`, when given, sees every byte once. On
// failure `*output` holds at least the bytes the sink saw. `*consumed`, when
// given, gets the number of input bytes the inflate took: on success the
// length of the stream, so that what follows it can be measured.
Status InflateAtMost(std::string_view input, size_t max_output,
                     TextBytes* output, const InflatedRunSink& sink = {},
                     size_t* consumed = nullptr);

}  // namespace morvalt

#endif  // MORVALT_PERSIST_COMPRESSION_H_
