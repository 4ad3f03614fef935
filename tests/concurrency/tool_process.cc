// posix_spawn of the binary MORVALT_TOOL_PATH names (the build's own tool);
// the caller waits, so that many can run at once.

#include "concurrency/tool_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace morvalt_test {

ToolProcess::ToolProcess(const std::vector<std::string>& args,
                         const std::string& error_file) {
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&files, 2, error_file.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(MORVALT_TOOL_PATH));
  for (const std::string& arg : args) {
    argv.push_back(const_cast<char*>(arg.c_str()));
  }
  argv.push_back(nullptr);
  // The files of these tests have no password: the tool is never to ask.
  std::vector<char*> envp;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    if (std::strncmp(*entry, "MORVALT_PASSWORD=", 17) != 0) {
      envp.push_back(*entry);
    }
  }
  envp.push_back(nullptr);
  if (posix_spawn(&pid_, MORVALT_TOOL_PATH, &files, nullptr, argv.data(),
                  envp.data()) != 0) {
    pid_ = -1;
  }
  posix_spawn_file_actions_destroy(&files);
}

ToolProcess::~ToolProcess() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    Wait();
  }
}

int ToolProcess::Wait() {
  if (pid_ < 0) return -1;
  int raw = 0;
  pid_t reaped;
  do {
    reaped = waitpid(pid_, &raw, 0);
  } while (reaped < 0 && errno == EINTR);
  pid_ = -1;
  return reaped > 0 && WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

}  // namespace morvalt_test
