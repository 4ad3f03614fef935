#!/bin/sh
# Draws the benchmark chart: time per operation against the number of keys
# for open, set and reading every value, each beside its limit, from the
# JSON that morvalt_bench writes with --benchmark_out.
#
#   scripts/plot_bench.sh build/bench/bench.json docs/performance.png
#
# Needs jq and gnuplot (Debian: apt-get install -y jq gnuplot-nox).
set -eu

json=${1:?usage: plot_bench.sh BENCH.json OUT.png}
png=${2:?usage: plot_bench.sh BENCH.json OUT.png}
for tool in jq gnuplot; do
  command -v "$tool" >/dev/null 2>&1 || {
    echo "plot_bench.sh: $tool is missing (apt-get install -y jq gnuplot-nox)" >&2
    exit 1
  }
done

data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT

# One line per operation and size: keys, the operation's ms, the limit's ms.
# With --benchmark_repetitions the median of the runs is taken.
for op in Open Set ReadAllValues; do
  jq -r --arg op "$op" '
    def ms: .real_time * ({"ns": 1e-6, "us": 1e-3, "ms": 1, "s": 1e3}[.time_unit]);
    def median: sort | .[(length / 2 | floor)];
    [.benchmarks[]
     | select(.run_type == "iteration")
     | select(.name | startswith($op + "/keys:"))
     | {keys: (.name | capture("keys:(?<n>[0-9]+)").n | tonumber),
        op: ms, limit: (.L1_ms // .L2_ms // .map_ms)}]
    | group_by(.keys)[]
    | [.[0].keys, (map(.op) | median), (map(.limit) | median)]
    | @tsv' "$json" > "$data/$op.tsv"
  if [ ! -s "$data/$op.tsv" ]; then
    echo "plot_bench.sh: no $op results in $json" >&2
    exit 1
  fi
done

gnuplot <<PLOT
set terminal pngcairo size 960,600 font "sans,11"
set output "$png"
set title "Time per operation against configuration size (one run of morvalt\\\\_bench)"
set xlabel "keys in the configuration"
set ylabel "milliseconds per operation"
set logscale xy
set format x "10^{%L}"
set format y "10^{%L}"
set xrange [5:2000000]
set grid xtics ytics mxtics mytics lc rgb "#dddddd"
set key top left box opaque
set style line 1 lc rgb "#1f77b4" lw 2 pt 7
set style line 2 lc rgb "#1f77b4" lw 2 dt 2 pt 6
set style line 3 lc rgb "#d62728" lw 2 pt 5
set style line 4 lc rgb "#d62728" lw 2 dt 2 pt 4
set style line 5 lc rgb "#2ca02c" lw 2 pt 9
set style line 6 lc rgb "#2ca02c" lw 2 dt 2 pt 8
plot "$data/Open.tsv" using 1:2 with linespoints ls 1 title "open", \
     "$data/Open.tsv" using 1:3 with linespoints ls 2 title "L1: read the file, inflate the body", \
     "$data/Set.tsv" using 1:2 with linespoints ls 3 title "set one value (saves the file)", \
     "$data/Set.tsv" using 1:3 with linespoints ls 4 title "L2: compress the text at level 9, write it", \
     "$data/ReadAllValues.tsv" using 1:2 with linespoints ls 5 title "read every value by name", \
     "$data/ReadAllValues.tsv" using 1:3 with linespoints ls 6 title "the same through std::unordered\\\\_map"
PLOT
echo "wrote $png"
