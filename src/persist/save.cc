// SaveCfg: encode the image in memory, compressing the body from where the
// last save's checkpoints allow, then replace the file with it.

#include "persist/save.h"

#include <functional>
#include <memory>
#include <utility>

#include "persist/body_text.h"
#include "persist/file_image.h"
#include "persist/header.h"
#include "persist/scramble.h"
#include "platform/file_system.h"

namespace morvalt {
namespace {

// The image EncodeCfgFile makes, with the body from `memory`, and held by it.
Status EncodeWithMemory(const Config& cfg, IncrementalDeflate& memory,
                        std::string_view* image) {
  std::string block;
  Status status = EncodePasswordBlock(cfg.password, &block);
  if (!status.ok()) return status;
  std::string text = BuildBodyText(cfg);
  const size_t text_length = text.size();
  if (text_length > kMaxLength) {
    return Status::Refused("configuration too large for the file format");
  }
  ScrambleBodyText(&text[0], text_length, cfg.password);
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

Status SaveCfg(const Config& cfg, bool remove_leftovers, FileIdentity* written,
               uint64_t* digest) {
  std::string_view image;
  IncrementalDeflate& memory = SaveMemoryOf(cfg);
  Status status = EncodeWithMemory(cfg, memory, &image);
  if (status.ok()) {
    if (digest != nullptr) *digest = FileDigest(image);
    status = ReplaceFileContents(cfg.path, image, remove_leftovers, written);
  }
  // Without a checkpoint nothing kept can spare the next save any work. A
  // failed write leaves the memory as it is: it describes the text and
  // body just made, whatever became of the file.
  if (memory.checkpoint_count() == 0) ForgetSaveMemory(cfg);
  return status;
}

uint64_t FileDigest(std::string_view bytes) {
  return static_cast<uint64_t>(std::hash<std::string_view>()(bytes));
}

}  // namespace morvalt
