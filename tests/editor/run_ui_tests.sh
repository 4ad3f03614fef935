#!/usr/bin/env bash
# Runs the editor's UI tests under Wine inside a virtual desktop (so windows
# have frames), on an X server of its own when there is no display, and
# takes the screenshots the tests ask for (a NAME.want file) with ImageMagick.
#   run_ui_tests.sh WINE TEST_EXE SHOT_FOLDER
set -euo pipefail
wine=$1 test_exe=$2 shots=$3

if [[ -z ${DISPLAY:-} ]]; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"
fi

mkdir -p "$shots"
rm -f "$shots"/*.want "$shots"/result.xml
# The requests name the picture; it is taken once the editor has drawn.
(
  while :; do
    for want in "$shots"/*.want; do
      [[ -e $want ]] || continue
      sleep 0.5
      import -window root -crop 1024x768+0+0 +repage "${want%.want}.png" || true
      rm -f "$want"
    done
    sleep 0.1
  done
) &
watcher=$!
trap 'kill $watcher 2>/dev/null || true' EXIT

# explorer returns once the desktop is up, not when the test ends: the
# result is read from the report the test writes at its end.
export MORVALT_EDITOR_SHOTS="Z:$shots"
"$wine" explorer "/desktop=MorvaltEditTests,1024x768" "$test_exe" \
  "--gtest_output=xml:Z:$shots/result.xml" &
desktop=$!
for _ in $(seq 1 600); do
  [[ -s $shots/result.xml ]] && break
  sleep 0.1
done
sleep 0.2
wait $desktop || true
if [[ ! -s $shots/result.xml ]]; then
  echo "run_ui_tests.sh: the editor's tests wrote no report" >&2
  exit 1
fi
cat "$shots/result.xml"
grep -q '<testsuites[^>]* failures="0"[^>]* errors="0"' "$shots/result.xml"
