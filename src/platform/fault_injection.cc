// The counter behind the fault-injection seam of the file services.

#include "platform/fault_injection.h"

#include <mutex>

namespace morvalt {
namespace {

// Never destroyed: a host's static destructors may still save.
std::mutex& SeamMutex() {
  static std::mutex* mutex = new std::mutex;
  return *mutex;
}
FileFault g_fault;
std::vector<FileOp> g_seen;

}  // namespace

namespace fault_injection_internal {

std::atomic<bool> armed{false};

int Next(FileOp op, size_t* length) {
  const std::lock_guard<std::mutex> hold(SeamMutex());
  g_seen.push_back(op);
  const int count = static_cast<int>(g_seen.size());
  if (g_fault.nth == 0 || count < g_fault.nth) return 0;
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

}  // namespace fault_injection_internal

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
  fault_injection_internal::armed = true;
}

std::vector<FileOp> DisarmFileFault() {
  const std::lock_guard<std::mutex> hold(SeamMutex());
  fault_injection_internal::armed = false;
  g_fault = FileFault();
  std::vector<FileOp> seen;
  seen.swap(g_seen);
  return seen;
}

}  // namespace morvalt
