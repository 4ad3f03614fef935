// The real morvalt binary run beside a host, many at once if need be.

#ifndef MORVALT_TESTS_CONCURRENCY_TOOL_PROCESS_H_
#define MORVALT_TESTS_CONCURRENCY_TOOL_PROCESS_H_

#include <sys/types.h>

#include <string>
#include <vector>

namespace morvalt_test {

// The tool started with `args`, standard input from /dev/null, standard
// output dropped and standard error written to `error_file` for messages.
class ToolProcess {
 public:
  ToolProcess(const std::vector<std::string>& args,
              const std::string& error_file);
  ~ToolProcess();  // kills a tool that was not waited for
  ToolProcess(const ToolProcess&) = delete;
  ToolProcess& operator=(const ToolProcess&) = delete;

  // The exit status; -1 when the tool did not start or exit normally.
  int Wait();

 private:
  pid_t pid_ = -1;
};

}  // namespace morvalt_test

#endif  // MORVALT_TESTS_CONCURRENCY_TOOL_PROCESS_H_
