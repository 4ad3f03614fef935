// Loading reads the file once and has the library read its image, as an
// open does (persist/open.h); saving goes through the library's save, so the
// file is replaced atomically.

#include "files/cfg_file.h"

#include <algorithm>
#include <cstdio>

#include "files/input_file.h"
#include "forms/show_diff.h"
#include "forms/show_form.h"
#include "persist/file_check.h"
#include "persist/file_image.h"
#include "persist/locked_edit.h"
#include "persist/open.h"
#include "persist/save.h"
#include "platform/file_lock.h"
#include "platform/file_system.h"
#include "system/folder_access.h"
#include "system/terminal.h"
#include "system/tool_error.h"
#include "system/windows_text.h"

namespace morvalt {
namespace {

void RequireStorable(const std::string& password, const std::string& path) {
  std::string block;
  Status status = EncodePasswordBlock(password, &block);
  if (!status.ok()) ThrowStatus(status, path);
}

// Whether bytes that are not a configuration file look like text: no zero
// byte and no other control character but blanks and line breaks in their
// first kilobyte.
bool LooksLikeText(const std::string& file) {
  size_t end = std::min<size_t>(file.size(), 1024);
  for (size_t i = 0; i < end; ++i) {
    auto c = static_cast<unsigned char>(file[i]);
    if (c < 0x20 && c != '\n' && c != '\r' && c != '\t') return false;
  }
  return !file.empty();
}

// The library names the file in front of a damaged file's message, as
// "PATH: WHY" for the `path` it was given; the tool's messages say what the
// file is between the two, so ThrowStatus is given WHY alone.
Status WithoutPath(const Status& status, const std::string& path) {
  const size_t named = path.size() + 2;
  if (status.code() != Status::Code::kCorrupt ||
      status.message().size() < named) {
    return status;
  }
  return status.WithMessage(status.message().substr(named));
}

// A failure of reading the file at `path` into records; bytes of another
// kind that are `text` get the hint of the command that makes a
// configuration of them.
[[noreturn]] void ThrowReadStatus(const Status& status, const std::string& path,
                                  bool text) {
  const Status unnamed = WithoutPath(status, path);
  if (unnamed.kind() != Status::Kind::kNotConfigFile || !text) {
    ThrowStatus(unnamed, path);
  }
  throw ToolError(ErrorKind::kDamaged, path,
                  unnamed.message() +
                      " (it is text; to make a configuration of JSON or "
                      "INI text, use morvalt import, with --format ini for "
                      "INI)");
}

// ThrowStatus for the file named `native`. The system's messages name it
// as the platform layer got it, in the ANSI code page on Windows, and are
// shown in UTF-8 like all the others. A refused write whose folder keeps
// this user from creating files names that folder, the one to change.
[[noreturn]] void ThrowNativeStatus(const Status& status,
                                    const std::string& native) {
  if (status.code() == Status::Code::kIoError) {
    const std::string folder = FolderRefusal(native);
    if (!folder.empty()) {
      throw ToolError(ErrorKind::kCannotWrite,
                      Utf8FromNative("cannot write " + native + ": " + folder));
    }
    ThrowStatus(Status::IoError(Utf8FromNative(status.message())), "");
  }
  ThrowStatus(status, Utf8FromNative(native));
}

// A configuration is read from a regular file only, and to the input
// limit: a FIFO or a device named by mistake ends in a message at once.
std::string ReadNativeFileOrThrow(const std::string& native) {
  return ReadRegularFile(native, Utf8FromNative(native));
}

// Makes the change of `cfg`, loaded from the empty file at its path, when
// that file is still empty under the path's lock: the library's save reads
// the file back first and refuses one shorter than a header, so the change
// is written here, whole and atomically, with the empty file's owner, group
// and mode. False, with nothing done, when the file holds bytes by now.
bool EditEmptyFile(Config& cfg, const std::function<void()>& edit) {
  FileLock lock;
  Status status = LockFileAt(cfg.path, LockWait(), &lock);
  if (!status.ok()) ThrowNativeStatus(status, cfg.path);
  const FileIdentity empty = lock.identity();
  if (!empty.exists || empty.size != 0) return false;
  edit();
  std::string image;
  status = EncodeCfgFile(cfg, &image);
  if (!status.ok()) ThrowStatus(status, PathOf(cfg));
  // The ordinary replacement keeps the empty file's owner, group, mode and
  // access list, as every save keeps the old file's; the lock held rules out
  // another saver meanwhile.
  status = ReplaceFileContents(cfg.path, image);
  if (!status.ok()) ThrowNativeStatus(status, cfg.path);
  return true;
}

}  // namespace

std::string ReadFileOrThrow(const std::string& path, FileIdentity* identity) {
  return ReadRegularFile(NativeFileName(path, ErrorKind::kCannotRead), path,
                         identity);
}

std::string ReadInputOrThrow(const std::string& path) {
  if (path == "-") return ReadStream("-", "standard input");
  return ReadStream(NativeFileName(path, ErrorKind::kCannotRead), path);
}

std::string PathOf(const Config& cfg) { return Utf8FromNative(cfg.path); }

std::unique_ptr<Config> LoadCfg(const std::string& path,
                                const PasswordSource& passwords,
                                IfMissing if_missing) {
  // "-" is standard input, read to its end: a configuration piped in is
  // looked into, never written (the writing subcommands refuse it).
  const bool piped = path == "-";
  // The library is handed the native name; messages keep the one typed.
  const std::string native = piped ? path
                             : if_missing == IfMissing::kFail
                                 ? NativeFileName(path, ErrorKind::kCannotRead)
                                 : NativeFileNameToOpenOrMake(path);
  if (!piped && !PathExists(native)) {
    if (if_missing == IfMissing::kFail) {
      throw ToolError(ErrorKind::kCannotRead,
                      "cannot open " + path + ": No such file or directory");
    }
    std::string password;
    passwords.Given(&password);
    RequireStorable(password, path);
    return NewCfg(native, password, FormatVersion::kVersion20);
  }

  // The identity first: should the file be replaced while it is read, the
  // edit then finds it changed and reads it again.
  FileIdentity identity;
  if (!piped) (void)IdentityOf(native, &identity);
  std::string file = piped ? ReadStream(path, "standard input")
                           : ReadRegularFile(native, path);
  if (file.empty()) {
    // An empty file (made by touch, or by a shell's redirection) holds no
    // records yet: the tool takes it as a new configuration, which an edit
    // writes whole; the library, which cannot tell it from a truncated one,
    // keeps refusing it.
    WriteStandardStream(stderr, "morvalt: note: " + path +
                                    " is empty; taken as a new, empty "
                                    "configuration\n");
    std::string password;
    passwords.Given(&password);
    RequireStorable(password, path);
    auto cfg = NewCfg(native, password, FormatVersion::kVersion20);
    cfg->file_identity = identity;
    cfg->file_digest = FileDigest(file);
    return cfg;
  }
  // The parts are looked at first, so that a password is asked for only
  // when the file has one.
  FileCheck parts;
  std::string password;
  bool parts_sound = CheckFileParts(file, &parts);
  if (parts_sound && parts.facts.has_password) {
    password = passwords.ForProtectedFile(path);
  } else {
    std::string source;
    bool given = passwords.Given(&password, &source);
    // A 1.0 file adopts a given password; a 2.0 file without one would
    // only be refused as a wrong password.
    if (given && !password.empty() && parts_sound &&
        parts.facts.version == FormatVersion::kVersion20) {
      throw ToolError(ErrorKind::kPassword,
                      path + " has no password, but " + source);
    }
  }
  // The library's read of a file image: its decode, password check and
  // parse. Its messages name the path it is given, the one typed, and the
  // records get the native name afterwards.
  const uint64_t digest = FileDigest(file);
  const bool text = LooksLikeText(file);
  std::unique_ptr<Config> cfg;
  Status status = ReadCfgImage(&file, path, password, &cfg);
  if (!status.ok()) ThrowReadStatus(status, path, text);
  cfg->path = native;
  cfg->file_identity = identity;
  cfg->file_digest = digest;
  return cfg;
}

void EditCfgOrThrow(Config& cfg, const EditOptions& options,
                    const std::function<void()>& edit) {
  if (options.dry_run) {
    std::string before = RenderShow(cfg, *options.page, false);
    std::string password = cfg.password;
    edit();
    std::string after = RenderShow(cfg, *options.page, false);
    std::string diff = ShowDiff(before, after, PathOf(cfg));
    // The show form has no password, so its change is said apart.
    if (cfg.password != password) {
      diff += PathOf(cfg) + ": the password would be " +
              (cfg.password.empty() ? "removed"
               : password.empty()   ? "set"
                                    : "changed") +
              "\n";
    }
    if (!WriteStandardStream(stdout, diff)) {
      throw ToolError(ErrorKind::kCannotWrite, "cannot write the output");
    }
    return;
  }
  // An empty file has nothing for FILE~ to keep.
  if (cfg.file_identity.exists && cfg.file_identity.size == 0 &&
      cfg.file_digest == FileDigest(std::string()) &&
      EditEmptyFile(cfg, edit)) {
    return;
  }
  // The file this change replaces is read under the lock, but FILE~ is
  // written only once the save has succeeded: a failed change leaves the
  // backup of the change before it.
  bool had_file = false;
  std::string previous;
  Status status = EditAndSaveWhenReady(cfg, [&] {
    edit();
    had_file = options.backup && PathExists(cfg.path);
    if (had_file) previous = ReadNativeFileOrThrow(cfg.path);
    return true;
  });
  if (!status.ok()) ThrowNativeStatus(status, cfg.path);
  if (had_file) {
    // The backup holds what the file held, so no one may read it who may
    // not read the file: it is made like the file, whatever FILE~ was. That
    // is the file this save wrote, which took the old file's owner and mode;
    // another put at the name since (by a user who may write the folder)
    // fails the backup rather than lend it his mode.
    Status written = ReplaceFileContentsLike(cfg.path + "~", cfg.path, previous,
                                             &cfg.file_identity);
    if (!written.ok()) ThrowNativeStatus(written, cfg.path + "~");
  }
}

bool WriteNewCfgLike(const Config& cfg, const std::string& model,
                     const FileIdentity& model_identity) {
  FileLock lock;
  Status status = LockFileAt(cfg.path, LockWait(), &lock);
  if (!status.ok()) ThrowNativeStatus(status, cfg.path);
  if (PathExists(cfg.path)) return false;
  std::string image;
  status = EncodeCfgFile(cfg, &image);
  if (!status.ok()) ThrowStatus(status, PathOf(cfg));
  status = ReplaceFileContentsLike(cfg.path, model, image, &model_identity);
  if (!status.ok()) ThrowNativeStatus(status, cfg.path);
  return true;
}

}  // namespace morvalt
