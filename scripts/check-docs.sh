#!/usr/bin/env bash
# Checks that the code map cannot go stale: every path and every backticked
# identifier that docs/design.md and README's source layout name must still
# exist in the tree. Prints each missing name and fails when there is one.
set -euo pipefail
cd "$(dirname "$0")/.."

# Where identifiers may be defined or used.
code_dirs=(include src tools tests bench fuzz examples cmake scripts)
code_files=(CMakeLists.txt CMakePresets.json)

# The backticked texts of design.md, and of README's "Source layout" section.
names() {
  grep -o '`[^`]*`' docs/design.md
  awk '/^## Source layout/ { on = 1; next } /^## / { on = 0 } on' README.md |
    grep -o '`[^`]*`'
}

# A path names something in the tree: as written from the top, from src/ or
# tools/ (the design speaks of layer paths such as persist/save.cc), or, for
# a bare file name, anywhere. Braces stand for alternatives: name.{h,cc}.
path_exists() {
  local path=$1 prefix
  if [[ $path =~ ^(.*)\{([^}]*)\}(.*)$ ]]; then
    local head=${BASH_REMATCH[1]} tail=${BASH_REMATCH[3]} part
    IFS=, read -ra parts <<<"${BASH_REMATCH[2]}"
    for part in "${parts[@]}"; do
      path_exists "$head$part$tail" || return 1
    done
    return 0
  fi
  path=${path%/}
  for prefix in "" src/ tools/ tests/; do
    [ -e "$prefix$path" ] && return 0
  done
  [[ $path != */* ]] && git ls-files | grep -q "/$path\$\|^$path\$" && return 0
  return 1
}

identifier_exists() {
  grep -rqw --include='*.h' --include='*.cc' --include='*.c' \
    --include='*.cmake' --include='*.txt' --include='*.json' --include='*.sh' \
    --include='*.def' --include='*.map' --include='*.rc' -- "$1" \
    "${code_dirs[@]}" "${code_files[@]}"
}

# What the build makes or the install lays out, named in the docs but never
# in the tree.
not_in_tree=" Morvalt.def Morvalt.lib Morvalt.dll Morvalt.dll.debug morvalt.exe
  libMorvalt.dll.a libmorvalt.so bin/ lib/ include/morvalt.h.in "

missing=0
while IFS= read -r quoted; do
  name=${quoted:1:${#quoted}-2}
  # Build outputs, bare extensions (`.def`) and compiler switches (`/Gz`).
  [[ $not_in_tree == *" $name "* || $name =~ ^\.[a-z]+$ ||
     $name =~ ^/[A-Za-z]+$ ]] && continue
  if [[ $name =~ ^[A-Za-z0-9_.{},/*-]+$ && ( $name == */* ||
        $name =~ \.(h|cc|c|cmake|md|txt|def|map|sh|json|rc)$ ) ]]; then
    # Globs (tests/*_posix_test.cc) name a family of files; check one exists.
    if [[ $name == *'*'* ]]; then
      [ -n "$(git ls-files -- "$name" "*/$name")" ] ||
        { echo "missing path: $name"; missing=1; }
    elif ! path_exists "$name"; then
      echo "missing path: $name"
      missing=1
    fi
  elif [[ $name =~ ^([A-Za-z_][A-Za-z0-9_]*::)*([A-Za-z_][A-Za-z0-9_]*)(\(\))?$ ]]; then
    identifier=${BASH_REMATCH[2]}
    # Short words and all-lower-case words are prose or system calls, and
    # capitals are the system's constants (O_PATH, ACL_MASK), not names of
    # this code, but for our own MORVALT_ settings.
    [[ $identifier =~ ^[A-Z0-9_]+$ && $identifier != MORVALT_* ]] && continue
    if [[ ${#identifier} -ge 4 && $identifier =~ [A-Z_] ]] &&
       ! identifier_exists "$identifier"; then
      echo "missing identifier: $name"
      missing=1
    fi
  fi
done < <(names | sort -u)

if [ "$missing" -ne 0 ]; then
  echo "docs/design.md or README names what the tree no longer has" >&2
  exit 1
fi
echo "docs: every path and identifier named exists"
