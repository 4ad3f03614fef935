// morvalt: look into, edit, check and convert configuration files from a
// shell. A thin main over the subcommand files beside it.

#include <CLI/CLI.hpp>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/usage_hints.h"
#include "system/command_line.h"
#include "system/terminal.h"
#include "system/tool_error.h"

namespace {

constexpr char kHelpFooter[] =
    "Passwords are never taken from the command line: --password-file, "
    "MORVALT_PASSWORD, or a prompt on the terminal.\n"
    "Texts are UTF-8 here and in the file's code page (--encoding) there.\n"
    "\n"
    "Exit status:\n";

// The names a shell user types out of habit, each for the subcommand that
// does what the habit expects; help lists them beside its name.
void AddAliases(CLI::App& app) {
  static const struct {
    const char* command;
    std::vector<const char*> aliases;
  } kAliases[] = {{"list", {"ls"}},
                  {"show", {"cat"}},
                  {"rm", {"delete", "remove"}},
                  {"rename", {"mv"}}};
  for (const auto& entry : kAliases) {
    CLI::App* command = app.get_subcommand(entry.command);
    std::string names;
    for (const char* alias : entry.aliases) {
      command->alias(alias);
      names += (names.empty() ? "" : ", ") + std::string(alias);
    }
    command->description(command->get_description() + " (also: " + names + ")");
  }
}

int Report(morvalt::ErrorKind kind, const std::string& message) {
  if (!message.empty()) {
    morvalt::WriteStandardStream(stderr, "morvalt: " + message + "\n");
  }
  return morvalt::ExitStatusOf(kind);
}

// A text or number the file cannot hold is named with the file, when the
// message does not name it already.
std::string WithFileName(CLI::App& app, const morvalt::ToolError& error) {
  std::string message = error.what();
  if (error.kind() != morvalt::ErrorKind::kRefused || message.empty()) {
    return message;
  }
  for (CLI::App* command : app.get_subcommands()) {
    const CLI::Option* file = command->get_option_no_throw("FILE");
    if (file == nullptr || file->count() == 0) continue;
    std::string path = file->as<std::string>();
    if (error.path() != path) message = path + ": " + message;
  }
  return message;
}

}  // namespace

int main(int argc, char** argv) {
  // On Windows: the arguments as UTF-8, and binary standard streams.
  morvalt::ToolProcess process(&argc, &argv);
  CLI::App app("Look into, edit, check and convert configuration files.",
               "morvalt");
  // At most one; none is reported below, so that an unknown word is named as
  // unexpected rather than taken for a missing subcommand.
  app.require_subcommand(0, 1);
  // Paths begin with a slash on POSIX and may on Windows: never options.
  app.allow_windows_style_options(false);
  app.set_version_flag("--version",
                       std::string("morvalt ") + MORVALT_TOOL_VERSION);
  app.footer(kHelpFooter + morvalt::ExitStatusHelp() +
             "Nothing is written when the status is not 0.");
  app.failure_message([](const CLI::App*, const CLI::Error& error) {
    return std::string("morvalt: ") + error.what() + " (see --help)\n";
  });
  morvalt::AddShowCommand(app);
  morvalt::AddGetCommand(app);
  morvalt::AddSetCommand(app);
  morvalt::AddMemoCommand(app);
  morvalt::AddRmCommand(app);
  morvalt::AddRenameCommand(app);
  morvalt::AddPasswdCommand(app);
  morvalt::AddExportCommand(app);
  morvalt::AddImportCommand(app);
  morvalt::AddBatchCommand(app);
  morvalt::AddCheckCommand(app);
  morvalt::AddInfoCommand(app);
  morvalt::AddSalvageCommand(app);

  morvalt::AddListCommand(app);
  morvalt::AddFindCommand(app);
  AddAliases(app);

  std::vector<std::string> args(argv + 1, argv + argc);
  std::string misplaced = morvalt::MisplacedSubcommand(app, args);
  if (!misplaced.empty()) return Report(morvalt::ErrorKind::kUsage, misplaced);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    std::string hint = error.get_exit_code() == 0
                           ? std::string()
                           : morvalt::ParseHint(app, args);
    if (hint.empty()) {
      // Help, the version and CLI11's own messages, through the same
      // writer as everything else the tool prints.
      std::ostringstream out;
      std::ostringstream err;
      int status = app.exit(error, out, err);
      morvalt::WriteStandardStream(stdout, out.str());
      morvalt::WriteStandardStream(stderr, err.str());
      return status == 0 ? 0
                         : morvalt::ExitStatusOf(morvalt::ErrorKind::kUsage);
    }
    return Report(morvalt::ErrorKind::kUsage,
                  std::string(error.what()) + hint + " (see --help)");
  } catch (const morvalt::ToolError& error) {
    return Report(error.kind(), WithFileName(app, error));
  } catch (const std::bad_alloc&) {
    return Report(morvalt::ErrorKind::kInternal, "out of memory");
  } catch (const std::exception& error) {
    return Report(morvalt::ErrorKind::kInternal, error.what());
  }
  if (app.get_subcommands().empty()) {
    return Report(morvalt::ErrorKind::kUsage,
                  "a subcommand is required (see --help)");
  }
  return morvalt::ExitStatusOf(morvalt::ErrorKind::kOk);
}
