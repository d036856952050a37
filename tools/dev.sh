#!/usr/bin/env bash
# Sets up a Debian 12 machine for Vantrel, builds it, and starts it or tests it.
#   tools/dev.sh run    install what is missing, build, start the program
#   tools/dev.sh test   install what is missing, build, run the test suite twice:
#                       plain, then built with AddressSanitizer and UndefinedBehaviorSanitizer
#   tools/dev.sh fuzz [SECONDS]
#                       install clang, build the fuzz targets (TGA decoder, whole source
#                       reading, batch manifest, presets) with both sanitizers and run each for SECONDS
#                       (default 60) from its seed corpus; fails on any finding
#   tools/dev.sh package
#                       build the Debian package build/package/vantrel_VERSION_ARCH.deb
#   tools/dev.sh integration
#                       after `test`: embed Vantrel in a parent project, install into a
#                       staging folder, validate the desktop files, build and inspect the package
# Safe to run again: it installs only missing packages and rebuilds incrementally.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
packages=(cmake make g++ pkg-config qt6-base-dev qt6-base-dev-tools qt6-image-formats-plugins libqt6test6
          libgl-dev zlib1g-dev libtiff-dev libopenexr-dev libpng-dev libbenchmark-dev fonts-dejavu-core help2man)
integration_packages=(desktop-file-utils appstream dpkg-dev file binutils)

# shellcheck source=tools/lib/debian-packages.sh
source "$root/tools/lib/debian-packages.sh"

build() {
    local dir="$1"
    shift
    cmake -S "$root" -B "$dir" "$@"
    cmake --build "$dir" --parallel "$(nproc)"
}

run_tests() {
    local dir="$1"
    QT_QPA_PLATFORM=offscreen ctest --test-dir "$dir" --output-on-failure --timeout 900
}

fuzz() {
    local seconds="${1:-60}"
    local dir="$root/build-fuzz"
    CC=clang CXX=clang++ build "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVANTREL_SANITIZE=ON \
        -DVANTREL_BUILD_FUZZERS=ON -DVANTREL_BUILD_TESTS=OFF -DVANTREL_BUILD_BENCHMARKS=OFF -DVANTREL_BUILD_TOOLS=OFF
    local target work
    for target in tga source manifest preset; do
        # New inputs go to a scratch folder; the seed corpus in the repository stays as it is.
        # A fixed seed makes a run repeatable: what CI finds, a developer finds again.
        work="$(mktemp -d)"
        QT_QPA_PLATFORM=offscreen ASAN_OPTIONS="abort_on_error=1:detect_leaks=1" \
        UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
            "$dir/fuzz/fuzz_$target" -seed=1 -max_total_time="$seconds" -timeout=20 -rss_limit_mb=4096 -print_final_stats=1 \
            -artifact_prefix="$dir/$target-" "$work" "$root/fuzz/corpus/$target" || { rm -rf "$work"; return 1; }
        rm -rf "$work"
    done
}

package() {
    build "$root/build" -DCMAKE_BUILD_TYPE=Release
    (cd "$root/build" && cpack -G DEB -B "$root/build/package")
}

# Files an install must hold, beside the two programs.
installed_files=(
    share/applications/app.vantrel.Vantrel.desktop
    share/metainfo/app.vantrel.Vantrel.metainfo.xml
    share/man/man1/vantrel-cli.1
    share/icons/hicolor/16x16/apps/app.vantrel.Vantrel.png
    share/icons/hicolor/32x32/apps/app.vantrel.Vantrel.png
    share/icons/hicolor/48x48/apps/app.vantrel.Vantrel.png
    share/icons/hicolor/256x256/apps/app.vantrel.Vantrel.png)

integration() {
    local work
    work="$(mktemp -d)"
    trap 'rm -rf "$work"' RETURN

    echo "== A parent project with AUTOMOC embeds Vantrel and exports a TGA through it"
    cmake -S "$root/tests/embedding" -B "$root/build-embedding" -DCMAKE_BUILD_TYPE=Release
    cmake --build "$root/build-embedding" --target embedding --parallel "$(nproc)"
    QT_QPA_PLATFORM=offscreen "$root/build-embedding/embedding" "$work/embedded.tga"

    echo "== The desktop program carries no command-line code"
    if nm -C "$root/build/vantrel" | grep -E 'CommandLine|PackJob|SplitJob|BatchRunner|Manifest|PackArguments'; then
        echo "vantrel links command-line code" >&2
        return 1
    fi

    echo "== Install into a staging prefix"
    cmake --install "$root/build" --prefix "$work/stage"
    (cd "$work/stage" && find . -type f | sort)
    local file
    for file in bin/vantrel bin/vantrel-cli "${installed_files[@]}"; do
        [ -f "$work/stage/$file" ] || { echo "not installed: $file" >&2; return 1; }
    done
    desktop-file-validate "$work/stage/share/applications/app.vantrel.Vantrel.desktop"
    appstreamcli validate --no-net "$work/stage/share/metainfo/app.vantrel.Vantrel.metainfo.xml"

    echo "== The Debian package"
    (cd "$root/build" && cpack -G DEB -B "$root/build/package")
    local deb
    deb="$(ls "$root"/build/package/vantrel_*.deb)"
    dpkg-deb --info "$deb"
    dpkg-deb --contents "$deb"
    # Every dependency it names must resolve on this Debian release.
    as_root apt-get install --simulate --yes "$deb" >/dev/null
}

case "${1:-}" in
run)
    install_missing_packages "${packages[@]}"
    build "$root/build" -DCMAKE_BUILD_TYPE=Release
    exec "$root/build/vantrel"
    ;;
test)
    install_missing_packages "${packages[@]}"
    build "$root/build" -DCMAKE_BUILD_TYPE=Release
    run_tests "$root/build"
    build "$root/build-sanitize" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVANTREL_SANITIZE=ON -DVANTREL_BUILD_BENCHMARKS=OFF
    ASAN_OPTIONS="abort_on_error=1:detect_leaks=1" \
    LSAN_OPTIONS="suppressions=$root/tests/lsan.supp:print_suppressions=0" \
    UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
        run_tests "$root/build-sanitize"
    ;;
fuzz)
    packages+=(clang libclang-rt-14-dev)
    install_missing_packages "${packages[@]}"
    fuzz "${2:-60}"
    ;;
package)
    install_missing_packages "${packages[@]}" "${integration_packages[@]}"
    package
    ;;
integration)
    install_missing_packages "${packages[@]}" "${integration_packages[@]}"
    integration
    ;;
*)
    echo "usage: tools/dev.sh run|test|fuzz [SECONDS]|package|integration" >&2
    exit 2
    ;;
esac
