// morvalt batch FILE: the set, rm, rename and memo commands of a script
// (batch_script.h), applied all or nothing in one locked edit and one save.

#include <memory>
#include <string>
#include <vector>

#include "cli/command_options.h"
#include "cli/commands.h"
#include "files/cfg_file.h"
#include "forms/batch_script.h"
#include "persist/tags.h"
#include "platform/nocase.h"
#include "store/integer_text.h"
#include "system/tool_error.h"
#include "text/texts.h"

namespace morvalt {
namespace {

// A command with its words in the file's code page, checked before the
// file is read.
struct Step {
  // Points into the command list held by RunBatch, which must outlive the steps and must not grow
  // while they exist.
  const BatchCommand* command = nullptr;
  std::vector<std::string> texts;  // the args, in the file's code page
  int32_t number = 0;              // set: the value as an integer...
  bool is_number = false;          // ...when it is one
};

// Turns each argument into file text and checks it against the limit of the element it will
// become, which depends on the verb, the position and the argument count. A memo command with
// three arguments gives a section name, a key name and a key memo; with one, just the file memo.
Step Prepare(const BatchCommand& command, const CodePage& page) {
  Step step;
  step.command = &command;
  const size_t count = command.args.size();
  for (size_t i = 0; i < count; ++i) {
    const bool last = i + 1 == count;
    using Verb = BatchCommand::Verb;
    const char* what = i == 0 ? "the section name" : "the key name";
    const Element* element = i == 0 ? &kSectionName : &kKeyName;
    if (command.verb == Verb::kSet && i == 2) {
      what = "the value";
      element = &kKeyValue;
    } else if (command.verb == Verb::kRename && last) {
      what = "the new name";
      // Two arguments are a section and its new name, three are a section, a key and the key's new
      // name.
      element = count == 2 ? &kSectionName : &kKeyName;
    } else if (command.verb == Verb::kMemo && last) {
      what = "the memo";
      element = count == 1   ? &kFileMemo
                : count == 2 ? &kSectionMemo
                             : &kKeyMemo;
    }
    // The limit is checked after the conversion, because the converted text is what gets stored;
    // its length in bytes can differ from that of the script's text.
    std::string text = ToFileText(page, command.args[i], what);
    RequireFits(*element, text, what);
    step.texts.push_back(std::move(text));
  }
  if (command.verb == BatchCommand::Verb::kSet) {
    step.is_number = ParseWholeInteger(command.args[2], &step.number);
    // A value the script itself calls an integer can be refused here. Whether an existing key is
    // marked as one is known only once the file is loaded, so ApplySet checks again.
    if (command.integer && !step.is_number) {
      throw ToolError(
          ErrorKind::kRefused,
          "the value " + Quoted(command.args[2]) + " is not a 32-bit integer");
    }
  }
  return step;
}

void ApplySet(Config& cfg, const CodePage& page, const Step& step) {
  const BatchCommand& command = *step.command;
  Section* section = FindSection(cfg, step.texts[0]);
  Key* key = section ? FindKey(*section, step.texts[1]) : nullptr;
  // Must come before anything is added. A missing section has to throw in RequireSection, since
  // the line after it dereferences the pointer.
  if (command.existing && key == nullptr) {
    if (section == nullptr) RequireSection(cfg, page, command.args[0]);
    RequireKey(cfg, *section, page, command.args[0], command.args[1]);
  }
  // Names that exist keep their letter case; new ones take the script's.
  if (section == nullptr) section = AddSection(cfg, step.texts[0]);
  if (key == nullptr) key = AddKey(cfg, *section, step.texts[1]);
  // An explicit integer wins; otherwise a key already marked stays an integer unless the command
  // asks for text. With attribute 1 on the key, the value "abc" is refused, but as text it is
  // stored and the attribute drops to 0.
  bool integer = command.integer || (!command.text && key->attribute != 0);
  if (integer && !step.is_number) {
    throw ToolError(ErrorKind::kRefused,
                    "the key " + Quoted(command.args[1]) +
                        " is marked as an integer, but the value " +
                        Quoted(command.args[2]) +
                        " is not a 32-bit integer (--text stores it as text)");
  }
  // An integer is written from the parsed number, not in the script's spelling, and its attribute
  // becomes 1 whatever nonzero value it had.
  key->value = integer ? FormatInteger(step.number) : step.texts[2];
  key->attribute = integer ? 1 : 0;
}

void ApplyRm(Config& cfg, const CodePage& page, const Step& step) {
  const BatchCommand& command = *step.command;
  Section& section = RequireSection(cfg, page, command.args[0]);
  // Two arguments remove one key and leave its section in place, even if that was the last key;
  // one argument removes the section with all it holds.
  if (command.args.size() == 2) {
    RemoveKey(
        cfg, section,
        &RequireKey(cfg, section, page, command.args[0], command.args[1]));
  } else {
    RemoveSection(cfg, &section);
  }
}

void ApplyRename(Config& cfg, const CodePage& page, const Step& step) {
  const BatchCommand& command = *step.command;
  Section& section = RequireSection(cfg, page, command.args[0]);
  // The file's code page is for comparing and storing, the script's own text for messages.
  const std::string& new_name = step.texts.back();
  const std::string& new_name_utf8 = command.args.back();
  if (command.args.size() == 3) {
    Key& key = RequireKey(cfg, section, page, command.args[0], command.args[1]);
    // The key itself is left out of the search, so a rename that changes only letter case, "title"
    // to "Title", is not taken for a clash.
    for (const Key& other : section.keys) {
      if (!command.allow_duplicate && &other != &key &&
          NamesMatch(other.name, new_name)) {
        throw ToolError(ErrorKind::kRefused,
                        "section " + Quoted(command.args[0]) + " has a key " +
                            Quoted(new_name_utf8) +
                            " already (--allow-duplicate renames all the "
                            "same)");
      }
    }
    RenameKey(section, key, new_name);
    return;
  }
  // The same rule for sections, looked for across the whole configuration.
  for (const Section& other : cfg.sections) {
    if (!command.allow_duplicate && &other != &section &&
        NamesMatch(other.name, new_name)) {
      throw ToolError(ErrorKind::kRefused,
                      "a section " + Quoted(new_name_utf8) +
                          " exists already (--allow-duplicate renames all "
                          "the same)");
    }
  }
  RenameSection(cfg, section, new_name);
}

void ApplyMemo(Config& cfg, const CodePage& page, const Step& step) {
  const BatchCommand& command = *step.command;
  // Starts at the file's memo and narrows with the argument count: one argument stays there, two
  // move to the section's memo, three to the key's. The last argument is the text in each case.
  std::string* memo = &cfg.memo;
  if (command.args.size() >= 2) {
    Section& section = RequireSection(cfg, page, command.args[0]);
    memo = &section.memo;
    if (command.args.size() == 3) {
      memo = &RequireKey(cfg, section, page, command.args[0], command.args[1])
                  .memo;
    }
  }
  *memo = step.texts.back();
}

void Apply(Config& cfg, const CodePage& page, const Step& step) {
  switch (step.command->verb) {
    case BatchCommand::Verb::kSet:
      return ApplySet(cfg, page, step);
    case BatchCommand::Verb::kRm:
      return ApplyRm(cfg, page, step);
    case BatchCommand::Verb::kRename:
      return ApplyRename(cfg, page, step);
    case BatchCommand::Verb::kMemo:
      return ApplyMemo(cfg, page, step);
  }
}

// `error` of the command at `line` of `input`, as "FILE: INPUT:LINE:
// reason", the file named once.
[[noreturn]] void ThrowAt(const ToolError& error, const std::string& path,
                          const std::string& input, size_t line) {
  // ThrowAt puts the path in front again, so an error that already carries this path gives only
  // its reason. One about another path keeps its full message.
  const std::string& reason =
      error.path() == path ? error.reason() : std::string(error.what());
  // The kind is passed on unchanged, so adding the place does not alter how the failure is
  // classed.
  throw ToolError(error.kind(), path,
                  input + ":" + std::to_string(line) + ": " + reason);
}

struct BatchOptions {
  FileOptions file;
  WriteOptions write;
  std::string input = "-";
};

// Works in phases: read and parse the script, prepare all steps, load the file, then edit and
// save. A script error found in the first two leaves the file unread.
void RunBatch(const BatchOptions& options) {
  const FileOptions& file = options.file;
  const CodePage& page = file.page();
  const std::string& input_path = options.input;
  // Standard input can be read only once, so it cannot supply both.
  if (input_path == "-" && file.password_file == "-") {
    throw ToolError(ErrorKind::kUsage,
                    "the script and --password-file cannot both be "
                    "standard input");
  }
  const std::string input = input_path == "-" ? "standard input" : input_path;
  const std::string script = ReadInputOrThrow(input_path);
  const std::vector<BatchCommand> commands = ParseBatchScript(script, input);
  // Leaving before LoadCfg also means that an empty script does not create a missing file or ask
  // for a password.
  if (commands.empty()) return;  // nothing to change, nothing to write
  std::vector<Step> steps;
  for (const BatchCommand& command : commands) {
    try {
      steps.push_back(Prepare(command, page));
    } catch (const ToolError& error) {
      ThrowAt(error, file.path, input, command.line);
    }
  }
  auto cfg = LoadCfg(file.path, file.passwords(), IfMissing::kCreate);
  // The steps hold texts and no pointers to records, so each Apply looks its section and key up in
  // the configuration as it stands during the edit.
  EditCfgOrThrow(*cfg, options.write.For(page), [&] {
    // Each command sees what those before it did; a failure throws before
    // the save, so the file keeps all of them or none.
    for (const Step& step : steps) {
      try {
        Apply(*cfg, page, step);
      } catch (const ToolError& error) {
        ThrowAt(error, file.path, input, step.command->line);
      }
    }
  });
}

}  // namespace

void AddBatchCommand(CLI::App& app) {
  // The parser keeps pointers to these fields and fills them after this function has returned; the
  // callback's copy of the shared pointer keeps them alive until then.
  auto options = std::make_shared<BatchOptions>();
  CLI::App* command = app.add_subcommand(
      "batch",
      "Apply the set, rm, rename and memo lines of a script all or nothing, "
      "in one write");
  AddFileOptions(command, &options->file);
  command
      ->add_option("--input", options->input,
                   "Read the script from this file (default -, standard "
                   "input)")
      ->type_name("PATH");
  AddWriteOptions(command, &options->write);
  command->callback([options] { RunBatch(*options); });
}

}  // namespace morvalt
