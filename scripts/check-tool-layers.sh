#!/usr/bin/env bash
# Checks that the tool's folders depend one way, cli -> files -> forms ->
# text -> system: no file in tools/ includes from a folder above its own.
set -euo pipefail
cd "$(dirname "$0")/.."

# The tool's layers from the bottom up; a file may include its own layer and
# those below it, and the library's layers (src/) from any of them.
layers=(system text forms files cli)
# Front ends beside cli, of its rank: neither includes the other.
peers_of_cli="editor"
library="persist store platform api"

rank() {
  local i
  [[ " $peers_of_cli " == *" $1 "* ]] && { rank cli; return; }
  for i in "${!layers[@]}"; do
    [[ ${layers[$i]} == "$1" ]] && { echo "$i"; return; }
  done
  echo -1
}

failed=0
while IFS= read -r file; do
  own=${file#tools/}
  own=${own%%/*}
  own_rank=$(rank "$own")
  if [[ $own_rank -lt 0 ]]; then
    echo "$file: outside the tool's layers (${layers[*]})"
    failed=1
    continue
  fi
  while IFS= read -r included; do
    folder=${included%%/*}
    [[ " $library " == *" $folder "* ]] && continue
    if [[ $included != */* ]]; then
      echo "$file: includes \"$included\" without its folder"
      failed=1
    elif [[ $(rank "$folder") -lt 0 ]]; then
      echo "$file: includes \"$included\" from no known layer"
      failed=1
    elif [[ $(rank "$folder") -gt $own_rank ||
            ($folder != "$own" && $(rank "$folder") -eq $own_rank &&
             $own_rank -eq $(rank cli)) ]]; then
      echo "$file: $own includes \"$included\" from the higher layer $folder"
      failed=1
    fi
  done < <(sed -n 's/^#include "\([^"]*\)".*/\1/p' "$file")
done < <(git ls-files 'tools/*.h' 'tools/*.cc')

if [[ $failed -ne 0 ]]; then
  echo "tools/: an include goes against the layers ${layers[*]}" >&2
  exit 1
fi
echo "tools: every include keeps to the layers ${layers[*]}"
