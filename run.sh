#!/usr/bin/env bash
# Builds the desktop program and starts it in the current directory, where its
# default bank MIRLOKAV.DAT lives.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/scripts/deps.sh"
need_packages "${BUILD_PACKAGES[@]}"
cmake -S "$here" -B "$here/build/app" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DDEMANDARO_TESTS=OFF -DDEMANDARO_BENCHMARKS=OFF >/dev/null
cmake --build "$here/build/app" --target demandaro
exec "$here/build/app/app/demandaro" "$@"
