// Exports that open and close configurations. A path that is open already
// is shared (one more reference); any other is opened from its file.

#include "api/guard.h"
#include "morvalt.h"
#include "persist/open.h"
#include "store/registry.h"

namespace {

constexpr unsigned long kCannotOpen = 0;
constexpr unsigned long kWrongPassword = 1;

}  // namespace

unsigned long cfgOpenFile(char const* path, char const* password) try {
  if (path == nullptr) return kCannotOpen;
  const char* given = password != nullptr ? password : "";
  morvalt::Config* cfg = morvalt::FindOpenCfg(path);
  morvalt::Status status = cfg != nullptr ? morvalt::ShareCfg(*cfg, given)
                                          : morvalt::OpenCfg(path, given, &cfg);
  if (status.ok()) return cfg->handle;
  return status.code() == morvalt::Status::Code::kWrongPassword
             ? kWrongPassword
             : kCannotOpen;
} catch (...) {
  return morvalt::OnExportException(kCannotOpen);
}

void cfgClose(unsigned long handle) try {
  morvalt::ReleaseCfg(handle);
} catch (...) {
  morvalt::OnExportException();
}

void cfgCloseAll(void) try { morvalt::ReleaseAllCfgs(); } catch (...) {
  morvalt::OnExportException();
}
