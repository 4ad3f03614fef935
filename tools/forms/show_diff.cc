// A small line diff in the form of diff -u: the common head and tail are cut
// off, the middle is matched by longest common subsequence when it is small.

#include "forms/show_diff.h"

#include <algorithm>
#include <vector>

namespace morvalt {
namespace {

constexpr size_t kContext = 3;
// Lines in the changed middles, multiplied, above which no matching is
// tried: the table would cost more than the diff is worth.
constexpr size_t kMatchLimit = 4000000;

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

struct Op {
  char kind;  // ' ', '-' or '+'
  const std::string* line;
};

void DiffMiddle(const std::vector<std::string>& a, size_t a0, size_t a1,
                const std::vector<std::string>& b, size_t b0, size_t b1,
                std::vector<Op>* ops) {
  size_t n = a1 - a0, m = b1 - b0;
  if (n * m > kMatchLimit || n == 0 || m == 0) {
    for (size_t i = a0; i < a1; ++i) ops->push_back({'-', &a[i]});
    for (size_t j = b0; j < b1; ++j) ops->push_back({'+', &b[j]});
    return;
  }
  // lcs[i][j]: the longest common subsequence of a[a0+i..] and b[b0+j..].
  std::vector<std::vector<unsigned>> lcs(n + 1,
                                         std::vector<unsigned>(m + 1, 0));
  for (size_t i = n; i-- > 0;) {
    for (size_t j = m; j-- > 0;) {
      lcs[i][j] = a[a0 + i] == b[b0 + j]
                      ? lcs[i + 1][j + 1] + 1
                      : std::max(lcs[i + 1][j], lcs[i][j + 1]);
    }
  }
  size_t i = 0, j = 0;
  while (i < n || j < m) {
    if (i < n && j < m && a[a0 + i] == b[b0 + j]) {
      ops->push_back({' ', &a[a0 + i]});
      ++i, ++j;
    } else if (j == m || (i < n && lcs[i + 1][j] >= lcs[i][j + 1])) {
      ops->push_back({'-', &a[a0 + i++]});
    } else {
      ops->push_back({'+', &b[b0 + j++]});
    }
  }
}

// "start,count" as diff -u writes it: the count left out when it is 1, the
// line before the hunk given when it is 0.
std::string Range(size_t start, size_t count) {
  if (count == 1) return std::to_string(start);
  return std::to_string(count == 0 ? start - 1 : start) + "," +
         std::to_string(count);
}

}  // namespace

std::string ShowDiff(const std::string& before, const std::string& after,
                     const std::string& name) {
  if (before == after) return std::string();
  std::vector<std::string> a = Lines(before), b = Lines(after);
  size_t head = 0;
  while (head < a.size() && head < b.size() && a[head] == b[head]) ++head;
  size_t tail = 0;
  while (tail < a.size() - head && tail < b.size() - head &&
         a[a.size() - 1 - tail] == b[b.size() - 1 - tail]) {
    ++tail;
  }
  std::vector<Op> ops;
  for (size_t i = 0; i < head; ++i) ops.push_back({' ', &a[i]});
  DiffMiddle(a, head, a.size() - tail, b, head, b.size() - tail, &ops);
  for (size_t i = a.size() - tail; i < a.size(); ++i) {
    ops.push_back({' ', &a[i]});
  }

  std::string out = "--- " + name + "\n+++ " + name + " (after the change)\n";
  // Hunks: runs of changes with their context, joined when the context
  // between two runs is short.
  size_t at = 0;
  size_t a_line = 1, b_line = 1;  // numbers of the line at ops[at]
  while (at < ops.size()) {
    size_t change = at;
    while (change < ops.size() && ops[change].kind == ' ') ++change;
    if (change == ops.size()) break;
    size_t start = change >= at + kContext ? change - kContext : at;
    a_line += start - at;
    b_line += start - at;
    size_t end = change;
    for (size_t quiet = 0; end < ops.size(); ++end) {
      quiet = ops[end].kind == ' ' ? quiet + 1 : 0;
      if (quiet > 2 * kContext) break;
    }
    // Keep at most kContext lines of context after the last change.
    size_t last_change = end;
    while (ops[last_change - 1].kind == ' ') --last_change;
    end = std::min(ops.size(), last_change + kContext);
    size_t a_count = 0, b_count = 0;
    std::string body;
    for (size_t k = start; k < end; ++k) {
      if (ops[k].kind != '+') ++a_count;
      if (ops[k].kind != '-') ++b_count;
      body += ops[k].kind + *ops[k].line + "\n";
    }
    out += "@@ -" + Range(a_line, a_count) + " +" + Range(b_line, b_count) +
           " @@\n" + body;
    a_line += a_count;
    b_line += b_count;
    at = end;
  }
  return out;
}

}  // namespace morvalt
