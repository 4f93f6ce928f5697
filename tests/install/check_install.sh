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
      share/man/man1/demandaro.1.gz share/man/man1/demandaro-cli.1.gz \
      share/bash-completion/completions/demandaro-cli share/doc/demandaro/copyright \
      share/doc/demandaro/changelog.gz; do
      [ -e "$work/usr/$f" ] || fail "not installed: $f"
    done
    desktop-file-validate "$share/applications/org.demandaro.demandaro.desktop"
    # Warnings and pedantic notes count as failures too.
    out=$(appstreamcli validate --no-net --pedantic "$share/metainfo/org.demandaro.demandaro.metainfo.xml" 2>&1) ||
      fail "appstreamcli: $out"
    grep -q '^[EWIP]:' <<<"$out" && fail "appstreamcli: $out"
    for page in demandaro demandaro-cli; do
      warnings=$(zcat "$share/man/man1/$page.1.gz" | groff -k -man -Tutf8 -ww -z 2>&1)
      [ -z "$warnings" ] || fail "$page.1: $warnings"
    done
    # The companion's page holds every command its --help lists.
    cli=$work/usr/bin/demandaro-cli
    commands=$("$cli" --help | sed -n '/^Commands:/,/^$/p' | awk 'NR > 1 && NF {print $1}')
    for c in $commands; do
      zgrep -q "^\.SS $c\$" "$share/man/man1/demandaro-cli.1.gz" || fail "demandaro-cli.1 lacks $c"
    done
    # Sourcing the completion registers it; it completes commands, each
    # command's own options, the values of every option with a list of them
    # in the command's usage, and command names after help.
    bash -c '
      source "$1"
      cli=$2
      complete -p demandaro-cli >/dev/null
      offers() {  # offers "WORD..." "EXPECTED"
        local expected=$2
        eval "COMP_WORDS=($1)"
        COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
        COMPREPLY=()
        _demandaro_cli
        [ "${COMPREPLY[*]}" = "$expected" ] || { echo "[$1]: [${COMPREPLY[*]}], not [$expected]"; exit 1; }
      }
      offers "demandaro-cli imp" import
      offers "demandaro-cli import --dr" --dry-run
      offers "demandaro-cli delete --" "--dry-run --record --prefix --help"
      offers "demandaro-cli check --re" "--repair --remove-damaged"
      offers "demandaro-cli help \"\"" "$(echo $3)"
      offers "demandaro-cli help sh" show
      offers "demandaro-cli add --question \"\"" ""
      offers "demandaro-cli --prefix kolego list --prefix kolego --" "--format --header --prefix --help"
      offers "demandaro-cli export --encoding u" utf-8
      for c in $3; do
        usage=$("$cli" "$c" --help | sed "/^\$/q")
        for pair in $(grep -oE -- "--[a-z-]+ [a-z0-9-]+(\|[a-z0-9-]+)+" <<<"$usage" | tr " " =); do
          offers "demandaro-cli $c ${pair%%=*} \"\"" "$(tr "|" " " <<<"${pair#*=}")"
        done
        # Every option the help lists at the start of a line is offered.
        for o in $("$cli" "$c" --help | grep -oE "^  --[a-z][a-z-]*"); do
          offers "demandaro-cli $c $o" "$o"
        done
      done
    ' _ "$share/bash-completion/completions/demandaro-cli" "$cli" "$commands" || fail "completion"
    ;;
  deb)
    (cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work" >/dev/null)
    deb=$(ls "$work"/demandaro_*.deb)
    depends=$(dpkg-deb -f "$deb" Depends)
    for lib in libc6 libstdc++6 libqt6widgets6; do
      grep -q "$lib" <<<"$depends" || fail "Depends lacks $lib: $depends"
    done
    # The window opens a printed test with xdg-open.
    recommends=$(dpkg-deb -f "$deb" Recommends)
    grep -q xdg-utils <<<"$recommends" || fail "Recommends lacks xdg-utils: $recommends"
    contents=$(dpkg-deb -c "$deb")
    for f in ./usr/bin/demandaro ./usr/bin/demandaro-cli ./usr/share/man/man1/demandaro-cli.1.gz \
      ./usr/share/applications/org.demandaro.demandaro.desktop ./usr/share/doc/demandaro/copyright \
      ./usr/share/doc/demandaro/changelog.gz; do
      grep -q " $f\$" <<<"$contents" || fail "the package lacks $f"
    done
    # What Debian would say of it: no error and no warning.
    if command -v lintian >/dev/null; then
      out=$(lintian --tag-display-limit 0 "$deb" 2>&1) || fail "lintian: $out"
      if grep -qE '^[EW]: ' <<<"$out"; then fail "lintian: $out"; fi
    else
      echo "lintian is not installed: the package was not checked by it" >&2
    fi
    ;;
  *) fail "usage: check_install.sh tree|deb BUILD_DIR" ;;
esac
