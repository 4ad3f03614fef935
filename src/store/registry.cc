// The open-configuration registry: a list in order of registration and a map
// from handle to list node, so a handle check costs no walk.

#include "store/registry.h"

#include <cstdint>
#include <limits>
#include <list>
#include <unordered_map>

#include "platform/file_system.h"

namespace morvalt {
namespace {

struct Registry {
  std::list<std::unique_ptr<Config>> configurations;
  std::unordered_map<unsigned long,
                     std::list<std::unique_ptr<Config>>::iterator>
      by_handle;
  unsigned long last_handle = 1;
};

// Never destroyed: a host may still call in from its own static destructors,
// and configurations left open at exit are neither written nor freed.
Registry& TheRegistry() {
  static Registry* registry = new Registry;
  return *registry;
}

}  // namespace

FoundCfg found_cfg;

Config* LookupCfgInRegistry(unsigned long handle) {
  Registry& registry = TheRegistry();
  auto found = registry.by_handle.find(handle);
  if (found == registry.by_handle.end()) return nullptr;
  found_cfg = FoundCfg{handle, found->second->get()};
  return found_cfg.cfg;
}

Config* FindOpenCfg(const std::string& path) {
  for (const auto& cfg : TheRegistry().configurations) {
    if (SamePath(cfg->path, path)) return cfg.get();
  }
  return nullptr;
}

Status ShareCfg(Config& open, std::string_view password) {
  if (open.password != password) return Status::WrongPassword();
  if (open.ref_count == std::numeric_limits<int32_t>::max()) {
    return Status::Refused("too many opens of " + open.path);
  }
  ++open.ref_count;
  return Status::Ok();
}

Config* RegisterCfg(std::unique_ptr<Config> cfg) {
  Registry& registry = TheRegistry();
  cfg->handle = ++registry.last_handle;
  auto node = registry.configurations.insert(registry.configurations.end(),
                                             std::move(cfg));
  try {
    registry.by_handle.emplace((*node)->handle, node);
  } catch (...) {
    // Registered in both places or in neither: a record in the list alone
    // could never be released by handle.
    registry.configurations.erase(node);
    throw;
  }
  return node->get();
}

std::unique_ptr<Config> UnregisterCfg(Config* cfg) {
  Registry& registry = TheRegistry();
  auto found = registry.by_handle.find(cfg->handle);
  if (found == registry.by_handle.end()) return nullptr;
  if (found_cfg.handle == cfg->handle) found_cfg = FoundCfg{};
  std::unique_ptr<Config> owned = std::move(*found->second);
  registry.configurations.erase(found->second);
  registry.by_handle.erase(found);
  return owned;
}

void ReleaseCfg(unsigned long handle) {
  Config* cfg = LookupCfg(handle);
  if (cfg == nullptr) return;
  if (--cfg->ref_count > 0) return;
  UnregisterCfg(cfg);  // the returned record is freed here
}

void ReleaseAllCfgs() {
  Registry& registry = TheRegistry();
  while (!registry.configurations.empty()) {
    UnregisterCfg(registry.configurations.front().get());
  }
}

size_t OpenCfgCount() { return TheRegistry().configurations.size(); }

}  // namespace morvalt
