// The exit statuses as docs/tool.md lists them agree row for row with the
// tool's one table of them, so the documentation cannot drift from the code.

#include <gtest/gtest.h>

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

TEST(ExitStatusTest, DocumentationListsTheTableOfTheCode) {
  const std::string markdown = ReadBytes(std::string(MORVALT_TOOL_GOLDEN_DIR) +
                                         "/../../../docs/tool.md");
  const std::vector<std::string> rows = DocumentedRows(markdown);
  ASSERT_EQ(rows.size(), std::size(morvalt::kExitStatusTable));
  for (size_t i = 0; i < rows.size(); ++i) {
    const morvalt::ExitStatusRow& row = morvalt::kExitStatusTable[i];
    EXPECT_EQ(morvalt::ExitStatusOf(row.kind), static_cast<int>(i));
    EXPECT_EQ(rows[i], "| " + std::to_string(i) + " | " + row.meaning + " |");
  }
}

}  // namespace
}  // namespace morvalt_test
