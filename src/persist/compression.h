// zlib at the two places the format uses it: the body and the password
// block. Whole buffers in, whole buffers out.

#ifndef MORVALT_PERSIST_COMPRESSION_H_
#define MORVALT_PERSIST_COMPRESSION_H_

#include <cstddef>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "persist/text_bytes.h"
#include "platform/status.h"

// zlib's stream state, left opaque to the includers of this header.
struct z_stream_s;

namespace morvalt {

// The most bytes that compressing `length` bytes can produce.
size_t CompressedSizeBound(size_t length);

// Compresses `input` at level 9 into `output`, whose capacity goes in through
// `*output_size` and whose produced length comes back through it. Fails when
// the result does not fit.
Status CompressLevel9(std::string_view input, unsigned char* output,
                      size_t* output_size);

// Memory for the level-9 deflates of one user, which copies and drops
// states at every save: blocks given back are kept and given out again, as
// long as all the blocks out and kept stay within `most_bytes`, so that they
// are not handed back to the system and faulted in afresh each time. One
// thread at a time; it must outlive every stream made with it.
class DeflateMemory {
 public:
  explicit DeflateMemory(size_t most_bytes) : most_bytes_(most_bytes) {}
  DeflateMemory(const DeflateMemory&) = delete;
  DeflateMemory& operator=(const DeflateMemory&) = delete;
  ~DeflateMemory() { Release(); }

  void* Take(size_t bytes);  // null when there is no memory
  void Give(void* block);
  // Frees the kept blocks.
  void Release();
  size_t kept_bytes() const { return kept_bytes_; }

 private:
  struct Block {
    void* start;
    size_t bytes;
  };
  // Blocks are held by their starts, so that a leak checker sees every one
  // of them reachable from here, handed out or kept.
  std::vector<Block> kept_;
  std::vector<Block> out_;
  size_t kept_bytes_ = 0;
  size_t out_bytes_ = 0;
  size_t most_bytes_;
};

// A level-9 deflate fed in pieces. However the text is cut into pieces, the
// stream is byte for byte what CompressLevel9 makes of the whole text, and a
// copy taken between two pieces, fed the same remaining pieces, makes the
// same remaining bytes as the stream it was copied from: so a copy taken
// before a change can compress a changed text from that point on. Memory zlib
// cannot get is std::bad_alloc.
class Level9Deflate {
 public:
  // With `memory`, the state and every copy of it take their blocks there.
  explicit Level9Deflate(DeflateMemory* memory = nullptr);
  Level9Deflate(const Level9Deflate& other);
  Level9Deflate& operator=(const Level9Deflate&) = delete;
  ~Level9Deflate();

  // Compresses `piece`, the text's next bytes, appending the stream's next
  // bytes to `*output`; `last` ends the stream. `*output` grows by half its
  // size at a time, so reserving what it will need saves the moves.
  Status Deflate(std::string_view piece, bool last, TextBytes* output);

  size_t consumed() const;  // bytes of text taken so far
  size_t produced() const;  // bytes of stream made so far
  // The bytes zlib holds for the state; a copy holds as many again.
  size_t state_bytes() const { return state_bytes_; }

 private:
  std::unique_ptr<z_stream_s> stream_;
  size_t state_bytes_ = 0;
};

// Told of each run of bytes the inflate has just written, in order, while
// they are still in the cache: `run` starts at offset `at` of the output and
// may be changed in place.
using InflatedRunSink = std::function<void(char* run, size_t size, size_t at)>;

// All that `input` can inflate to within `max_output`, and one byte more
// when that is all of `max_output`: the most room an inflate's output needs
// unless the stream goes past `max_output`. An output sized so before the
// call keeps its storage while the stream fits in it.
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

// What InflateUntil does beside inflating; both may be left empty.
struct InflateSteps {
  // As InflatedRunSink, and tells whether the output is kept on: after a
  // false the rest of the stream is inflated and checked as before, but
  // into a small scratch run that neither the output nor the sink sees.
  std::function<bool(char* run, size_t size, size_t at)> sink;
  // Gives `*output` a size of `size` bytes of which the first `kept` stay as
  // they are: for an output whose old storage must outlive the move. Without
  // it the output is resized.
  std::function<void(TextBytes* output, size_t size, size_t kept)> grow;
};

// InflateAtMost, with the same results for every stream, whose output stops
// growing when the sink says so: then `*output` holds every byte the sink
// saw, and what follows costs no memory. The output starts small and grows
// with what is kept (twice its size at a time, or at once to InflateRoom
// when that is near), so memory follows the bytes really kept.
Status InflateUntil(std::string_view input, size_t max_output,
                    TextBytes* output, const InflateSteps& steps,
                    size_t* consumed = nullptr);

// InflateUntil by zlib's own inflate and check alone: the reference the
// faster path is held to, byte for byte and verdict for verdict, by the
// inflate tests and fuzzer.
Status InflateUntilWithZlib(std::string_view input, size_t max_output,
                            TextBytes* output, const InflateSteps& steps,
                            size_t* consumed = nullptr);

}  // namespace morvalt

#endif  // MORVALT_PERSIST_COMPRESSION_H_
