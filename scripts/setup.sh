# Shared by scripts/run and scripts/test: installs what is missing and configures a build.
# Sourced, not run.

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# ensure_packages PKG...: installs the Debian packages that are not installed yet.
ensure_packages() {
  local missing=()
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=()
  [ "$(id -u)" -ne 0 ] && sudo=(sudo)
  echo "installing: ${missing[*]}" >&2
  if ! "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${missing[@]}" >/tmp/apt-install.log 2>&1; then
    "${sudo[@]}" apt-get update -q >/tmp/apt-update.log 2>&1
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${missing[@]}" >/tmp/apt-install.log 2>&1 ||
      { cat /tmp/apt-install.log >&2; return 1; }
  fi
}

BUILD_PACKAGES=(cmake ninja-build g++ libgtest-dev libgmock-dev)

# configure DIR CMAKE-ARGS...: configures DIR once (again only when the arguments change).
configure() {
  local dir=$1; shift
  local stamp="$dir/.configure-args"
  local args="$*"
  if [ ! -f "$dir/build.ninja" ] || [ "$(cat "$stamp" 2>/dev/null)" != "$args" ]; then
    cmake -S "$ROOT" -B "$dir" -G Ninja "$@" >"$dir.configure.log" 2>&1 ||
      { cat "$dir.configure.log" >&2; return 1; }
    echo "$args" >"$stamp"
  fi
}

# build DIR [TARGET...]: builds quietly, showing the log only on failure.
build() {
  local dir=$1; shift
  local targets=()
  for t in "$@"; do targets+=(--target "$t"); done
  cmake --build "$dir" "${targets[@]}" >"$dir.build.log" 2>&1 ||
    { tail -n 80 "$dir.build.log" >&2; return 1; }
}

MAIN_BUILD_ARGS=(-DCMAKE_BUILD_TYPE=Release -DWARNINGS_AS_ERRORS=ON)

# The Windows build: mingw-w64 (its posix flavour, which has std::thread), GoogleTest's sources
# for its tests, Wine to run them, zip for the package.
WINDOWS_PACKAGES=(cmake ninja-build g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev googletest wine64 wine)
WINDOWS_BUILD_ARGS=(-DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-w64-x86_64.cmake" -DCMAKE_BUILD_TYPE=Release
  -DWARNINGS_AS_ERRORS=ON)
