#!/usr/bin/env bash
# The command line's table of packs, run by one vantrel-cli in the folder OUT:
#   tools/windows/cli-table.sh OUT COMMAND...
# COMMAND runs vantrel-cli (the Linux program, or the Windows one through wine-run.sh). Every
# case leaves its files, its output and error text and its exit status in OUT, under names
# of its own, so that two runs (Linux and Windows) compare with `diff -r`. Names are relative:
# the texts hold no folder of the machine.
set -uo pipefail
out="$1"
shift
cli=("$@")
resources="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../resources" && pwd)"
mkdir -p "$out"
cd "$out" || exit 1
cp "$resources/icon_app.png" icon.png
cp "$resources/banner_app.png" banner.png

run() {
    local name="$1"
    shift
    "${cli[@]}" "$@" >"$name.out.txt" 2>"$name.err.txt"
    echo "$?" >"$name.status.txt"
    # Console text on Windows ends its lines with CR LF: the words are what is compared.
    sed -i 's/\r$//' "$name.out.txt" "$name.err.txt"
}

sources=(-r icon.png:r -g banner.png:g -b =77 --size 96x64)
run png8 pack "${sources[@]}" -o png8.png
run png16 pack "${sources[@]}" -a banner.png:b --alpha --depth 16 -o png16.png
run tiff16 pack "${sources[@]}" --depth 16 -o tiff16.tif
run tga pack "${sources[@]}" -o pack.tga
run dds pack "${sources[@]}" -a icon.png:a --alpha --encoding bc7 --mips -o bc7.dds
run ktx2 pack "${sources[@]}" --mips --supercompression zstd -o zstd.ktx2
run split split png8.png -o split/set
mkdir -p maps
for set in one two; do
    cp split/set_r.png "maps/${set}_ao.png"
    cp split/set_g.png "maps/${set}_roughness.png"
done
cp split/set_b.png maps/two_metallic.png
run batch batch-dir maps --preset gltf-orm -o batch --report batch-report.json
# The report's timings differ from run to run: its figures other than times are compared.
sed -i -E 's/"milliseconds": *[0-9]+/"milliseconds": 0/' batch-report.json
run verify verify png8.png "${sources[@]}"
run verify16 verify png16.png "${sources[@]}" -a banner.png:b --alpha --depth 16
run info info png16.png
run infodds info bc7.dds
exit 0
