#!/usr/bin/env bash
# Installs the program into a scratch prefix and checks what a desktop needs:
# the desktop entry and the AppStream metainfo pass their validators, the
# icons are there, the program finds its library through its relative run
# path, and the installed program starts in a scratch home, logs its start
# and ends with 0 when asked to (SIGTERM, as a session's end does).
# Usage: install_test.sh BUILD_DIR VERSION
set -euo pipefail
build=$1
version=$2
app_id=app.solvane.Solvane
scratch=$(mktemp -d)
program_pid=
cleanup() {
  if [ -n "$program_pid" ]; then kill -KILL "$program_pid" 2>/dev/null || true; fi
  rm -rf "$scratch"
}
trap cleanup EXIT
fail() { echo "install: $*" >&2; exit 1; }

missing=()
for tool in desktop-file-validate appstreamcli readelf; do
  command -v "$tool" >/dev/null || missing+=("$tool")
done
if [ ${#missing[@]} -gt 0 ]; then
  # Skipped locally, a failure in CI: scripts/install-deps installs them.
  [ -n "${CI:-}" ] && fail "missing ${missing[*]}"
  echo "install: skipped, missing ${missing[*]} (scripts/install-deps installs them)"
  exit 77
fi

prefix=$scratch/prefix
cmake --install "$build" --prefix "$prefix" >"$scratch/install.log" || { cat "$scratch/install.log"; fail "cmake --install failed"; }

# The files a desktop reads.
desktop=$prefix/share/applications/$app_id.desktop
metainfo=$prefix/share/metainfo/$app_id.metainfo.xml
desktop-file-validate "$desktop" || fail "$desktop does not validate"
appstreamcli validate --no-net --explain "$metainfo" || fail "$metainfo does not validate"
grep -qx "Exec=tovin" "$desktop" || fail "the desktop entry does not start tovin"
grep -q "<release version=\"$version\"" "$metainfo" || fail "the metainfo does not name version $version"
for size in 16 24 32 48 64 128 256; do
  [ -s "$prefix/share/icons/hicolor/${size}x${size}/apps/$app_id.png" ] || fail "no ${size}x${size} icon"
done
[ -s "$prefix/share/icons/hicolor/scalable/apps/$app_id.svg" ] || fail "no scalable icon"

# The program and its library, joined by a run path relative to the program.
program=$prefix/bin/tovin
[ -x "$program" ] || fail "no $program"
[ -x "$prefix/libexec/solvane/solvane-speech-worker" ] || fail "no speech worker"
runpath=$(readelf -d "$program" | sed -n 's/.*R\(UN\)\?PATH.*\[\(.*\)\]/\2/p')
[ "$runpath" = '$ORIGIN/../lib/solvane' ] || fail "run path is '$runpath', not \$ORIGIN/../lib/solvane"
resolved=$(ldd "$program" | sed -n 's/^\s*libapp\.so => \(\S*\).*/\1/p')
[ "$resolved" = "$(realpath "$prefix/lib/solvane/libapp.so")" ] || [ "$(realpath "$resolved")" = "$(realpath "$prefix/lib/solvane/libapp.so")" ] \
  || fail "libapp.so resolves to '$resolved', not the installed one"

# Started from the prefix with a scratch home.
home=$scratch/home
mkdir -p "$home"
support=$home/.local/share/Solvane
mkdir -p "$support"
# No automatic checks; the update check goes to a closed port.
printf '{"autoScan": false}\n' >"$support/preferences.json"
log=$support/tovin.log
run=(env -u XDG_DATA_HOME -u XDG_CONFIG_HOME -u XDG_CACHE_HOME -u LD_LIBRARY_PATH -u QML2_IMPORT_PATH
  -u QML_IMPORT_PATH HOME="$home" SOLVANE_UPDATE_MANIFEST_URL=http://127.0.0.1:9/latest.json)
if [ -n "${DISPLAY:-}" ]; then
  run+=("$program")
elif command -v xvfb-run >/dev/null; then
  run=(xvfb-run -a -s "-screen 0 1280x800x24" "${run[@]}" "$program")
else
  run+=(QT_QPA_PLATFORM=offscreen "$program")
fi
"${run[@]}" >"$scratch/program.out" 2>&1 &
program_pid=$!

# Bounded wait for the start line of the log.
started=
for _ in $(seq 1 600); do
  if [ -f "$log" ] && grep -q -- "--- start v$version" "$log"; then started=1; break; fi
  kill -0 "$program_pid" 2>/dev/null || break
  sleep 0.1
done
if [ -z "$started" ]; then
  cat "$scratch/program.out" >&2
  fail "the installed program logged no start line"
fi

# The program itself, under xvfb-run its child.
pid=$program_pid
for status in /proc/[0-9]*/status; do
  if grep -qx "Name:[[:space:]]*tovin" "$status" 2>/dev/null &&
    grep -qx "PPid:[[:space:]]*$program_pid" "$status" 2>/dev/null; then
    pid=$(sed -n 's/^Pid:[[:space:]]*//p' "$status")
  fi
done
kill -TERM "$pid"
code=0
wait "$program_pid" || code=$?
program_pid=
if [ "$code" -ne 0 ]; then
  cat "$scratch/program.out" >&2
  fail "the installed program ended with $code after SIGTERM"
fi
echo "install: $prefix holds a program that starts and ends cleanly"
