#!/usr/bin/env bash
# Builds the libFuzzer targets with clang under ASan and UBSan and runs each
# for a bounded time from the seed corpora our generator writes at build
# time. Fails when a fuzzer finds a crash or a difference, or when an input
# makes the process hold more than its memory limit (the file fuzzer's is
# what an open of its largest input may take, the sanitizers' own share
# included); the input is kept under BUILD_DIR/artifacts/ and belongs in a
# regression test (tests/reliability/*_test.cc).
#
#   scripts/run-fuzzers.sh [SECONDS_EACH] [BUILD_DIR]   (60, build/fuzz)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
build=${2:-build/fuzz}

cmake --preset fuzz -B "$build"
cmake --build "$build" -j"$(nproc)" --target morvalt_open_fuzzer \
  morvalt_api_fuzzer morvalt_inflate_fuzzer morvalt_fuzz_seeds

mkdir -p "$build/artifacts"
status=0
for fuzzer in open api inflate; do
  corpus="$build/corpus/$fuzzer"  # grows from run to run
  mkdir -p "$corpus" "$build/fuzz/seeds/$fuzzer"  # inflate has no seeds
  case "$fuzzer" in
    open) max_len=8192 rss_limit_mb=512 ;;
    api) max_len=2048 rss_limit_mb=2048 ;;  # libFuzzer's own default
    inflate) max_len=65536 rss_limit_mb=2048 ;;
  esac
  log="$build/$fuzzer-fuzzer.log"
  echo "== $fuzzer fuzzer, ${seconds}s"
  if ! ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
       UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
       "$build/fuzz/morvalt_${fuzzer}_fuzzer" -max_total_time="$seconds" \
         -max_len="$max_len" -rss_limit_mb="$rss_limit_mb" \
         -print_final_stats=1 \
         -artifact_prefix="$build/artifacts/$fuzzer-" \
         "$corpus" "$build/fuzz/seeds/$fuzzer" >"$log" 2>&1; then
    tail -n 60 "$log"
    echo "== $fuzzer fuzzer FAILED; input kept in $build/artifacts/"
    status=1
    continue
  fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  files=$(find "$corpus" -type f | wc -l)
  bytes=$(du -sb "$corpus" | cut -f1)
  echo "== $fuzzer fuzzer: $runs executions in ${seconds}s, corpus $files inputs ($bytes bytes)"
done
exit "$status"
