// IncrementalDeflate: the start the new text shares with the last one, the
// checkpoint at or before its end, and the compression from there on.

#include "persist/incremental_deflate.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace morvalt {
namespace {

// What the body of a first text is guessed to be of its length: the
// output grows by half when the guess is short.
constexpr double kFirstRatio = 0.125;

// How long a start `a` and `b` share. Runs are compared whole first:
// memcmp goes many times faster than a loop over bytes.
size_t SharedStart(std::string_view a, std::string_view b) {
  constexpr size_t kRun = 4096;
  const size_t length = std::min(a.size(), b.size());
  size_t at = 0;
  while (length - at >= kRun &&
         std::memcmp(a.data() + at, b.data() + at, kRun) == 0) {
    at += kRun;
  }
  while (at < length && a[at] == b[at]) ++at;
  return at;
}

size_t Gap(const CheckpointSpacing& spacing, size_t length) {
  return std::max({spacing.min_gap, length / std::max<size_t>(spacing.parts, 1),
                   size_t{1}});
}

size_t MostCheckpoints(const CheckpointSpacing& spacing, size_t length,
                       size_t state_bytes) {
  const double room = spacing.memory_share * static_cast<double>(length);
  return room <= 0
             ? 0
             : static_cast<size_t>(room / static_cast<double>(state_bytes));
}

}  // namespace

IncrementalDeflate::IncrementalDeflate(CheckpointSpacing spacing, size_t lead)
    : spacing_(spacing), lead_(lead), body_(lead) {}

IncrementalDeflate::Checkpoint::Checkpoint(size_t text_at, size_t body_at,
                                           const Level9Deflate& state)
    : text_at(text_at), body_at(body_at), state(state) {}

Status IncrementalDeflate::Compress(std::string text) {
  body_.resize(body_.size() - trailer_);
  trailer_ = 0;
  const size_t shared = kept_ ? SharedStart(text_, text) : 0;
  if (kept_ && shared == text.size() && shared == text_.size()) {
    resumed_at_ = shared;  // the same text has the same body
    return Status::Ok();
  }
  // A checkpoint is of use only when all the text it has taken is the new
  // text's too; and no more are kept than the new text's length allows.
  while (!checkpoints_.empty()) {
    const Checkpoint& last = *checkpoints_.back();
    if (last.text_at <= shared &&
        checkpoints_.size() <=
            MostCheckpoints(spacing_, text.size(), last.state.state_bytes())) {
      break;
    }
    checkpoints_.pop_back();
  }
  // The old text goes before the compression begins: the two are never
  // held beside the stream's growth.
  const double ratio = kept_ && !text_.empty()
                           ? static_cast<double>(body().size()) /
                                 static_cast<double>(text_.size())
                           : kFirstRatio;
  text_ = std::move(text);
  kept_ = false;
  try {
    Status status = CompressFromCheckpoint(ratio);
    if (!status.ok()) {
      Clear();
      return status;
    }
  } catch (...) {
    Clear();
    throw;
  }
  kept_ = true;
  return Status::Ok();
}

Status IncrementalDeflate::CompressFromCheckpoint(double ratio) {
  std::unique_ptr<Level9Deflate> stream;
  size_t at = 0;
  if (checkpoints_.empty()) {
    stream = std::make_unique<Level9Deflate>();
    body_.resize(lead_);
  } else {
    const Checkpoint& from = *checkpoints_.back();
    stream = std::make_unique<Level9Deflate>(from.state);
    at = from.text_at;
    // The old stream up to there is the new one's.
    body_.resize(lead_ + from.body_at);
  }
  resumed_at_ = at;
  const size_t length = text_.size();
  // The rest of the stream, guessed from the last text's ratio with a
  // little to spare, so the output seldom has to move.
  const size_t guess =
      body_.size() +
      static_cast<size_t>(static_cast<double>(length - at) * ratio * 1.06) +
      1024;
  if (body_.capacity() < guess) body_.reserve(guess);

  const size_t gap = Gap(spacing_, length);
  const size_t most = MostCheckpoints(spacing_, length, stream->state_bytes());
  const std::string_view text = text_;
  for (;;) {
    const bool mark = checkpoints_.size() < most && length - at > gap;
    const size_t to = mark ? at + gap : length;
    Status status = stream->Deflate(text.substr(at, to - at), !mark, &body_);
    if (!status.ok()) return status;
    if (!mark) break;
    checkpoints_.push_back(
        std::make_unique<Checkpoint>(to, stream->produced(), *stream));
    at = to;
  }
  // The body is kept until the next save: room far beyond it, left by a
  // longer text, is given back.
  if (body_.capacity() / 2 > body_.size()) body_.shrink_to_fit();
  return Status::Ok();
}

std::string_view IncrementalDeflate::Framed(std::string_view lead,
                                            std::string_view trailer) {
  std::copy(lead.begin(), lead.begin() + std::min(lead.size(), lead_),
            body_.begin());
  body_.resize(body_.size() - trailer_);
  body_.insert(body_.end(), trailer.begin(), trailer.end());
  trailer_ = trailer.size();
  return {body_.data(), body_.size()};
}

void IncrementalDeflate::Clear() {
  kept_ = false;
  checkpoints_.clear();
  std::string().swap(text_);
  TextBytes(lead_).swap(body_);
  trailer_ = 0;
  resumed_at_ = 0;
}

size_t IncrementalDeflate::checkpoint_bytes() const {
  size_t bytes = 0;
  for (const auto& checkpoint : checkpoints_) {
    bytes += checkpoint->state.state_bytes();
  }
  return bytes;
}

}  // namespace morvalt
