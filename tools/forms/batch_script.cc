// Splitting a batch script into words and commands. One pass over the
// script; nothing of it runs until all of it is read.

#include "forms/batch_script.h"

#include <algorithm>

#include "system/tool_error.h"
#include "text/texts.h"

namespace morvalt {
namespace {

// Turns the text of a script into checked commands in two stages. SplitScript draws characters
// from Reader, which folds line breaks and counts lines, and gathers them into the words of each
// line. ParseCommand then matches each line's first word against kGrammar and sorts the rest into
// options and arguments. ParseBatchScript joins the two, and the first error in either stage ends
// in Refuse, so a caller gets the whole script or nothing.
[[noreturn]] void Refuse(const std::string& input, size_t line,
                         const std::string& reason) {
  throw ToolError(ErrorKind::kBadInput,
                  input + ":" + std::to_string(line) + ": " + reason);
}

// The script's characters with each \r\n read as \n.
class Reader {
 public:
  // Only a view is kept, so the text must outlive the reader.
  explicit Reader(std::string_view text) : text_(text) {}
  bool AtEnd() const { return at_ >= text_.size(); }
  // Must not be called at the end of the text. A \r without \n after it comes back as itself.
  char Peek() const {
    if (text_[at_] == '\r' && at_ + 1 < text_.size() && text_[at_ + 1] == '\n')
      return '\n';
    return text_[at_];
  }
  char Next() {
    char c = Peek();
    // Peek gives \n for a \r only when the pair is there, so finding \r here means two bytes to
    // step over.
    at_ += c == '\n' && text_[at_] == '\r' ? 2 : 1;
    if (c == '\n') ++line_;
    return c;
  }
  size_t line() const { return line_; }

 private:
  std::string_view text_;
  size_t at_ = 0;
  size_t line_ = 1;
};

// The bounds count the words after the verb, options left out; an option not listed for the verb
// is refused.
struct Grammar {
  const char* verb;
  BatchCommand::Verb kind;
  size_t min_args, max_args;
  const char* usage;
  std::vector<std::string> options;
};

const Grammar kGrammar[] = {
    {"set",
     BatchCommand::Verb::kSet,
     3,
     3,
     "set SECTION KEY VALUE",
     {"--int", "--text", "--existing"}},
    {"rm", BatchCommand::Verb::kRm, 1, 2, "rm SECTION [KEY]", {}},
    {"rename",
     BatchCommand::Verb::kRename,
     2,
     3,
     "rename SECTION NEWNAME or rename SECTION KEY NEWNAME",
     {"--allow-duplicate"}},
    {"memo", BatchCommand::Verb::kMemo, 1, 3, "memo [SECTION [KEY]] TEXT", {}},
};

std::string Words(size_t count) {
  return std::to_string(count) + (count == 1 ? " word" : " words");
}

// Relies on the line having at least one word, which SplitScript ensures by dropping empty ones.
BatchCommand ParseCommand(const ScriptLine& line, const std::string& input) {
  const std::string& verb = line.words[0];
  const Grammar* grammar = nullptr;
  for (const Grammar& entry : kGrammar) {
    if (verb == entry.verb) grammar = &entry;
  }
  if (grammar == nullptr) {
    Refuse(input, line.line,
           "unknown command " + Quoted(verb) +
               "; a line is set, rm, rename or memo");
  }
  BatchCommand command;
  command.verb = grammar->kind;
  command.line = line.line;
  bool options_end = false;
  for (size_t i = 1; i < line.words.size(); ++i) {
    const std::string& word = line.words[i];
    // Options may stand before, between or after arguments. A value such as -5 has one dash and
    // needs no care, while --5 must follow a --; a second -- is then an argument itself.
    if (options_end || word.rfind("--", 0) != 0) {
      command.args.push_back(word);
      continue;
    }
    if (word == "--") {
      options_end = true;
      continue;
    }
    if (std::find(grammar->options.begin(), grammar->options.end(), word) ==
        grammar->options.end()) {
      std::string known;
      for (const std::string& option : grammar->options) {
        known += (known.empty() ? "" : ", ") + option;
      }
      Refuse(input, line.line,
             "unknown option " + word + " of " + verb +
                 (known.empty() ? " (it takes none" : " (it takes " + known) +
                 "; a value that starts with -- goes after --)");
    }
    command.integer |= word == "--int";
    command.text |= word == "--text";
    command.existing |= word == "--existing";
    command.allow_duplicate |= word == "--allow-duplicate";
  }
  if (command.args.size() < grammar->min_args ||
      command.args.size() > grammar->max_args) {
    Refuse(input, line.line,
           std::string(grammar->usage) + ", not " + verb + " with " +
               Words(command.args.size()));
  }
  // Only set lists both options, so the message can name it outright.
  if (command.integer && command.text) {
    Refuse(input, line.line, "set takes --int or --text, not both");
  }
  return command;
}

}  // namespace

std::vector<ScriptLine> SplitScript(std::string_view script,
                                    const std::string& input) {
  std::vector<ScriptLine> lines;
  Reader reader(script);
  ScriptLine current;
  std::string word;
  bool in_word = false;  // a quote, even an empty one, makes a word
  auto end_word = [&] {
    if (!in_word) return;
    current.words.push_back(std::move(word));
    word.clear();
    in_word = false;
  };
  auto end_line = [&] {
    end_word();
    // A line holding just blanks or a comment has no words and adds nothing.
    if (!current.words.empty()) lines.push_back(std::move(current));
    current = ScriptLine();
  };
  size_t word_line = 1;  // where the word being read starts
  auto start_word = [&] {
    if (!in_word) word_line = reader.line();
    in_word = true;
  };
  while (!reader.AtEnd()) {
    // Taken before Next, which may move on to the next line, so a refusal names the line where the
    // quote or backslash stands.
    const size_t line = reader.line();
    const char c = reader.Next();
    if (c == ' ' || c == '\t') {
      end_word();
    } else if (c == '\n') {
      end_line();
    } else if (c == '#' && !in_word) {
      while (!reader.AtEnd() && reader.Peek() != '\n') reader.Next();
    } else if (c == '\\') {
      if (reader.AtEnd()) Refuse(input, line, "a backslash ends the script");
      const char next = reader.Next();
      // A joined line break neither adds to a word nor ends it, so a word may run on across the
      // two lines.
      if (next != '\n') {
        start_word();
        word += next;
      }
    } else if (c == '\'' || c == '"') {
      start_word();
      for (;;) {
        if (reader.AtEnd()) {
          Refuse(input, line,
                 std::string("the ") + (c == '"' ? "double" : "single") +
                     " quote opened here is not closed");
        }
        const char inner = reader.Next();
        if (inner == c) break;
        // Single quotes skip this, so a backslash within them is plain text. A backslash as the
        // script's last character is added to the word, and the next round refuses the open quote.
        if (c == '"' && inner == '\\' && !reader.AtEnd()) {
          const char escaped = reader.Peek();
          if (escaped == '\n') {
            reader.Next();
            continue;
          }
          if (escaped == '"' || escaped == '\\' || escaped == '$' ||
              escaped == '`') {
            word += reader.Next();
            continue;
          }
        }
        // Before any other character the backslash is kept: "a\n" typed in double quotes gives a,
        // a backslash and n.
        word += inner;
      }
    } else {
      start_word();
      word += c;
    }
    // The first word of a line starts the command's line.
    if (in_word && current.words.empty()) current.line = word_line;
  }
  // The last line may lack a line break, so its words are still pending here.
  end_line();
  return lines;
}

std::vector<BatchCommand> ParseBatchScript(std::string_view script,
                                           const std::string& input) {
  // A byte order mark of an editor is no part of the first command.
  if (script.rfind("\xEF\xBB\xBF", 0) == 0) script.remove_prefix(3);
  std::vector<BatchCommand> commands;
  for (const ScriptLine& line : SplitScript(script, input)) {
    commands.push_back(ParseCommand(line, input));
  }
  return commands;
}

}  // namespace morvalt
