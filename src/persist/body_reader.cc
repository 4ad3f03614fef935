// The body inflated on a second thread while the calling thread parses the
// text as it arrives; small texts are inflated first and parsed after.

#include "persist/body_reader.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "persist/body_text.h"
#include "persist/compression.h"
#include "platform/processors.h"

namespace morvalt {
namespace {

// Below this a thread costs more than it saves.
constexpr size_t kAlongsideTextSize = 1024 * 1024;

// A text read in order whose whole room is at most this is inflated into
// that room at once: the output then never moves. Above it the output grows
// with what the body really yields, so that a header claiming more than the
// body holds costs no more than this.
constexpr size_t kRoomAtOnce = 256 * 1024;

// A move to a size of at least this fraction of all the room the text can
// need (the header's length, where the body could hold it) takes the whole
// room, and the text grows in place from then on: a 10 MB text moves 2 MB
// in all rather than 8 MB. Smaller moves double, as the inflate asks, so a
// header claiming far more than the body yields still costs at most
// 2 x kRoomAhead times the text that has arrived.
constexpr size_t kRoomAhead = 8;

// The text of one body as its inflate, on a thread of its own, makes it
// final. The storage grows with what the body really inflates to, so a
// header that claims more than the body holds costs at most a few times
// what the body yields: each move copies what has arrived to a larger
// place, and the places left stay readable until the parser settles, as it
// holds views into them; a step that fits the room already taken happens in
// place, where the arrived bytes stand still.
class InflatingText final : public ArrivingText {
 public:
  InflatingText(const CfgFileParts& parts, std::string* file)
      : parts_(parts),
        file_(file),
        room_(InflateRoom(parts.body.size(), parts.text_length)) {}
  ~InflatingText() override { Join(); }
  InflatingText(const InflatingText&) = delete;
  InflatingText& operator=(const InflatingText&) = delete;

  // Throws std::system_error when no thread can be started.
  void Start() {
    worker_ = std::thread([this] { Inflate(); });
  }

  const char* data() const override {
    std::lock_guard<std::mutex> lock(mutex_);
    return data_;
  }

  size_t WaitFor(size_t length) override {
    std::unique_lock<std::mutex> lock(mutex_);
    arrival_.wait(lock, [&] { return complete_ || arrived_ >= length; });
    return arrived_;
  }

  const char* Settle() override {
    std::vector<TextBytes> left;
    std::lock_guard<std::mutex> lock(mutex_);
    left.swap(left_);  // freed once the lock is released
    return data_;
  }

  // The inflate's result, once it is over.
  Status Finish() {
    Join();
    if (failure_) std::rethrow_exception(failure_);
    return status_;
  }

 private:
  void Inflate() {
    Status status;
    std::exception_ptr failure;
    try {
      status = InflateBodyText(
          parts_, &text_,
          [this](size_t length) {
            {
              std::lock_guard<std::mutex> lock(mutex_);
              arrived_ = length;
            }
            arrival_.notify_one();
          },
          [this](TextBytes* text, size_t size, size_t kept) {
            Move(text, size, kept);
          });
    } catch (...) {
      failure = std::current_exception();
    }
    // The body is read: the image it lies in may go before the parse ends.
    std::string().swap(*file_);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // The whole text is there: cut at its end, or what was read of a body
      // that is refused anyway.
      if (status.ok() && !failure) arrived_ = text_.size();
      complete_ = true;
      status_ = status;
      failure_ = failure;
    }
    arrival_.notify_one();
  }

  // Runs on the worker: the arrived bytes are only read meanwhile.
  void Move(TextBytes* text, size_t size, size_t kept) {
    if (size <= text->capacity()) {
      text->resize(size);  // within its storage: data_ stays where it is
      return;
    }
    TextBytes larger;
    if (kept > 0 && size < room_ && room_ / kRoomAhead <= size) {
      larger.reserve(room_);
    }
    larger.resize(size);
    if (kept > 0) std::memcpy(larger.data(), text->data(), kept);
    std::lock_guard<std::mutex> lock(mutex_);
    if (data_ != nullptr) left_.push_back(std::move(*text));
    *text = std::move(larger);
    data_ = text->data();
  }

  void Join() {
    if (worker_.joinable()) worker_.join();
  }

  const CfgFileParts& parts_;
  std::string* file_;  // the image `parts_` was read from
  const size_t room_;  // the most the text can need
  TextBytes text_;     // written by the worker alone
  std::thread worker_;
  mutable std::mutex mutex_;
  std::condition_variable arrival_;
  const char* data_ = nullptr;   // guarded by mutex_: where text_ stands
  std::vector<TextBytes> left_;  // guarded by mutex_: places text_ left
  size_t arrived_ = 0;           // guarded by mutex_
  bool complete_ = false;        // guarded by mutex_
  Status status_;
  std::exception_ptr failure_;
};

BodyReadResult ReadInOrder(const CfgFileParts& parts, std::string* file,
                           std::string_view path, std::string_view password) {
  BodyReadResult result;
  TextBytes text;
  const size_t room = InflateRoom(parts.body.size(), parts.text_length);
  if (!parts.body.empty() && room <= kRoomAtOnce) text.resize(room);
  result.inflated = InflateBodyText(parts, &text);
  std::string().swap(*file);
  if (result.inflated.ok()) {
    result.cfg = NewCfg(path, password, parts.version);
    result.parsed =
        ParseBodyText(std::string_view(text.data(), text.size()), *result.cfg);
  }
  return result;
}

}  // namespace

bool InflatesAlongside(const CfgFileParts& parts) {
  return parts.text_length >= kAlongsideTextSize &&
         InflateRoom(parts.body.size(), parts.text_length) ==
             parts.text_length + 1 &&
         ProcessorsToRunOn() > 1;
}

BodyReadResult ReadBodyText(const CfgFileParts& parts, std::string* file,
                            std::string_view path, std::string_view password) {
  if (InflatesAlongside(parts)) {
    InflatingText text(parts, file);
    bool started = true;
    try {
      text.Start();
    } catch (const std::system_error&) {
      started = false;  // no thread to be had: in order, then
    }
    if (started) {
      BodyReadResult result;
      result.cfg = NewCfg(path, password, parts.version);
      result.parsed = ParseBodyText(text, *result.cfg);
      result.inflated = text.Finish();
      return result;
    }
  }
  return ReadInOrder(parts, file, path, password);
}

}  // namespace morvalt
