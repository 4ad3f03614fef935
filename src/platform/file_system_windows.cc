// Windows file services: whole-file reads, and the crash-safe replacement of
// a file (temporary file in the same folder, flush, then ReplaceFileA or
// MoveFileExA, retried while another opener briefly holds the file).

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "platform/fault_injection.h"
#include "platform/file_lock.h"
#include "platform/file_system.h"
#include "platform/temporary_name.h"
#include "platform/windows_support.h"

namespace morvalt {
namespace {

// How long a replacement waits, in all, for other openers to let go of the
// file. Scanners, indexers and sync clients hold a fresh file for tens of
// milliseconds.
constexpr DWORD kPatienceMs = 1000;

// The attributes a replaced file keeps. Read-only files are refused before
// anything is written; compression and encryption are not attributes that
// can simply be set.
constexpr DWORD kKeptAttributes =
    FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
    FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// The path of the file an existing `path` finally names, so that a link is
// followed and the file it points to is replaced while the link stays. Wine
// shows links of the host's file system as plain files; this follows those
// too. Anything that cannot be resolved comes back as given.
std::string ResolveLinks(const std::string& path) {
  ScopedHandle file(CreateFileA(path.c_str(), FILE_READ_ATTRIBUTES, kShareAll,
                                nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!file.valid()) return path;
  std::string final_path(MAX_PATH, '\0');
  DWORD length = 0;
  for (;;) {
    length = GetFinalPathNameByHandleA(file.get(), &final_path[0],
                                       static_cast<DWORD>(final_path.size()),
                                       FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length == 0) return path;
    if (length < final_path.size()) break;
    final_path.resize(length + 1);  // too small: length is the size needed
  }
  final_path.resize(length);
  // The result is spelt in the code page, and a name it cannot spell comes
  // back with '?', which no file name holds.
  static const char kLongPrefix[] = "\\\\?\\";
  static const char kLongUnc[] = "\\\\?\\UNC\\";
  if (final_path.compare(0, 4, kLongPrefix) != 0) return path;
  std::string plain;
  if (final_path.compare(0, 8, kLongUnc) == 0) {
    plain = "\\\\" + final_path.substr(8);
  } else {
    plain = final_path.substr(4);
  }
  if (plain.find('?') != std::string::npos) return path;
  return plain;
}

Status WriteAll(HANDLE file, std::string_view data, const std::string& path) {
  const char* cursor = data.data();
  size_t left = data.size();
  while (left > 0) {
    size_t chunk = std::min<size_t>(left, size_t{1} << 30);
    const int injected = InjectedFileFault(FileOp::kWrite, &chunk);
    if (injected != 0) return InjectedStatus("write", path, injected);
    DWORD written = 0;
    if (!WriteFile(file, cursor, static_cast<DWORD>(chunk), &written,
                   nullptr)) {
      return WindowsStatus("write", path, GetLastError());
    }
    if (written == 0) return WindowsStatus("write", path, ERROR_WRITE_FAULT);
    RecordFileOp(RecordedOp::kWrite, RecordedHandle(file), {}, {},
                 std::string_view(cursor, written),
                 static_cast<uint64_t>(cursor - data.data()));
    cursor += written;
    left -= written;
  }
  return Status::Ok();
}

// A path's name within its folder, as the recorder names files.
std::string NameInFolder(const std::string& path) {
  return path.substr(FolderPrefixOf(path).size());
}

// Gives the temporary file what ReplaceFileA would carry over from the old
// file (the attributes and the creation time), so the result is the same
// where ReplaceFileA does not carry them (Wine).
bool KeepAttributes(HANDLE temp, const WIN32_FILE_ATTRIBUTE_DATA& old_file) {
  FILE_BASIC_INFO info = {};
  info.CreationTime.LowPart = old_file.ftCreationTime.dwLowDateTime;
  info.CreationTime.HighPart =
      static_cast<LONG>(old_file.ftCreationTime.dwHighDateTime);
  const DWORD kept = old_file.dwFileAttributes & kKeptAttributes;
  info.FileAttributes = kept != 0 ? kept : FILE_ATTRIBUTE_NORMAL;
  return SetFileInformationByHandle(temp, FileBasicInfo, &info, sizeof info) !=
         0;
}

// Sharing errors that end when the other opener closes the file.
bool IsTransient(DWORD error) {
  return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION ||
         error == ERROR_ACCESS_DENIED ||
         error == ERROR_UNABLE_TO_REMOVE_REPLACED;
}

// ReplaceFileA has no write-through flag: the folder that holds the new
// name is flushed, so that the replacement is on disk when the save
// returns, as a folder sync makes it on POSIX. NTFS flushes a folder opened
// for writing with backup semantics; where the system refuses (another file
// system, a share, missing rights) the save still stands, as a failed
// folder sync leaves it on POSIX.
void FlushFolderOf(const std::string& target) {
  std::string folder = FolderPrefixOf(target);
  if (folder.empty()) folder = ".";
  HANDLE handle =
      CreateFileA(folder.c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll,
                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return;
  const bool flushed = FlushFileBuffers(handle) != 0;
  CloseHandle(handle);
  if (flushed) RecordFileOp(RecordedOp::kSyncFolder, -1);
}

// One attempt to put the temporary file in place of the target. While the
// target is there it is replaced with ReplaceFileA, which keeps its
// attributes, security and creation time and works while other openers
// hold it with delete sharing. Once it is gone (`*target_gone`, also when
// ReplaceFileA stopped halfway with the new content still under the
// temporary name), MoveFileExA moves the temporary file in.
DWORD InstallOnce(const std::string& temp, const std::string& target,
                  bool* target_gone) {
  if (!*target_gone) {
    // ReplaceFileA needs to open the target for deletion; trying that first
    // keeps a refused attempt from leaving anything behind (Wine's
    // ReplaceFileA leaves a stray file in the folder when it fails).
    HANDLE probe = CreateFileA(target.c_str(), DELETE, kShareAll, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (probe == INVALID_HANDLE_VALUE) {
      const DWORD error = GetLastError();
      if (error != ERROR_FILE_NOT_FOUND) return error;
      *target_gone = true;  // removed meanwhile
    } else {
      CloseHandle(probe);
    }
  }
  if (!*target_gone) {
    if (ReplaceFileA(target.c_str(), temp.c_str(), nullptr,
                     REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr)) {
      // The old file is replaced whole; the folder's flush puts the
      // replacement on disk.
      RecordFileOp(RecordedOp::kRename, -1, NameInFolder(temp),
                   NameInFolder(target));
      FlushFolderOf(target);
      return ERROR_SUCCESS;
    }
    const DWORD error = GetLastError();
    if (error != ERROR_UNABLE_TO_MOVE_REPLACEMENT &&
        error != ERROR_UNABLE_TO_MOVE_REPLACEMENT_2 &&
        error != ERROR_FILE_NOT_FOUND) {
      return error;  // nothing moved
    }
    *target_gone = true;
  }
  if (MoveFileExA(temp.c_str(), target.c_str(),
                  MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    // Write-through: the move is on disk when the call returns.
    RecordFileOp(RecordedOp::kRename, -1, NameInFolder(temp),
                 NameInFolder(target));
    RecordFileOp(RecordedOp::kSyncFolder, -1);
    return ERROR_SUCCESS;
  }
  return GetLastError();
}

// Puts the temporary file in place, retrying sharing errors for about a
// second. It never writes into the target itself: when the target stays
// locked the save fails and the old file stays as it was. `*keep_temp` is
// set when the old file is gone and the temporary file holds the only copy
// of the content on disk.
Status Install(const std::string& temp, const std::string& target,
               bool target_exists, bool* keep_temp) {
  bool target_gone = !target_exists;
  DWORD waited = 0;
  DWORD pause = 10;
  for (;;) {
    const int injected = InjectedFileFault(FileOp::kRename);
    if (injected != 0) return InjectedStatus("replace", target, injected);
    const DWORD error = InstallOnce(temp, target, &target_gone);
    if (error == ERROR_SUCCESS) return Status::Ok();
    if (!IsTransient(error) || waited >= kPatienceMs) {
      *keep_temp = target_exists && target_gone;
      return WindowsStatus("replace", target, error);
    }
    pause = std::min(pause, kPatienceMs - waited);
    Sleep(pause);
    waited += pause;
    pause *= 2;
  }
}

// Everything after the temporary file exists; the caller removes it when
// this fails, unless `*keep_temp` says it is the only copy left. `old_file`:
// the attributes to keep (none for a new file); `replace_target`: the target
// is replaced with ReplaceFileA, which keeps its security, rather than moved
// over. `*made` receives the temporary file's volume and number, which it
// keeps when it is moved in.
Status FillAndInstall(ScopedHandle& file, const std::string& temp,
                      const std::string& target, std::string_view data,
                      const WIN32_FILE_ATTRIBUTE_DATA* old_file,
                      bool replace_target, bool* keep_temp,
                      BY_HANDLE_FILE_INFORMATION* made) {
  Status status = WriteAll(file.get(), data, target);
  if (!status.ok()) return status;
  if (old_file != nullptr) {
    const int injected = InjectedFileFault(FileOp::kChmod);
    if (injected != 0) {
      return InjectedStatus("keep the attributes of", target, injected);
    }
    if (!KeepAttributes(file.get(), *old_file)) {
      return WindowsStatus("keep the attributes of", target, GetLastError());
    }
    RecordFileOp(RecordedOp::kAttributes, RecordedHandle(file.get()), {},
                 "basic information");
  }
  int injected = InjectedFileFault(FileOp::kSync);
  if (injected != 0) return InjectedStatus("sync", target, injected);
  if (!FlushFileBuffers(file.get())) {
    return WindowsStatus("sync", target, GetLastError());
  }
  RecordFileOp(RecordedOp::kSyncFile, RecordedHandle(file.get()));
  if (!GetFileInformationByHandle(file.get(), made)) *made = {};
  injected = InjectedFileFault(FileOp::kClose);
  const bool closed = file.Close();
  if (injected != 0) return InjectedStatus("write", target, injected);
  if (!closed) return WindowsStatus("write", target, GetLastError());
  return Install(temp, target, replace_target, keep_temp);
}

bool ContainsZero(const std::string& text) {
  return text.find('\0') != std::string::npos;
}

}  // namespace

bool PathExists(const std::string& path) {
  if (GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES) {
    return true;
  }
  switch (GetLastError()) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_INVALID_DRIVE:
    case ERROR_NOT_READY:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
      return false;
    default:
      // Something is there that cannot be looked at (in use, or not ours to
      // see); opening it tells the rest.
      return true;
  }
}

Status ReadWholeFile(const std::string& path, std::string* contents) {
  contents->clear();
  ScopedHandle file(
      CreateFileA(path.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!file.valid()) return WindowsStatus("open", path, GetLastError());
  // A console, pipe or device would never end, or block.
  if (GetFileType(file.get()) != FILE_TYPE_DISK) {
    return WindowsStatus("read", path, ERROR_INVALID_FUNCTION);
  }
  return ReadFromStart(file.get(), path, contents);
}

// The access list of an existing `target`, for its temporary file: while
// the new content is written it then gives no one access the target does
// not give (the replace keeps the target's list afterwards). Empty when there
// is no target or its list cannot be read: the file then gets its folder's,
// as a new file does.
std::vector<unsigned char> AccessListOf(const std::string& target) {
  DWORD needed = 0;
  GetFileSecurityA(target.c_str(), DACL_SECURITY_INFORMATION, nullptr, 0,
                   &needed);
  if (needed == 0) return {};
  std::vector<unsigned char> descriptor(needed);
  if (!GetFileSecurityA(target.c_str(), DACL_SECURITY_INFORMATION,
                        descriptor.data(), needed, &needed)) {
    return {};
  }
  return descriptor;
}

// The access list of the open file `file` (opened with READ_CONTROL), read
// as AccessListOf reads one by name.
std::vector<unsigned char> AccessListOf(HANDLE file) {
  DWORD needed = 0;
  GetKernelObjectSecurity(file, DACL_SECURITY_INFORMATION, nullptr, 0, &needed);
  if (needed == 0) return {};
  std::vector<unsigned char> descriptor(needed);
  if (!GetKernelObjectSecurity(file, DACL_SECURITY_INFORMATION,
                               descriptor.data(), needed, &needed)) {
    return {};
  }
  return descriptor;
}

// Removes the temporary files that saves of `target` left behind when they
// were killed. The caller holds the target's lock, so no save of it is
// running: every such file is a leftover.
void RemoveLeftovers(const std::string& target) {
  const std::string folder = FolderPrefixOf(target);
  const std::string name = target.substr(folder.size());
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((folder + ".*.morvalt-tmp").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    if (IsTemporaryNameFor(found.cFileName, name) &&
        DeleteFileA((folder + found.cFileName).c_str())) {
      RecordFileOp(RecordedOp::kUnlink, -1, found.cFileName);
    }
  } while (FindNextFileA(search, &found));
  FindClose(search);
}

namespace {

// The refusal of a file the process may not write.
Status ReadOnly(const std::string& path) {
  return Status::IoError("cannot write " + path +
                         ": the file is read-only for this user");
}

// What a save writes, and what the new file takes from where.
struct SaveRequest {
  const std::string& path;    // as the host named it, for messages
  const std::string& target;  // the file finally named, links followed
  std::string_view data;
  // The security descriptor the temporary file is made with; empty: its
  // folder's, as a new file gets.
  std::vector<unsigned char> access;
  bool keep_target;  // keep the target's attributes and security
  bool remove_leftovers;
};

// The save once the target is known: a temporary file beside it, made with
// `request.access`, filled, flushed and put in place.
Status ReplaceResolved(SaveRequest& request, FileIdentity* written) {
  const std::string& target = request.target;
  const std::string& path = request.path;
  WIN32_FILE_ATTRIBUTE_DATA old_file;
  const bool exists =
      GetFileAttributesExA(target.c_str(), GetFileExInfoStandard, &old_file) !=
      0;
  if (exists && (old_file.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    return WindowsStatus("write", path, ERROR_ACCESS_DENIED);
  }
  // Windows keeps a read-only file from being replaced; saying so now spares
  // the retries.
  if (exists && (old_file.dwFileAttributes & FILE_ATTRIBUTE_READONLY)) {
    return ReadOnly(path);
  }

  if (request.remove_leftovers) RemoveLeftovers(target);
  if (exists && request.keep_target) request.access = AccessListOf(target);
  std::vector<unsigned char>& access = request.access;
  SECURITY_ATTRIBUTES like_target = {sizeof like_target, access.data(), FALSE};
  std::string temp;
  HANDLE raw = INVALID_HANDLE_VALUE;
  for (int attempt = 0; attempt < 100 && raw == INVALID_HANDLE_VALUE;
       ++attempt) {
    const std::string folder = FolderPrefixOf(target);
    temp = TemporaryNameFor(folder, target.substr(folder.size()));
    const int injected = InjectedFileFault(FileOp::kCreate);
    if (injected != 0) return InjectedStatus("write", path, injected);
    // No sharing: nobody reads the new content before it is complete.
    raw = CreateFileA(temp.c_str(), GENERIC_WRITE, 0,
                      access.empty() ? nullptr : &like_target, CREATE_NEW,
                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (raw == INVALID_HANDLE_VALUE) {
      const DWORD error = GetLastError();
      if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) {
        return WindowsStatus("write", path, error);
      }
    } else {
      RecordFileOp(RecordedOp::kCreate, RecordedHandle(raw),
                   NameInFolder(temp));
      // Made with the access list it is to keep.
      RecordFileOp(
          RecordedOp::kAttributes, RecordedHandle(raw), {},
          "security descriptor",
          std::string_view(reinterpret_cast<const char*>(access.data()),
                           access.size()));
    }
  }
  if (raw == INVALID_HANDLE_VALUE) {
    return WindowsStatus("write", path, ERROR_FILE_EXISTS);
  }
  ScopedHandle file(raw);
  bool keep_temp = false;
  BY_HANDLE_FILE_INFORMATION made = {};
  const bool keep = exists && request.keep_target;
  Status status =
      FillAndInstall(file, temp, target, request.data,
                     keep ? &old_file : nullptr, keep, &keep_temp, &made);
  if (!status.ok()) {
    if (file.valid()) file.Close();
    if (!keep_temp && DeleteFileA(temp.c_str())) {
      RecordFileOp(RecordedOp::kUnlink, -1, NameInFolder(temp));
    }
    return status;
  }
  // The lock is on the old file, so another process may lock the new one
  // and replace it as soon as it is in place: what the path names now is
  // this save's file only when it is the file moved in. Otherwise the
  // identity matches no file, and the next change reads the file again.
  if (written != nullptr &&
      (!IdentityOf(target, written).ok() ||
       written->device != made.dwVolumeSerialNumber ||
       written->file !=
           ((static_cast<std::uint64_t>(made.nFileIndexHigh) << 32) |
            made.nFileIndexLow))) {
    *written = FileIdentity();
    written->exists = true;
    written->modified = -1;
  }
  return Status::Ok();
}

}  // namespace

Status ReplaceFileContents(const std::string& path, std::string_view data,
                           bool remove_leftovers, FileIdentity* written) {
  const std::string target = ResolveLinks(path);
  SaveRequest request{path, target, data, {}, true, remove_leftovers};
  return ReplaceResolved(request, written);
}

Status ReplaceFileContentsLike(const std::string& path,
                               const std::string& model, std::string_view data,
                               const FileIdentity* model_identity,
                               FileIdentity* written) {
  const std::string model_file = ResolveLinks(model);
  // One open of the model: the file compared with `model_identity` is the
  // one whose access list is read.
  ScopedHandle opened(CreateFileA(
      model_file.c_str(), READ_CONTROL | FILE_READ_ATTRIBUTES, kShareAll,
      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!opened.valid()) return WindowsStatus("read", model, GetLastError());
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(opened.get(), &info)) {
    return WindowsStatus("read", model, GetLastError());
  }
  if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
    return WindowsStatus("read", model, ERROR_ACCESS_DENIED);
  }
  if (model_identity != nullptr &&
      (!model_identity->exists ||
       model_identity->device != info.dwVolumeSerialNumber ||
       model_identity->file !=
           ((static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) |
            info.nFileIndexLow))) {
    return Status::IoError("cannot write " + path + ": " + model +
                           " changed while it was being read");
  }
  // Without the model's list the file would get its folder's, which may let
  // in more than the model does.
  std::vector<unsigned char> access = AccessListOf(opened.get());
  if (access.empty()) {
    return WindowsStatus("read the access list of", model, GetLastError());
  }
  const std::string target = ResolveLinks(path);
  SaveRequest request{path, target, data, std::move(access), false, false};
  return ReplaceResolved(request, written);
}

bool SamePath(const std::string& a, const std::string& b) {
  if (a == b) return true;
  // lstrcmpiA stops at a zero byte; a path holding one names no file.
  if (ContainsZero(a) || ContainsZero(b)) return false;
  return lstrcmpiA(a.c_str(), b.c_str()) == 0;
}

}  // namespace morvalt
