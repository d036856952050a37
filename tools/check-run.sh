#!/usr/bin/env bash
# Starts the program exactly as the README says, `tools/dev.sh run`, on a real X server with a
# window manager, and passes once its window titled "Vantrel" is shown and the process still
# runs; then closes it by its process id. Fails when the run command starts nothing.
#   tools/check-run.sh [SECONDS]   how long installing, building and starting may take (default 1200)
# Installs Xvfb, Openbox and xdotool if missing (as root or through sudo).
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds="${1:-1200}"
# shellcheck source=tools/lib/debian-packages.sh
source "$root/tools/lib/debian-packages.sh"
install_missing_packages xvfb openbox xdotool

work="$(mktemp -d)"
pids=()
cleanup() {
    local pid
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "tools/dev.sh run: $1" >&2
    echo "-- its output, last lines:" >&2
    tail -n 20 "$work/run.log" >&2 || true
    exit 1
}

# The first display number nobody holds.
number=90
while [ -e "/tmp/.X$number-lock" ] || [ -e "/tmp/.X11-unix/X$number" ]; do number=$((number + 1)); done
export DISPLAY=":$number"
unset QT_QPA_PLATFORM WAYLAND_DISPLAY
Xvfb "$DISPLAY" -screen 0 1920x1080x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 50); do xdotool getdisplaygeometry >/dev/null 2>&1 && break; sleep 0.2; done
xdotool getdisplaygeometry >/dev/null || { cat "$work/xvfb.log" >&2; echo "Xvfb did not start" >&2; exit 1; }
openbox >"$work/openbox.log" 2>&1 &
pids+=($!)

# The settings of this run stay in the scratch folder.
XDG_CONFIG_HOME="$work/config" "$root/tools/dev.sh" run >"$work/run.log" 2>&1 &
app=$!
pids+=("$app")

window=""
for ((waited = 0; waited < seconds; waited++)); do
    if ! kill -0 "$app" 2>/dev/null; then
        status=0
        wait "$app" || status=$?
        fail "ended with exit code $status before a window titled Vantrel was shown"
    fi
    window="$(xdotool search --onlyvisible --name '^Vantrel$' 2>/dev/null | head -n 1)" || true
    [ -n "$window" ] && break
    sleep 1
done
[ -n "$window" ] || fail "showed no window titled Vantrel within $seconds s"

# The window is the run command's own: `run` execs the program, so the process ids agree.
owner="$(xdotool getwindowpid "$window" 2>/dev/null || true)"
[ "$owner" = "$app" ] || fail "the window titled Vantrel belongs to process ${owner:-unknown}, not to $app"
sleep 2
kill -0 "$app" 2>/dev/null || fail "ended within 2 s of showing its window"
echo "tools/dev.sh run showed the window titled Vantrel (process $app); closing it"
kill -TERM "$app"
wait "$app" 2>/dev/null || true
