# Shared by ./run and ./test: package installation and the CMake configurations.
# Sourced, not run.

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

# The programs run in a UTF-8 locale whatever the caller's is: Wine maps Unix file names through
# the process locale, so without one a non-ASCII name cannot be opened. C.UTF-8 is part of every
# Debian base system.
export LANG=C.UTF-8 LC_ALL=C.UTF-8
unset LANGUAGE
# JOBS may be given to build with fewer jobs on a busy machine.
JOBS="${JOBS:-$(nproc 2>/dev/null || echo 4)}"

# Installs the Debian packages that are missing; apt-get update runs once, only when needed.
ensure_packages() {
  local missing=()
  local package
  for package in "$@"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "installing: ${missing[*]}"
  local sudo=""
  if [ "$(id -u)" -ne 0 ]; then
    if command -v sudo >/dev/null; then sudo="sudo"; else
      echo "error: packages missing (${missing[*]}) and not running as root" >&2
      return 1
    fi
  fi
  if [ -z "${PLIMM_APT_UPDATED:-}" ]; then
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get update -qq || return 1
    PLIMM_APT_UPDATED=1
  fi
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null || return 1
}

# python3 also draws the viewer's pictures at build time (tools/make_viewer_art.py).
NATIVE_PACKAGES=(cmake ninja-build g++ libgtest-dev libbenchmark-dev python3)
WINDOWS_PACKAGES=(g++-mingw-w64-x86-64-posix wine wine64 xvfb libgl1-mesa-dri python3)
# ImageMagick converts and captures pictures; xwininfo (x11-utils) finds the viewer's X windows.
PICTURE_PACKAGES=(imagemagick x11-utils)
FUZZ_PACKAGES=(clang-14 libclang-rt-14-dev)

# configure DIR [cmake options...]: configures when the folder has never been configured, when
# the last configure failed, or when the options differ from those of the last one; otherwise
# only the build runs.
configure() {
  local dir="$1"
  shift
  local stamp="$ROOT/$dir/.plimm-configured"
  local wanted="$*"
  if [ -f "$ROOT/$dir/CMakeCache.txt" ] && [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$wanted" ]; then
    return 0
  fi
  mkdir -p "$ROOT/$dir"
  rm -f "$stamp"
  local log="$ROOT/build/logs/configure-$(basename "$dir").log"
  if ! cmake -S "$ROOT" -B "$ROOT/$dir" -G Ninja "$@" >"$log" 2>&1; then
    # A generator or compiler change cannot be applied to an old cache: start that folder anew.
    if grep -qE "Does not match the generator|CMAKE_CXX_COMPILER.*changed|does not match the source" "$log"; then
      rm -rf "$ROOT/$dir" && mkdir -p "$ROOT/$dir"
      cmake -S "$ROOT" -B "$ROOT/$dir" -G Ninja "$@" >"$log" 2>&1
    fi
  fi
  if ! grep -q "Build files have been written" "$log"; then
    echo "configure of $dir failed:" >&2
    tail -20 "$log" >&2
    return 1
  fi
  printf '%s' "$wanted" >"$stamp"
}

# build DIR [targets...]
build() {
  local dir="$1"
  shift
  local log="$ROOT/build/logs/build-$(basename "$dir").log"
  local targets=()
  local target
  for target in "$@"; do targets+=(--target "$target"); done
  # -l: no new compile starts while the load average is above the core count, so that several
  # builds at once (./test builds four) share the machine instead of exhausting its memory.
  if ! cmake --build "$ROOT/$dir" -j "$JOBS" "${targets[@]}" -- -l "$JOBS" >"$log" 2>&1; then
    echo "build of $dir failed:" >&2
    grep -E "error|Error" "$log" | head -30 >&2
    return 1
  fi
}

# The Windows side: a private Wine prefix under build/ and a private Xvfb display.
XVFB_PID=""
WINEPREFIX="$ROOT/build/wineprefix"
export WINEPREFIX WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="

start_display() {
  local n
  for n in $(seq 91 199); do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
    Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >$ROOT/build/logs/xvfb.log 2>&1 &
    XVFB_PID=$!
    local i
    for i in $(seq 1 100); do
      [ -e "/tmp/.X11-unix/X$n" ] && { export DISPLAY=":$n"; return 0; }
      kill -0 "$XVFB_PID" 2>/dev/null || break
      sleep 0.1
    done
    kill "$XVFB_PID" 2>/dev/null
    XVFB_PID=""
  done
  echo "no display could be started" >&2
  return 1
}

prepare_wineprefix() {
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    wine wineboot -i >$ROOT/build/logs/wineboot.log 2>&1
    wineserver -w
  fi
  # A crashing test program must end, not wait on a crash dialog nobody can click.
  if ! grep -q '"ShowCrashDialog"=dword:00000000' "$WINEPREFIX/user.reg" 2>/dev/null; then
    wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >>$ROOT/build/logs/wineboot.log 2>&1
    wineserver -w
  fi
  # A new prefix links Desktop, Documents and the like to the home folder: make them real folders.
  local link
  for link in "$WINEPREFIX"/drive_c/users/*/*; do
    if [ -L "$link" ]; then
      rm -f "$link" && mkdir -p "$link"
    fi
  done
  [ -f "$WINEPREFIX/system.reg" ]
}


configure_native() { configure build/native -DCMAKE_BUILD_TYPE=RelWithDebInfo; }

# viewer_screenshot VIEWER_EXE FILE WATCH_OUT PNG_OUT: starts the viewer on FILE on the current
# display, waits for its load (plimm-viewer-watch writes what the window shows to WATCH_OUT) and
# saves the whole window as PNG_OUT. Wine draws the Direct3D frames of a child window into an X
# window of its own, away from the screen; that picture is put where the 3D view lies.
viewer_screenshot() {
  local viewer="$1" file="$2" watch="$3" out="$4"
  local bin
  bin="$(dirname "$viewer")"
  local log="$ROOT/build/logs/run-viewer.log"
  wine "$viewer" "$(winepath -w "$file" 2>/dev/null)" >"$log" 2>&1 &
  local pid=$!
  wine "$bin/plimm-viewer-watch.exe" --timeout 120 >"$watch" 2>>"$log"
  local status=1
  local tree geometry
  tree="$(xwininfo -root -tree 2>>"$log")"
  # The main window: the X window named after its title.
  geometry="$(printf '%s\n' "$tree" | grep -m1 -E '"Plimm Viewer[^"]*": \("plimmviewer.exe"' |
    grep -oE '[0-9]+x[0-9]+\+-?[0-9]+\+-?[0-9]+' | head -1)"
  if [ -n "$geometry" ] && import -window root "$out.root.png" 2>>"$log"; then
    local size="${geometry%%+*}" x y
    x="$(echo "$geometry" | cut -d+ -f2)"
    y="$(echo "$geometry" | cut -d+ -f3)"
    convert "$out.root.png" -crop "${size}+${x}+${y}" +repage "$out" 2>>"$log" && status=0
    local view
    view="$(grep -m1 '^view3d ' "$watch")"
    if [ $status -eq 0 ] && [ -n "$view" ]; then
      local vx vy vw vh id
      read -r _ vx vy vw vh <<<"$view"
      id="$(printf '%s\n' "$tree" | grep -m1 -E "^ +0x[0-9a-f]+ \(has no name\): \(\) +${vw}x${vh}\+" | awk '{print $1}')"
      if [ -n "$id" ] && import -window "$id" "$out.view.png" 2>>"$log"; then
        convert "$out" "$out.view.png" -geometry "+$((vx - x))+$((vy - y))" -composite "$out" 2>>"$log" || status=1
      fi
      rm -f "$out.view.png"
    fi
    rm -f "$out.root.png"
  fi
  kill "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  return $status
}
