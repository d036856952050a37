#!/usr/bin/env bash
# Compares `vantrel-cli pack` with ImageMagick, libvips and PIL on one machine in one go:
# four 4096 x 4096 grayscale PNGs (gradients under fine noise, then smooth gradients
# under little noise) packed into one RGBA PNG, at each --compression setting, then the
# batch mode on 16 sets of the noisy maps with --jobs 1 and --jobs 2, and the peak memory of
# one pack at 4096 x 4096 beside the same at 16384 x 16384. Prints Markdown tables.
#   bench/compare_cli.sh [RUNS]     RUNS per tool, the median is reported (default 3)
# Installs imagemagick, libvips-tools, python3-pil and GNU time if missing (as root or
# through sudo).
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
runs="${1:-3}"
side=4096
sets=16

# shellcheck source=tools/lib/debian-packages.sh
source "$root/tools/lib/debian-packages.sh"
# shellcheck source=tools/lib/build-tree.sh
source "$root/tools/lib/build-tree.sh"

build_cli() {
    cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build "$root/build" --target vantrel-cli --parallel "$(nproc)" >/dev/null
}

# Four gradient maps under Gaussian noise of the given attenuation.
make_sources() {
    local attenuation="$1" seed=1
    for channel in r g b a; do
        convert -seed "$seed" -size "${side}x${side}" gradient:black-white -rotate $((seed * 90)) \
            \( -size "${side}x${side}" xc:gray50 -attenuate "$attenuation" +noise Gaussian -colorspace Gray \) -compose Overlay -composite \
            -colorspace Gray -depth 8 -define png:color-type=0 "$channel.png"
        seed=$((seed + 1))
    done
}

# Runs a command RUNS times; prints "median-seconds median-peak-MB".
measure() {
    local samples=()
    for _ in $(seq "$runs"); do
        /usr/bin/time -f "%e %M" -o time.txt "$@" >/dev/null 2>&1
        samples+=("$(cat time.txt)")
    done
    printf '%s\n' "${samples[@]}" | sort -n | awk -v n="$runs" 'NR == int((n + 1) / 2) { printf "%.2f %.0f\n", $1, $2 / 1024 }'
}

row() {
    local name="$1" output="$2"
    shift 2
    read -r seconds megabytes < <(measure "$@")
    local bytes identical
    bytes=$(stat -c %s "$output")
    identical=$(compare -metric AE out-vantrel.png "$output" null: 2>&1 || true)
    printf '| %s | %s s | %s MB | %s MB | %s |\n' "$name" "$seconds" "$megabytes" \
        "$(awk -v b="$bytes" 'BEGIN { printf "%.1f", b / 1048576 }')" "$identical"
}

# Every tool on the maps in the current folder.
compare_tools() {
    "$cli" pack -r r.png -g g.png -b b.png -a a.png --alpha -o out-vantrel.png
    echo "| Tool | Wall time | Peak memory | Output size | Pixels differing from Vantrel's |"
    echo "|---|---|---|---|---|"
    for compression in default fast small; do
        row "vantrel-cli --compression $compression" "out-$compression.png" \
            "$cli" pack -r r.png -g g.png -b b.png -a a.png --alpha --compression "$compression" -o "out-$compression.png"
    done
    pil_version="$(/usr/bin/python3 -c 'import PIL; print(PIL.__version__)')"
    row "PIL $pil_version, merge + save (zlib level 6)" out-pil.png \
        /usr/bin/python3 -c "from PIL import Image; Image.merge('RGBA', [Image.open(c + '.png') for c in 'rgba']).save('out-pil.png')"
    row "ImageMagick $(convert -version | awk 'NR == 1 { print $3 }')" out-im.png \
        convert r.png g.png b.png a.png -channel RGBA -combine out-im.png
    vips_version="$(vips --version | awk '{ print $1 }' | sed 's/vips-//')"
    row "libvips $vips_version, bandjoin" out-vips.png \
        vips bandjoin "r.png g.png b.png a.png" out-vips.png
    # bandjoin keeps the sources' grayscale interpretation, so the PNG saver writes the
    # first band three times and the second as alpha; naming the result sRGB fixes that.
    row "libvips $vips_version, bandjoin + copy --interpretation srgb" out-vips-srgb.png \
        sh -c 'vips bandjoin "r.png g.png b.png a.png" joined.v && vips copy joined.v out-vips-srgb.png --interpretation srgb'
    echo
    echo "Default size beside PIL's: $(awk -v v="$(stat -c %s out-default.png)" -v p="$(stat -c %s out-pil.png)" \
        'BEGIN { printf "%.3f", v / p }')"
    echo
}

install_missing_packages imagemagick libvips-tools python3-pil time
build_cli
cli="$(built_program "$root/build" vantrel-cli)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir smooth
(cd smooth && make_sources 0.02)
make_sources 0.1

echo "Four ${side}x${side} grayscale PNGs into one RGBA PNG, median of $runs runs, $(nproc) cores."
echo
echo "Gradients under fine noise:"
echo
compare_tools
echo "Smooth gradients under little noise:"
echo
(cd smooth && compare_tools)

echo "The same four maps packed at ${side}x${side} and at 16384x16384 (scaled up by area), band by band:"
echo
echo "| Output | Wall time | Peak memory |"
echo "|---|---|---|"
peaks=()
for size in "$side" 16384; do
    read -r seconds megabytes < <(measure "$cli" pack -r r.png -g g.png -b b.png -a a.png --alpha --size "$size" \
        --compression fast -o "out-$size.png")
    peaks+=("$megabytes")
    printf '| %sx%s | %s s | %s MB |\n' "$size" "$size" "$seconds" "$megabytes"
    rm -f "out-$size.png"
done
echo
echo "Peak at 16384x16384 beside the peak at ${side}x${side}: $(awk -v l="${peaks[1]}" -v s="${peaks[0]}" \
    'BEGIN { printf "%.2f", l / s }')"
echo

echo "out,r,g,b,a,alpha,invert,size" > sets.csv
for i in $(seq "$sets"); do
    echo "set$i.png,r.png,g.png,b.png,a.png,yes,," >> sets.csv
done
echo
echo "Batch: $sets such sets in one manifest:"
echo
echo "| Jobs | Wall time | Sets per second | Peak memory |"
echo "|---|---|---|---|"
for jobs in 1 2; do
    read -r seconds megabytes < <(runs=1 measure "$cli" batch sets.csv --jobs "$jobs")
    printf '| %s | %s s | %s | %s MB |\n' "$jobs" "$seconds" \
        "$(awk -v s="$seconds" -v n="$sets" 'BEGIN { printf "%.2f", n / s }')" "$megabytes"
done
