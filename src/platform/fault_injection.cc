// The counter and the recorder behind the fault-injection seam of the file
// services.

#include "platform/fault_injection.h"

#include <map>
#include <mutex>
#include <utility>

namespace morvalt {
namespace {

// Never destroyed: a host's static destructors may still save.
std::mutex& SeamMutex() {
  static std::mutex* mutex = new std::mutex;
  return *mutex;
}
// SeamMutex guards this and the four variables below; the two flags are atomic, so callers can
// test them without taking it.
FileFault g_fault;
std::vector<FileOp> g_seen;
RecordingOptions g_recording_options;
std::vector<RecordedOp> g_recorded;
// The name each descriptor was created under, while recording.
std::map<int, std::string> g_names;

}  // namespace

namespace fault_injection_internal {

std::atomic<bool> armed{false};

// The count is the length of g_seen once this operation is added, so it starts at 1. With nth 3
// and error 28, the first two calls return 0 and the third returns 28; the fourth returns 28 only
// when sticky is set.
int Next(FileOp op, size_t* length) {
  const std::lock_guard<std::mutex> hold(SeamMutex());
  g_seen.push_back(op);
  const int count = static_cast<int>(g_seen.size());
  if (g_fault.nth == 0 || count < g_fault.nth) return 0;
  // The shortened operation itself returns 0: a length of 5 comes back as 2, and a length of 1
  // stays. The error can come only from the next operation on, when sticky is set.
  if (count == g_fault.nth && g_fault.short_write) {
    // Half the bytes, at least one, so the write still makes progress the
    // way a nearly full disk lets it.
    if (op == FileOp::kWrite && length != nullptr && *length > 1) {
      *length /= 2;
    }
    return 0;
  }
  if (count == g_fault.nth || g_fault.sticky) return g_fault.error;
  return 0;
}

std::atomic<bool> recording{false};

void Record(RecordedOp::Kind kind, int fd, std::string_view name,
            std::string_view to, std::string_view data, uint64_t offset,
            uint32_t mode) {
  const std::lock_guard<std::mutex> hold(SeamMutex());
  // The caller tested the flag without the mutex, so StopRecording may have run since; testing
  // again here keeps a late operation out of the lists.
  if (!recording.load(std::memory_order_relaxed)) return;
  if (kind == RecordedOp::kCreate) g_names[fd] = std::string(name);
  if (kind == RecordedOp::kSyncFile && g_recording_options.drop_file_sync) {
    return;
  }
  if (kind == RecordedOp::kSyncFolder && g_recording_options.drop_folder_sync) {
    return;
  }
  RecordedOp op;
  op.kind = kind;
  // A name the caller gives wins. An empty one is filled in from the descriptor, and stays empty
  // if this recording saw no create on it.
  const auto named = g_names.find(fd);
  op.name = name.empty() && named != g_names.end() ? named->second
                                                   : std::string(name);
  op.to = std::string(to);
  op.data = std::string(data);
  op.offset = offset;
  op.mode = mode;
  g_recorded.push_back(std::move(op));
}

}  // namespace fault_injection_internal

void StartRecording(const RecordingOptions& options) {
  const std::lock_guard<std::mutex> hold(SeamMutex());
  g_recording_options = options;
  g_recorded.clear();
  // Descriptor numbers are reused, so an entry kept from an earlier recording could put the wrong
  // name on an operation.
  g_names.clear();
  fault_injection_internal::recording = true;
}

std::vector<RecordedOp> StopRecording() {
  const std::lock_guard<std::mutex> hold(SeamMutex());
  fault_injection_internal::recording = false;
  g_names.clear();
  std::vector<RecordedOp> recorded;
  recorded.swap(g_recorded);
  return recorded;
}

const char* RecordedOpName(RecordedOp::Kind kind) {
  switch (kind) {
    case RecordedOp::kLock:
      return "lock";
    case RecordedOp::kCreate:
      return "create";
    case RecordedOp::kWrite:
      return "write";
    case RecordedOp::kSyncFile:
      return "sync";
    case RecordedOp::kRename:
      return "rename";
    case RecordedOp::kUnlink:
      return "unlink";
    case RecordedOp::kSyncFolder:
      return "folder sync";
    case RecordedOp::kChown:
      return "chown";
    case RecordedOp::kChmod:
      return "chmod";
    case RecordedOp::kAttributes:
      return "attributes";
  }
  // Reached only by a value outside the enum.
  return "?";
}

const char* FileOpName(FileOp op) {
  switch (op) {
    case FileOp::kLock:
      return "lock";
    case FileOp::kRead:
      return "read";
    case FileOp::kCreate:
      return "create";
    case FileOp::kChown:
      return "chown";
    case FileOp::kChmod:
      return "chmod";
    case FileOp::kAttributes:
      return "attributes";
    case FileOp::kWrite:
      return "write";
    case FileOp::kSync:
      return "sync";
    case FileOp::kClose:
      return "close";
    case FileOp::kRename:
      return "rename";
  }
  return "?";
}

void ArmFileFault(const FileFault& fault) {
  const std::lock_guard<std::mutex> hold(SeamMutex());
  g_fault = fault;
  g_seen.clear();
  // A thread that sees the flag at once still waits in Next for the mutex, and so finds the new
  // fault and an empty count.
  fault_injection_internal::armed = true;
}

std::vector<FileOp> DisarmFileFault() {
  const std::lock_guard<std::mutex> hold(SeamMutex());
  fault_injection_internal::armed = false;
  // Next does not test the flag again, so a call already past that test meets nth 0 here and fails
  // nothing.
  g_fault = FileFault();
  std::vector<FileOp> seen;
  seen.swap(g_seen);
  return seen;
}

}  // namespace morvalt
