// Messages for command lines a person gets wrong: an unknown or misplaced
// subcommand, a value that starts with a dash, a dotted section and key.

#ifndef MORVALT_TOOLS_CLI_USAGE_HINTS_H_
#define MORVALT_TOOLS_CLI_USAGE_HINTS_H_

#include <CLI/CLI.hpp>
#include <string>
#include <vector>

namespace morvalt {

// Checked before parsing: when the first argument is not an option and not
// a subcommand, the message to fail with ("unknown subcommand "shwo"; did
// you mean show?", or the order to write when a FILE comes before the
// subcommand); empty otherwise. `args` are the arguments after the
// program's name.
std::string MisplacedSubcommand(CLI::App& app,
                                const std::vector<std::string>& args);

// What to add to the parse error of `args`: the `--` hint when an argument
// that starts with a dash is not an option, the split names when a
// required argument is missing and a name has a dot in it; empty when
// neither applies.
std::string ParseHint(CLI::App& app, const std::vector<std::string>& args);

}  // namespace morvalt

#endif  // MORVALT_TOOLS_CLI_USAGE_HINTS_H_
