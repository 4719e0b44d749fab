#!/usr/bin/env bash
# Compiles every source of the plug-in (src/plugin, with the sources generated from it) for
# Windows, syntax only, with Debian's MinGW-w64 cross compiler against the Qt headers, so that a
# call or header that only POSIX systems have is caught on Linux. Headers that MinGW-w64 carries
# for POSIX programs but Windows compilers lack are refused as well, and so are GNU extensions of
# the language. The host stand-in (host/) is not checked: the plug-in ships without it.
# Usage: scripts/check-portability.sh [build-dir]
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build}"

# The build provides the compile commands and the generated form headers.
"$root/scripts/build.sh" "$build" -DCMAKE_EXPORT_COMPILE_COMMANDS=ON

refused="$build/portability/refused-headers"
rm -rf "$refused"
mkdir -p "$refused/sys"
for header in unistd.h dirent.h pwd.h grp.h poll.h dlfcn.h spawn.h termios.h fnmatch.h glob.h \
              libgen.h strings.h sys/mman.h sys/wait.h sys/resource.h sys/socket.h sys/select.h \
              sys/ioctl.h sys/uio.h sys/statvfs.h sys/time.h sys/file.h; do
    echo "#error \"<$header> is not on every platform: use Qt's or the C++ standard library's API\"" \
        > "$refused/$header"
done

# The headers of the libraries that the plug-in uses besides Qt, which Debian keeps among Linux's
# own in /usr/include: only these are offered to the cross compiler. A new library's headers
# belong here.
libraries="$build/portability/library-headers"
rm -rf "$libraries"
mkdir -p "$libraries"
for header in archive.h archive_entry.h xxhash.h zlib.h zconf.h; do
    for folder in /usr/include "/usr/include/$(gcc -dumpmachine)"; do
        if [ -f "$folder/$header" ]; then
            ln -s "$folder/$header" "$libraries/$header"
            break
        fi
    done
done
# TartanLlama's expected, behind Utils::expected.
ln -s /usr/include/tl "$libraries/tl"

python3 - "$root" "$build" "$refused" "$libraries" <<'PY'
import concurrent.futures, json, os, shlex, subprocess, sys

root, build, refused, libraries = map(os.path.abspath, sys.argv[1:5])
compiler = "x86_64-w64-mingw32-g++-posix"
plugin_dirs = (os.path.join(root, "src", "plugin") + os.sep,
               os.path.join(build, "src", "plugin") + os.sep)
linux_spec = os.sep + os.path.join("mkspecs", "linux-g++")
windows_spec = os.sep + os.path.join("mkspecs", "win32-g++")

def windows_command(entry):
    arguments = shlex.split(entry["command"])[1:]
    command = [compiler, "-fsyntax-only", "-std=c++20", "-pedantic-errors", "-I" + refused, "-isystem", libraries]
    skip_next = False
    for argument in arguments:
        if skip_next:
            skip_next = False
        elif argument in ("-o", "-MF", "-MT"):
            skip_next = True
        elif argument in ("-c", "-fPIC", "-fPIE", "-MD") or argument.startswith(("-std=", "-fsanitize")):
            pass
        else:
            command.append(argument.replace(linux_spec, windows_spec))
    return command

with open(os.path.join(build, "compile_commands.json")) as file:
    entries = [entry for entry in json.load(file)
               if os.path.abspath(entry["file"]).startswith(plugin_dirs)]
if not entries:
    sys.exit("check-portability: no plug-in sources in the compile commands")

def check(entry):
    result = subprocess.run(windows_command(entry), cwd=entry["directory"],
                            capture_output=True, text=True)
    return entry["file"], result.returncode, result.stderr

failed = 0
with concurrent.futures.ThreadPoolExecutor(max_workers=os.cpu_count() or 1) as pool:
    for path, code, errors in pool.map(check, entries):
        name = os.path.relpath(path, root)
        if code == 0:
            print(f"portable: {name}")
        else:
            failed += 1
            print(f"NOT PORTABLE: {name}\n{errors}")
print(f"{len(entries) - failed} passed, {failed} failed")
sys.exit(1 if failed else 0)
PY
