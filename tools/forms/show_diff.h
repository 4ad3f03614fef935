// The difference of two `show` texts as a unified diff, for --dry-run.

#ifndef MORVALT_TOOLS_FORMS_SHOW_DIFF_H_
#define MORVALT_TOOLS_FORMS_SHOW_DIFF_H_

#include <string>

namespace morvalt {

// "--- NAME" and "+++ NAME (after the change)", then hunks of changed lines
// with three lines of context around them; empty when the texts are equal.
// Lines are matched exactly where the changed middle is small enough, else
// that middle is shown as removed and added whole.
std::string ShowDiff(const std::string& before, const std::string& after,
                     const std::string& name);

}  // namespace morvalt

#endif  // MORVALT_TOOLS_FORMS_SHOW_DIFF_H_
