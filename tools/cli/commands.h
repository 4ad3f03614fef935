// The subcommands of the morvalt tool. Each adds itself to the application
// with its options, whose callback hands them to the subcommand's run
// function beside it; failures leave the run function as ToolError.

#ifndef MORVALT_TOOLS_CLI_COMMANDS_H_
#define MORVALT_TOOLS_CLI_COMMANDS_H_

#include <CLI/CLI.hpp>

namespace morvalt {

void AddShowCommand(CLI::App& app);
void AddGetCommand(CLI::App& app);
void AddSetCommand(CLI::App& app);
void AddMemoCommand(CLI::App& app);
void AddRmCommand(CLI::App& app);
void AddRenameCommand(CLI::App& app);
void AddPasswdCommand(CLI::App& app);
void AddExportCommand(CLI::App& app);
void AddImportCommand(CLI::App& app);
void AddBatchCommand(CLI::App& app);
void AddCheckCommand(CLI::App& app);
void AddInfoCommand(CLI::App& app);
void AddSalvageCommand(CLI::App& app);
void AddListCommand(CLI::App& app);
void AddFindCommand(CLI::App& app);

}  // namespace morvalt

#endif  // MORVALT_TOOLS_CLI_COMMANDS_H_
