// Loading reads the file once and decodes it with the library's own layers;
// saving goes through the library's save, so the file is replaced
// atomically.

#include "cfg_file.h"

#include "persist/body_text.h"
#include "persist/file_check.h"
#include "persist/file_image.h"
#include "persist/locked_edit.h"
#include "platform/file_lock.h"
#include "platform/file_system.h"
#include "tool_error.h"

namespace morvalt {
namespace {

void RequireStorable(const std::string& password, const std::string& path) {
  std::string block;
  Status status = EncodePasswordBlock(password, &block);
  if (!status.ok()) ThrowStatus(status, path);
}

}  // namespace

std::string ReadFileOrThrow(const std::string& path) {
  std::string file;
  Status status = ReadWholeFile(path, &file);
  if (!status.ok()) throw ToolError(kExitCannotRead, status.message());
  return file;
}

std::unique_ptr<Config> LoadCfg(const std::string& path,
                                const PasswordSource& passwords,
                                IfMissing if_missing) {
  if (!PathExists(path)) {
    if (if_missing == IfMissing::kFail) {
      throw ToolError(kExitCannotRead,
                      "cannot open " + path + ": No such file or directory");
    }
    std::string password;
    passwords.Given(&password);
    RequireStorable(password, path);
    return NewCfg(path, password, FormatVersion::kVersion20);
  }

  // The identity first: should the file be replaced while it is read, the
  // edit then finds it changed and reads it again.
  FileIdentity identity;
  (void)IdentityOf(path, &identity);
  std::string file = ReadFileOrThrow(path);
  // The parts are looked at first, so that a password is asked for only
  // when the file has one.
  FileCheck parts;
  std::string password;
  if (CheckFileParts(file, &parts) && parts.facts.has_password) {
    password = passwords.ForProtectedFile(path);
  } else {
    passwords.Given(&password);
  }
  DecodedCfgFile decoded;
  Status status = DecodeCfgFile(file, password, &decoded);
  if (!status.ok()) ThrowStatus(status, path);
  if (decoded.version == FormatVersion::kVersion10)
    RequireStorable(password, path);

  std::unique_ptr<Config> cfg = NewCfg(path, password, decoded.version);
  status = ParseBodyText(decoded.text(), *cfg);
  if (!status.ok()) ThrowStatus(status, path);
  cfg->file_identity = identity;
  return cfg;
}

void EditCfgOrThrow(Config& cfg, const std::function<void()>& edit) {
  Status status = EditAndSaveWhenReady(cfg, [&] {
    edit();
    return true;
  });
  if (!status.ok()) ThrowStatus(status, cfg.path);
}

}  // namespace morvalt
