// The language of morvalt batch: one command a line (set, rm, rename,
// memo), its words split and quoted as a POSIX shell splits and quotes
// them, with nothing expanded. A script is read whole before anything runs.

#ifndef MORVALT_TOOLS_FORMS_BATCH_SCRIPT_H_
#define MORVALT_TOOLS_FORMS_BATCH_SCRIPT_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace morvalt {

struct BatchCommand {
  enum class Verb { kSet, kRm, kRename, kMemo };
  Verb verb = Verb::kSet;
  size_t line = 0;  // where the command starts, counted from 1
  // The words after the verb that are not options, as the subcommand of
  // the same name takes them after FILE; memo's last one is the new memo.
  std::vector<std::string> args;
  bool integer = false;          // set --int
  bool text = false;             // set --text
  bool existing = false;         // set --existing
  bool allow_duplicate = false;  // rename --allow-duplicate
};

// One command line of a script: its words, quotes taken away.
struct ScriptLine {
  size_t line = 0;  // where its first word starts
  std::vector<std::string> words;
};

// The words of `script` a line at a time, as a shell splits them: blanks
// separate words; '…' keeps everything up to the next ' as it is; "…" does
// too, except that \" \\ \$ \` stand for the character and a backslash
// before a line break joins the lines; outside quotes a backslash keeps
// the next character as it is, and before a line break joins the lines; a
// # that starts a word starts a comment to the end of the line. Quotes may
// span lines. A line break of \r\n counts as \n, within quotes too. Lines
// without words are left out. Throws ToolError (ErrorKind::kBadInput) naming
// `input` and the line of a quote that is not closed or a backslash that ends
// the script.
std::vector<ScriptLine> SplitScript(std::string_view script,
                                    const std::string& input);

// The commands of `script`, in order. Options are the words that start with
// -- before a word that is -- alone; each command takes only its own, as its
// subcommand does. Throws ToolError (ErrorKind::kBadInput) as "INPUT:LINE:
// reason" for the first line that is not a command of the language: an
// unknown command or option, too few or too many words, --int with --text.
std::vector<BatchCommand> ParseBatchScript(std::string_view script,
                                           const std::string& input);

}  // namespace morvalt

#endif  // MORVALT_TOOLS_FORMS_BATCH_SCRIPT_H_
