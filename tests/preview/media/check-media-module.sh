#!/usr/bin/env bash
# The media views' module takes everything of Kavri's own from the executable that loads it. Every
# symbol the module and its libraries leave undefined must be among the executable's exports, or the
# app cannot show a PDF, an audio or a video file. And the module must be where the executable looks.
#   check-media-module.sh <kavri executable> <kavri_media module>
set -euo pipefail
exe=$1
module=$2
# The executable looks for the module at a path relative to its own folder, written into it.
relative=$(strings -e l "$exe" | grep -m1 '/kavri_media\.so$' || true)
if [[ -z $relative || "$(realpath -e "$(dirname "$exe")/$relative" 2>/dev/null)" != "$(realpath "$module")" ]]; then
    echo "the executable looks for the module at '${relative}' beside itself, not at $module"
    exit 1
fi
undefined=$(LC_ALL=C ldd -r "$module" 2>&1 | sed -n 's/^undefined symbol: \([^[:space:]]*\).*/\1/p' | sort -u)
exported=$(nm -D --defined-only "$exe" | awk '{print $3}' | sort -u)
missing=$(comm -23 <(printf '%s\n' "$undefined") <(printf '%s\n' "$exported") | sed '/^$/d')
count=$(printf '%s\n' "$undefined" | sed '/^$/d' | wc -l)
if [[ -n $missing ]]; then
    echo "the executable does not export what the module needs:"
    printf '%s\n' "$missing" | c++filt | head -50
    exit 1
fi
if (( count == 0 )); then
    # The module always uses something of the executable's; none found means the check saw nothing.
    echo "ldd reported no undefined symbol for $module"
    exit 1
fi
echo "all $count symbols the module takes from the executable are exported"
