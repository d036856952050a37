# The Windows x86-64 build: cross-compiled with MinGW-w64, packed as a zip, tested under wine.
# Needs $root; sourced by tools/dev.sh after debian-packages.sh.

# shellcheck source=tools/lib/windows-deps.sh
source "$root/tools/lib/windows-deps.sh"

win64_packages=("${win64_tool_packages[@]}" "${win64_dev_packages[@]}" wine wine64 fonts-wine xvfb x11-utils zip)
# Read-only materials beside the clone: the Windows Qt archive and the script that builds it.
win64_shared="${VANTREL_SHARED:-$root/../shared}"
win64_build="$root/build-win64"
win64_triple=x86_64-w64-mingw32
# Where the compiler's runtime DLLs are.
win64_runtime_dirs=(/usr/lib/gcc/$win64_triple/12-posix /usr/$win64_triple/lib)

# The Windows Qt: VANTREL_QT_MINGW names one; else the archive in the shared toolchains is
# unpacked into the cache; else it is built from Debian's source by the shared script.
win64_qt() {
    local cache="${XDG_CACHE_HOME:-$HOME/.cache}/vantrel" archive
    if [ -n "${VANTREL_QT_MINGW:-}" ]; then
        echo "$VANTREL_QT_MINGW"
        return 0
    fi
    archive="$(ls "$win64_shared"/toolchains/qt-*-x86_64-w64-mingw32.tar.xz 2>/dev/null | head -n 1)"
    if [ -n "$archive" ]; then
        local unpacked
        unpacked="$cache/$(basename "$archive" .tar.xz)"
        if [ ! -f "$unpacked/.complete" ]; then
            rm -rf "$unpacked"
            mkdir -p "$unpacked"
            tar -xJf "$archive" -C "$unpacked" >&2
            touch "$unpacked/.complete"
        fi
        echo "$unpacked/qt6-mingw"
        return 0
    fi
    WORK="$cache/qt-mingw-build" PREFIX="$cache/qt6-mingw" JOBS="$(nproc)" \
        bash "$win64_shared/tools/windows/build-qt-mingw.sh" >&2
    echo "$cache/qt6-mingw"
}

# Configures build-win64 against the Qt and the dependency prefix.
win64_configure() {
    local qt="$1" deps="$2"
    QT_MINGW="$qt" WIN64_PREFIXES="$deps" PKG_CONFIG_LIBDIR="$deps/lib/pkgconfig" \
    cmake -G Ninja -S "$root" -B "$win64_build" -DCMAKE_TOOLCHAIN_FILE="$win64_toolchain" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_PREFIX_PATH="$qt;$deps" -DQT_HOST_PATH=/usr \
        -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake -DVANTREL_BUILD_BENCHMARKS=OFF \
        -DVANTREL_BUILD_TOOLS=OFF -DCMAKE_CROSSCOMPILING_EMULATOR="$root/tools/windows/wine-run.sh"
}

win64_compile() {
    local qt="$1" deps="$2"
    shift 2
    QT_MINGW="$qt" WIN64_PREFIXES="$deps" PKG_CONFIG_LIBDIR="$deps/lib/pkgconfig" \
        nice -n 5 cmake --build "$win64_build" --parallel "$(nproc)" "$@"
}

# The DLLs a Windows program or library imports, by name.
win64_imports() {
    "$win64_triple-objdump" -p "$1" | sed -n 's/^\s*DLL Name: //p'
}

# Copies into `folder` every DLL the files given need, found in the search folders, and
# what those need in turn; the system's own DLLs are not found there and stay out.
win64_gather_dlls() {
    local folder="$1"
    shift
    local search=("${win64_search[@]}") queue=("$@") file name dir
    while [ "${#queue[@]}" -gt 0 ]; do
        file="${queue[0]}"
        queue=("${queue[@]:1}")
        while read -r name; do
            [ -f "$folder/$name" ] && continue
            for dir in "${search[@]}"; do
                if [ -f "$dir/$name" ]; then
                    cp "$dir/$name" "$folder/$name"
                    queue+=("$folder/$name")
                    break
                fi
            done
        done < <(win64_imports "$file")
    done
}

# The licences of what the zip carries: the toolkit, each library, the compiler's runtime.
win64_licences() {
    local folder="$1" package
    mkdir -p "$folder"
    for package in libqt6core6 "${win64_dev_packages[@]}" gcc-mingw-w64-base mingw-w64-common; do
        cp "/usr/share/doc/$package/copyright" "$folder/$package.txt"
    done
}

# build-win64/Vantrel-VERSION-win64.zip: what windeployqt would gather beside the programs.
win64_package() {
    local qt="$1" deps="$2" version stage name
    version="$(sed -n 's/^project(Vantrel VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")"
    name="Vantrel-$version-win64"
    stage="$win64_build/package/$name"
    rm -rf "$win64_build/package" "$win64_build/$name.zip"
    mkdir -p "$stage/platforms" "$stage/styles" "$stage/imageformats"
    win64_search=("$qt/bin" "$deps/bin" "${win64_runtime_dirs[@]}")
    cp "$(built_program "$win64_build" vantrel)" "$(built_program "$win64_build" vantrel-cli)" \
        "$win64_build/README.txt" "$stage/"
    cp "$qt/plugins/platforms/qwindows.dll" "$stage/platforms/"
    cp "$qt/plugins/styles/qwindowsvistastyle.dll" "$stage/styles/"
    # The toolkit's own image plug-ins the program reads through (GIF and ICO sources).
    cp "$qt/plugins/imageformats/qgif.dll" "$qt/plugins/imageformats/qico.dll" "$stage/imageformats/"
    win64_gather_dlls "$stage" "$stage"/*.exe "$stage"/*/*.dll
    "$win64_triple-strip" --strip-unneeded "$stage"/*.exe "$stage"/*.dll "$stage"/*/*.dll
    win64_licences "$stage/licences"
    (cd "$win64_build/package" && zip -q -r -9 "../$name.zip" "$name")
    echo "$win64_build/$name.zip: $(du -h "$win64_build/$name.zip" | cut -f1)"
}

win64_prepare() {
    install_missing_packages "${packages[@]}" "${win64_packages[@]}"
    win64_qt_prefix="$(win64_qt)"
    win64_deps_prefix="$(win64_deps)"
    win64_configure "$win64_qt_prefix" "$win64_deps_prefix"
}

windows() {
    win64_prepare
    win64_compile "$win64_qt_prefix" "$win64_deps_prefix" --target vantrel vantrel-cli
    win64_package "$win64_qt_prefix" "$win64_deps_prefix"
}

# Wine's settings for every run: a prefix of its own in the cache, the Qt, the libraries and
# the compiler's runtime on the search path, and one X display for all of them, as a
# headless run beside a windowed one in the same wine session keeps the windowed one from
# exiting.
win64_xvfb_pid=""
win64_wine_environment() {
    local qt="$1" deps="$2" display dir path=""
    export WINEPREFIX="${XDG_CACHE_HOME:-$HOME/.cache}/vantrel/wine64" WINEARCH=win64
    export WINEDLLOVERRIDES='winemenubuilder.exe=d' WINEDEBUG=-all
    for dir in "$qt/bin" "$deps/bin" "${win64_runtime_dirs[@]}"; do
        path+="Z:${dir//\//\\};"
    done
    export WINEPATH="${path%;}"
    for display in $(seq 91 120); do
        [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ] || break
    done
    Xvfb ":$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
    win64_xvfb_pid=$!
    export DISPLAY=":$display"
    for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.2; done
    if [ ! -d "$WINEPREFIX" ]; then
        wineboot --init >/dev/null 2>&1 || true
        wineserver -w
    fi
    # Wine's own fonts, where its GDI finds them (else its dialogs fall back to a serif).
    mkdir -p "$WINEPREFIX/drive_c/windows/Fonts"
    cp -n /usr/share/wine/fonts/*.ttf "$WINEPREFIX/drive_c/windows/Fonts/" 2>/dev/null || true
    # Fonts for the offscreen platform, which reads a folder of its own.
    export WINEQT_QPA_FONTDIR='Z:\usr\share\fonts\truetype\dejavu'
}

win64_stop_wine() {
    wineserver -k 2>/dev/null || true
    [ -n "$win64_xvfb_pid" ] && kill "$win64_xvfb_pid" 2>/dev/null
    win64_xvfb_pid=""
}

# The command line's table under wine against the Linux build, byte for byte.
win64_compare_cli() {
    local work="$1" linux_cli windows_cli
    linux_cli="$(built_program "$root/build" vantrel-cli)"
    windows_cli="$(built_program "$win64_build" vantrel-cli)"
    rm -rf "$work/linux" "$work/windows"
    "$root/tools/windows/cli-table.sh" "$work/linux" "$linux_cli"
    "$root/tools/windows/cli-table.sh" "$work/windows" "$root/tools/windows/wine-run.sh" "$windows_cli"
    echo "== vantrel-cli under wine against Linux: $(find "$work/linux" -type f | wc -l) files"
    (cd "$work/linux" && find . -type f | sort | xargs sha256sum)
    diff -r "$work/linux" "$work/windows"
}

# vantrel.exe under wine on the X display, until a top-level window "Vantrel" of the
# designed size shows; then it is closed.
win64_window() {
    local program pid found="" shot="$1"
    program="$(built_program "$win64_build" vantrel)"
    HOME="$(mktemp -d)" wine "$program" >/dev/null 2>&1 &
    pid=$!
    for _ in $(seq 120); do
        found="$(xwininfo -root -tree 2>/dev/null | grep -E '"Vantrel": .* 960x720\+' || true)"
        [ -n "$found" ] && break
        sleep 1
    done
    echo "${found:-no window \"Vantrel\" of 960 x 720 within 120 s}"
    # A picture of it where asked (VANTREL_WINDOW_SHOT), with x11-apps' xwd and netpbm.
    if [ -n "$found" ] && [ -n "$shot" ]; then
        sleep 3
        xwd -silent -id "$(awk '{ print $1 }' <<<"$found")" | xwdtopnm 2>/dev/null | pnmtopng >"$shot"
    fi
    kill "$pid" 2>/dev/null
    wineserver -k 2>/dev/null || true
    wait "$pid" 2>/dev/null
    [ -n "$found" ]
}

# The suite's tests that pass under wine. Not yet among them: tst_parsers, tst_channelediting,
# tst_export, tst_rowwriters, tst_pngdecoder, tst_window, tst_farm, tst_windowpresets,
# tst_layoutchoice, tst_gpuwindow and tst_strips, whose fixtures assume POSIX paths or the
# toolkit's JPEG writer (which the Windows toolkit lacks), among other causes; tst_hostile and
# tst_writes are POSIX by nature.
win64_wine_tests='^tst_(textureprocessor|startup|layout|interfaces|tga|entrypoint|cli|png|scaler|stripcomposer|cache|presets|platform|screenfit_.*|readability|zoom|undo|focus|sixteenbits|readers|rowreaders|formats|gpumipmaps|gputextures|gpureader|bc7)$'

windows_test() {
    local start status=0
    win64_prepare
    win64_compile "$win64_qt_prefix" "$win64_deps_prefix"
    build "$root/build" -DCMAKE_BUILD_TYPE=Release
    trap win64_stop_wine EXIT
    win64_wine_environment "$win64_qt_prefix" "$win64_deps_prefix"
    start=$(date +%s)
    timeout --kill-after=30 3600 ctest --test-dir "$win64_build" --output-on-failure --timeout 900 \
        -R "$win64_wine_tests" || status=1
    echo "== the suite under wine took $(($(date +%s) - start)) s"
    win64_compare_cli "$win64_build/cli-table" || status=1
    win64_window "${VANTREL_WINDOW_SHOT:-}" || status=1
    return "$status"
}
