#!/usr/bin/env bash
# Sets up a Debian 12 machine for Vantrel, builds it, and starts it or tests it.
#   tools/dev.sh run    install what is missing, build, start the program
#   tools/dev.sh test   install what is missing, build, run the test suite twice:
#                       plain, then built with AddressSanitizer and UndefinedBehaviorSanitizer
#   tools/dev.sh fuzz [SECONDS]
#                       install clang, build the fuzz targets with both sanitizers and run
#                       each for SECONDS (default 60) from its seed corpus; fails on any finding
# Safe to run again: it installs only missing packages and rebuilds incrementally.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
packages=(cmake make g++ pkg-config qt6-base-dev qt6-base-dev-tools qt6-image-formats-plugins libqt6test6
          libgl-dev zlib1g-dev libbenchmark-dev fonts-dejavu-core)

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
    # New inputs go to a scratch folder; the seed corpus in the repository stays as it is.
    local work
    work="$(mktemp -d)"
    trap 'rm -rf "$work"' RETURN
    ASAN_OPTIONS="abort_on_error=1:detect_leaks=1" UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
        "$dir/fuzz/fuzz_tga" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 -print_final_stats=1 \
        -artifact_prefix="$dir/" "$work" "$root/fuzz/corpus"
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
*)
    echo "usage: tools/dev.sh run|test|fuzz [SECONDS]" >&2
    exit 2
    ;;
esac
