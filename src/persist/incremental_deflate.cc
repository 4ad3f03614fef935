// IncrementalDeflate: the start the new text shares with the last one, the
// checkpoint to resume from, and the compression from there on, taking the
// spaced and near-end checkpoints it passes.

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

// The bytes of one level-9 state, measured once.
size_t StateBytes() {
  static const size_t bytes = Level9Deflate().state_bytes();
  return bytes;
}

}  // namespace

// zlib's memory is kept for as many states as stand near the end, and the
// stream: at most that much is ever out at once for a text under the
// spaced checkpoints' length.
IncrementalDeflate::IncrementalDeflate(CheckpointSpacing spacing, size_t lead)
    : spacing_(std::move(spacing)),
      memory_((spacing_.near_end.size() + 1) * StateBytes()),
      lead_(lead),
      body_(lead) {}

IncrementalDeflate::Checkpoint::Checkpoint(size_t text_at, size_t body_at,
                                           const Level9Deflate& state)
    : text_at(text_at),
      body_at(body_at),
      state(std::make_unique<Level9Deflate>(state)) {}

Status IncrementalDeflate::Compress(std::string text) {
  body_.resize(body_.size() - trailer_);
  trailer_ = 0;
  const size_t shared = kept_ ? SharedStart(text_, text) : 0;
  if (kept_ && shared == text.size() && shared == text_.size()) {
    resumed_at_ = shared;  // the same text has the same body
    return Status::Ok();
  }
  // A checkpoint is of use only when all the text it has taken is the new
  // text's too; and no more spaced ones are kept than the new text's length
  // allows.
  while (!spaced_.empty()) {
    const Checkpoint& last = *spaced_.back();
    if (last.text_at <= shared &&
        spaced_.size() <=
            MostCheckpoints(spacing_, text.size(), last.state->state_bytes())) {
      break;
    }
    spaced_.pop_back();
  }
  while (!near_end_.empty() && near_end_.back()->text_at > shared) {
    near_end_.pop_back();
  }
  if (text.size() < spacing_.near_end_min_text) near_end_.clear();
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

std::vector<size_t> IncrementalDeflate::NearEndDistances(size_t length) const {
  std::vector<size_t> distances;
  if (length < spacing_.near_end_min_text) return distances;
  for (size_t distance : spacing_.near_end) {
    // The start of the text needs no state.
    if (distance == 0 || distance < length) distances.push_back(distance);
  }
  return distances;
}

size_t IncrementalDeflate::NewestAtOrBefore(size_t at) const {
  size_t newest = 0;
  for (const Checkpoints* list : {&spaced_, &near_end_}) {
    for (const auto& checkpoint : *list) {
      if (checkpoint->text_at <= at) {
        newest = std::max(newest, checkpoint->text_at);
      }
    }
  }
  return newest;
}

const IncrementalDeflate::Checkpoint* IncrementalDeflate::CheckpointAt(
    size_t at, bool spaced_only) const {
  for (const Checkpoints* list : {&spaced_, &near_end_}) {
    if (spaced_only && list != &spaced_) break;
    for (const auto& checkpoint : *list) {
      if (checkpoint->text_at == at) return checkpoint.get();
    }
  }
  return nullptr;
}

size_t IncrementalDeflate::ResumePoint() const {
  const size_t length = text_.size();
  size_t from = NewestAtOrBefore(length);
  for (size_t distance : NearEndDistances(length)) {
    const size_t at = length - distance;
    if (at > from) continue;  // taken anew on the way to the end
    // Fallen too far back: compressing from there takes it anew, at a cost
    // of about twice the distance, paid once per distance the text grew.
    const size_t before = NewestAtOrBefore(at);
    if (length - before > 2 * distance) from = before;
  }
  return from;
}

std::unique_ptr<Level9Deflate> IncrementalDeflate::TakeStreamAt(size_t from) {
  const size_t length = text_.size();
  // The near-end checkpoints that stay: for each distance the stream does
  // not reach, the newest at or before it; one that stands where a spaced
  // one does is not needed as the stream's start.
  std::vector<bool> stays(near_end_.size(), false);
  for (size_t distance : NearEndDistances(length)) {
    const size_t at = length - distance;
    if (at > from) continue;
    const size_t newest = NewestAtOrBefore(at);
    for (size_t i = 0; i < near_end_.size(); ++i) {
      if (near_end_[i]->text_at == newest) stays[i] = true;
    }
  }
  if (CheckpointAt(from, /*spaced_only=*/true) != nullptr) {
    for (size_t i = 0; i < near_end_.size(); ++i) {
      if (near_end_[i]->text_at == from) stays[i] = false;
    }
  }
  std::unique_ptr<Level9Deflate> stream;
  Checkpoints kept;
  for (size_t i = 0; i < near_end_.size(); ++i) {
    if (stays[i]) {
      kept.push_back(std::move(near_end_[i]));
    } else if (near_end_[i]->text_at == from && !stream) {
      // Of no more use: its state goes on as the stream, without a copy.
      stream = std::move(near_end_[i]->state);
    }
  }
  near_end_ = std::move(kept);
  if (stream) return stream;
  const Checkpoint* start = CheckpointAt(from);
  return start != nullptr ? std::make_unique<Level9Deflate>(*start->state)
                          : std::make_unique<Level9Deflate>(&memory_);
}

Status IncrementalDeflate::CompressFromCheckpoint(double ratio) {
  const size_t length = text_.size();
  const size_t from = ResumePoint();
  // The old stream up to there is the new one's.
  const Checkpoint* start = CheckpointAt(from);
  const size_t body_at = start != nullptr ? start->body_at : 0;
  std::unique_ptr<Level9Deflate> stream = TakeStreamAt(from);
  body_.resize(lead_ + body_at);
  resumed_at_ = from;
  // The rest of the stream, guessed from the last text's ratio with a
  // little to spare, so the output seldom has to move.
  const size_t guess =
      body_.size() +
      static_cast<size_t>(static_cast<double>(length - from) * ratio * 1.06) +
      1024;
  if (body_.capacity() < guess) body_.reserve(guess);

  // The near-end states the stream passes, in text order.
  std::vector<size_t> near_stops;
  const std::vector<size_t> distances = NearEndDistances(length);
  for (auto distance = distances.rbegin(); distance != distances.rend();
       ++distance) {
    if (length - *distance > from) near_stops.push_back(length - *distance);
  }
  auto next_near = near_stops.begin();
  const size_t gap = Gap(spacing_, length);
  const size_t most = MostCheckpoints(spacing_, length, stream->state_bytes());
  size_t next_spaced = spaced_.empty() ? gap : spaced_.back()->text_at + gap;
  while (next_spaced <= from) next_spaced += gap;
  const std::string_view text = text_;
  size_t at = from;
  for (;;) {
    const bool spaced_stop = spaced_.size() < most && next_spaced < length;
    size_t to = spaced_stop ? next_spaced : length;
    const bool near_stop = next_near != near_stops.end() && *next_near <= to;
    if (near_stop) to = *next_near;
    const bool stop = near_stop || spaced_stop;
    // A stop at the end itself is followed by an empty last piece.
    Status status = stream->Deflate(text.substr(at, to - at), !stop, &body_);
    if (!status.ok()) return status;
    if (!stop) break;
    auto checkpoint =
        std::make_unique<Checkpoint>(to, stream->produced(), *stream);
    if (spaced_stop && to == next_spaced) {
      spaced_.push_back(std::move(checkpoint));  // serves as a near one too
      next_spaced += gap;
    } else {
      near_end_.push_back(std::move(checkpoint));
    }
    if (near_stop) ++next_near;
    at = to;
  }
  // The body is kept until the next save: room far beyond it, left by a
  // longer text, is given back; and with no checkpoint, so is zlib's.
  if (body_.capacity() / 2 > body_.size()) body_.shrink_to_fit();
  stream.reset();
  if (checkpoint_count() == 0) memory_.Release();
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
  spaced_.clear();
  near_end_.clear();
  memory_.Release();
  std::string().swap(text_);
  TextBytes(lead_).swap(body_);
  trailer_ = 0;
  resumed_at_ = 0;
}

std::vector<size_t> IncrementalDeflate::checkpoint_positions() const {
  std::vector<size_t> positions;
  for (const Checkpoints* list : {&spaced_, &near_end_}) {
    for (const auto& checkpoint : *list) {
      positions.push_back(checkpoint->text_at);
    }
  }
  std::sort(positions.begin(), positions.end());
  return positions;
}

size_t IncrementalDeflate::checkpoint_bytes() const {
  size_t bytes = 0;
  for (const Checkpoints* list : {&spaced_, &near_end_}) {
    for (const auto& checkpoint : *list) {
      bytes += checkpoint->state->state_bytes();
    }
  }
  return bytes;
}

}  // namespace morvalt
