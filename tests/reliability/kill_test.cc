// A child process changes a configuration step after numbered step and is
// killed with SIGKILL at random moments; after every kill the file must open
// and hold the state of a step the child reached, never one older than the
// last it reported done.

#include <gtest/gtest.h>
#include <morvalt.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#ifdef __linux__
#include <sys/prctl.h>
#endif

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "reliability/api_model.h"
#include "reliability/cfg_state.h"
#include "store/registry.h"
#include "support/temp_dir.h"

namespace morvalt_test {
namespace {

// One kind of call, as the child makes it on the library and as the parent
// makes the same call on the model. Both live in one entry, so they cannot
// drift apart.
struct Step;
struct StepCall {
  void (*library)(unsigned long h, const Step& step);
  void (*model)(ApiModel& model, ApiModel::CfgId cfg, const Step& step);
};

// Step n of the child's sequence: one call with its arguments. Values carry
// n, and one in ten is 8 KiB that deflate cannot shrink, so that saves take
// long enough to be cut off.
struct Step {
  const StepCall* call;
  std::string section;
  std::string key;
  std::string other;  // a value, memo, new name or password
  long number;        // the number the counter is set to
};

const StepCall kSetValue = {
    [](unsigned long h, const Step& s) {
      (void)cfgSetValue(h, s.section.c_str(), s.key.c_str(), s.other.c_str(),
                        0);
    },
    [](ApiModel& m, ApiModel::CfgId cfg, const Step& s) {
      m.SetValue(cfg, s.section.c_str(), s.key.c_str(), s.other.c_str(), 0);
    }};
const StepCall kSetCounter = {
    [](unsigned long h, const Step& s) {
      (void)cfgSetValue(h, "Counter", "seq", s.number);
    },
    [](ApiModel& m, ApiModel::CfgId cfg, const Step& s) {
      m.SetLongValue(cfg, "Counter", "seq", s.number);
    }};
const StepCall kSetMemo = {
    [](unsigned long h, const Step& s) { cfgSetMemo(h, s.other.c_str()); },
    [](ApiModel& m, ApiModel::CfgId cfg, const Step& s) {
      m.SetMemo(cfg, s.other.c_str());
    }};
const StepCall kSetKeyMemo = {
    [](unsigned long h, const Step& s) {
      cfgSetKeyMemo(h, s.section.c_str(), s.key.c_str(), s.other.c_str());
    },
    [](ApiModel& m, ApiModel::CfgId cfg, const Step& s) {
      m.SetKeyMemo(cfg, s.section.c_str(), s.key.c_str(), s.other.c_str());
    }};
const StepCall kEraseSection = {
    [](unsigned long h, const Step& s) {
      (void)cfgEraseSection(h, s.section.c_str());
    },
    [](ApiModel& m, ApiModel::CfgId cfg, const Step& s) {
      m.EraseSection(cfg, s.section.c_str());
    }};
const StepCall kSetSectionMemo = {
    [](unsigned long h, const Step& s) {
      cfgSetSectionMemo(h, s.section.c_str(), s.other.c_str());
    },
    [](ApiModel& m, ApiModel::CfgId cfg, const Step& s) {
      m.SetSectionMemo(cfg, s.section.c_str(), s.other.c_str());
    }};
const StepCall kEraseKey = {
    [](unsigned long h, const Step& s) {
      (void)cfgEraseKey(h, s.section.c_str(), s.other.c_str());
    },
    [](ApiModel& m, ApiModel::CfgId cfg, const Step& s) {
      m.EraseKey(cfg, s.section.c_str(), s.other.c_str());
    }};
const StepCall kEditKeyName = {
    [](unsigned long h, const Step& s) {
      cfgEditKeyName(h, s.section.c_str(), s.key.c_str(), s.other.c_str());
    },
    [](ApiModel& m, ApiModel::CfgId cfg, const Step& s) {
      m.EditKeyName(cfg, s.section.c_str(), s.key.c_str(), s.other.c_str());
    }};
const StepCall kSetPassword = {
    [](unsigned long h, const Step& s) {
      (void)cfgSetPassword(h, s.other.c_str());
    },
    [](ApiModel& m, ApiModel::CfgId cfg, const Step& s) {
      m.SetPassword(cfg, s.other.c_str());
    }};
// A section renamed to its own name.
const StepCall kRenameSectionToItself = {
    [](unsigned long h, const Step& s) {
      cfgEditSectionName(h, s.section.c_str(), s.section.c_str());
    },
    [](ApiModel& m, ApiModel::CfgId cfg, const Step& s) {
      m.EditSectionName(cfg, s.section.c_str(), s.section.c_str());
    }};

std::string Filler(uint64_t n) {
  std::string out;
  uint64_t state = n * 0x9E3779B97F4A7C15ull + 1;
  while (out.size() < 8192) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    char c = static_cast<char>(state);
    out += c != 0 && c != '<' ? c : 'x';
  }
  return out;
}

// The one place that says which call step n makes, and with what.
Step MakeStep(uint64_t n) {
  Step step;
  step.section = "S" + std::to_string(n % 5);
  step.key = "k" + std::to_string(n % 7);
  step.other = "seq " + std::to_string(n);
  step.number = static_cast<long>(n);
  switch (n % 10) {
    case 0:
      step.call = &kSetValue;
      step.other += " " + Filler(n);
      break;
    case 1:
    case 2:
      step.call = &kSetValue;
      break;
    case 3:
      step.call = &kSetCounter;
      break;
    case 4:
      step.call = &kSetMemo;
      break;
    case 5:
      step.call = &kSetKeyMemo;
      break;
    case 6:
      step.call = n % 40 == 6 ? &kEraseSection : &kSetSectionMemo;
      break;
    case 7:
      step.call = &kEraseKey;
      step.other = "k" + std::to_string((n / 10) % 7);
      break;
    case 8:
      step.call = &kEditKeyName;
      step.other = "k" + std::to_string((n + 3) % 7);
      break;
    default:
      step.call = (n / 10) % 5 == 0 ? &kSetPassword : &kRenameSectionToItself;
      // Every 50 steps the password changes: none, pw1, pw2, none, ...
      step.other = (n / 50) % 3 == 0 ? "" : "pw" + std::to_string(n / 50 % 3);
  }
  return step;
}

void CallLibrary(unsigned long h, uint64_t n) {
  const Step step = MakeStep(n);
  step.call->library(h, step);
}

void CallModel(ApiModel& model, ApiModel::CfgId cfg, uint64_t n) {
  const Step step = MakeStep(n);
  step.call->model(model, cfg, step);
}

// The child: opens the file at step `from` and goes on until it is killed,
// writing the number of each step to `report` once its call has returned.
[[noreturn]] void RunChild(const std::string& path, const std::string& password,
                           uint64_t from, int report) {
#ifdef __linux__
  prctl(PR_SET_PDEATHSIG, SIGKILL);  // never outlive a parent that failed
#endif
  const unsigned long h = cfgOpenFile(path.c_str(), password.c_str());
  if (h <= 1) _exit(3);
  for (uint64_t n = from + 1;; ++n) {
    CallLibrary(h, n);
    if (write(report, &n, sizeof n) != sizeof n) _exit(4);
  }
}

long EnvOr(const char* name, long fallback) {
  const char* text = std::getenv(name);
  return text != nullptr && *text != '\0' ? std::atol(text) : fallback;
}

TEST(KillTest, FileHoldsAReachedStateAfterEveryKill) {
  // MORVALT_KILL_ROUNDS kills, or as many as fit in MORVALT_KILL_SECONDS.
  const long rounds = EnvOr("MORVALT_KILL_ROUNDS", 200);
  const auto budget = std::chrono::seconds(EnvOr("MORVALT_KILL_SECONDS", 60));
  TempDir dir;
  const std::string path = dir.File("c.cfg");

  ApiModel model;
  const ApiModel::OpenResult opened = model.Open("c.cfg", 0, "");
  ASSERT_GT(cfgOpenFile(path.c_str(), ""), 1u);  // creates the file
  cfgCloseAll();

  std::mt19937 random(20240607);
  std::uniform_int_distribution<int> delay_us(0, 25000);
  uint64_t reached = 0;  // the step the file holds
  int kills = 0, cut_saves = 0, ahead_of_report = 0;
  std::set<std::string> left_behind;  // every temporary file seen so far
  const auto start = std::chrono::steady_clock::now();
  // Past `rounds` only until one kill has cut a save short, so that the
  // removal of leftovers below has something to remove.
  while ((kills < rounds || cut_saves == 0) &&
         std::chrono::steady_clock::now() - start < budget) {
    int pipe_fds[2];
    ASSERT_EQ(pipe(pipe_fds), 0);
    const std::string password = model.Records(opened.cfg).password;
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(pipe_fds[0]);
      RunChild(path, password, reached, pipe_fds[1]);
    }
    close(pipe_fds[1]);
    const int delay = delay_us(random);
    const timespec pause{0, delay * 1000L};
    nanosleep(&pause, nullptr);
    kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
        << "the child ended by itself, status " << status;
    ++kills;

    // Every step the child reported, in order, from the one after `reached`.
    uint64_t reported = reached, n = 0;
    while (read(pipe_fds[0], &n, sizeof n) == sizeof n) {
      ASSERT_EQ(n, reported + 1) << "steps reported out of order";
      reported = n;
    }
    close(pipe_fds[0]);
    for (uint64_t step = reached + 1; step <= reported; ++step) {
      CallModel(model, opened.cfg, step);
    }
    // The child may have been killed after the step's save and before its
    // report: then the file holds the step after the last one reported.
    ApiModel one_more = model;
    CallModel(one_more, opened.cfg, reported + 1);

    // A save cut short leaves its temporary file; they stay for the next
    // child's first save to remove, as they would after a real crash.
    bool cut_save = false;
    for (const std::string& name : TemporaryFiles(dir.path())) {
      cut_save |= left_behind.insert(name).second;
    }
    cut_saves += cut_save ? 1 : 0;

    std::string state;
    const ModelRecords at_report = *model.Disk(0);
    const ModelRecords after = *one_more.Disk(0);
    const bool opens = LoadCfgFile(path, at_report.password, &state).ok();
    if (opens && state == Describe(at_report)) {
      reached = reported;
    } else if (LoadCfgFile(path, after.password, &state).ok() &&
               state == Describe(after)) {
      reached = reported + 1;
      model = one_more;
      ++ahead_of_report;
    } else {
      FAIL() << "after kill " << kills << " (" << delay
             << " us), last reported step " << reported
             << ", the file holds neither that state nor the next:\n"
             << state << "expected\n"
             << Describe(at_report);
    }
    // A host opening the file sees the same.
    const unsigned long h =
        cfgOpenFile(path.c_str(), model.Disk(0)->password.c_str());
    ASSERT_GT(h, 1u) << "after kill " << kills;
    ASSERT_EQ(Describe(*morvalt::LookupCfg(h)), Describe(*model.Disk(0)));
    cfgCloseAll();
  }
  EXPECT_GT(reached, 0u) << "the child never got a step done";
  std::cout << "[ figures  ] " << kills << " kills survived, " << reached
            << " steps reached, " << cut_saves
            << " kills cut a save short (temporary file left), "
            << ahead_of_report
            << " left the file one step ahead of the report\n";
  RecordProperty("kills", kills);
  RecordProperty("steps", static_cast<int>(reached));
  RecordProperty("cut_saves", cut_saves);

  // One change through the library removes what the kills left.
  EXPECT_GT(cut_saves, 0) << "no kill left a temporary file to remove";
  const unsigned long h =
      cfgOpenFile(path.c_str(), model.Disk(0)->password.c_str());
  ASSERT_GT(h, 1u);
  EXPECT_TRUE(cfgSetValue(h, "After", "kills", "done", 0));
  cfgCloseAll();
  EXPECT_EQ(TemporaryFiles(dir.path()), std::vector<std::string>());
}

}  // namespace
}  // namespace morvalt_test
