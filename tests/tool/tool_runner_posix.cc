// The POSIX runner: fork and exec with poll over the pipes; forkpty for the
// terminal.

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <utility>

#include "tool/tool_runner.h"

extern char** environ;

namespace morvalt_test {
namespace {

std::vector<std::string> ChildEnvironment(const ToolCall& call) {
  std::vector<std::string> env;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    std::string text = *entry;
    if (text.rfind("MORVALT_PASSWORD=", 0) == 0 ||
        text.rfind("NO_COLOR=", 0) == 0 || text.rfind("TERM=", 0) == 0) {
      continue;
    }
    env.push_back(text);
  }
  for (const auto& [name, value] : call.env) env.push_back(name + "=" + value);
  return env;
}

// In the child, after fork: never returns.
[[noreturn]] void ExecTool(const ToolCall& call,
                           const std::vector<std::string>& env) {
  if (!call.cwd.empty() && chdir(call.cwd.c_str()) != 0) _exit(126);
  if (call.run_as >= 0) {
    const auto id = static_cast<uid_t>(call.run_as);
    if (setgroups(0, nullptr) != 0 || setgid(id) != 0 || setuid(id) != 0) {
      _exit(126);
    }
  }
  if (call.file_size_limit >= 0) {
    signal(SIGXFSZ, SIG_IGN);  // a write past the limit then fails (EFBIG)
    struct rlimit limit;
    limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(call.file_size_limit);
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(ToolPath()));
  for (const std::string& arg : call.args) {
    argv.push_back(const_cast<char*>(arg.c_str()));
  }
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (const std::string& entry : env) {
    envp.push_back(const_cast<char*>(entry.c_str()));
  }
  envp.push_back(nullptr);
  execve(ToolPath(), argv.data(), envp.data());
  _exit(127);
}

int WaitFor(pid_t pid, bool timed_out) {
  if (timed_out) kill(pid, SIGKILL);
  int raw = 0;
  while (waitpid(pid, &raw, 0) < 0 && errno == EINTR) {
  }
  if (timed_out || !WIFEXITED(raw)) return -1;
  return WEXITSTATUS(raw);
}

int MillisecondsLeft(std::chrono::steady_clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - std::chrono::steady_clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// A descriptor the poll loop watches for `events`. `ready` runs each time
// poll reports it and returns false once the descriptor is done with; the
// loop then stops watching it (closing it is up to `ready` or the caller).
struct Watch {
  int fd;
  short events;
  std::function<bool()> ready;
};

// The one poll loop of both runners: runs while a descriptor that is read
// from is still watched, for at most `timeout`. Returns true when it timed
// out.
bool PollUntilDone(std::vector<Watch> watches, std::chrono::seconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    std::vector<struct pollfd> fds;
    bool reading = false;
    for (const Watch& watch : watches) {
      fds.push_back({watch.fd, watch.events, 0});
      reading = reading || (watch.events & POLLIN) != 0;
    }
    if (!reading) return false;
    int ready = poll(fds.data(), static_cast<nfds_t>(fds.size()),
                     MillisecondsLeft(deadline));
    if (ready == 0) return true;
    if (ready < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    std::vector<Watch> still;
    for (size_t i = 0; i < fds.size(); ++i) {
      if (fds[i].revents == 0 || watches[i].ready()) {
        still.push_back(std::move(watches[i]));
      }
    }
    watches = std::move(still);
  }
}

}  // namespace

const char* ToolPath() { return MORVALT_TOOL_PATH; }

ToolRun RunTool(const std::vector<std::string>& args,
                const std::string& input) {
  ToolCall call;
  call.args = args;
  call.input = input;
  return RunTool(call);
}

ToolRun RunTool(const ToolCall& call) {
  std::vector<std::string> env = ChildEnvironment(call);
  int in_pipe[2], out_pipe[2], err_pipe[2];
  if (pipe(in_pipe) != 0 || pipe(out_pipe) != 0 || pipe(err_pipe) != 0) {
    return ToolRun{};
  }
  pid_t pid = fork();
  if (pid == 0) {
    setsid();  // no controlling terminal: /dev/tty cannot be opened
    dup2(in_pipe[0], STDIN_FILENO);
    if (!call.stdout_path.empty()) {
      int fd =
          open(call.stdout_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(fd, STDOUT_FILENO);
    } else {
      dup2(out_pipe[1], STDOUT_FILENO);
    }
    dup2(err_pipe[1], STDERR_FILENO);
    for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1],
                   err_pipe[0], err_pipe[1]}) {
      close(fd);
    }
    ExecTool(call, env);
  }
  close(in_pipe[0]);
  close(out_pipe[1]);
  close(err_pipe[1]);
  signal(SIGPIPE, SIG_IGN);

  ToolRun run;
  size_t written = 0;
  int in_fd = in_pipe[1];
  if (call.input.empty()) {
    close(in_fd);
    in_fd = -1;
  }
  int out_fd = out_pipe[0], err_fd = err_pipe[0];
  // Reads what arrives on `fd` into `into`; at the end closes it.
  auto reader = [](int& fd, std::string& into) {
    return [&fd, &into] {
      char buffer[65536];
      ssize_t n = read(fd, buffer, sizeof buffer);
      if (n > 0) {
        into.append(buffer, static_cast<size_t>(n));
        return true;
      }
      close(fd);
      fd = -1;
      return false;
    };
  };
  // Hands the input over as fast as the tool takes it; closes it when done.
  auto feed = [&] {
    ssize_t n =
        write(in_fd, call.input.data() + written, call.input.size() - written);
    if (n > 0) written += static_cast<size_t>(n);
    if (n < 0 || written == call.input.size()) {
      close(in_fd);
      in_fd = -1;
      return false;
    }
    return true;
  };
  std::vector<Watch> watches;
  if (in_fd >= 0) watches.push_back({in_fd, POLLOUT, feed});
  watches.push_back({out_fd, POLLIN, reader(out_fd, run.out)});
  watches.push_back({err_fd, POLLIN, reader(err_fd, run.err)});
  const bool timed_out = PollUntilDone(
      std::move(watches), std::chrono::seconds(call.timeout_seconds));
  for (int fd : {in_fd, out_fd, err_fd}) {
    if (fd >= 0) close(fd);
  }
  run.status = WaitFor(pid, timed_out);
  return run;
}

ToolRun RunToolOnTerminal(const ToolCall& call,
                          const std::vector<std::string>& prompts,
                          const std::vector<std::string>& answers) {
  std::vector<std::string> env = ChildEnvironment(call);
  env.push_back("TERM=xterm");
  int master = -1;
  pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  if (pid < 0) return ToolRun{};
  if (pid == 0) ExecTool(call, env);

  ToolRun run;
  size_t next = 0;     // the next prompt to answer
  size_t seen_to = 0;  // output before this offset has been matched
  // Takes in what the terminal shows, and types each answer once its
  // prompt has appeared.
  auto show = [&] {
    char buffer[4096];
    ssize_t n = read(master, buffer, sizeof buffer);
    if (n <= 0) return false;  // EIO once the child has closed the terminal
    run.out.append(buffer, static_cast<size_t>(n));
    while (next < prompts.size() && next < answers.size()) {
      size_t found = run.out.find(prompts[next], seen_to);
      if (found == std::string::npos) break;
      seen_to = found + prompts[next].size();
      std::string line = answers[next] + "\n";
      if (write(master, line.data(), line.size()) < 0) break;
      ++next;
    }
    return true;
  };
  const bool timed_out = PollUntilDone(
      {{master, POLLIN, show}}, std::chrono::seconds(call.timeout_seconds));
  run.status = WaitFor(pid, timed_out);
  close(master);
  return run;
}

}  // namespace morvalt_test
