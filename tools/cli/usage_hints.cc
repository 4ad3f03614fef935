// The hints look at the raw arguments beside CLI11's own error, which names
// only what it missed.

#include "cli/usage_hints.h"

#include <algorithm>

namespace morvalt {
namespace {

CLI::App* FindCommand(CLI::App& app, const std::string& name) {
  for (CLI::App* command :
       app.get_subcommands([](CLI::App*) { return true; })) {
    if (command->get_name() == name) return command;
  }
  return nullptr;
}

// Edits (insert, delete, replace, swap two neighbours) from `a` to `b`.
size_t Distance(const std::string& a, const std::string& b) {
  std::vector<std::vector<size_t>> d(a.size() + 1,
                                     std::vector<size_t>(b.size() + 1));
  for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    for (size_t j = 1; j <= b.size(); ++j) {
      size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
      d[i][j] =
          std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
      }
    }
  }
  return d[a.size()][b.size()];
}

std::string Joined(const std::vector<std::string>& words) {
  std::string out = "morvalt";
  for (const std::string& word : words) out += " " + word;
  return out;
}

bool IsUnknownDashed(CLI::App& command, const std::string& arg) {
  if (arg.size() < 2 || arg[0] != '-' || arg == "--") return false;
  std::string name = arg.substr(0, arg.find('='));
  return command.get_option_no_throw(name) == nullptr;
}

}  // namespace

std::string MisplacedSubcommand(CLI::App& app,
                                const std::vector<std::string>& args) {
  if (args.empty() || args[0].empty() || args[0][0] == '-' ||
      FindCommand(app, args[0]) != nullptr) {
    return std::string();
  }
  if (args.size() > 1 && FindCommand(app, args[1]) != nullptr) {
    std::vector<std::string> swapped = args;
    std::swap(swapped[0], swapped[1]);
    return "the subcommand comes before the file: " + Joined(swapped);
  }
  std::string best;
  size_t best_distance = 3;  // suggest nothing further away than 2 edits
  for (CLI::App* command :
       app.get_subcommands([](CLI::App*) { return true; })) {
    const std::string& name = command->get_name();
    size_t distance = Distance(args[0], name);
    if (name.rfind(args[0], 0) == 0 && args[0].size() >= 2) distance = 1;
    if (distance < best_distance) {
      best = name;
      best_distance = distance;
    }
  }
  std::string message = "unknown subcommand \"" + args[0] + "\"";
  if (!best.empty()) message += "; did you mean " + best + "?";
  return message + " (see --help)";
}

std::string ParseHint(CLI::App& app, const std::vector<std::string>& args) {
  if (args.empty()) return std::string();
  CLI::App* command = FindCommand(app, args[0]);
  if (command == nullptr) return std::string();
  std::vector<std::string> rest(args.begin() + 1, args.end());
  auto end_of_options = std::find(rest.begin(), rest.end(), "--");
  auto dashed = std::find_if(
      rest.begin(), end_of_options,
      [&](const std::string& arg) { return IsUnknownDashed(*command, arg); });
  if (dashed != end_of_options) {
    std::vector<std::string> fixed(args.begin(), args.begin() + 1);
    for (auto it = rest.begin(); it != rest.end(); ++it) {
      if (it == dashed && end_of_options == rest.end()) fixed.push_back("--");
      fixed.push_back(*it);
    }
    return "; a value that starts with a dash goes after --: " + Joined(fixed);
  }
  static const char* const kNamed[] = {"get", "set", "rm", "rename", "memo"};
  if (std::find(std::begin(kNamed), std::end(kNamed), args[0]) ==
      std::end(kNamed)) {
    return std::string();
  }
  // The positionals after FILE: SECTION first.
  std::vector<std::string> fixed(args.begin(), args.begin() + 1);
  bool split = false;
  size_t positionals = 0;
  for (size_t i = 0; i < rest.size(); ++i) {
    const std::string& arg = rest[i];
    bool option = arg.size() > 1 && arg[0] == '-';
    if (!option && ++positionals == 2 && !split) {
      size_t dot = arg.find('.');
      if (dot != std::string::npos && dot > 0 && dot + 1 < arg.size()) {
        fixed.push_back(arg.substr(0, dot));
        fixed.push_back(arg.substr(dot + 1));
        split = true;
        continue;
      }
    }
    fixed.push_back(arg);
  }
  if (!split) return std::string();
  return "; a section and a key are separate arguments, write: " +
         Joined(fixed);
}

}  // namespace morvalt
