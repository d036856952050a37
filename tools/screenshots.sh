#!/usr/bin/env bash
# Takes the README's screenshot of the main window in a real X server with a window manager,
# on a 1920 x 1080 screen at 150 % (the usual laptop setting, where the window fits itself to
# the screen), with three maps loaded through the Load shortcuts and the open dialog.
#   tools/screenshots.sh            writes docs/main-window.png
# Installs Xvfb, Openbox, xdotool and ImageMagick if missing (as root or through sudo).
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# shellcheck source=tools/lib/debian-packages.sh
source "$root/tools/lib/debian-packages.sh"
# shellcheck source=tools/lib/build-tree.sh
source "$root/tools/lib/build-tree.sh"
install_missing_packages xvfb openbox xdotool imagemagick

cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$root/build" --target vantrel --parallel "$(nproc)" >/dev/null
program="$(built_program "$root/build" vantrel)"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
seed=1
for name in rock_ao rock_roughness rock_metallic rock_height; do
    convert -seed "$seed" -size 512x512 plasma:gray40-gray80 -blur 0x2 -colorspace Gray "$work/$name.png"
    seed=$((seed + 1))
done

export DISPLAY=:97
Xvfb "$DISPLAY" -screen 0 1920x1080x24 >/dev/null 2>&1 &
xvfb=$!
sleep 1
openbox >/dev/null 2>&1 &
sleep 1
# The settings of this run stay in the scratch folder.
XDG_CONFIG_HOME="$work" QT_SCALE_FACTOR=1.5 "$program" >/dev/null 2>&1 &
app=$!
trap 'kill "$app" "$xvfb" 2>/dev/null; rm -rf "$work"' EXIT
sleep 2
window="$(xdotool search --sync --onlyvisible --name '^Vantrel$' | head -n 1)"
xdotool windowactivate --sync "$window"
xdotool windowmove "$window" 0 0

# Each map through its Load shortcut and the open dialog, as a user would.
load() {
    xdotool windowactivate --sync "$window"
    xdotool key --window "$window" "ctrl+$1"
    sleep 1.5
    xdotool type --delay 5 "$2"
    xdotool key Return
    sleep 1.5
}
load 1 "$work/rock_ao.png"
load 2 "$work/rock_roughness.png"
load 3 "$work/rock_metallic.png"
sleep 1
import -window "$window" "$root/docs/main-window.png"
