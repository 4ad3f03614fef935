// The hints look at the raw arguments beside CLI11's own error, which names
// only what it missed.

#include "cli/usage_hints.h"

#include <algorithm>

namespace morvalt {
namespace {

CLI::App* FindCommand(CLI::App& app, const std::string& name) {
  for (CLI::App* command :
       app.get_subcommands([](CLI::App*) { return true; })) {
    if (command->check_name(name)) return command;
  }
  return nullptr;
}

// The subcommands that never change a file. A typo is offered one of the
// others only when it starts as that one does, so that a slip on a word
// meant to look is never answered with a command that writes or removes.
bool ReadsOnly(const std::string& name) {
  static const char* const kReading[] = {"show",  "get",  "list",  "find",
                                         "check", "info", "export"};
  return std::find(std::begin(kReading), std::end(kReading), name) !=
         std::end(kReading);
}

// Whether `option` takes a value after it (--encoding NAME), not a flag.
bool TakesValue(const CLI::Option& option) {
  return option.get_items_expected_max() > 0 && option.get_type_size_max() > 0;
}

// Whether `args` (after the subcommand's name) parse as `command`'s
// options and positionals: every dashed word an option it has, and as many
// positionals as it takes. A suggested command line is given only when it
// does, so that following a hint never ends in another usage error.
bool ParsesAs(CLI::App& command, const std::vector<std::string>& args) {
  size_t positionals = 0;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--") {
      positionals += args.size() - i - 1;
      break;
    }
    if (arg.size() < 2 || arg[0] != '-') {
      ++positionals;
      continue;
    }
    size_t equals = arg.find('=');
    const CLI::Option* option =
        command.get_option_no_throw(arg.substr(0, equals));
    if (option == nullptr) return false;
    if (TakesValue(*option) && equals == std::string::npos) ++i;
  }
  const auto many = static_cast<size_t>(CLI::detail::expected_max_vector_size);
  size_t least = 0;
  size_t most = 0;
  for (const CLI::Option* option :
       command.get_options([](const CLI::Option* option) {
         return option->get_positional();
       })) {
    auto items = static_cast<size_t>(option->get_items_expected_max());
    if (option->get_required()) {
      least += static_cast<size_t>(option->get_items_expected_min());
    }
    most = std::min(many, most + std::min(many, items));
  }
  return positionals >= least && positionals <= most;
}

bool IsPasswordOption(const std::string& arg) {
  std::string name = arg.substr(0, arg.find('='));
  return name == "--password" || name == "-p" || name == "--pass" ||
         name == "--passwd";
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
    if (!ReadsOnly(name) && args[0][0] != name[0]) continue;
    size_t distance = Distance(args[0], name);
    if (name.rfind(args[0], 0) == 0 && args[0].size() >= 2) distance = 1;
    // Of two as near, the one that only reads.
    if (distance < best_distance ||
        (distance == best_distance && ReadsOnly(name) && !ReadsOnly(best))) {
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
    if (IsPasswordOption(*dashed)) {
      return "; passwords are never taken from the command line: give "
             "--password-file PATH, set MORVALT_PASSWORD, or type it at the "
             "prompt";
    }
    std::vector<std::string> fixed(args.begin(), args.begin() + 1);
    for (auto it = rest.begin(); it != rest.end(); ++it) {
      if (it == dashed && end_of_options == rest.end()) fixed.push_back("--");
      fixed.push_back(*it);
    }
    if (!ParsesAs(*command, {fixed.begin() + 1, fixed.end()})) {
      return "; " + *dashed + " is not an option of " + args[0];
    }
    return "; a value that starts with a dash goes after --: " + Joined(fixed);
  }
  static const char* const kNamed[] = {"get", "set", "rm", "rename", "memo"};
  if (std::find(std::begin(kNamed), std::end(kNamed), command->get_name()) ==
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
  if (!split || !ParsesAs(*command, {fixed.begin() + 1, fixed.end()})) {
    return std::string();
  }
  return "; a section and a key are separate arguments, write: " +
         Joined(fixed);
}

}  // namespace morvalt
