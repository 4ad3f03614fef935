// OpenCfg: a new path gets the empty file, an existing file is read.

#include "persist/open.h"

#include "persist/body_reader.h"
#include "persist/file_image.h"
#include "platform/file_system.h"
#include "store/registry.h"

namespace morvalt {
namespace {

// A damaged file's message names it.
Status WithPath(const std::string& path, const Status& status) {
  if (status.code() != Status::Code::kCorrupt) return status;
  return Status::Corrupt(path + ": " + status.message());
}

Status CreateCfgFile(const std::string& path, const std::string& password,
                     Config** cfg) {
  std::string image;
  Status status = EncodeEmptyCfgFile(password, &image);
  if (!status.ok()) return status;
  status = ReplaceFileContents(path, image);
  if (!status.ok()) return status;
  *cfg = RegisterCfg(NewCfg(path, password, FormatVersion::kVersion20));
  return Status::Ok();
}

Status ReadCfgFile(const std::string& path, const std::string& password,
                   Config** cfg) {
  std::string file;
  Status status = ReadWholeFile(path, &file);
  if (!status.ok()) return status;
  CfgFileParts parts;
  status = ReadCfgFileParts(file, password, &parts);
  if (!status.ok()) return WithPath(path, status);

  BodyReadResult text = ReadBodyText(parts, &file, path, password);
  if (!text.inflated.ok()) return WithPath(path, text.inflated);
  if (parts.version == FormatVersion::kVersion10) {
    // A version 1.0 file has no password; the given one is adopted, so it
    // must be one the first save can store.
    std::string block;
    status = EncodePasswordBlock(password, &block);
    if (!status.ok()) return status;
  }
  if (!text.parsed.ok()) return WithPath(path, text.parsed);
  *cfg = RegisterCfg(std::move(text.cfg));
  return Status::Ok();
}

}  // namespace

Status OpenCfg(const std::string& path, const std::string& password,
               Config** cfg) {
  *cfg = nullptr;
  if (!PathExists(path)) return CreateCfgFile(path, password, cfg);
  return ReadCfgFile(path, password, cfg);
}

}  // namespace morvalt
