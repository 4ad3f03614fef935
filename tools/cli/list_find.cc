// morvalt list and morvalt find: names for scripts, and the keys whose name
// or value holds a text.

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <regex>

#include "cli/command_options.h"
#include "cli/commands.h"
#include "files/cfg_file.h"
#include "system/tool_error.h"
#include "text/texts.h"

namespace morvalt {
namespace {

// One line of a hit: line breaks and other control characters as escapes,
// so every hit stays one line.
std::string OneLine(const std::string& utf8) {
  std::string out;
  for (char c : utf8) {
    // Where char is signed, the bytes of a UTF-8 letter are negative: 0xC3 would be -61, fall
    // below 0x20 and be escaped. The cast keeps them as they are.
    auto byte = static_cast<unsigned char>(c);
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\\') {
      // Doubled so that a stored backslash followed by n cannot be mistaken for an escaped line
      // break.
      out += "\\\\";
    } else if (byte < 0x20 || byte == 0x7F) {
      static const char kHex[] = "0123456789abcdef";
      // Two hex digits, the high half first: a tab, 0x09, gives 0 and 9 and so \x09.
      out += std::string("\\x") + kHex[byte >> 4] + kHex[byte & 15];
    } else {
      out += c;
    }
  }
  return out;
}

// Works on a copy, byte by byte. The cast matters because tolower is undefined for negative values
// other than EOF. In the C locale only A-Z change, so the bytes of longer UTF-8 characters pass
// through.
std::string AsciiLower(std::string text) {
  for (char& c : text) {
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return text;
}

// A glob (* any run, ? one character, [...] one of a set, [!...] none of
// it) as an ECMAScript expression that must match a whole text.
std::string GlobExpression(const std::string& glob) {
  // For example a*.t? becomes a[\s\S]*\.t[\s\S].
  std::string out;
  for (size_t i = 0; i < glob.size(); ++i) {
    char c = glob[i];
    // The search starts two places on, so a set holds at least one character and set[0] below is
    // valid. Without a closing bracket, as in a[b or [], the [ is taken literally in the last
    // branch.
    size_t close = c == '[' ? glob.find(']', i + 2) : std::string::npos;
    if (c == '*') {
      // A dot would stop at line breaks in ECMAScript, and a value may hold some; this class
      // matches every character.
      out += "[\\s\\S]*";
    } else if (c == '?') {
      out += "[\\s\\S]";
    } else if (close != std::string::npos) {
      std::string set = glob.substr(i + 1, close - i - 1);
      if (set[0] == '!') set[0] = '^';
      // A backslash in a set means itself, so it is doubled. The step of two passes the pair; a
      // smaller one would find the second backslash again and never end.
      for (size_t at = 0; (at = set.find('\\', at)) != std::string::npos;
           at += 2) {
        set.insert(at, 1, '\\');
      }
      out += "[" + set + "]";
      // Stops on the closing bracket; the loop's own increment then moves past it.
      i = close;
    } else {
      // Everything else is literal, so characters with a meaning in a regular expression are
      // escaped: a.b becomes a\.b and does not match axb. * and ? are absent from the list because
      // they were handled above.
      if (std::strchr("\\^$.|+()[]{}", c) != nullptr) out += '\\';
      out += c;
    }
  }
  return out;
}

// One of these characters is enough to switch from searching to matching the whole text, even an
// unclosed bracket: a[b finds only a text that is exactly a[b.
bool HasGlobCharacters(const std::string& pattern) {
  return pattern.find_first_of("*?[") != std::string::npos;
}

// A plain text held anywhere, a glob matching the whole text, or an
// ECMAScript regular expression; letters A-Z match a-z unless told
// otherwise, as the names of every lookup do.
class Matcher {
 public:
  // Only the plain search uses the lowered pattern_. The expression is compiled from the pattern
  // as given, with icase for the letters, because lowering it would change its meaning: \S would
  // turn into \s. glob_ is worked out from the arguments, as regex_ is declared after it and not
  // yet set.
  Matcher(const std::string& pattern, bool regex, bool ignore_case)
      : pattern_(ignore_case ? AsciiLower(pattern) : pattern),
        glob_(!regex && HasGlobCharacters(pattern)),
        regex_(regex),
        ignore_case_(ignore_case) {
    if (!regex_ && !glob_) return;
    auto flags = std::regex::ECMAScript;
    if (ignore_case) flags |= std::regex::icase;
    try {
      // A glob can fail here too, for instance on a set with a reversed range such as [z-a].
      compiled_.assign(glob_ ? GlobExpression(pattern) : pattern, flags);
    } catch (const std::regex_error& error) {
      throw ToolError(ErrorKind::kUsage, std::string(glob_ ? "bad pattern "
                                                           : "bad regular "
                                                             "expression ") +
                                             Quoted(pattern) + ": " +
                                             error.what());
    }
  }

  bool operator()(const std::string& text) const {
    // The same test as in the constructor: compiled_ holds an expression only in the other two
    // modes. An empty plain pattern is found in every text.
    if (!regex_ && !glob_) {
      return (ignore_case_ ? AsciiLower(text) : text).find(pattern_) !=
             std::string::npos;
    }
    // std::regex may also throw while matching, when an expression grows too complex for a text;
    // that is reported apart from a bad pattern.
    try {
      return glob_ ? std::regex_match(text, compiled_)
                   : std::regex_search(text, compiled_);
    } catch (const std::regex_error& error) {
      throw ToolError(
          ErrorKind::kInternal,
          std::string("the regular expression gave up: ") + error.what());
    }
  }

 private:
  std::string pattern_;
  bool glob_;
  bool regex_;
  bool ignore_case_;
  std::regex compiled_;
};

struct ListOptions {
  FileOptions file;
  std::string section;
  bool nul = false;
  // Tells whether SECTION was given, and so whether RunList prints key names or section names.
  CLI::Option* has_section = nullptr;
};

void RunList(const ListOptions& options) {
  const FileOptions& file = options.file;
  const CodePage& page = file.page();
  auto cfg = LoadCfg(file.path, file.passwords(), IfMissing::kFail);
  // Names are printed without escapes here, unlike in find, so only the NUL form keeps apart names
  // that hold line breaks.
  const char end = options.nul ? '\0' : '\n';
  std::string out;
  if (options.has_section->count() > 0) {
    Section& section = RequireSection(*cfg, page, options.section);
    for (const Key& key : section.keys) {
      out += ToUtf8Text(page, key.name, "a key name") + end;
    }
  } else {
    for (const Section& section : cfg->sections) {
      out += ToUtf8Text(page, section.name, "a section name") + end;
    }
  }
  // Collected first and written once, so an error on a later name leaves no partial list. With no
  // names the output is empty and the command still succeeds.
  WriteOutput(out);
}

struct FindOptions {
  FileOptions file;
  std::string pattern;
  bool regex = false, case_sensitive = false, names = false, values = false;
};

void RunFind(const FindOptions& options) {
  const FileOptions& file = options.file;
  const CodePage& page = file.page();
  // Built before the load, so a bad pattern is reported before the file is opened.
  Matcher matches(options.pattern, options.regex, !options.case_sensitive);
  // Each flag turns the other side off; with neither, names and values are both searched.
  bool in_names = !options.values;
  bool in_values = !options.names;
  auto cfg = LoadCfg(file.path, file.passwords(), IfMissing::kFail);
  std::string out;
  for (const Section& section : cfg->sections) {
    std::string section_name = ToUtf8Text(page, section.name, "a section name");
    // A section whose name matches brings in all its keys, whatever their own names and values.
    bool section_hit = in_names && matches(section_name);
    std::string head = "[" + OneLine(section_name) + "]";
    // A section found by its name shows once, even without keys.
    if (section_hit && section.keys.empty()) out += head + "\n";
    for (const Key& key : section.keys) {
      std::string name = ToUtf8Text(page, key.name, "a key name");
      std::string value = ToUtf8Text(page, key.value, "a value");
      // The pattern is tried on the real text and OneLine is applied only to what is printed, so a
      // pattern can match an actual line break but not the \n shown for it.
      if (section_hit || (in_names && matches(name)) ||
          (in_values && matches(value))) {
        out += head + " " + OneLine(name) + " = " + OneLine(value) + "\n";
      }
    }
  }
  // Each hit adds at least its section head, so empty output means no hit. The error has no
  // message: the exit status alone tells a script.
  if (out.empty()) throw ToolError(ErrorKind::kNotFound, "");
  WriteOutput(out);
}

}  // namespace

void AddListCommand(CLI::App& app) {
  auto options = std::make_shared<ListOptions>();
  CLI::App* command = app.add_subcommand(
      "list",
      "Print the section names, or the key names of SECTION, one a line");
  AddFileOptions(command, &options->file);
  options->has_section =
      command->add_option("SECTION", options->section, "Section name");
  command->add_flag("-z,--null", options->nul,
                    "End each name with a NUL byte, not a line break");
  command->callback([options] { RunList(*options); });
}

void AddFindCommand(CLI::App& app) {
  auto options = std::make_shared<FindOptions>();
  CLI::App* command = app.add_subcommand(
      "find",
      "Print the keys whose name or value holds PATTERN, letters of either "
      "case alike; with * ? or [ in it PATTERN is a glob that matches a "
      "whole name or value (exit status 1 when there are none)");
  AddFileOptions(command, &options->file);
  command
      ->add_option("PATTERN", options->pattern,
                   "The text to look for, or a glob: * any run, ? one "
                   "character, [abc] or [!abc] one of a set or none of it")
      ->required();
  // In this mode * ? and [ belong to the regular expression; Matcher does not treat the pattern as
  // a glob.
  command->add_flag("-E,--regex", options->regex,
                    "PATTERN is an ECMAScript regular expression (C++ "
                    "std::regex), not a plain text");
  CLI::Option* case_sensitive =
      command->add_flag("--case-sensitive", options->case_sensitive,
                        "Letters A-Z do not match a-z");
  // Kept for the scripts that ask for what is now the default.
  command->add_flag("-i,--ignore-case", "Letters A-Z match a-z (the default)")
      ->excludes(case_sensitive);
  CLI::Option* names = command->add_flag("--names", options->names,
                                         "Look in section and key names only");
  command->add_flag("--values", options->values, "Look in values only")
      ->excludes(names);
  command->callback([options] { RunFind(*options); });
}

}  // namespace morvalt
