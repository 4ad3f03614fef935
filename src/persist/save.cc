// SaveCfg: encode the image in memory, then replace the file with it.

#include "persist/save.h"

#include <functional>

#include "persist/file_image.h"
#include "platform/file_system.h"

namespace morvalt {

Status SaveCfg(const Config& cfg, bool remove_leftovers, FileIdentity* written,
               uint64_t* digest) {
  std::string image;
  Status status = EncodeCfgFile(cfg, &image);
  if (!status.ok()) return status;
  if (digest != nullptr) *digest = FileDigest(image);
  return ReplaceFileContents(cfg.path, image, remove_leftovers, written);
}

uint64_t FileDigest(std::string_view bytes) {
  return static_cast<uint64_t>(std::hash<std::string_view>()(bytes));
}

}  // namespace morvalt
