#!/usr/bin/env bash
# Valgrind memcheck of every test binary: fails on any invalid access or
# use of uninitialised memory, and on any leak that is definite, indirect
# or possible. Builds its own Debug tree without the sanitizers.
#
#   scripts/run-valgrind.sh [BUILD_DIR]     (default: build/memcheck)
#
# Three binaries need care:
# - morvalt_allocation_tests replaces the global operator new to measure the
#   largest request. By default memcheck swaps a program's own operator new
#   for its own, so the test would measure nothing and its bounds would hold
#   trivially; --soname-synonyms=somalloc=nouserintercepts keeps the test's
#   operator new (which allocates with malloc, and memcheck checks that).
# - morvalt_tests leaves out its slowest cases under memcheck (see below),
#   and runs as two gtest shards side by side where there are two
#   processors.
# - The fair-turn tests of morvalt_concurrency_tests are left out (see
#   below).
# - The kill test of morvalt_reliability_tests is left out: its child is
#   SIGKILLed, so memcheck never reports on it, and under memcheck the child
#   starts too slowly to reach a step before the kill. The child runs the
#   same calls the other tests check.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/memcheck}

cmake --preset memcheck -B "$build"
cmake --build "$build" -j"$(nproc)"

# Tests that bound a wait by the library's own time limits stretch it here.
export MORVALT_UNDER_MEMCHECK=1

# memcheck BINARY [VALGRIND OPTION...] -- [TEST ARGUMENT...]
memcheck() {
  local binary=$1
  shift
  local options=()
  while [ "$1" != "--" ]; do
    options+=("$1")
    shift
  done
  shift
  if ! (cd "$(dirname "$binary")" &&
        valgrind --tool=memcheck --leak-check=full \
          --errors-for-leak-kinds=definite,indirect,possible \
          --track-origins=yes --error-exitcode=99 --quiet \
          "${options[@]}" "./$(basename "$binary")" "$@"); then
    echo "== memcheck FAILED: $binary${GTEST_SHARD_INDEX:+ (shard $((GTEST_SHARD_INDEX + 1)))}"
    return 1
  fi
}

logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
processors=$(nproc)

status=0
while read -r binary; do
  options=()
  args=()
  shards=1
  case "$(basename "$binary")" in
    morvalt_allocation_tests | morvalt_alloc_failure_tests)
      options+=(--soname-synonyms=somalloc=nouserintercepts) ;;
    morvalt_reliability_tests)
      args+=(--gtest_filter=-KillTest.*) ;;
    morvalt_crash_states_tests | morvalt_tool_crash_states_tests)
      # Opening every crash state takes about three minutes under memcheck
      # for the exports alone; the replay of each recording runs the same
      # recorder and builder, and the test workflow opens every state.
      args+=(--gtest_filter=*RecordingReplays*) ;;
    morvalt_concurrency_tests)
      # The fair-turn tests measure who gets the lock and how long a getter
      # waits: under memcheck every process runs many times slower and one
      # thread at a time, so their timings mean nothing, and the getter's
      # test alone takes most of a minute. The other concurrency tests run
      # the same paths; the test and tsan workflows run these whole.
      args+=("--gtest_filter=-FairTurnsTest.*:GetterBesideSaveTest.*") ;;
    morvalt_tests)
      # These cases take minutes each under memcheck: the salvage bit flips,
      # three of the four incremental-save runs (the first row stays), the
      # name index's random changes, the inflate-alongside comparison and
      # the other-user watchers' saves of 2 MB (one with a folder ACL). The
      # test and sanitizer workflows run them whole.
      shards=$((processors > 1 ? 2 : 1))
      args+=("--gtest_filter=-SalvageTest.EveryBitFlipGivesAConfigurationASaveWrites:Edits/IncrementalDeflateTest.*/1:Edits/IncrementalDeflateTest.*/2:Edits/IncrementalDeflateTest.*/3:NameIndex.AgreesWithAScanThroughRandomChanges:ReadBodyText.AlongsideReadsAsInOrder:SecureSaveTest.AnotherUserNeverOpensATemporaryFile:SecureSaveTest.AFolderDefaultAclOpensNoTemporaryFile") ;;
  esac
  echo "== memcheck: $binary ${args[*]}"
  if [ "$shards" -le 1 ]; then
    memcheck "$binary" "${options[@]}" -- "${args[@]}" || status=1
    continue
  fi
  # The longest binary runs as gtest shards side by side, one per
  # processor: memcheck runs a process's threads one at a time.
  pids=()
  for ((shard = 0; shard < shards; ++shard)); do
    GTEST_TOTAL_SHARDS=$shards GTEST_SHARD_INDEX=$shard \
      memcheck "$binary" "${options[@]}" -- "${args[@]}" \
      >"$logs/shard-$shard.log" 2>&1 &
    pids+=($!)
  done
  for ((shard = 0; shard < shards; ++shard)); do
    wait "${pids[$shard]}" || status=1
    echo "== shard $((shard + 1)) of $shards:"
    cat "$logs/shard-$shard.log"
  done
done < <(find "$build/tests" -type f -name 'morvalt_*tests' -perm -u+x | sort)
exit "$status"
