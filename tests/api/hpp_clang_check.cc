// morvalt.hpp compiled by a second compiler (clang) with every template of
// it instantiated, so a host's compiler other than ours accepts it too.
// Only compiled, never run.

#include <chrono>
#include <morvalt.hpp>
#include <string>

std::string MorvaltHppUse(const std::string& path);
std::string MorvaltHppUse(const std::string& path) {
  morvalt::Config cfg = morvalt::Config::Open(path, "password");
  std::string seen = cfg.Get("S", "k", "none") + cfg.Memo();
  cfg.Edit([](morvalt::Config& c) {
    c.Set("S", "k", "text");
    c.Set("S", "n", 1);
    c.SetKeyMemo("S", "n", "memo");
  });
  for (const morvalt::Section& s : cfg.Sections()) {
    seen += std::string(s.name()) + s.memo();
    for (const morvalt::Entry& e : s.Keys()) {
      seen += std::string(e.name()) + std::string(e.value()) + e.memo();
      if (e.is_integer()) seen += "#";
    }
  }
  if (cfg.Changed() || cfg.WaitForChange(std::chrono::seconds(1))) {
    seen += std::to_string(cfg.GetInt("S", "n").value_or(0));
  }
  try {
    cfg.RenameSection("S", "T");
  } catch (const morvalt::Error& e) {
    if (e.kind() == morvalt::ErrorKind::kNotFound) seen += e.path();
  }
  return seen;
}
