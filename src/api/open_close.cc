// Exports that open and close configurations.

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
  morvalt::Config* cfg = nullptr;
  morvalt::Status status =
      morvalt::OpenCfg(path, password != nullptr ? password : "", &cfg);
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
