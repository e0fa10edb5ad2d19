#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# licence-lines.sh SOURCE: every source file of the tree SOURCE (C, C++, CMake, shell, Python,
# resource scripts; build folders and the Debian packaging aside) names its licence in an SPDX
# line in its opening lines, as license scanners (Fedora's, REUSE) read it; the files that do not
# are listed.
set -euo pipefail
source=$1
missing=$(find "$source" \( -path "$source/build" -o -path "$source/.git" -o -path "$source/debian" \
  -o -name 'obj-*' \) -prune -o -type f \( -name '*.cpp' -o -name '*.h' -o -name '*.c' \
  -o -name '*.cmake' -o -name CMakeLists.txt -o -name '*.sh' -o -name '*.py' -o -name '*.rc' \
  -o -name '*.h.in' -o -name build.sh \) -print | sort | while read -r file; do
  head -12 "$file" | grep -q 'SPDX-License-Identifier: ' || echo "${file#"$source"/}"
done)
[ -z "$missing" ] || { echo "no SPDX-License-Identifier line in:" >&2; echo "$missing" >&2; exit 1; }
echo "licence-lines.sh: every source file names its licence"
