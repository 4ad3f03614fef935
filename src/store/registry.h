// The module-wide registry of open configurations: handles, reference
// counts, and the order of registration.

#ifndef MORVALT_STORE_REGISTRY_H_
#define MORVALT_STORE_REGISTRY_H_

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "platform/status.h"
#include "store/records.h"

namespace morvalt {

// The handle last found by LookupCfg and its record, kept because hosts
// make runs of calls on one handle; handle 0 (never given out) when none
// is. Handles are never given out twice and the entry leaves with its
// configuration, so it never answers for a closed one.
struct FoundCfg {
  unsigned long handle = 0;
  Config* cfg = nullptr;
};
extern FoundCfg found_cfg;  // only LookupCfg and the registry touch it

// LookupCfg when the handle is not the one kept.
Config* LookupCfgInRegistry(unsigned long handle);

// The registered configuration whose handle is `handle`, or null. Any number
// is safe to pass: it is only compared, never followed.
inline Config* LookupCfg(unsigned long handle) {
  if (handle == found_cfg.handle) return found_cfg.cfg;
  return LookupCfgInRegistry(handle);
}

// The first registered configuration, in order of registration, whose path
// names the same open configuration as `path` (platform SamePath), or null.
Config* FindOpenCfg(const std::string& path);

// One more open of the registered configuration `open`, by a host that gave
// `password`: kWrongPassword when it differs from the configuration's (byte
// for byte), kRefused when the reference count cannot grow.
Status ShareCfg(Config& open, std::string_view password);

// Registers `cfg` at the tail, gives it a new handle in `handle` and returns
// it. Handles count up from 2 and are never given out twice in the life of
// the process, so they are never 0 or 1.
Config* RegisterCfg(std::unique_ptr<Config> cfg);

// Takes `cfg` out of the registry and hands it back to the caller, who then
// frees it; its handle is invalid from now on.
std::unique_ptr<Config> UnregisterCfg(Config* cfg);

// Drops one reference of the configuration with `handle` and frees it with
// the last one. An invalid handle does nothing.
void ReleaseCfg(unsigned long handle);

// Frees every registered configuration, the oldest first, whatever its
// reference count.
void ReleaseAllCfgs();

// The number of configurations registered now.
size_t OpenCfgCount();

}  // namespace morvalt

#endif  // MORVALT_STORE_REGISTRY_H_
