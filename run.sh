#!/usr/bin/env bash
# Builds both programs and starts the window program in the current folder,
# where its default bank MIRLOKAV.DAT lives.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd -P)"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "run.sh: no display: neither DISPLAY nor WAYLAND_DISPLAY is set;" \
    "\`xvfb-run $0\` runs it on a virtual one" >&2
  exit 1
fi
source "$here/scripts/deps.sh"
need_packages "${BUILD_PACKAGES[@]}"
case "$(pwd -P)/" in
  "$here"/*) echo "run.sh: the bank will be kept in $(pwd -P), inside the source checkout," \
    "where git clean deletes it; start it from a folder of its own" >&2 ;;
esac
cmake -S "$here" -B "$here/build/app" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DDEMANDARO_TESTS=OFF -DDEMANDARO_BENCHMARKS=OFF >/dev/null
cmake --build "$here/build/app"
exec "$here/build/app/app/demandaro" "$@"
