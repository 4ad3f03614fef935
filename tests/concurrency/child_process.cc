// fork for the copies of the test, poll for the pipes.

#include "concurrency/child_process.h"

#include <morvalt.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#ifdef __linux__
#include <sys/prctl.h>
#endif

#include <cerrno>
#include <stdexcept>

namespace morvalt_test {
namespace {

// Child runs a function in a forked copy that leaves through _exit, while the parent holds the pid
// until Wait or the destructor reaps it. Pipe passes single bytes so that both sides can take
// turns. The waitpid, write, poll and read calls start again when a signal interrupts them.
int WaitForExit(pid_t pid) {
  int raw = 0;
  while (waitpid(pid, &raw, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

void KillAndReap(pid_t pid) {
  // After Wait the pid is -1, which kill would take as every process it may signal; 0 would mean
  // the caller's own process group.
  if (pid <= 0) return;
  kill(pid, SIGKILL);
  WaitForExit(pid);
}

}  // namespace

Child::Child(const std::function<int()>& body) : pid_(fork()) {
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ != 0) return;
#ifdef __linux__
  prctl(PR_SET_PDEATHSIG, SIGKILL);  // never outlive a test that failed
#endif
  int result = 125;
  try {
    cfgCloseAll();
    result = body();
  } catch (...) {
  }
  // No static destructors or test-framework handlers of the parent's copy.
  _exit(result);
}

Child::~Child() { KillAndReap(pid_); }

int Child::Wait() {
  const int status = WaitForExit(pid_);
  // Once reaped, the number may be given to another process, which the destructor must not kill.
  pid_ = -1;
  return status;
}

Pipe::Pipe() {
  int fds[2];
  if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
  read_fd_ = fds[0];
  write_fd_ = fds[1];
}

Pipe::~Pipe() {
  close(read_fd_);
  close(write_fd_);
}

void Pipe::Send() {
  const char byte = 1;
  while (write(write_fd_, &byte, 1) < 0 && errno == EINTR) {
  }
}

bool Pipe::Receive(std::chrono::milliseconds timeout) {
  pollfd wait_for{read_fd_, POLLIN, 0};
  int ready;
  do {
    ready = poll(&wait_for, 1, static_cast<int>(timeout.count()));
  } while (ready < 0 && errno == EINTR);
  if (ready <= 0) return false;
  char byte;
  ssize_t got;
  do {
    got = read(read_fd_, &byte, 1);
  } while (got < 0 && errno == EINTR);
  return got == 1;
}

}  // namespace morvalt_test
