#!/usr/bin/env bash
# Runs a cross-built Windows program under wine, as ctest and the scripts in tools/ do:
#   tools/windows/wine-run.sh PROGRAM.exe [ARGUMENTS]
# Wine passes no QT_* variable to the program: each is handed on as WINEQT_*, which wine
# renames back. A Qt Test program's log is written to a file and printed from there, as wine
# may lose a console program's output to a pipe. The wine prefix, the Qt and the library
# folders come from the environment tools/dev.sh sets (WINEPREFIX, WINEPATH).
set -uo pipefail
program="$1"
shift
while IFS='=' read -r name _; do
    [[ "$name" == QT_* ]] && export "WINE$name=${!name}"
done < <(env)
export WINEDEBUG="${WINEDEBUG:--all}" WINEQT_FORCE_STDERR_LOGGING=1
case "$(basename "$program")" in
tst_*)
    log="$(mktemp --suffix=.txt)"
    wine "$program" "$@" -o "$(winepath -w "$log" 2>/dev/null),txt"
    status=$?
    cat "$log"
    rm -f "$log"
    exit "$status"
    ;;
*)
    exec wine "$program" "$@"
    ;;
esac
