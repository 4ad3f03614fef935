// The body of the last save, kept with copies of its compressor's state at
// points along the text and near its end, so that the next save compresses
// only what follows the last point before its first changed byte.

#ifndef MORVALT_PERSIST_INCREMENTAL_DEFLATE_H_
#define MORVALT_PERSIST_INCREMENTAL_DEFLATE_H_

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "persist/compression.h"
#include "persist/text_bytes.h"
#include "platform/status.h"

namespace morvalt {

// Where checkpoints stand. Spaced ones: every `min_gap` bytes of text or
// every text length / `parts` bytes, whichever is longer, and never more of
// them than hold `memory_share` of the text's length between them. Near the
// end, apart from that share: after each compression, one at each of the
// `near_end` distances back from the end of the text (nearest first; 0 is
// the end itself), for texts of `near_end_min_text` bytes or more, since a
// host appends and changes there most. A state that has fallen more than
// twice its distance back is taken anew by compressing from it, so a text
// that grows in small steps pays for it now and then, never at every save.
struct CheckpointSpacing {
  size_t min_gap = size_t{1} << 20;
  size_t parts = 16;
  double memory_share = 0.3;
  std::vector<size_t> near_end = {0, size_t{16} << 10, size_t{64} << 10,
                                  size_t{256} << 10, size_t{1} << 20};
  size_t near_end_min_text = size_t{8} << 10;
};

class IncrementalDeflate {
 public:
  // `lead` bytes are kept free before the body for Framed.
  explicit IncrementalDeflate(CheckpointSpacing spacing = {}, size_t lead = 0);
  IncrementalDeflate(const IncrementalDeflate&) = delete;
  IncrementalDeflate& operator=(const IncrementalDeflate&) = delete;

  // Makes body() exactly what CompressLevel9 makes of `text`, and keeps the
  // text. The stream is taken up at the last checkpoint of the previous
  // text that lies within the part both texts share, and the checkpoints
  // after it are taken anew. On failure, and when an exception leaves,
  // nothing is kept: the next call compresses all of its text.
  Status Compress(std::string text);

  // Forgets the text, the body and the checkpoints.
  void Clear();

  std::string_view body() const {
    return {body_.data() + lead_, body_.size() - lead_ - trailer_};
  }
  // The body with `lead` (as long as the constructor said) written before
  // it and `trailer` after it, in one run of bytes: a whole file without a
  // copy of the body. The view lasts until the next call.
  std::string_view Framed(std::string_view lead, std::string_view trailer);
  std::string_view text() const { return text_; }

  // Where the last Compress began to compress its text: 0 when it
  // compressed all of it, the text's length when it found it unchanged.
  size_t resumed_at() const { return resumed_at_; }
  size_t checkpoint_count() const { return spaced_.size() + near_end_.size(); }
  // Where the checkpoints stand in the text, in text order.
  std::vector<size_t> checkpoint_positions() const;
  // Bytes the checkpoints hold.
  size_t checkpoint_bytes() const;

 private:
  struct Checkpoint {
    Checkpoint(size_t text_at, size_t body_at, const Level9Deflate& state);
    size_t text_at;  // the state has taken the text up to here
    size_t body_at;  // and made the stream up to here
    std::unique_ptr<Level9Deflate> state;
  };

  using Checkpoints = std::vector<std::unique_ptr<Checkpoint>>;

  // The checkpoint at `at`, spaced ones first, or null.
  const Checkpoint* CheckpointAt(size_t at, bool spaced_only = false) const;
  // The newest checkpoint's place at or before `at`: 0, the start, when none.
  size_t NewestAtOrBefore(size_t at) const;
  // The near-end distances that apply to a text of `length` bytes.
  std::vector<size_t> NearEndDistances(size_t length) const;
  // Where to compress text_ from: the newest checkpoint, or an older one
  // when a near-end state has fallen too far back.
  size_t ResumePoint() const;
  // The stream to go on from `from`, taken out of a near-end checkpoint
  // that is of no more use, or copied; and drops the near-end checkpoints
  // that neither serve a distance nor are the stream.
  std::unique_ptr<Level9Deflate> TakeStreamAt(size_t from);
  // Compresses text_ from the resume point on into body_, taking new
  // checkpoints; `ratio` guesses the body's length from the text's.
  Status CompressFromCheckpoint(double ratio);

  CheckpointSpacing spacing_;
  // Before the checkpoints, which give their blocks back to it as they go.
  DeflateMemory memory_;
  size_t lead_;
  size_t trailer_ = 0;  // bytes after the body, from Framed
  std::string text_;
  TextBytes body_;  // the lead, the body, the trailer
  // Each in text order; held by pointer, since std::vector would copy each
  // state as it grows.
  Checkpoints spaced_;
  Checkpoints near_end_;
  size_t resumed_at_ = 0;
  bool kept_ = false;  // body_ is the stream of text_
};

}  // namespace morvalt

#endif  // MORVALT_PERSIST_INCREMENTAL_DEFLATE_H_
