#!/usr/bin/env bash
# The installed project as its users meet it. Each step is one ctest test (tests/CMakeLists.txt):
#
#   install BUILD PREFIX                     cmake --install BUILD into a fresh PREFIX
#   layout PREFIX PROGRAM...                 programs, the template as data in
#                                            share/register-point/NewData, libraries, manual
#                                            pages; internal headers left out; two ordinary
#                                            users register with no set-up, each in a workspace
#                                            of their own, nothing written under PREFIX
#   headers PREFIX CXX                       every installed header compiles on its own with
#                                            nothing but the installed include folder
#   cmake-example PREFIX EXAMPLES WORK CXX GENERATOR
#                                            examples/ found the package with find_package,
#                                            built and run: it adds a point to a layer
#   pkg-config-example PREFIX EXAMPLES WORK CXX
#                                            the same program built with pkg-config's flags
#   manuals MANDIR BINDIR PROGRAM...         the manual pages: clean under mandoc -T lint, one
#                                            per program and no other, every option and
#                                            environment variable of a program's --help in it
#   deb BUILD WORK VERSION PACKAGE_PREFIX PROGRAM...
#                                            cpack -G DEB: the file name, exactly the expected
#                                            files and dependencies, the copyright file, lintian
#                                            without errors; installed with dpkg into a root of
#                                            its own, users register with it, and dpkg -r
#                                            leaves no file or folder of it behind
#
# CONSUMER_FLAGS (environment) are added to the compile and link lines of the example, e.g. the
# sanitizer flags the libraries were built with. Exit status 77: a tool the step needs is
# missing (scripts/test installs them all).
set -uo pipefail

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
need() {
  for tool in "$@"; do
    if ! command -v "$tool" >/dev/null 2>&1; then
      echo "skipped: $tool is not installed" >&2
      exit 77
    fi
  done
}
finish() {
  [ "$failures" -eq 0 ] && exit 0
  echo "$failures check(s) failed" >&2
  exit 1
}

# The sample point of zone 7 and where it lies, to the digits every route must agree on.
readonly SAMPLE_X=-54395.672 SAMPLE_Y=30965.011
readonly SAMPLE_LATITUDE=35.50921580 SAMPLE_LONGITUDE=137.50802888

# check_layer LAYER_FOLDER NAME: the layer holds exactly one feature, point NAME at the sample
# position, as GDAL reads it.
check_layer() {
  local folder=$1 name=$2 info
  if ! info=$(ogrinfo -ro -al "$folder/point.shp" 2>&1); then
    fail "ogrinfo cannot read $folder/point.shp: $info"
    return
  fi
  grep -q '^Feature Count: 1$' <<<"$info" || fail "$folder/point.shp: not exactly one feature"
  grep -q "TENNAME (String) = $name\$" <<<"$info" || fail "$folder/point.shp: no point $name"
  # Within half a unit of the sample's eighth decimal (ogrinfo prints 15 digits).
  awk -v lon="$SAMPLE_LONGITUDE" -v lat="$SAMPLE_LATITUDE" '
    function off(a, b) { return a > b ? a - b : b - a }
    /^ *POINT \(/ { gsub(/[()]/, ""); n++
      if (off($2, lon) <= 5e-9 && off($3, lat) <= 5e-9) near++ }
    END { exit !(n == 1 && near == 1) }' <<<"$info" ||
    fail "$folder/point.shp: the point is not at $SAMPLE_LONGITUDE $SAMPLE_LATITUDE:
$(grep POINT <<<"$info")"
}

# run_example PROGRAM WORK: adds the sample point to a new layer in WORK/layer with the template
# the program was built to find, and checks what it printed and what it wrote.
run_example() {
  local program=$1 work=$2 output
  rm -rf "$work/layer"
  if ! output=$("$program" "$work/layer" S1 "$SAMPLE_X" "$SAMPLE_Y" 2>&1); then
    fail "$program failed: $output"
    return
  fi
  [ "$output" = "$SAMPLE_LATITUDE $SAMPLE_LONGITUDE" ] ||
    fail "$program printed \"$output\", not \"$SAMPLE_LATITUDE $SAMPLE_LONGITUDE\""
  check_layer "$work/layer" S1
}

# quietly LOG COMMAND...: runs COMMAND with its output in LOG, shown only when it fails.
quietly() {
  local log=$1
  shift
  if ! "$@" >"$log" 2>&1; then
    fail "$* (log: $log)"
    tail -n 40 "$log" >&2
    return 1
  fi
}

step_install() {
  local build=$1 prefix=$2
  rm -rf "$prefix"
  mkdir -p "$(dirname "$prefix")"
  quietly "$prefix.log" cmake --install "$build" --prefix "$prefix"
  finish
}

step_layout() {
  local prefix=$1
  shift
  local program file
  for program in "$@"; do
    [ -f "$prefix/bin/$program" ] && [ -x "$prefix/bin/$program" ] ||
      fail "no program $prefix/bin/$program"
    [ -f "$prefix/share/man/man1/$program.1.gz" ] ||
      fail "no manual page $prefix/share/man/man1/$program.1.gz"
  done
  for file in point.shp point.shx point.dbf point.prj point.cpg; do
    [ -f "$prefix/share/register-point/NewData/$file" ] ||
      fail "no template file $prefix/share/register-point/NewData/$file"
  done
  [ ! -e "$prefix/bin/NewData" ] || fail "the template was installed among the programs"
  for library in platform convert shapefile edit; do
    [ -f "$prefix/lib/libregister-point-$library.a" ] ||
      fail "no library $prefix/lib/libregister-point-$library.a"
  done
  # Headers that only the project's own sources may use.
  local internal=(
    convert/basConvertDetail.h     # the conversion's reference evaluation, for tests
    platform/CodePage932Table.h    # the compiled-in mapping tables
    platform/FolderLock.h          # the registration's lock
    platform/UserFolders.h         # where the driver keeps a user's workspace
    shapefile/LittleEndian.h       # byte helpers of the file classes
    shapefile/PlainFilePath.h      # the path check of the file classes
    driver                         # the programs' own logic is no library
  )
  for file in "${internal[@]}"; do
    [ ! -e "$prefix/include/register-point/$file" ] ||
      fail "internal $file was installed"
  done
  users_register "$prefix/bin" "$prefix" "$(dirname "$prefix")/users"
  finish
}

# as_user USER HOME COMMAND...: runs COMMAND as the ordinary USER with a clean environment whose
# HOME is HOME.
as_user() {
  local user=$1 home=$2
  shift 2
  setpriv --reuid="$user" --regid="$user" --clear-groups \
    env -i HOME="$home" PATH=/usr/bin:/bin LANG=C.UTF-8 "$@"
}

# ordinary_user NAME: makes the system user NAME when missing (no home, no login).
ordinary_user() {
  id "$1" >/dev/null 2>&1 ||
    useradd --system --no-create-home --shell /usr/sbin/nologin "$1" >/dev/null 2>&1 ||
    fail "cannot add the user $1"
}

# users_register BINDIR PREFIX WORK: two ordinary users run the installed register-point with no
# set-up: each gets a workspace of their own in their data folder, the second one's layer of the
# same user name apart from the first's, and nothing is written under PREFIX. A user whose data
# folder cannot be made is told how to choose a workspace.
users_register() {
  local bindir=$1 prefix=$2 work=$3
  need setpriv useradd ogrinfo
  [ "$(id -u)" -eq 0 ] || { echo "skipped: ordinary users are made and run as root" >&2; exit 77; }
  rm -rf "$work"
  mkdir -p "$work"
  chmod 755 "$work"
  local stamp=$work/before output user home n=0
  touch "$stamp"
  sleep 1
  for user in register-point-test-1 register-point-test-2; do
    n=$((n + 1))
    ordinary_user "$user"
    home=$work/home-$n
    mkdir -p "$home" && chown "$user:" "$home" && chmod 700 "$home"
    if ! output=$(as_user "$user" "$home" "$bindir/register-point" a "P$n" \
      "$SAMPLE_X" "$SAMPLE_Y" 2>&1); then
      fail "$user: the installed register-point failed: $output"
      continue
    fi
    local workspace=$home/.local/share/register-point
    check_layer "$workspace/a" "P$n"
    [ "$(stat -c '%U %a' "$workspace")" = "$user 700" ] ||
      fail "$user: the workspace $workspace is $(stat -c '%U %a' "$workspace"), not $user's alone"
    cmp -s "$workspace/NewData/point.dbf" "$prefix/share/register-point/NewData/point.dbf" ||
      fail "$user: $workspace/NewData is no copy of the installed template"
  done
  # The first user's layer is still theirs, untouched by the second.
  check_layer "$work/home-1/.local/share/register-point/a" P1
  local written
  written=$(find "$prefix" -newer "$stamp" 2>/dev/null)
  [ -z "$written" ] || fail "runs of users wrote under $prefix: $written"
  # A data folder that cannot be made: the message says how to choose a workspace.
  if output=$(as_user register-point-test-1 /nonexistent "$bindir/register-point" a P1 \
    "$SAMPLE_X" "$SAMPLE_Y" 2>&1); then
    fail "register-point registered without a folder it could write"
  elif [[ "$output" != *REGISTER_POINT_WORKSPACE* ]]; then
    fail "the message of a workspace that cannot be made says not how to choose one: $output"
  fi
  rm -rf "$work"
}

step_headers() {
  local prefix=$1 cxx=$2 header count=0
  local include=$prefix/include/register-point
  while IFS= read -r header; do
    count=$((count + 1))
    local errors
    if ! errors=$(printf '#include "%s"\n' "$header" |
      "$cxx" -std=c++20 -fsyntax-only -Wall -Wextra -Werror -I "$include" -x c++ - 2>&1); then
      fail "$header does not compile on its own from $include:
$errors"
    fi
  done < <(cd "$include" && find . -name '*.h' | sed 's|^\./||' | sort)
  [ "$count" -gt 0 ] || fail "no header installed under $include"
  finish
}

step_cmake_example() {
  local prefix=$1 examples=$2 work=$3 cxx=$4 generator=$5
  need ogrinfo
  rm -rf "$work"
  mkdir -p "$work"
  local flags=${CONSUMER_FLAGS:-}
  quietly "$work/configure.log" cmake -S "$examples" -B "$work/build" -G "$generator" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_PREFIX_PATH="$prefix" \
    -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF -DCMAKE_CXX_FLAGS="$flags" \
    -DCMAKE_EXE_LINKER_FLAGS="$flags" || finish
  local found
  found=$(sed -n 's/^RegisterPoint_DIR:[A-Z]*=//p' "$work/build/CMakeCache.txt")
  [ "$found" = "$prefix/lib/cmake/RegisterPoint" ] ||
    fail "find_package found $found, not the package in $prefix"
  quietly "$work/build.log" cmake --build "$work/build" || finish
  run_example "$work/build/add-surveyed-point" "$work"
  finish
}

step_pkg_config_example() {
  local prefix=$1 examples=$2 work=$3 cxx=$4
  need pkg-config ogrinfo
  rm -rf "$work"
  mkdir -p "$work"
  export PKG_CONFIG_PATH=$prefix/lib/pkgconfig
  local cflags libs template
  cflags=$(pkg-config --cflags register-point) && libs=$(pkg-config --libs register-point) &&
    template=$(pkg-config --variable=templatedir register-point) ||
    { fail "pkg-config does not know register-point in $PKG_CONFIG_PATH"; finish; }
  [ -f "$template/point.shp" ] || fail "templatedir $template holds no template"
  # shellcheck disable=SC2086 # the flags are lists of words
  quietly "$work/build.log" "$cxx" -std=c++20 ${CONSUMER_FLAGS:-} $cflags \
    -DTEMPLATE_DIR="\"$template\"" "$examples/add_surveyed_point.cpp" \
    -o "$work/add-surveyed-point" $libs || finish
  run_example "$work/add-surveyed-point" "$work"
  finish
}

# The options (-h, --zone) and environment variables a manual page describes: the tags of its
# lists, ".It Fl h , Fl \-help" and ".It Ev LC_ALL , LANG".
described() {
  awk '/^\.It / {
    for (i = 2; i <= NF; i++) {
      if ($i == "Fl" && i < NF) { word = $(i + 1); gsub(/\\-/, "-", word); print "-" word }
      if ($i == "Ev")
        for (j = i + 1; j <= NF && ($j == "," || $j ~ /^[A-Z]/); j++) if ($j != ",") print $j
    } }' "$1"
}

step_manuals() {
  local mandir=$1 bindir=$2
  shift 2
  need mandoc
  local lint
  # All pages at once, so that their references to one another are checked too.
  lint=$(cd "$mandir" && mandoc -T lint -W style ./*.1 2>&1) || true
  [ -z "$lint" ] || fail "mandoc -T lint:
$lint"
  local page program
  for page in "$mandir"/*.1; do
    program=$(basename "$page" .1)
    [[ " $* " == *" $program "* ]] || fail "manual page $page has no program"
  done
  for program in "$@"; do
    page=$mandir/$program.1
    if [ ! -f "$page" ]; then
      fail "$program has no manual page $page"
      continue
    fi
    local help list word
    help=$("$bindir/$program" --help 2>&1) || fail "$program --help failed"
    list=" $(described "$page" | tr '\n' ' ')"
    # Options (-h, --zone) and environment variables (REGISTER_POINT_WORKSPACE, LC_ALL).
    for word in $(grep -oE '(^|[][ ,(|])--?[a-z][a-z0-9-]*' <<<"$help" | sed 's/^[][ ,(|]//' |
      sort -u) $(grep -oE '\b[A-Z][A-Z0-9]*_[A-Z0-9_]+\b' <<<"$help" | sort -u); do
      [[ "$list" == *" $word "* ]] ||
        fail "$program --help names $word; its manual page does not describe it"
    done
  done
  finish
}

step_deb() {
  local build=$1 work=$2 version=$3 package_prefix=$4
  shift 4
  need cpack dpkg-deb dpkg readelf lintian
  rm -rf "$work"
  mkdir -p "$work"
  chmod 755 "$work"
  quietly "$work/cpack.log" cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work" || finish
  local deb
  deb=$work/register-point_${version}_$(dpkg --print-architecture).deb
  [ -f "$deb" ] || { fail "cpack wrote no $deb: $(ls "$work")"; finish; }

  # Everything but folders, as "PATH" or "PATH -> TARGET", with executables marked "*".
  local bin=${package_prefix#/}/bin share=${package_prefix#/}/share expected=() program file
  for program in "$@"; do
    expected+=("./$bin/$program *" "./usr/share/man/man1/$program.1.gz")
    [ "$package_prefix" = /usr ] ||
      expected+=("./usr/bin/$program -> $package_prefix/bin/$program")
  done
  for file in point.shp point.shx point.dbf point.prj point.cpg; do
    expected+=("./$share/register-point/NewData/$file")
  done
  for file in copyright changelog.gz README.md README.ja.md; do
    expected+=("./usr/share/doc/register-point/$file")
  done
  expected+=("./usr/share/lintian/overrides/register-point")
  local contents actual
  contents=$(dpkg-deb -c "$deb") || fail "dpkg-deb -c $deb"
  actual=$(awk '$1 !~ /^d/ {
      path = $6; for (i = 7; i <= NF; i++) path = path " " $i
      if ($1 ~ /^-..x/) path = path " *"
      print path }' <<<"$contents" | sort)
  local diff
  diff=$(diff <(printf '%s\n' "${expected[@]}" | sort) <(printf '%s\n' "$actual")) ||
    fail "the package's files differ from the expected ones (< expected, > in the package):
$diff"

  local field
  for field in "Package=register-point" "Version=$version"; do
    [ "$(dpkg-deb -f "$deb" "${field%%=*}")" = "${field#*=}" ] ||
      fail "$deb: ${field%%=*} is not ${field#*=}"
  done
  # Depends comes from the shared libraries the programs load: none when they are static.
  local depends needed=""
  depends=$(dpkg-deb -f "$deb" Depends)
  for program in "$@"; do
    needed+=$(readelf -d "$build/bin/$program" 2>/dev/null | grep '(NEEDED)')
  done
  if [ -z "$needed" ]; then
    [ -z "$depends" ] || fail "static programs, yet the package depends on: $depends"
  else
    [[ "$depends" == *libc6* ]] || fail "the programs load shared libraries, yet Depends is \"$depends\""
  fi

  local lint
  lint=$(lintian --no-tag-display-limit "$deb" 2>&1)
  ! grep -q '^E: ' <<<"$lint" || fail "lintian reports errors:
$(grep '^E: ' <<<"$lint")"

  # Installed with dpkg into a root of its own (the system's packages are left alone), the
  # programs work for ordinary users, and removing the package leaves nothing of it. That root
  # holds no other package, so what Depends names (checked above; the sanitizer build loads
  # libasan and libubsan) cannot be found there: the programs load them from the system.
  local root=$work/root
  mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
  touch "$root/var/lib/dpkg/status"
  chmod -R go+rX "$root"
  quietly "$work/dpkg-install.log" dpkg --root="$root" --log=/dev/null --force-not-root \
    --force-script-chrootless --force-depends -i "$deb" || finish
  users_register "$root$package_prefix/bin" "$root$package_prefix" "$work/users"
  quietly "$work/dpkg-remove.log" dpkg --root="$root" --log=/dev/null --force-not-root \
    --force-script-chrootless -r register-point || finish
  local left
  left=$(cd "$root" && find . -mindepth 1 -path ./var -prune -o -print)
  [ -z "$left" ] || fail "dpkg -r left behind: $left"
  finish
}

step=${1:-}
shift || true
case $step in
install) step_install "$@" ;;
layout) step_layout "$@" ;;
headers) step_headers "$@" ;;
cmake-example) step_cmake_example "$@" ;;
pkg-config-example) step_pkg_config_example "$@" ;;
manuals) step_manuals "$@" ;;
deb) step_deb "$@" ;;
*)
  echo "usage: install_test.sh install|layout|headers|cmake-example|pkg-config-example|manuals|deb ARGS" >&2
  exit 2
  ;;
esac
