// The exit statuses as docs/tool.md and the man page list them agree row for
// row with the tool's one table of them, so neither can drift from the code.

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "support/file_bytes.h"
#include "system/tool_error.h"

namespace morvalt_test {
namespace {

// The rows "| N | meaning |" of the table under "## Errors and exit
// statuses" in `markdown`.
std::vector<std::string> DocumentedRows(const std::string& markdown) {
  std::vector<std::string> rows;
  const size_t section = markdown.find("## Errors and exit statuses");
  if (section == std::string::npos) return rows;
  size_t start = section;
  while (start < markdown.size()) {
    size_t end = markdown.find('\n', start);
    if (end == std::string::npos) end = markdown.size();
    std::string line = markdown.substr(start, end - start);
    if (line.size() > 2 && line[0] == '|' && line[2] >= '0' && line[2] <= '9') {
      rows.push_back(line);
    }
    start = end + 1;
    if (line.rfind("## ", 0) == 0 && start > section + 3 && !rows.empty()) {
      break;
    }
  }
  return rows;
}

// A row of docs/tool.md's table.
std::string MarkdownRow(int status, const char* meaning) {
  return "| " + std::to_string(status) + " | " + meaning + " |";
}

// The man page's sentence for `meaning`: its first letter in capitals, a
// full stop at the end, and each `code` in bold with its hyphens as minus
// signs, as roff wants them in options.
std::string ManPageText(const char* meaning) {
  std::string text;
  bool code = false;
  for (const char* c = meaning; *c != '\0'; ++c) {
    if (*c == '`') {
      text += code ? "\\fR" : "\\fB";
      code = !code;
    } else if (*c == '-' && code) {
      text += "\\-";
    } else {
      text += *c;
    }
  }
  if (!text.empty()) {
    text[0] =
        static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
  }
  return text + ".";
}

// The rows of the section ".SH EXIT STATUS" of the man page `roff`, each
// ".TP", ".B N" and the lines of its text as "N text", the lines joined by
// blanks (roff fills them into one paragraph).
std::vector<std::string> ManPageRows(const std::string& roff) {
  std::vector<std::string> rows;
  const std::string heading = ".SH EXIT STATUS\n";
  size_t start = roff.find(heading);
  if (start == std::string::npos) return rows;
  start += heading.size();
  bool in_text = false;
  while (start < roff.size()) {
    size_t end = roff.find('\n', start);
    if (end == std::string::npos) end = roff.size();
    const std::string line = roff.substr(start, end - start);
    start = end + 1;
    if (line.rfind(".SH ", 0) == 0) break;
    if (line == ".TP") {
      rows.emplace_back();
      in_text = false;
    } else if (!rows.empty() && !in_text && line.rfind(".B ", 0) == 0) {
      rows.back() = line.substr(3);
      in_text = true;
    } else if (!rows.empty()) {
      rows.back() += " " + line;
    }
  }
  return rows;
}

// A row of the man page as ManPageRows gives it.
std::string ManPageRow(int status, const char* meaning) {
  return std::to_string(status) + " " + ManPageText(meaning);
}

TEST(ExitStatusTest, DocumentationListsTheTableOfTheCode) {
  // Each document under docs/, the rows it lists and how it writes one.
  const struct {
    const char* name;
    std::vector<std::string> (*rows)(const std::string& text);
    std::string (*row)(int status, const char* meaning);
  } kDocuments[] = {
      {"tool.md", DocumentedRows, MarkdownRow},
      {"morvalt.1", ManPageRows, ManPageRow},
  };
  for (const auto& document : kDocuments) {
    SCOPED_TRACE(document.name);
    const std::vector<std::string> rows =
        document.rows(ReadBytes(std::string(MORVALT_TOOL_GOLDEN_DIR) +
                                "/../../../docs/" + document.name));
    ASSERT_EQ(rows.size(), std::size(morvalt::kExitStatusTable));
    for (size_t i = 0; i < rows.size(); ++i) {
      const morvalt::ExitStatusRow& row = morvalt::kExitStatusTable[i];
      EXPECT_EQ(morvalt::ExitStatusOf(row.kind), static_cast<int>(i));
      EXPECT_EQ(rows[i], document.row(static_cast<int>(i), row.meaning));
    }
  }
}

}  // namespace
}  // namespace morvalt_test
