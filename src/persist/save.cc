// SaveCfg: take the records' text, encode the image in memory, compressing
// the body from where the last save's checkpoints allow, then replace the
// file with it.

#include "persist/save.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <utility>

#include "persist/body_text.h"
#include "persist/file_image.h"
#include "persist/header.h"
#include "persist/scramble.h"
#include "platform/file_system.h"

namespace morvalt {
namespace {

std::atomic<long long> slow_saves_ms{0};

// The image EncodeCfgFile makes of the snapshot's text, with the body from
// `memory`, and held by it.
Status EncodeWithMemory(SaveSnapshot& snapshot, IncrementalDeflate& memory,
                        std::string_view* image) {
  std::string block;
  Status status = EncodePasswordBlock(snapshot.password, &block);
  if (!status.ok()) return status;
  std::string text = std::move(snapshot.text);
  const size_t text_length = text.size();
  if (text_length > kMaxLength) {
    return Status::Refused("configuration too large for the file format");
  }
  ScrambleBodyText(&text[0], text_length, snapshot.password);
  status = memory.Compress(std::move(text));
  if (!status.ok()) return status;
  const size_t body_length = memory.body().size();
  if (body_length > kMaxLength) {
    return Status::Refused("configuration too large for the file format");
  }
  unsigned char header[kHeaderSize];
  EncodeHeader(static_cast<uint32_t>(text_length),
               static_cast<uint32_t>(body_length), header);
  *image = memory.Framed({reinterpret_cast<const char*>(header), sizeof header},
                         block);
  return Status::Ok();
}

}  // namespace

IncrementalDeflate& SaveMemoryOf(const Config& cfg, CheckpointSpacing spacing) {
  if (!cfg.save_memory) {
    cfg.save_memory =
        std::make_shared<IncrementalDeflate>(spacing, kHeaderSize);
  }
  return *static_cast<IncrementalDeflate*>(cfg.save_memory.get());
}

void ForgetSaveMemory(const Config& cfg) { cfg.save_memory.reset(); }

void TakeSaveSnapshot(const Config& cfg, bool remove_leftovers,
                      SaveSnapshot* snapshot) {
  snapshot->path = cfg.path;
  snapshot->password = cfg.password;
  snapshot->text = BuildBodyText(cfg);
  SaveMemoryOf(cfg);
  snapshot->memory = cfg.save_memory;
  snapshot->remove_leftovers = remove_leftovers;
}

Status WriteSaveSnapshot(SaveSnapshot* snapshot) {
  std::string_view image;
  IncrementalDeflate& memory =
      *static_cast<IncrementalDeflate*>(snapshot->memory.get());
  Status status = EncodeWithMemory(*snapshot, memory, &image);
  // Before the write: once the new file is in place, other processes may
  // lock it at once.
  const long long pause = slow_saves_ms.load(std::memory_order_relaxed);
  if (pause > 0) std::this_thread::sleep_for(std::chrono::milliseconds(pause));
  if (status.ok()) {
    snapshot->digest = FileDigest(image);
    status = ReplaceFileContents(
        snapshot->path, image, snapshot->remove_leftovers, &snapshot->written);
  }
  return status;
}

void EndSave(const Config& cfg, const SaveSnapshot& snapshot) noexcept {
  // Without a checkpoint nothing kept can spare the next save any work. A
  // failed write leaves the memory as it is: it describes the text and
  // body just made, whatever became of the file. Memory the records forgot
  // meanwhile stays forgotten.
  const auto* memory =
      static_cast<const IncrementalDeflate*>(snapshot.memory.get());
  if (memory != nullptr && memory->checkpoint_count() == 0 &&
      cfg.save_memory == snapshot.memory) {
    ForgetSaveMemory(cfg);
  }
}

Status SaveCfg(const Config& cfg, bool remove_leftovers, FileIdentity* written,
               uint64_t* digest) {
  SaveSnapshot snapshot;
  TakeSaveSnapshot(cfg, remove_leftovers, &snapshot);
  const Status status = WriteSaveSnapshot(&snapshot);
  EndSave(cfg, snapshot);
  if (status.ok()) {
    if (written != nullptr) *written = snapshot.written;
    if (digest != nullptr) *digest = snapshot.digest;
  }
  return status;
}

void SetSlowSavesForTesting(std::chrono::milliseconds pause) {
  slow_saves_ms.store(pause.count(), std::memory_order_relaxed);
}

uint64_t FileDigest(std::string_view bytes) {
  return static_cast<uint64_t>(std::hash<std::string_view>()(bytes));
}

}  // namespace morvalt
