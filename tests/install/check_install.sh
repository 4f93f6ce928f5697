#!/usr/bin/env bash
# The installed tree and the Debian package, as a desktop and a Debian user
# meet them.
#
#   check_install.sh tree|deb BUILD_DIR
set -euo pipefail
what=$1
build=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

case $what in
  tree)
    cmake --install "$build" --prefix "$work/usr" >/dev/null
    share=$work/usr/share
    for f in bin/demandaro bin/demandaro-cli share/applications/org.demandaro.demandaro.desktop \
      share/icons/hicolor/scalable/apps/demandaro.svg share/metainfo/org.demandaro.demandaro.metainfo.xml \
      share/man/man1/demandaro.1 share/man/man1/demandaro-cli.1 \
      share/bash-completion/completions/demandaro-cli; do
      [ -e "$work/usr/$f" ] || fail "not installed: $f"
    done
    desktop-file-validate "$share/applications/org.demandaro.demandaro.desktop"
    # Warnings and pedantic notes count as failures too.
    out=$(appstreamcli validate --no-net --pedantic "$share/metainfo/org.demandaro.demandaro.metainfo.xml" 2>&1) ||
      fail "appstreamcli: $out"
    grep -q '^[EWIP]:' <<<"$out" && fail "appstreamcli: $out"
    for page in demandaro demandaro-cli; do
      warnings=$(groff -k -man -Tutf8 -ww -z "$share/man/man1/$page.1" 2>&1)
      [ -z "$warnings" ] || fail "$page.1: $warnings"
    done
    # The companion's page holds every command its --help lists.
    for c in $("$work/usr/bin/demandaro-cli" --help | sed -n '/^Commands:/,/^$/p' | awk 'NR > 1 && NF {print $1}'); do
      grep -q "^\.SS $c\$" "$share/man/man1/demandaro-cli.1" || fail "demandaro-cli.1 lacks $c"
    done
    # Sourcing the completion registers it, and it completes commands and options.
    bash -c '
      source "$1"
      complete -p demandaro-cli >/dev/null
      COMP_WORDS=(demandaro-cli imp); COMP_CWORD=1; _demandaro_cli
      [ "${COMPREPLY[*]}" = import ] || { echo "command: ${COMPREPLY[*]}"; exit 1; }
      COMP_WORDS=(demandaro-cli import --dr); COMP_CWORD=2; _demandaro_cli
      [ "${COMPREPLY[*]}" = --dry-run ] || { echo "option: ${COMPREPLY[*]}"; exit 1; }
    ' _ "$share/bash-completion/completions/demandaro-cli" || fail "completion"
    ;;
  deb)
    (cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work" >/dev/null)
    deb=$(ls "$work"/demandaro_*.deb)
    depends=$(dpkg-deb -f "$deb" Depends)
    for lib in libc6 libstdc++6 libqt6widgets6; do
      grep -q "$lib" <<<"$depends" || fail "Depends lacks $lib: $depends"
    done
    contents=$(dpkg-deb -c "$deb")
    for f in ./usr/bin/demandaro ./usr/bin/demandaro-cli ./usr/share/man/man1/demandaro-cli.1 \
      ./usr/share/applications/org.demandaro.demandaro.desktop; do
      grep -q " $f\$" <<<"$contents" || fail "the package lacks $f"
    done
    ;;
  *) fail "usage: check_install.sh tree|deb BUILD_DIR" ;;
esac
