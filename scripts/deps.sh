# Sourced by the set-up scripts: installs the Debian packages that are missing
# (as root), or tells on standard error the exact line to run as root.
need_packages() {
  local missing=()
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -ne 0 ]; then
    {
      echo "Missing Debian packages. Run as root (for example with su -c '...' or sudo):"
      echo "  apt-get update && apt-get install -y ${missing[*]}"
    } >&2
    exit 1
  fi
  echo "Installing: ${missing[*]}" >&2
  # A fresh machine has empty package lists: update them only when a package
  # cannot be found, so that a machine that has them installs at once.
  if ! DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null 2>&1; then
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
  fi
}

# Building both programs.
BUILD_PACKAGES=(g++ cmake ninja-build pkg-config qt6-base-dev libgl-dev libxcb1-dev libxcb-cursor-dev)
# Running the tests: GoogleTest, the benchmarks that test.sh builds, Python for
# the CSV reader and README tests, the validators of the installed desktop
# files and man pages, and dpkg-dev and file for the Debian package's
# dependencies, lintian to check that package as Debian would, Chromium to
# print the test page, GNU time for the whole-process benchmark the README
# test runs on a small bank, and a virtual X display with XFixes to read the
# wait cursor back.
TEST_PACKAGES=(libgtest-dev libbenchmark-dev python3 desktop-file-utils appstream groff-base dpkg-dev file
  lintian chromium time xvfb libxfixes-dev)
# What CI adds: clang for the fuzz targets, the formatting check, git.
CI_PACKAGES=(clang clang-format libclang-rt-14-dev git)
