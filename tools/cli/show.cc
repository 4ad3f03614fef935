// morvalt show FILE [SECTION]: the configuration, or one section, as
// readable text, through a pager on a terminal.

#include <memory>

#include "cli/command_options.h"
#include "cli/commands.h"
#include "files/cfg_file.h"
#include "forms/show_form.h"
#include "system/command_line.h"
#include "system/terminal.h"

namespace morvalt {
namespace {

// Registers the show subcommand and runs it: CLI11 fills one shared options object while parsing,
// then the callback loads the file, renders the whole text in memory and hands it to a pager or to
// the output. The callback's copy of the shared pointer keeps the object alive, because CLI11
// writes into its fields after the registering function has returned.
struct ShowOptions {
  FileOptions file;
  std::string section;
  std::string colour = "auto";
  bool no_pager = false;
  CLI::Option* has_section = nullptr;
};

void RunShow(const ShowOptions& options) {
  const FileOptions& file = options.file;
  auto cfg = LoadCfg(file.path, file.passwords(), IfMissing::kFail);
  // Tests whether SECTION was given, not whether it is empty, so an empty name is still looked up.
  const Section* only =
      options.has_section->count() > 0
          ? &RequireSection(*cfg, file.page(), options.section)
          : nullptr;
  std::string text =
      RenderShow(*cfg, file.page(), ColourWanted(options.colour), only);
  // Whatever rules out paging, a false return from ShowInPager included, falls through to the
  // plain write.
  if (!options.no_pager && OutputIsTerminal()) {
    std::string command;
    if (!EnvironmentValue("PAGER", &command)) command = "less -FRX";
    // PAGER set to the empty text, or to cat, means no pager.
    if (!command.empty() && command != "cat" && ShowInPager(command, text)) {
      return;
    }
  }
  WriteOutput(text);
}

}  // namespace

void AddShowCommand(CLI::App& app) {
  auto options = std::make_shared<ShowOptions>();
  CLI::App* command = app.add_subcommand(
      "show", "Print the configuration, or one section, as readable text");
  AddFileOptions(command, &options->file);
  options->has_section = command->add_option(
      "SECTION", options->section, "Only this section (the first so named)");
  command->add_flag("--no-pager", options->no_pager,
                    "Never page, also on a terminal");
  command
      ->add_option("--color", options->colour,
                   "Colour: auto (on a terminal, unless NO_COLOR is set), "
                   "always or never")
      ->check(CLI::IsMember({"auto", "always", "never"}));
  command->callback([options] { RunShow(*options); });
}

}  // namespace morvalt
