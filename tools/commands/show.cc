// morvalt show FILE: the whole configuration as readable text.

#include <memory>

#include "cfg_file.h"
#include "commands/commands.h"
#include "commands/common.h"
#include "show_form.h"
#include "terminal.h"

namespace morvalt {

// Adds the show command, whose callback loads the file, renders all of it through the file's code
// page and writes the result at once.
void AddShowCommand(CLI::App& app) {
  struct Options {
    FileOptions file;
    std::string colour = "auto";
  };
  auto options = std::make_shared<Options>();
  CLI::App* command = app.add_subcommand(
      "show", "Print the whole configuration as readable text");
  AddFileOptions(command, &options->file);
  // The parser turns away any other word, so ColourWanted sees one of these three.
  command
      ->add_option("--color", options->colour,
                   "Colour: auto (on a terminal, unless NO_COLOR is set), "
                   "always or never")
      ->check(CLI::IsMember({"auto", "always", "never"}));
  command->callback([options] {
    const FileOptions& file = options->file;
    // A missing file is an error here; showing must not create one.
    auto cfg = LoadCfg(file.path, file.passwords(), IfMissing::kFail);
    WriteOutput(RenderShow(*cfg, file.page(), ColourWanted(options->colour)));
  });
}

}  // namespace morvalt
