#!/usr/bin/env bash
# engine_syscalls.sh LIBRARY SOURCE CXX NM: no object of the engine library but the system's calls
# (fileops.cpp) refers to a call on files, directories or the environment, so that every one goes through the
# calls a table was opened with; and no source outside the engine includes its throwing wrappers. Checks
# first that it would catch such a call.
set -euo pipefail
lib=$1
src=$2
cxx=$3
nm=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "engine_syscalls: $*"; exit 1; }

calls='open|open64|openat|openat64|creat|creat64|close|read|write|pread|pread64|pwrite|pwrite64|lseek|lseek64'
calls+='|stat|stat64|fstat|fstat64|lstat|lstat64|fstatat|fstatat64|statx|__xstat|__xstat64|__fxstat|__fxstat64'
calls+='|__lxstat|__lxstat64|fsync|fdatasync|ftruncate|ftruncate64|truncate|truncate64|fcntl|fcntl64|flock|lockf'
calls+='|lockf64|mmap|mmap64|munmap|mremap|msync|rename|renameat|renameat2|unlink|unlinkat|remove|opendir'
calls+='|fdopendir|readdir|readdir64|closedir|scandir|scandir64|getenv|secure_getenv|getcwd|get_current_dir_name'
calls+='|realpath|access|faccessat|mkstemp|mkstemp64|tmpfile|tmpfile64|fopen|fopen64|freopen|dup|dup2'
calls+='|posix_fallocate|fallocate|sync_file_range|posix_fadvise|posix_fadvise64|readahead|madvise|syncfs|sync'
# The standard library's own ways to the same: file system operations (paths themselves are fine) and streams.
library='std::filesystem::(__cxx11::)?(path|filesystem_error)\b'

# "object: call" for each call on the system an object of the archive makes, except the system's calls' own.
bypasses() {
    "$nm" -A -u "$1" | sed -E 's/^[^:]*://' | awk -F': *' -v re="^($calls)(@.*)?\$" \
        '$1 != "fileops.cpp.o" { n = split($2, w, " "); s = w[n]; if (s ~ re) print $1 ": " s }'
    "$nm" -A -u -C "$1" | sed -E 's/^[^:]*://' | grep -v '^fileops\.cpp\.o:' |
        sed -E 's/: +U /: /' | grep -E ': (std::filesystem::|std::basic_(i|o)?fstream|std::basic_filebuf)' |
        grep -vE ": $library" || true
}

# A bypass of each kind is caught.
cat >"$work/stray.cpp" <<'CPP'
#include <sys/stat.h>
#include <cstdlib>
#include <filesystem>
int strayStat(int fd) { struct stat st; return ::fstat(fd, &st); }
const char* strayEnv() { return std::getenv("KESP_K_DRIVE"); }
bool strayExists(const std::filesystem::path& p) { return std::filesystem::exists(p); }
CPP
"$cxx" -std=c++20 -O2 -c "$work/stray.cpp" -o "$work/stray.cpp.o"
ar rc "$work/libstray.a" "$work/stray.cpp.o"
found=$(bypasses "$work/libstray.a")
for call in 'fstat' 'getenv' 'std::filesystem::status'; do
    grep -q "^stray.cpp.o: $call" <<<"$found" || fail "a call of $call is not caught: $found"
done

found=$(bypasses "$lib")
[ -z "$found" ] || fail "calls the system past the table's calls (platform/db/fileops.h):
$found"

# The throwing wrappers stay inside the engine.
users=$(cd "$src" && grep -rlE '#include +"platform/db/fileops_internal\.h"' --include='*.cpp' --include='*.h' \
    app bench fuzz graph platform/rtl platform/ui register selection tests tools 2>/dev/null || true)
[ -z "$users" ] || fail "outside the engine, these include platform/db/fileops_internal.h: $users"
echo "engine_syscalls: ok ($(ar t "$lib" | wc -l) objects)"
