# Shared by ./run and ./test: package installation and the CMake configurations.
# Sourced, not run.

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
JOBS="$(nproc 2>/dev/null || echo 4)"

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

NATIVE_PACKAGES=(cmake ninja-build g++ libgtest-dev libbenchmark-dev)
WINDOWS_PACKAGES=(g++-mingw-w64-x86-64-posix wine wine64 xvfb libgl1-mesa-dri imagemagick)
FUZZ_PACKAGES=(clang-14 libclang-rt-14-dev)

# configure DIR [cmake options...]: configures once; later runs only build.
configure() {
  local dir="$1"
  shift
  if [ ! -f "$ROOT/$dir/CMakeCache.txt" ]; then
    cmake -S "$ROOT" -B "$ROOT/$dir" -G Ninja "$@" >"$ROOT/build/logs/configure-$(basename "$dir").log" 2>&1 || {
      echo "configure of $dir failed:" >&2
      tail -20 "$ROOT/build/logs/configure-$(basename "$dir").log" >&2
      return 1
    }
  fi
}

# build DIR [targets...]
build() {
  local dir="$1"
  shift
  local log="$ROOT/build/logs/build-$(basename "$dir").log"
  local targets=()
  local target
  for target in "$@"; do targets+=(--target "$target"); done
  if ! cmake --build "$ROOT/$dir" -j "$JOBS" "${targets[@]}" >"$log" 2>&1; then
    echo "build of $dir failed:" >&2
    grep -E "error|Error" "$log" | head -30 >&2
    return 1
  fi
}

configure_native() { configure build/native -DCMAKE_BUILD_TYPE=RelWithDebInfo; }
