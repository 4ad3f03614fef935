// The body of the last save, kept with copies of its compressor's state at
// points along the text, so that the next save compresses only what follows
// the last point before its first changed byte.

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

// Where checkpoints stand: every `min_gap` bytes of text or every text
// length / `parts` bytes, whichever is longer, and never more of them than
// hold `memory_share` of the text's length between them.
struct CheckpointSpacing {
  size_t min_gap = size_t{1} << 20;
  size_t parts = 16;
  double memory_share = 0.3;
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
  size_t checkpoint_count() const { return checkpoints_.size(); }
  // Bytes the checkpoints hold.
  size_t checkpoint_bytes() const;

 private:
  struct Checkpoint {
    Checkpoint(size_t text_at, size_t body_at, const Level9Deflate& state);
    size_t text_at;  // the state has taken the text up to here
    size_t body_at;  // and made the stream up to here
    Level9Deflate state;
  };

  // Compresses text_ from the last checkpoint on into body_, taking new
  // checkpoints; `ratio` guesses the body's length from the text's.
  Status CompressFromCheckpoint(double ratio);

  CheckpointSpacing spacing_;
  size_t lead_;
  size_t trailer_ = 0;  // bytes after the body, from Framed
  std::string text_;
  TextBytes body_;  // the lead, the body, the trailer
  // In text order; std::vector would copy each state as it grows.
  std::vector<std::unique_ptr<Checkpoint>> checkpoints_;
  size_t resumed_at_ = 0;
  bool kept_ = false;  // body_ is the stream of text_
};

}  // namespace morvalt

#endif  // MORVALT_PERSIST_INCREMENTAL_DEFLATE_H_
