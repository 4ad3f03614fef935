// POSIX terminal handling for password prompts and colour; the one file of
// the tool that knows the operating system.

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "system/command_line.h"
#include "system/terminal.h"

namespace morvalt {
namespace {

// What a signal handler needs to put the terminal back.
int g_tty_fd = -1;
struct termios g_saved_mode;

extern "C" void RestoreAndReraise(int signal_number) {
  if (g_tty_fd >= 0) {
    tcsetattr(g_tty_fd, TCSANOW, &g_saved_mode);
    (void)!write(g_tty_fd, "\n", 1);
  }
  ::signal(signal_number, SIG_DFL);
  ::raise(signal_number);
}

void WriteAll(int fd, const std::string& text) {
  const char* cursor = text.data();
  size_t left = text.size();
  while (left > 0) {
    ssize_t written = ::write(fd, cursor, left);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    cursor += written;
    left -= static_cast<size_t>(written);
  }
}

}  // namespace

bool ReadHiddenLine(const std::string& prompt, std::string* line) {
  line->clear();
  int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  struct termios mode;
  if (tcgetattr(fd, &mode) != 0) {
    ::close(fd);
    return false;
  }
  g_saved_mode = mode;
  g_tty_fd = fd;
  struct sigaction restore {
  }, old_int{}, old_term{};
  restore.sa_handler = RestoreAndReraise;
  sigemptyset(&restore.sa_mask);
  sigaction(SIGINT, &restore, &old_int);
  sigaction(SIGTERM, &restore, &old_term);

  // Echo goes off before the prompt shows, so nothing typed in answer to
  // it can appear on the screen.
  mode.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  mode.c_lflag |= ECHONL;
  bool ok = tcsetattr(fd, TCSAFLUSH, &mode) == 0;
  if (ok) WriteAll(fd, prompt);
  bool ended = false;
  while (ok && !ended) {
    char c;
    ssize_t got = ::read(fd, &c, 1);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      ok = !line->empty() && got == 0;  // a last line without its break
      break;
    }
    if (c == '\n') {
      ended = true;
    } else {
      line->push_back(c);
    }
  }
  tcsetattr(fd, TCSANOW, &g_saved_mode);
  sigaction(SIGINT, &old_int, nullptr);
  sigaction(SIGTERM, &old_term, nullptr);
  g_tty_fd = -1;
  ::close(fd);
  if (!line->empty() && line->back() == '\r') line->pop_back();
  return ok;
}

bool WriteStandardStream(std::FILE* stream, const std::string& text) {
  return std::fwrite(text.data(), 1, text.size(), stream) == text.size() &&
         std::fflush(stream) == 0;
}

bool ColourWanted(const std::string& mode) {
  if (mode == "always") return true;
  if (mode == "never") return false;
  std::string value;
  if (EnvironmentValue("NO_COLOR", &value) && !value.empty()) return false;
  if (EnvironmentValue("TERM", &value) && value == "dumb") return false;
  return ::isatty(STDOUT_FILENO) == 1;
}

bool OutputIsTerminal() { return ::isatty(STDOUT_FILENO) == 1; }

bool InputIsTerminal() { return ::isatty(STDIN_FILENO) == 1; }

const char* EndOfInputKeys() { return "Ctrl-D at the start of a line"; }

bool ShowInPager(const std::string& pager, const std::string& text) {
  std::fflush(stdout);
  // A pager that quits before reading everything must not end the tool.
  struct sigaction ignore {
  }, old_pipe{};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, &old_pipe);
  std::FILE* pipe = ::popen(pager.c_str(), "w");
  if (pipe == nullptr) {
    sigaction(SIGPIPE, &old_pipe, nullptr);
    return false;
  }
  (void)std::fwrite(text.data(), 1, text.size(), pipe);
  int status = ::pclose(pipe);
  sigaction(SIGPIPE, &old_pipe, nullptr);
  // 127: the shell found no such command.
  return !(WIFEXITED(status) && WEXITSTATUS(status) == 127);
}

}  // namespace morvalt
