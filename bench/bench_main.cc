// The benchmark binary's main: the usual console table, then one summary of
// the ratios per size, which is what stays comparable between machines.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "store/name_index.h"

namespace {

// Collects the counters of every finished run by size and prints them
// side by side once all have run.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  // Receives runs in batches as benchmarks finish; the base class prints its rows first, then the
  // figures are stored for the tables that Finalize prints.
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      // Skips aggregates such as means over repetitions, and runs that ended in an error, so the
      // tables hold measured iterations only.
      if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
      const std::string& args = run.run_name.args;  // "keys:N", "names:N"
      size_t colon = args.find(':');
      // Benchmarks without a named argument, such as those of the locks, have no size to be filed
      // under.
      if (colon == std::string::npos) continue;
      // For "keys:1000" the colon is at 4 and the rest parses to 1000.
      long count = std::stol(args.substr(colon + 1));
      if (args.compare(0, colon, "names") == 0) {
        auto ratio = run.counters.find("scan/index");
        if (ratio != run.counters.end()) {
          scan_over_index_[count] = ratio->second.value;
        }
        continue;
      }
      long keys = count;
      Figures& figures = by_size_[keys];
      // The accumulated time is in seconds over all iterations: 0.5 s in 250 iterations becomes 2
      // ms. Under UseManualTime it is the sum of the times the benchmark set itself.
      figures.time_ms[run.run_name.function_name] =
          run.real_accumulated_time * 1e3 / static_cast<double>(run.iterations);
      for (const auto& counter : run.counters) {
        // The function name as prefix keeps equal counter names apart, as in "Open.text_MB" and
        // "Set.text_MB". The Get calls in Finalize must spell these keys exactly, or they print 0.
        figures.counter[run.run_name.function_name + "." + counter.first] =
            counter.second.value;
      }
    }
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    std::FILE* out = stdout;
    std::fflush(out);
    PrintCrossover(out);
    // Leaves out both tables when only name lookups ran; the crossover line above has its own
    // check.
    if (by_size_.empty()) return;
    std::fprintf(out,
                 "\nTimes per operation in ms, each beside its limit on the "
                 "same data\n%9s %9s | %9s %9s | %9s %9s %9s | %9s %9s | "
                 "%9s\n",
                 "keys", "text MB", "open", "L1", "set", "L2", "its sync",
                 "read all", "hash map", "walk");
    for (const auto& entry : by_size_) {
      const Figures& f = entry.second;
      std::fprintf(out,
                   "%9ld %9.3g | %9.3g %9.3g | %9.3g %9.3g %9.3g | %9.3g "
                   "%9.3g | %9.3g\n",
                   entry.first, f.Get("Open.text_MB"), f.Time("Open"),
                   f.Get("Open.L1_ms"), f.Time("Set"), f.Get("Set.L2_ms"),
                   f.Get("Set.sync_ms"), f.Time("ReadAllValues"),
                   f.Get("ReadAllValues.map_ms"), f.Time("WalkEverything"));
    }
    // For a set of 10 ms with 6 ms of sync and an L2 of 5 ms, the row shows set/L2 2.00, sync
    // share 0.600 and (set-sync)/L2 0.80.
    std::fprintf(out,
                 "\nRatios\n%9s | %7s | %7s %10s %13s | %8s | %9s %8s | "
                 "%7s %15s\n",
                 "keys", "open/L1", "set/L2", "sync share", "(set-sync)/L2",
                 "read/map", "walk/read", "walk/map", "peak MB",
                 "(peak-rec)/text");
    for (const auto& entry : by_size_) {
      const Figures& f = entry.second;
      std::fprintf(out,
                   "%9ld | %7.2f | %7.2f %10.3f %13.2f | %8.2f | %9.2f %8.2f | "
                   "%7.3g %15.2f\n",
                   entry.first, f.Get("Open.open/L1"), f.Get("Set.set/L2"),
                   f.Get("Set.sync_share"), f.Get("Set.(set-sync)/L2"),
                   f.Get("ReadAllValues.read/map"),
                   f.Get("WalkEverything.walk/read"),
                   f.Get("WalkEverything.walk/map"), f.Get("Open.peak_MB"),
                   f.Get("Open.(peak-records)/text"));
    }
    std::fflush(out);
  }

 private:
  // Where scanning a list for a name stops being faster than the index.
  void PrintCrossover(std::FILE* out) const {
    if (scan_over_index_.empty()) return;
    // 0 means no crossover was found.
    long crossover = 0;
    for (const auto& entry : scan_over_index_) {
      // The map runs in ascending length, so this picks the shortest list where the scan took at
      // least as long. With ratios 0.60, 0.90 and 1.10 for lengths 1, 2 and 3, the answer is 3;
      // longer lists are not consulted.
      if (entry.second >= 1.0) {
        crossover = entry.first;
        break;
      }
    }
    std::fprintf(out, "\nName lookups, scan / index by list length:");
    for (const auto& entry : scan_over_index_) {
      std::fprintf(out, " %ld:%.2f", entry.first, entry.second);
    }
    if (crossover != 0) {
      std::fprintf(out, "\nThe index wins from %ld names on", crossover);
    } else {
      std::fprintf(out, "\nThe scan wins at every length measured");
    }
    // Prints the library's threshold beside the measured one, so the two can be compared.
    std::fprintf(out, "; lists of %zu names or more are indexed.\n",
                 morvalt::kIndexedListSize);
  }

  // One size's figures, keyed by benchmark name. A missing entry reads as 0, so a size that only
  // Open runs, such as 30 keys, still gets a full row.
  struct Figures {
    std::map<std::string, double> time_ms;
    std::map<std::string, double> counter;
    double Time(const std::string& name) const {
      auto found = time_ms.find(name);
      return found == time_ms.end() ? 0.0 : found->second;
    }
    double Get(const std::string& name) const {
      auto found = counter.find(name);
      return found == counter.end() ? 0.0 : found->second;
    }
  };
  std::map<long, Figures> by_size_;
  std::map<long, double> scan_over_index_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Initialize has removed the flags it knows from argv; whatever remains is reported and ends the
  // program before any benchmark runs.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
