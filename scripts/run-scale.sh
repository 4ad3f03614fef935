#!/usr/bin/env bash
# Scale runs with their peak memory (getrusage): 10 000 configurations open
# at once, one configuration of 1 000 000 keys, one 100 MiB value. Not part
# of the default test run; takes a minute or two and about 1 GiB of memory.
#
#   scripts/run-scale.sh [BUILD_DIR] [configs|keys|value]   (build/scale)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/scale}
shift || true

cmake --preset scale -B "$build"
cmake --build "$build" -j"$(nproc)" --target morvalt_scale
"$build/tests/reliability/morvalt_scale" "$@"
