// Other processes for the concurrency tests: a function run in a forked copy
// of the test, and pipes to take turns with it.

#ifndef MORVALT_TESTS_CONCURRENCY_CHILD_PROCESS_H_
#define MORVALT_TESTS_CONCURRENCY_CHILD_PROCESS_H_

#include <sys/types.h>

#include <chrono>
#include <functional>

namespace morvalt_test {

// A forked copy of this process that runs `body` and exits with its result.
// The copy first frees the configurations it inherited, so that it opens
// files as a process of its own does; an exception exits with 125.
class Child {
 public:
  explicit Child(const std::function<int()>& body);
  ~Child();  // kills a child that was not waited for
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  // The exit status; -1 when the child did not exit normally.
  int Wait();

 private:
  pid_t pid_;
};

// A pipe shared with children: one byte passes a turn or says "ready".
class Pipe {
 public:
  Pipe();
  ~Pipe();
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;

  void Send();
  // Waits for one byte; false when none came in `timeout`, so that a test
  // whose partner died fails instead of hanging.
  bool Receive(std::chrono::milliseconds timeout = std::chrono::seconds(30));

 private:
  int read_fd_;
  int write_fd_;
};

}  // namespace morvalt_test

#endif  // MORVALT_TESTS_CONCURRENCY_CHILD_PROCESS_H_
