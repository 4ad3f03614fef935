// OpenCfg: a new path gets the empty file, an existing file is read.

#include "persist/open.h"

#include <algorithm>
#include <cstdint>

#include "persist/body_reader.h"
#include "persist/file_image.h"
#include "persist/header.h"
#include "persist/locked_edit.h"
#include "persist/save.h"
#include "platform/file_lock.h"
#include "platform/file_system.h"
#include "store/registry.h"

namespace morvalt {
namespace {

// A damaged file's message names it.
Status WithPath(const std::string& path, const Status& status) {
  if (status.code() != Status::Code::kCorrupt) return status;
  return status.WithMessage(path + ": " + status.message());
}

// Writes the empty file of a new path; the caller holds the lock of the
// folder that receives it.
Status CreateCfgFile(const std::string& path, const std::string& password,
                     Config** cfg) {
  std::string image;
  Status status = EncodeEmptyCfgFile(password, &image);
  if (!status.ok()) return status;
  FileIdentity written;
  status =
      ReplaceFileContents(path, image, /*remove_leftovers=*/true, &written);
  if (!status.ok()) return status;
  std::unique_ptr<Config> created =
      NewCfg(path, password, FormatVersion::kVersion20);
  created->leftovers_removed = true;  // the replace looked for them
  created->file_identity = written;
  created->file_digest = FileDigest(image);
  *cfg = RegisterCfg(std::move(created));
  return Status::Ok();
}

// Files up to this size are read in one go; of a longer one the header
// comes first.
constexpr uint64_t kReadAtOnce = 64 * 1024;

}  // namespace

Status ReadLockedCfgFile(const FileLock& lock, const std::string& path,
                         std::string* file) {
  file->clear();
  const uint64_t seen = lock.identity_when_locked().size;
  const size_t first =
      seen < kReadAtOnce ? static_cast<size_t>(seen) + 1 : kHeaderSize;
  Status status = lock.ReadUpTo(first, file);
  if (!status.ok()) return status;
  const bool whole = file->size() < first;  // it ended within the first read
  Header header;
  status = DecodeHeader(*file, &header);
  if (!status.ok()) return WithPath(path, status);
  // The size seen under the lock refuses a file that is too long at once;
  // the read stops a byte past the limit, should the file have grown since.
  status = CheckCfgFileSize(header, std::max<uint64_t>(seen, file->size()));
  if (!status.ok()) return WithPath(path, status);
  const uint64_t limit = CfgFileLimit(header);
  if (limit >= SIZE_MAX) return Status::Corrupt(path + ": too large to read");
  if (!whole) {
    status = lock.ReadUpTo(static_cast<size_t>(limit) + 1, file);
    if (!status.ok()) return status;
  }
  status = CheckCfgFileSize(header, file->size());
  if (!status.ok()) return WithPath(path, status);
  // A version 1.0 file is read as far as its stream can reach.
  if (file->size() > limit) file->resize(static_cast<size_t>(limit));
  return Status::Ok();
}

Status ReadCfgImage(std::string* file, const std::string& path,
                    const std::string& password, std::unique_ptr<Config>* cfg) {
  CfgFileParts parts;
  Status status = ReadCfgFileParts(*file, password, &parts);
  if (!status.ok()) return WithPath(path, status);

  BodyReadResult text = ReadBodyText(parts, file, path, password);
  if (!text.inflated.ok()) return WithPath(path, text.inflated);
  if (parts.version == FormatVersion::kVersion10) {
    // A version 1.0 file has no password; the given one is adopted, so it
    // must be one the first save can store.
    std::string block;
    status = EncodePasswordBlock(password, &block);
    if (!status.ok()) return status;
  }
  if (!text.parsed.ok()) return WithPath(path, text.parsed);
  *cfg = std::move(text.cfg);
  return Status::Ok();
}

Status OpenCfg(const std::string& path, const std::string& password,
               Config** cfg) {
  *cfg = nullptr;
  // Under the lock a file is never read half-replaced, and two processes
  // opening one new path create it once: the second reads the first's.
  FileLock lock;
  Status status = LockFileAt(path, LockWait(), &lock);
  if (!status.ok()) return status;
  const FileIdentity identity = lock.identity_when_locked();
  if (!identity.exists) {
    // A dangling symbolic link counts as existing, and is not created. The
    // folder is locked: no other process makes or removes the path now.
    if (PathExists(path)) return Status::IoError("cannot open " + path);
    return CreateCfgFile(path, password, cfg);
  }
  std::string file;
  status = ReadLockedCfgFile(lock, path, &file);
  if (!status.ok()) return status;
  const uint64_t digest = FileDigest(file);
  std::unique_ptr<Config> read;
  status = ReadCfgImage(&file, path, password, &read);
  if (!status.ok()) return status;
  read->file_identity = identity;
  read->file_digest = digest;
  *cfg = RegisterCfg(std::move(read));
  return Status::Ok();
}

}  // namespace morvalt
