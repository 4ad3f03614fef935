// SaveCfg: encode the image in memory, then replace the file with it.

#include "persist/save.h"

#include "persist/file_image.h"
#include "platform/file_system.h"

namespace morvalt {

Status SaveCfg(const Config& cfg, bool remove_leftovers,
               FileIdentity* written) {
  std::string image;
  Status status = EncodeCfgFile(cfg, &image);
  if (!status.ok()) return status;
  return ReplaceFileContents(cfg.path, image, remove_leftovers, written);
}

}  // namespace morvalt
