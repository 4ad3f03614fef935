// POSIX file services: whole-file reads and the crash-safe replacement of a
// file (the path resolved under the symbolic-link rule, a temporary file that
// has the old file's owner, mode and attributes before any content, fsync,
// rename, fsync of the directory).

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/xattr.h>
#endif

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/fault_injection.h"
#include "platform/file_system.h"
#include "platform/path_walk_posix.h"
#include "platform/posix_support.h"
#include "platform/temporary_name.h"

namespace morvalt {
namespace {

// True when the test seam fails `op`, which then is not made; errno says
// why, as it would for the real call.
bool FaultInjected(FileOp op) {
  const int error = InjectedFileFault(op);
  if (error != 0) errno = error;
  return error != 0;
}

// ---------------------------------------------------------------------------
// What the new file keeps of the old one, given to the temporary file before
// its first byte: the owner, then the mode (a change of owner clears the
// set-user-ID and set-group-ID bits), then the extended attributes (setting
// the mode after the access ACL would rewrite the ACL's mask).

// The file a save replaces: its status, and where its extended attributes
// are read from. That is a descriptor opened for reading, or, where its
// owner may not read it (a saving user of a file without read permission),
// its name under the open folder, reached through /proc/self/fd; where /proc
// is missing too, its attributes cannot be read and the save fails.
struct OldFile {
  struct stat info = {};
  ScopedFd fd;
  std::string path;  // used while `fd` is not open
};

// The process's file mode creation mask, read without changing it: umask()
// sets it for every thread at once, so calling it to read it races with
// other threads creating files. Linux shows it in /proc/self/status (since
// 4.7); where that line is missing, the common 022 is taken instead.
mode_t CurrentUmask() {
  std::string status;
  if (ReadWholeFile("/proc/self/status", &status).ok()) {
    const size_t at = status.find("\nUmask:");
    if (at != std::string::npos) {
      const char* digits = status.c_str() + at + 7;
      char* end = nullptr;
      const long mask = std::strtol(digits, &end, 8);
      if (end != digits && mask >= 0 && mask <= 0777) {
        return static_cast<mode_t>(mask);
      }
    }
  }
  return 022;
}

// Gives the temporary file the old file's owner and group where the process
// may. Root (or any process allowed to give files away) keeps both, and a
// failure then fails the save rather than hand the file to root. Without
// that privilege the file stays the saving user's, which is no error; its
// group follows the old file's when that is a group of the user's.
// `*group_kept` says whether the file now has the old file's group: where it
// has another (the user's own, or a set-group-ID folder's), the members of
// that group are not the ones the old file let in, and the caller takes the
// group's access away. `*owner_kept` says whether the file has the old
// file's owner: where it is the saving user's instead, the old owner chose
// its mode, perhaps another user who put the file there to be written
// through, and the caller takes the access of others away.
Status KeepOwner(int fd, const struct stat& old, const std::string& target,
                 bool* owner_kept, bool* group_kept) {
  *owner_kept = true;
  *group_kept = true;
  if (FaultInjected(FileOp::kChown)) {
    return ErrnoStatus("keep the owner of", target, errno);
  }
  struct stat made;
  if (::fstat(fd, &made) != 0) {
    return ErrnoStatus("keep the owner of", target, errno);
  }
  if (made.st_uid == old.st_uid && made.st_gid == old.st_gid) {
    return Status::Ok();
  }
  if (::fchown(fd, old.st_uid, old.st_gid) == 0) return Status::Ok();
  if (errno != EPERM || ::geteuid() == 0) {
    return ErrnoStatus("keep the owner of", target, errno);
  }
  *owner_kept = made.st_uid == old.st_uid;
  if (made.st_gid == old.st_gid ||
      ::fchown(fd, static_cast<uid_t>(-1), old.st_gid) == 0) {
    return Status::Ok();
  }
  if (errno != EPERM) return ErrnoStatus("keep the group of", target, errno);
  *group_kept = false;
  return Status::Ok();
}

#if defined(__linux__)

// POSIX ACLs travel as extended attributes (system.posix_acl_access, and
// system.posix_acl_default on folders), so copying the attributes through
// the descriptors carries them and no ACL library is needed; NFSv4 and rich
// ACLs have attributes of their own.
constexpr char kAccessAcl[] = "system.posix_acl_access";

bool IsAcl(const std::string& name) {
  return name == kAccessAcl || name == "system.posix_acl_default" ||
         name == "system.nfs4_acl" || name == "system.richacl";
}

// The access ACL's own format (the kernel's posix_acl_xattr): a 4-byte
// version, 2, then entries of a 2-byte tag, a 2-byte permission and a
// 4-byte user or group number, all little-endian. Only the tag and the
// permission of each entry are looked at.
constexpr uint32_t kAclVersion = 2;
constexpr size_t kAclHeaderSize = 4;
constexpr size_t kAclEntrySize = 8;
constexpr uint16_t kAclGroupObj = 0x04;  // the owning group's entry

// Takes every permission from the owning group's entry of the access ACL
// `acl`, leaving the mask and the named users' and groups' entries as they
// are. False when the value is not of the format above (it is then left
// alone).
bool ClearOwningGroupEntry(std::string* acl) {
  auto byte = [acl](size_t at) {
    return static_cast<uint32_t>(static_cast<unsigned char>((*acl)[at]));
  };
  if (acl->size() < kAclHeaderSize ||
      (acl->size() - kAclHeaderSize) % kAclEntrySize != 0 ||
      (byte(0) | byte(1) << 8 | byte(2) << 16 | byte(3) << 24) != kAclVersion) {
    return false;
  }
  bool cleared = false;
  for (size_t at = kAclHeaderSize; at < acl->size(); at += kAclEntrySize) {
    if ((byte(at) | byte(at + 1) << 8) != kAclGroupObj) continue;
    (*acl)[at + 2] = '\0';
    (*acl)[at + 3] = '\0';
    cleared = true;
  }
  return cleared;
}

// Reads a list or a value whose size may change between the call that
// measures it and the call that fills it (ERANGE); returns 0 or an errno.
template <typename Call>
int ReadSized(Call call, std::string* out) {
  for (int attempt = 0; attempt < 8; ++attempt) {
    const ssize_t size = call(nullptr, 0);
    if (size < 0) return errno;
    out->resize(static_cast<size_t>(size));
    if (size == 0) return 0;
    const ssize_t got = call(&(*out)[0], out->size());
    if (got >= 0) {
      out->resize(static_cast<size_t>(got));
      return 0;
    }
    if (errno != ERANGE) return errno;
  }
  return ERANGE;
}

// Copies the extended attributes of `from` to `to`. ACLs narrow access, so
// one that cannot be read or set fails the save rather than leave the new
// file open wider than the old one. Every other attribute is copied where
// the process may and otherwise left out without failing the save: user.*
// ones where the file system refuses them, trusted.* ones without
// CAP_SYS_ADMIN, security.* ones (SELinux labels, file capabilities) that
// the process lacks the privilege or the policy to set.
// With `clear_owning_group` (the new file's group is not the old file's),
// the owning group's entry of a copied access ACL loses its permissions,
// and `*group_cleared` says that this was done; without an ACL (or one of
// an unknown format) it stays false, and the caller clears the mode's group
// bits instead.
Status CopyAttributes(const OldFile& from, int to, const std::string& target,
                      bool clear_owning_group, bool* group_cleared) {
  *group_cleared = false;
  std::string names;
  int error = InjectedFileFault(FileOp::kAttributes);
  if (error == 0) {
    error = ReadSized(
        [&from](char* list, size_t size) {
          return from.fd.get() >= 0
                     ? ::flistxattr(from.fd.get(), list, size)
                     : ::llistxattr(from.path.c_str(), list, size);
        },
        &names);
    // A file system without extended attributes has no ACL to keep.
    if (error == ENOTSUP || error == ENOSYS) error = 0;
  }
  if (error != 0) {
    return ErrnoStatus("read the extended attributes of", target, error);
  }
  bool had_access_acl = false;
  for (size_t at = 0; at < names.size();) {
    const std::string name = names.c_str() + at;
    at += name.size() + 1;
    if (name.empty()) continue;
    const bool acl = IsAcl(name);
    had_access_acl |= name == kAccessAcl;
    std::string value;
    int failed = ReadSized(
        [&from, &name](char* buffer, size_t size) {
          return from.fd.get() >= 0
                     ? ::fgetxattr(from.fd.get(), name.c_str(), buffer, size)
                     : ::lgetxattr(from.path.c_str(), name.c_str(), buffer,
                                   size);
        },
        &value);
    if (failed == ENODATA) continue;  // removed since the list was read
    if (failed == 0) failed = InjectedFileFault(FileOp::kAttributes);
    if (failed == 0 && clear_owning_group && name == kAccessAcl) {
      *group_cleared = ClearOwningGroupEntry(&value);
    }
    if (failed == 0 &&
        ::fsetxattr(to, name.c_str(), value.data(), value.size(), 0) != 0) {
      failed = errno;
    }
    if (failed == 0) RecordFileOp(RecordedOp::kAttributes, to, {}, name, value);
    if (failed != 0 && acl) {
      return ErrnoStatus("keep the access control list of", target, failed);
    }
  }
  // A folder's default ACL gave the temporary file an ACL of its own when it
  // was made; the old file had none, so neither does the new one.
  if (!had_access_acl && ::fremovexattr(to, kAccessAcl) != 0 &&
      errno != ENODATA && errno != ENOTSUP) {
    return ErrnoStatus("keep the access control list of", target, errno);
  }
  return Status::Ok();
}

#else

// No extended attributes are copied on this system; the step is still seen
// by the test seam, so that a save makes the same operations everywhere.
Status CopyAttributes(const OldFile&, int, const std::string& target, bool,
                      bool* group_cleared) {
  *group_cleared = false;
  if (FaultInjected(FileOp::kAttributes)) {
    return ErrnoStatus("read the extended attributes of", target, errno);
  }
  return Status::Ok();
}

#endif

// Gives the new temporary file `fd` what it keeps of the file it is modelled
// on, the replaced one (none for a new file): owner, attributes and mode, the
// mode last. A folder's default ACL gave the file an ACL of its own when it
// was made, held back by the 0600 it was made with: the old file's
// attributes (or none) replace it before the mode could let its entries
// reach another user. Where the old file has an ACL, its group bits are that
// ACL's mask, so the mode leaves the copied ACL as it is. Where the old
// group could not be kept, the file's group is one whose members the old
// file did not let in, so that group loses its access: with an ACL, the
// owning group's entry is emptied and the mask, which also bounds the named
// users and groups the old file let in, stays; without one, the mode's
// group bits are cleared. Where the old owner could not be kept, the file
// is the saving user's while its mode was chosen by someone else: a user who
// planted a file open to all where this user's records would be saved into
// it. So others lose their access; the mode's other bits are the access
// ACL's "other" entry too (the chmod sets both), so clearing them empties
// that entry as well. The result is never open to anyone the old file kept
// out, nor to everyone on another user's say. A new file gets its mode only
// once its content is complete (SetNewFileMode).
Status PrepareTemporary(int fd, const OldFile& old, const std::string& target) {
  bool owner_kept = true;
  bool group_kept = true;
  Status status = KeepOwner(fd, old.info, target, &owner_kept, &group_kept);
  bool group_cleared = false;
  if (status.ok()) {
    RecordFileOp(RecordedOp::kChown, fd, {}, {}, {}, old.info.st_uid,
                 old.info.st_gid);
    status = CopyAttributes(old, fd, target, !group_kept, &group_cleared);
  }
  if (!status.ok()) return status;
  mode_t mode = old.info.st_mode & 07777;
  if (!group_kept && !group_cleared) mode &= ~static_cast<mode_t>(S_IRWXG);
  if (!owner_kept) mode &= ~static_cast<mode_t>(S_IRWXO);
  if (FaultInjected(FileOp::kChmod) || ::fchmod(fd, mode) != 0) {
    return ErrnoStatus("keep the permissions of", target, errno);
  }
  RecordFileOp(RecordedOp::kChmod, fd, {}, {}, {}, 0, mode);
  return Status::Ok();
}

// A new file's usual mode, 0666 less the umask, given once its content is
// written: until then it stays the 0600 it was made with, so neither the
// group of a set-group-ID folder nor the entries of a folder's default ACL
// (which the mode's group bits unmask) let anyone open it half written.
Status SetNewFileMode(int fd, const std::string& target) {
  const mode_t mode = 0666 & ~CurrentUmask();
  if (FaultInjected(FileOp::kChmod) || ::fchmod(fd, mode) != 0) {
    return ErrnoStatus("set the permissions of", target, errno);
  }
  RecordFileOp(RecordedOp::kChmod, fd, {}, {}, {}, 0, mode);
  return Status::Ok();
}

// ---------------------------------------------------------------------------
// Writing and putting in place.

Status WriteAll(int fd, std::string_view data, const std::string& path) {
  const char* cursor = data.data();
  size_t left = data.size();
  while (left > 0) {
    size_t chunk = left;
    const int injected = InjectedFileFault(FileOp::kWrite, &chunk);
    if (injected != 0) errno = injected;
    ssize_t written = injected != 0 ? -1 : ::write(fd, cursor, chunk);
    if (written < 0) {
      if (errno == EINTR) continue;
      return ErrnoStatus("write", path, errno);
    }
    RecordFileOp(RecordedOp::kWrite, fd, {}, {},
                 std::string_view(cursor, static_cast<size_t>(written)),
                 static_cast<uint64_t>(cursor - data.data()));
    cursor += written;
    left -= static_cast<size_t>(written);
  }
  return Status::Ok();
}

// Everything after the temporary file exists; the caller removes it when
// this fails. `new_file`: the file gets its mode once the content is in.
Status FillAndInstall(ScopedFd& fd, const std::string& temp,
                      const WalkedPath& target, std::string_view data,
                      bool new_file, struct stat* written) {
  Status status = WriteAll(fd.get(), data, target.path);
  if (status.ok() && new_file) status = SetNewFileMode(fd.get(), target.path);
  if (!status.ok()) return status;
  // A failed fsync is never retried: the kernel may have dropped the pages.
  if (FaultInjected(FileOp::kSync) || ::fsync(fd.get()) != 0) {
    return ErrnoStatus("sync", target.path, errno);
  }
  RecordFileOp(RecordedOp::kSyncFile, fd.get());
  if (::fstat(fd.get(), written) != 0) {
    return ErrnoStatus("sync", target.path, errno);
  }
  if (fd.Close() != 0) return ErrnoStatus("write", target.path, errno);
  const int folder = target.folder.get();
  if (FaultInjected(FileOp::kRename) ||
      ::renameat(folder, temp.c_str(), folder, target.name.c_str()) != 0) {
    return ErrnoStatus("replace", target.path, errno);
  }
  RecordFileOp(RecordedOp::kRename, -1, temp, target.name);
  return Status::Ok();
}

// Opens the file a walk found, whose owner, mode and attributes the new file
// takes, without following a link (one swapped in since the walk stops the
// save). Where its owner may not read it (a saving user of a file without
// read permission), its attributes are read by its name under the open
// folder, reached through /proc/self/fd.
Status OpenModel(const WalkedPath& walked, const char* what, OldFile* model) {
  const int error = OpenWalkedFile(walked, O_RDONLY, &model->fd, &model->info);
  if (error == 0) return Status::Ok();
  if (error != EACCES) return ErrnoStatus(what, walked.path, error);
  model->info = walked.info;
  model->path = "/proc/self/fd/" + std::to_string(walked.folder.get()) + "/" +
                walked.name;
  return Status::Ok();
}

// A save replaces a file only when the process may write that file itself,
// as writing it in place would need: the folder's write permission alone
// would let it replace a file made read-only. Root may write any file.
Status CheckWritable(const WalkedPath& target) {
  if (::faccessat(target.folder.get(), target.name.c_str(), W_OK,
                  AT_EACCESS | AT_SYMLINK_NOFOLLOW) == 0) {
    return Status::Ok();
  }
  if (errno == EACCES) {
    return Status::IoError("cannot write " + target.path +
                           ": the file is read-only for this user");
  }
  return ErrnoStatus("write", target.path, errno);
}

// Removes the temporary file when it goes out of scope before it was put in
// place, on an error return or an exception (an allocation failure) alike.
class TemporaryFileGuard {
 public:
  TemporaryFileGuard(int folder, const std::string& name)
      : folder_(folder), name_(name) {}
  TemporaryFileGuard(const TemporaryFileGuard&) = delete;
  TemporaryFileGuard& operator=(const TemporaryFileGuard&) = delete;
  ~TemporaryFileGuard() {
    if (!installed_ && ::unlinkat(folder_, name_.c_str(), 0) == 0) {
      RecordFileOp(RecordedOp::kUnlink, -1, name_);
    }
  }
  void Installed() { installed_ = true; }

 private:
  int folder_;
  const std::string& name_;
  bool installed_ = false;
};

// Removes the temporary files that saves of the target left behind when
// they were killed. The caller holds the target's lock, so no save of it is
// running: every such file is a leftover. Only regular files of the
// target's owner (`owner`) or of this process's user are taken: those are
// the users whose saves make them. A file of anyone else's under such a name
// (planted in a shared, sticky folder, where root could remove it) is not a
// leftover of this target, and neither is a link or a folder.
void RemoveLeftovers(const WalkedPath& target, uid_t owner) {
  const int fd = OpenWalkedFolder(target);
  if (fd < 0) return;
  DIR* folder = ::fdopendir(fd);
  if (folder == nullptr) {
    ::close(fd);
    return;
  }
  const uid_t self = ::geteuid();
  while (const struct dirent* entry = ::readdir(folder)) {
    if (!IsTemporaryNameFor(entry->d_name, target.name)) continue;
    struct stat info;
    if (::fstatat(::dirfd(folder), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) ==
            0 &&
        S_ISREG(info.st_mode) &&
        (info.st_uid == owner || info.st_uid == self)) {
      if (::unlinkat(::dirfd(folder), entry->d_name, 0) == 0) {
        RecordFileOp(RecordedOp::kUnlink, -1, entry->d_name);
      }
    }
  }
  ::closedir(folder);
}

void SyncFolder(const WalkedPath& target) {
  ScopedFd fd(OpenWalkedFolder(target));
  if (fd.get() < 0) return;
  // The new content is in place already; a failure here cannot be undone.
  if (!FaultInjected(FileOp::kSync) && ::fsync(fd.get()) == 0) {
    RecordFileOp(RecordedOp::kSyncFolder, fd.get());
  }
}

// The save itself, once the target is walked: a temporary file beside it,
// made like `model` (the replaced file, or the file ReplaceFileContentsLike
// names; none for a new file with the usual mode), filled, synced and
// renamed over the target.
Status ReplaceWalked(const WalkedPath& target, OldFile* model,
                     std::string_view data, bool remove_leftovers,
                     FileIdentity* written) {
  if (target.found) {
    Status writable = CheckWritable(target);
    if (!writable.ok()) return writable;
  }
  if (remove_leftovers) {
    RemoveLeftovers(target, target.found ? target.info.st_uid : ::geteuid());
  }
  std::string temp;
  int raw_fd = -1;
  for (int attempt = 0; attempt < 100 && raw_fd < 0; ++attempt) {
    temp = TemporaryNameFor("", target.name);
    // 0600 until the file has its final owner and mode: no other user may
    // open it meanwhile, and an open descriptor would outlive a later chmod.
    raw_fd =
        FaultInjected(FileOp::kCreate)
            ? -1
            : ::openat(target.folder.get(), temp.c_str(),
                       O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                       0600);
    if (raw_fd < 0 && errno != EEXIST && errno != EINTR) {
      return ErrnoStatus("write", target.path, errno);
    }
  }
  if (raw_fd < 0) return ErrnoStatus("write", target.path, EEXIST);
  RecordFileOp(RecordedOp::kCreate, raw_fd, temp, {}, {}, 0, 0600);
  ScopedFd fd(raw_fd);
  TemporaryFileGuard guard(target.folder.get(), temp);
  struct stat installed;
  if (model != nullptr) {
    Status prepared = PrepareTemporary(fd.get(), *model, target.path);
    if (!prepared.ok()) return prepared;
    model->fd.Reset(-1);
  }
  Status status =
      FillAndInstall(fd, temp, target, data, model == nullptr, &installed);
  if (!status.ok()) return status;
  guard.Installed();
  SyncFolder(target);
  if (written != nullptr) {
    // The rename changed the file's change time, so it is read again; should
    // another process have replaced the file already, what it names is not
    // what this save wrote, and the identity is made to match nothing.
    if (!IdentityOf(target.path, written).ok() ||
        written->device != static_cast<uint64_t>(installed.st_dev) ||
        written->file != static_cast<uint64_t>(installed.st_ino)) {
      *written = FileIdentity();
      written->exists = true;
      written->modified = -1;
    }
  }
  return Status::Ok();
}

// Whether `expected` names the file of device `device` and number `file`.
bool SameFile(const FileIdentity& expected, dev_t device, ino_t file) {
  return expected.exists && expected.device == static_cast<uint64_t>(device) &&
         expected.file == static_cast<uint64_t>(file);
}

}  // namespace

bool PathExists(const std::string& path) {
  struct stat info;
  return ::lstat(path.c_str(), &info) == 0;
}

Status ReadWholeFile(const std::string& path, std::string* contents) {
  contents->clear();
  ScopedFd fd(OpenRetrying(path, O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return ErrnoStatus("open", path, errno);
  return ReadFromStart(fd.get(), path, contents);
}

Status ReplaceFileContents(const std::string& path, std::string_view data,
                           bool remove_leftovers, FileIdentity* written) {
  WalkedPath target;
  Status status = WalkPath(path, "write", &target);
  if (!status.ok()) return status;
  OldFile old;
  if (target.found) {
    status = OpenModel(target, "read the permissions of", &old);
    if (!status.ok()) return status;
  }
  return ReplaceWalked(target, target.found ? &old : nullptr, data,
                       remove_leftovers, written);
}

Status ReplaceFileContentsLike(const std::string& path,
                               const std::string& model, std::string_view data,
                               const FileIdentity* model_identity,
                               FileIdentity* written) {
  WalkedPath model_walk;
  Status status = WalkPath(model, "read", &model_walk);
  if (!status.ok()) return status;
  if (!model_walk.found) return ErrnoStatus("read", model, ENOENT);
  OldFile like;
  status = OpenModel(model_walk, "read the permissions of", &like);
  if (!status.ok()) return status;
  if (model_identity != nullptr &&
      !SameFile(*model_identity, like.info.st_dev, like.info.st_ino)) {
    return Status::IoError("cannot write " + path + ": " + model +
                           " changed while it was being read");
  }
  WalkedPath target;
  status = WalkPath(path, "write", &target);
  if (!status.ok()) return status;
  return ReplaceWalked(target, &like, data, /*remove_leftovers=*/false,
                       written);
}

bool SamePath(const std::string& a, const std::string& b) { return a == b; }

}  // namespace morvalt
