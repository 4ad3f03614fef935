// The modern C++ host of README and docs/cpp-api.md as a whole program: sets
// two keys in one edit of app.cfg in the working folder, then reads them back
// and lists every key. Running it again reopens the same protected file.
#include <iostream>
#include <morvalt.hpp>

int main() try {
  auto cfg = morvalt::Config::Open("app.cfg", "s3cret");
  cfg.Edit([](morvalt::Config& c) {
    c.Set("Window", "width", 800);
    c.Set("Window", "title", "Demo");
  });
  std::cout << cfg.Get("Window", "title", "untitled") << ' '
            << cfg.GetInt("Window", "width", 640) << '\n';
  for (const morvalt::Section& s : cfg.Sections())
    for (const morvalt::Entry& e : s.Keys())
      std::cout << s.name() << '/' << e.name() << '=' << e.value() << '\n';
} catch (const morvalt::Error& e) {
  std::cerr << e.what() << '\n';
  return 1;
}
