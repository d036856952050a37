#!/usr/bin/env bash
# Sets up a Debian 12 machine for Vantrel, builds it, and starts it or tests it.
#   tools/dev.sh run [ARGUMENTS]
#                       install what is missing, build, start the program (with ARGUMENTS)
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
#   tools/dev.sh cluster
#                       start a one-node Slurm (MUNGE, slurmctld, slurmd) from Debian's packages,
#                       run batch-dir over generated sets as array jobs, check the outputs are
#                       byte-identical to one process's and the tasks' reports add up, then stop
#                       the daemons it started
#   tools/dev.sh generic-posix
#                       build with only the calls every POSIX system has (as on macOS), check
#                       that no Linux-only one is linked, and run the platform and write tests
#   tools/dev.sh windows
#                       cross-build the libraries from Debian's sources (cached under
#                       ~/.cache/vantrel), then Vantrel for Windows x86-64, and pack
#                       build-win64/Vantrel-VERSION-win64.zip
#   tools/dev.sh windows-test
#                       after `test`: the Windows test suite under wine, the command line's
#                       table of packs against the Linux build's bytes, and the window under wine
# Safe to run again: it installs only missing packages and rebuilds incrementally.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
packages=(cmake make g++ pkg-config qt6-base-dev qt6-base-dev-tools qt6-image-formats-plugins libqt6test6
          libgl-dev zlib1g-dev libtiff-dev libopenexr-dev libpng-dev libjpeg62-turbo-dev libsquish-dev libzstd-dev
          libbenchmark-dev fonts-dejavu-core man-db ccache)
integration_packages=(desktop-file-utils appstream dpkg-dev file binutils)
cluster_packages=(slurm-wlm munge jq)

# shellcheck source=tools/lib/debian-packages.sh
source "$root/tools/lib/debian-packages.sh"
# shellcheck source=tools/lib/build-tree.sh
source "$root/tools/lib/build-tree.sh"
# shellcheck source=tools/lib/windows.sh
source "$root/tools/lib/windows.sh"

# Compiles are cached (ccache) by their sources relative to the clone, so that building the same
# sources again, in this clone or another one, takes a fraction of the time. Every build below
# runs after the packages, ccache among them, are installed.
export CMAKE_C_COMPILER_LAUNCHER=ccache CMAKE_CXX_COMPILER_LAUNCHER=ccache CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1

build() {
    local dir="$1"
    shift
    cmake -S "$root" -B "$dir" "$@"
    cmake --build "$dir" --parallel "$(nproc)"
}

# Each test is stopped after its own timeout; the suite as a whole after 40 minutes, in case
# a test's leftover process keeps ctest waiting on its output.
run_tests() {
    local dir="$1"
    QT_QPA_PLATFORM=offscreen timeout --kill-after=30 2400 ctest --test-dir "$dir" --output-on-failure --timeout 900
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

# The POSIX platform code without its Linux tuning: what macOS builds.
# Both programs and the tests of what the platform code does (files, writes, signals); the rest
# of the suite runs the same code as the Linux build's.
generic_posix() {
    local dir="$root/build-generic-posix" program
    cmake -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=Release -DVANTREL_GENERIC_POSIX=ON -DVANTREL_BUILD_BENCHMARKS=OFF
    cmake --build "$dir" --parallel "$(nproc)" --target vantrel vantrel-cli tst_platform tst_writes
    for program in vantrel vantrel-cli; do
        if nm -u "$(built_program "$dir" "$program")" | grep -wE 'mallopt|madvise'; then
            echo "$program calls Linux-only functions" >&2
            return 1
        fi
    done
    QT_QPA_PLATFORM=offscreen timeout --kill-after=30 1200 ctest --test-dir "$dir" --output-on-failure --timeout 900 \
        -R '^tst_(platform|writes)$'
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
    share/doc/vantrel/README.txt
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
    local program symbols
    program="$(built_program "$root/build" vantrel)"
    # Read first, so that a program nm cannot read fails here instead of passing the check.
    symbols="$(nm -C "$program")"
    if grep -E 'CommandLine|BatchRunner|Manifest|PackArguments|MapFolder' <<<"$symbols"; then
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

# Daemons this run started, by their pid files, stopped in reverse order; and the folder
# holding the cluster's configuration, state and work.
cluster_pid_files=()
cluster_state=""

stop_cluster() {
    local index pid_file pid stopped=0
    for ((index = ${#cluster_pid_files[@]} - 1; index >= 0; index--)); do
        pid_file="${cluster_pid_files[index]}"
        [ -s "$pid_file" ] || continue
        pid="$(cat "$pid_file")"
        kill "$pid" 2>/dev/null || continue
        for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.2; done
        if kill -0 "$pid" 2>/dev/null; then
            echo "process $pid ($pid_file) still runs after 20 s" >&2
            stopped=1
        fi
    done
    cluster_pid_files=()
    return "$stopped"
}

wait_for() {
    local what="$1" seconds="$2"
    shift 2
    for _ in $(seq "$seconds"); do "$@" >/dev/null 2>&1 && return 0; sleep 1; done
    echo "$what did not come up within $seconds s" >&2
    return 1
}

node_is_idle() {
    sinfo --noheader --format=%T | grep -qx idle
}

start_munge() {
    if munge -n 2>/dev/null | unmunge >/dev/null 2>&1; then
        echo "munged already runs: using it"
        return 0
    fi
    install -d -o munge -g munge -m 0755 /run/munge
    runuser -u munge -- /usr/sbin/munged
    cluster_pid_files+=(/run/munge/munged.pid)
    wait_for munged 20 sh -c 'munge -n | unmunge'
}

# A one-node cluster whose every file lives in `state`: nothing in /etc is written.
write_slurm_conf() {
    local state="$1" host memory
    host="$(hostname -s)"
    memory="$(awk '/MemTotal/ { print int($2 / 1024 * 0.8) }' /proc/meminfo)"
    cat >"$state/slurm.conf" <<CONF
ClusterName=vantrel
SlurmctldHost=$host
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
SwitchType=switch/none
MpiDefault=none
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
ReturnToService=2
StateSaveLocation=$state/ctld
SlurmdSpoolDir=$state/d
SlurmctldPidFile=$state/slurmctld.pid
SlurmdPidFile=$state/slurmd.pid
SlurmctldLogFile=$state/slurmctld.log
SlurmdLogFile=$state/slurmd.log
AccountingStorageType=accounting_storage/none
JobCompType=jobcomp/none
NodeName=$host CPUs=$(nproc) RealMemory=$memory State=UNKNOWN
PartitionName=main Nodes=ALL Default=YES MaxTime=INFINITE State=UP
CONF
}

# Texture sets made by the program itself from the repository's artwork: three maps a set,
# each set of its own size and content.
generate_sets() {
    local cli="$1" maps="$2" count="$3" set name
    mkdir -p "$maps"
    for ((set = 0; set < count; set++)); do
        name="$(printf 'set%02d' "$set")"
        "$cli" pack -r "$root/resources/banner_app.png:r" -g "$root/resources/icon_app.png:g" -b "=$((set * 19 % 256))" \
            --size "$((40 + set * 6))x$((32 + set * 4))" -o "$maps/$name.png"
        "$cli" split "$maps/$name.png" -o "$maps/$name"
        mv "$maps/${name}_r.png" "$maps/${name}_ao.png"
        mv "$maps/${name}_g.png" "$maps/${name}_roughness.png"
        mv "$maps/${name}_b.png" "$maps/${name}_metallic.png"
        rm "$maps/$name.png"
    done
}

# Submits batch-dir as an array job (`array` as sbatch takes it), waits for it, and checks
# its outputs against the single-process run in `single` and its reports against `count`.
run_array() {
    local cli="$1" work="$2" array="$3" count="$4" tag
    tag="$(echo "$array" | tr -c '0-9a-z\n' '_')"
    mkdir -p "$work/reports-$tag" "$work/logs-$tag"
    cat >"$work/job-$tag.sh" <<JOB
#!/bin/bash
exec "$cli" batch-dir "$work/maps" --preset gltf-orm -o "$work/farm-$tag" --jobs 1 \
    --report "$work/reports-$tag/task-\$SLURM_ARRAY_TASK_ID.json"
JOB
    echo "== sbatch --array=$array"
    # Bounded: a job the node never starts fails the run with the cluster's state, not a hang.
    timeout 600 sbatch --wait --array="$array" --output="$work/logs-$tag/%a.log" "$work/job-$tag.sh" ||
        { squeue >&2; sinfo >&2; cat "$work/logs-$tag/"*.log "$work"/*.log >&2; return 1; }
    cat "$work/logs-$tag/"*.log
    diff -r --exclude=.vantrel-keys "$work/single" "$work/farm-$tag"
    local packed failed names
    packed="$(jq -s 'map(.totals.packed) | add' "$work/reports-$tag/"*.json)"
    failed="$(jq -s 'map(.totals.failed + .totals.skipped) | add' "$work/reports-$tag/"*.json)"
    names="$(jq -r '.sets[].name' "$work/reports-$tag/"*.json | sort -u | wc -l)"
    echo "tasks packed $packed sets ($names distinct), $failed failed or skipped, of $count"
    [ "$packed" -eq "$count" ] && [ "$names" -eq "$count" ] && [ "$failed" -eq 0 ]
    jq -e -s 'map(.exit_code == 0) | all' "$work/reports-$tag/"*.json >/dev/null
}

cluster() {
    local cli sets=14 state
    build "$root/build" -DCMAKE_BUILD_TYPE=Release
    cli="$(built_program "$root/build" vantrel-cli)"
    cluster_state="$(mktemp -d /var/spool/vantrel-cluster.XXXXXX)"
    state="$cluster_state"
    # On failure too: set -e leaves through EXIT, not through the function's return.
    trap 'stop_cluster; rm -rf "$cluster_state"' EXIT
    export SLURM_CONF="$state/slurm.conf"
    mkdir -p "$state/ctld" "$state/d"
    write_slurm_conf "$state"

    echo "== MUNGE, slurmctld and slurmd"
    start_munge
    slurmctld -f "$SLURM_CONF"
    cluster_pid_files+=("$state/slurmctld.pid")
    slurmd -f "$SLURM_CONF"
    cluster_pid_files+=("$state/slurmd.pid")
    wait_for "the Slurm node" 60 node_is_idle || { cat "$state"/*.log >&2; return 1; }
    sinfo

    echo "== $sets sets, packed by one process"
    generate_sets "$cli" "$state/maps" "$sets"
    "$cli" batch-dir "$state/maps" --preset gltf-orm -o "$state/single"

    run_array "$cli" "$state" 0-3 "$sets"
    # A stepped array: tasks 0, 3, 6 and 9 take parts 1 to 4.
    run_array "$cli" "$state" 0-9:3 "$sets"
    echo "== The array jobs wrote what one process writes"
    stop_cluster
}

case "${1:-}" in
run)
    install_missing_packages "${packages[@]}"
    build "$root/build" -DCMAKE_BUILD_TYPE=Release
    program="$(built_program "$root/build" vantrel)"
    exec "$program" "${@:2}"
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
cluster)
    install_missing_packages "${packages[@]}" "${cluster_packages[@]}"
    cluster
    ;;
generic-posix)
    install_missing_packages "${packages[@]}"
    generic_posix
    ;;
windows)
    windows
    ;;
windows-test)
    windows_test
    ;;
*)
    echo "usage: tools/dev.sh run|test|fuzz [SECONDS]|package|integration|cluster|generic-posix|windows|windows-test" >&2
    exit 2
    ;;
esac
