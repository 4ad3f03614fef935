// Runs the real morvalt binary: with pipes and no controlling terminal, or
// on a pseudo-terminal that answers its prompts.

#ifndef MORVALT_TESTS_TOOL_TOOL_RUNNER_H_
#define MORVALT_TESTS_TOOL_TOOL_RUNNER_H_

#include <string>
#include <utility>
#include <vector>

namespace morvalt_test {

struct ToolRun {
  int status = -1;  // the exit status; -1 when it did not exit normally
  std::string out;
  std::string err;
};

struct ToolCall {
  std::vector<std::string> args;  // after the program name
  std::string input;              // standard input
  // Set in the child's environment. MORVALT_PASSWORD and NO_COLOR are
  // removed from the inherited one first, so a test sees only its own.
  std::vector<std::pair<std::string, std::string>> env;
  std::string cwd;            // empty: the test's own
  long file_size_limit = -1;  // RLIMIT_FSIZE in bytes, to make writes fail
  // POSIX, as root: the user and group id the child runs as, to see what a
  // plain user is told; -1 keeps the test's own.
  long run_as = -1;
  std::string stdout_path;  // when set, standard output goes to this file
  // The run is killed after this long (status -1): a test of a command that
  // must end at once sets a short one, so that a hang fails it quickly.
  int timeout_seconds = 60;
};

// Runs the tool in a new session without a terminal, so that it can never
// prompt; gives up after `call.timeout_seconds`.
ToolRun RunTool(const ToolCall& call);
ToolRun RunTool(const std::vector<std::string>& args,
                const std::string& input = "");

// Runs the tool on a pseudo-terminal. Each time the terminal output shows
// the next of `prompts`, the matching line of `answers` is typed with a line
// break. `out` holds everything the terminal showed; `err` stays empty.
ToolRun RunToolOnTerminal(const ToolCall& call,
                          const std::vector<std::string>& prompts,
                          const std::vector<std::string>& answers);

// The path of the binary under test.
const char* ToolPath();

}  // namespace morvalt_test

#endif  // MORVALT_TESTS_TOOL_TOOL_RUNNER_H_
