# Shared by the scripts in tools/: where a build tree put a program, as CMake wrote it in
# BUILD/programs.txt ("NAME PATH" lines). Fails, naming the program, when the build has none.
built_program() {
    local dir="$1" name="$2" path
    path="$(awk -v name="$name" '$1 == name { sub(/^[^ ]+ /, ""); print; exit }' "$dir/programs.txt" 2>/dev/null)"
    if [ -z "$path" ] || [ ! -x "$path" ]; then
        echo "the build in $dir has no program $name" >&2
        return 1
    fi
    printf '%s\n' "$path"
}
