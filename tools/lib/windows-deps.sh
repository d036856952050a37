# The Windows x86-64 libraries Vantrel links, cross-built from Debian's own source packages
# (the versions the Linux build links, so both decode and encode alike) into a prefix kept
# under ~/.cache/vantrel, named by a hash of the recipe, the source versions and the
# toolchain: a second run, or CI on the same machine, reuses it; a change builds a new one.
#
# One entry a library, in build order: the Debian package whose source is built, the folder
# of its CMake project inside the source, then its CMake arguments. A library is added by one
# line here (and its package in win64_dev_packages below).
win64_recipe=(
    "zlib1g-dev|.|"
    "libzstd-dev|build/cmake|-DZSTD_BUILD_PROGRAMS=OFF -DZSTD_BUILD_TESTS=OFF -DZSTD_BUILD_STATIC=OFF -DZSTD_BUILD_SHARED=ON -DZSTD_MULTITHREAD_SUPPORT=ON"
    "libpng-dev|.|-DPNG_SHARED=ON -DPNG_STATIC=OFF -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF"
    "libjpeg62-turbo-dev|.|-DENABLE_STATIC=OFF -DWITH_TURBOJPEG=OFF -DWITH_JPEG8=OFF"
    "libtiff-dev|.|-Dzlib=ON -Djpeg=OFF -Dold-jpeg=OFF -Djbig=OFF -Dlerc=OFF -Dlzma=OFF -Dzstd=OFF -Dwebp=OFF -Dlibdeflate=OFF -Dpixarlog=ON -Dtiff-tools=OFF -Dtiff-tests=OFF -Dtiff-contrib=OFF -Dtiff-docs=OFF -Dcxx=OFF"
    "libimath-dev|.|-DPYTHON=OFF"
    "libopenexr-dev|.|-DOPENEXR_BUILD_TOOLS=OFF -DOPENEXR_INSTALL_EXAMPLES=OFF -DOPENEXR_INSTALL_TOOLS=OFF"
    "libsquish-dev|.|-DBUILD_SQUISH_WITH_OPENMP=ON -DBUILD_SQUISH_EXTRA=OFF"
)
# The Linux packages named above (their source versions are what is built), and the tools.
win64_dev_packages=(zlib1g-dev libzstd-dev libpng-dev libjpeg62-turbo-dev libtiff-dev libimath-dev libopenexr-dev
                    libsquish-dev)
win64_tool_packages=(g++-mingw-w64-x86-64-posix ninja-build nasm dpkg-dev)

win64_toolchain="$root/tools/windows/mingw-w64-x86_64.cmake"

# Source packages come from the archive the binary packages come from: its first entry
# (the release and its updates) as deb-src, written once. The security archive's sources
# are left out: its mirror need not serve them.
win64_enable_sources() {
    local list=/etc/apt/sources.list.d/vantrel-deb-src.sources
    if [ ! -f "$list" ]; then
        awk '/^$/ { exit } { sub(/^Types: deb$/, "Types: deb-src"); print }' /etc/apt/sources.list.d/debian.sources |
            as_root tee "$list" >/dev/null
        as_root apt-get update
    fi
}

# The source package an entry builds, and the newest version of it the archive has.
win64_source_of() {
    local source
    source="$(dpkg-query -W -f='${source:Package}' "${1%%|*}")"
    echo "$source $(apt-cache showsrc --only-source "$source" | sed -n 's/^Version: //p' | sort -V | tail -n 1)"
}

# "package version" of the source each entry builds, one a line: part of the cache's key.
win64_source_versions() {
    local entry
    for entry in "${win64_recipe[@]}"; do
        win64_source_of "$entry"
    done
}

win64_deps_prefix() {
    local key
    win64_enable_sources >&2
    key="$( (printf '%s\n' "${win64_recipe[@]}"; win64_source_versions; cat "$win64_toolchain") |
             sha256sum | cut -c1-16)"
    echo "${XDG_CACHE_HOME:-$HOME/.cache}/vantrel/win64-deps-$key"
}

# zlib's +dfsg source drops win32/, whose resource script its CMake build names on MinGW.
win64_fix_zlib() {
    local src="$1"
    [ -f "$src/win32/zlib1.rc" ] && return 0
    mkdir -p "$src/win32"
    printf '1 VERSIONINFO\nFILEVERSION 1,2,13,0\nBEGIN\nEND\n' >"$src/win32/zlib1.rc"
}

win64_build_one() {
    local entry="$1" work="$2" prefix="$3"
    local package folder arguments source version src
    IFS='|' read -r package folder arguments <<<"$entry"
    read -r source version < <(win64_source_of "$package")
    echo "== $source $version"
    mkdir -p "$work/$source"
    (cd "$work/$source" && apt-get source --quiet "$source=$version" >"$work/$source.log" 2>&1) ||
        { cat "$work/$source.log" >&2; return 1; }
    src="$(find "$work/$source" -mindepth 1 -maxdepth 1 -type d | head -n 1)"
    [ "$source" = zlib ] && win64_fix_zlib "$src"
    # shellcheck disable=SC2086 # the recipe's arguments are words
    nice -n 10 cmake -G Ninja -S "$src/$folder" -B "$work/build-$source" -DCMAKE_TOOLCHAIN_FILE="$win64_toolchain" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_PREFIX_PATH="$prefix" \
        -DZLIB_ROOT="$prefix" -DBUILD_SHARED_LIBS=ON -DBUILD_TESTING=OFF $arguments >>"$work/$source.log" 2>&1 &&
    nice -n 10 cmake --build "$work/build-$source" --parallel "$(nproc)" >>"$work/$source.log" 2>&1 &&
    cmake --install "$work/build-$source" >>"$work/$source.log" 2>&1 ||
        { tail -n 40 "$work/$source.log" >&2; return 1; }
    # libsquish installs its import library but not its DLL.
    if [ "$source" = libsquish ]; then cp "$work/build-$source"/libsquish.dll "$prefix/bin/"; fi
}

# Prints the prefix; builds it first where it is not in the cache.
win64_deps() {
    local prefix work entry
    prefix="$(win64_deps_prefix)"
    if [ -f "$prefix/.complete" ]; then
        echo "$prefix"
        return 0
    fi
    work="$(mktemp -d "${prefix}.building.XXXXXX")"
    rm -rf "$prefix"
    for entry in "${win64_recipe[@]}"; do
        # The toolchain roots its searches in the prefixes listed here.
        WIN64_PREFIXES="$prefix" win64_build_one "$entry" "$work" "$prefix" >&2 || { rm -rf "$work"; return 1; }
    done
    rm -rf "$work"
    touch "$prefix/.complete"
    echo "$prefix"
}
