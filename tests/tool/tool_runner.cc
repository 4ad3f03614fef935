// fork and exec with poll over the pipes; forkpty for the terminal.

#include "tool/tool_runner.h"

#include <fcntl.h>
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

// Starts the tool as a child process, feeds it input and collects its output and exit status
// within 60 seconds. RunTool connects three pipes and detaches the child from any terminal, while
// RunToolOnTerminal gives it a pseudo-terminal and answers prompts as they appear. Both build the
// environment with ChildEnvironment before forking, let ExecTool replace the child, and reap it
// with WaitFor once the output has ended or the time is up.
extern char** environ;

namespace morvalt_test {
namespace {

constexpr auto kTimeout = std::chrono::seconds(60);

// Leaves out the variables that would make results depend on the shell running the tests. The
// entries of call.env are added after the filter, so a test can still set any of them itself.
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
  // 126 marks a failed chdir and 127 a failed exec, which keeps both apart from the tool's own
  // statuses.
  if (!call.cwd.empty() && chdir(call.cwd.c_str()) != 0) _exit(126);
  if (call.file_size_limit >= 0) {
    // The ignored signal and the limit below both survive execve, so they apply to the tool
    // itself.
    signal(SIGXFSZ, SIG_IGN);  // a write past the limit then fails (EFBIG)
    struct rlimit limit;
    limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(call.file_size_limit);
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  std::vector<char*> argv;
  // execve takes non-const pointers but does not modify the strings. They point into call and env,
  // which outlive the call.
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
  // Reached only if execve fails. _exit skips the exit handlers and the buffered output that the
  // child copied from the test program.
  _exit(127);
}

// Kills first on a timeout, as waitpid would otherwise block on a hung child. Returns -1 for a
// timeout or death by a signal, and the exit code otherwise.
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
  // Clamped to 0 because poll takes a negative timeout as "wait forever".
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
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
    // The child must not keep its copy of the input's write end, or its standard input would never
    // reach end of file.
    for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1],
                   err_pipe[0], err_pipe[1]}) {
      close(fd);
    }
    ExecTool(call, env);
  }
  close(in_pipe[0]);
  // While the parent held the write ends open, reading would never report the end of the output
  // and the loop below would run into the timeout.
  close(out_pipe[1]);
  close(err_pipe[1]);
  // A tool may exit without reading its input; the write then fails with an error instead of
  // killing the test program.
  signal(SIGPIPE, SIG_IGN);

  ToolRun run;
  size_t written = 0;
  int in_fd = in_pipe[1];
  // Closing at once gives the tool an immediate end of file.
  if (call.input.empty()) {
    close(in_fd);
    in_fd = -1;
  }
  int out_fd = out_pipe[0], err_fd = err_pipe[0];
  auto deadline = std::chrono::steady_clock::now() + kTimeout;
  bool timed_out = false;
  // Runs until both outputs are closed, whether or not all the input was taken.
  while (out_fd >= 0 || err_fd >= 0) {
    struct pollfd fds[3];
    int count = 0;
    if (in_fd >= 0) fds[count++] = {in_fd, POLLOUT, 0};
    if (out_fd >= 0) fds[count++] = {out_fd, POLLIN, 0};
    if (err_fd >= 0) fds[count++] = {err_fd, POLLIN, 0};
    // The deadline covers the whole run, so steady output does not extend it.
    int ready = poll(fds, count, MillisecondsLeft(deadline));
    if (ready == 0) {
      timed_out = true;
      break;
    }
    if (ready < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < count; ++i) {
      if (fds[i].revents == 0) continue;
      if (fds[i].fd == in_fd) {
        ssize_t n = write(in_fd, call.input.data() + written,
                          call.input.size() - written);
        if (n > 0) written += static_cast<size_t>(n);
        // A failed write only ends the feeding; output and status are still collected.
        if (n < 0 || written == call.input.size()) {
          close(in_fd);
          in_fd = -1;
        }
        continue;
      }
      char buffer[65536];
      ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      bool is_out = fds[i].fd == out_fd;
      if (n > 0) {
        (is_out ? run.out : run.err).append(buffer, static_cast<size_t>(n));
      } else {
        // End of file or a read error: -1 keeps the descriptor out of the next poll, and the loop
        // ends once both are -1.
        close(fds[i].fd);
        (is_out ? out_fd : err_fd) = -1;
      }
    }
  }
  for (int fd : {in_fd, out_fd, err_fd}) {
    if (fd >= 0) close(fd);
  }
  run.status = WaitFor(pid, timed_out);
  return run;
}

// Standard output and error share the terminal, so everything lands in run.out and run.err stays
// empty. Answer i is typed when prompt i appears, in that order.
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
  auto deadline = std::chrono::steady_clock::now() + kTimeout;
  bool timed_out = false;
  for (;;) {
    struct pollfd fd = {master, POLLIN, 0};
    int ready = poll(&fd, 1, MillisecondsLeft(deadline));
    if (ready == 0) {
      timed_out = true;
      break;
    }
    if (ready < 0) {
      if (errno == EINTR) continue;
      break;
    }
    char buffer[4096];
    ssize_t n = read(master, buffer, sizeof buffer);
    if (n <= 0) break;  // EIO once the child has closed the terminal
    run.out.append(buffer, static_cast<size_t>(n));
    // A loop, because one read can bring several prompts. The search covers all the output since
    // the last match, so a prompt split over two reads is found too.
    while (next < prompts.size() && next < answers.size()) {
      size_t found = run.out.find(prompts[next], seen_to);
      if (found == std::string::npos) break;
      // Moving past the match keeps an old prompt from answering for a later one with the same
      // text.
      seen_to = found + prompts[next].size();
      std::string line = answers[next] + "\n";
      if (write(master, line.data(), line.size()) < 0) break;
      ++next;
    }
  }
  run.status = WaitFor(pid, timed_out);
  // Closed only after the wait, since closing the master hangs up the terminal and could kill a
  // child that is still finishing.
  close(master);
  return run;
}

}  // namespace morvalt_test
