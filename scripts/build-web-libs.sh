#!/usr/bin/env bash
# The C libraries of the native build, compiled for the browser with emscripten from Debian's own
# source packages of the installed versions: zlib, libpng, FreeType and libxml2.
#   scripts/build-web-libs.sh DIR [JOBS]
# DIR/include and DIR/lib then hold the headers and static libraries. DIR keeps the sources and a
# stamp naming the versions, so a second run with the same versions does nothing (and needs no
# network); only the first needs the package registry (apt's deb-src lists, kept in DIR, never
# in the system's sources).
set -euo pipefail
dir=$(mkdir -p "$1" && cd "$1" && pwd)
jobs=${2:-${PELLORA_JOBS:-2}}
# Three libraries build side by side after zlib: each takes a third of the jobs.
jobs_each=$(( (jobs + 2) / 3 ))
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}

fail() { echo "build-web-libs: $*" >&2; exit 1; }

# source package, installed binary package whose version is the native build's
libs=(zlib:zlib1g libpng1.6:libpng16-16 freetype:libfreetype6 libxml2:libxml2)
wanted=""
for l in "${libs[@]}"; do
  src=${l%%:*} bin=${l##*:}
  v=$(dpkg-query -W -f='${source:Version}\n' "$bin" 2>/dev/null | head -n 1) || true
  [[ -n "$v" ]] || fail "the native build's $bin is not installed (bash scripts/install-deps.sh)"
  wanted+="$src=$v "
done
stamp="$dir/built.stamp"
if [[ -f "$stamp" && "$(cat "$stamp")" == "$wanted" && -f "$dir/lib/libxml2.a" ]]; then
  exit 0
fi
echo "build-web-libs: building $wanted into $dir (once; cached)"

# apt with a list of its own: deb-src lines for the system's Debian suites.
apt_dir="$dir/apt"
mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$dir/src"
apt_opts=(-o "Dir::Etc::SourceList=$apt_dir/sources.list" -o Dir::Etc::SourceParts=/dev/null
  -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache" -o APT::Sandbox::User=root -q)
fetched() { compgen -G "$dir/src/$1_*.dsc" > /dev/null; }
need_fetch=0
for l in "${libs[@]}"; do fetched "${l%%:*}" || need_fetch=1; done
if (( need_fetch )); then
  codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-bookworm}")
  {
    echo "deb-src http://deb.debian.org/debian $codename main"
    echo "deb-src http://deb.debian.org/debian $codename-updates main"
    echo "deb-src http://deb.debian.org/debian-security $codename-security main"
  } > "$apt_dir/sources.list"
  apt-get "${apt_opts[@]}" update > "$dir/apt.log" 2>&1 ||
    fail "cannot read Debian's source lists (no network to deb.debian.org?); see $dir/apt.log"
fi
for l in "${libs[@]}"; do
  src=${l%%:*} bin=${l##*:}
  fetched "$src" && continue
  v=$(dpkg-query -W -f='${source:Version}\n' "$bin" | head -n 1)
  # The installed version first; when the archive no longer has it (a security update's pool),
  # the nearest one of the same upstream release.
  upstream=${v%-*}
  candidates=("$v")
  while read -r c; do [[ "$c" != "$v" && "${c%-*}" == "$upstream" ]] && candidates+=("$c"); done < <(
    apt-cache "${apt_opts[@]}" showsrc "$src" 2>/dev/null | sed -n 's/^Version: //p' | sort -urV)
  got=""
  for c in "${candidates[@]}"; do
    if (cd "$dir/src" && apt-get "${apt_opts[@]}" source --download-only "$src=$c" >> "$dir/apt.log" 2>&1); then
      got=$c
      break
    fi
  done
  [[ -n "$got" ]] || fail "cannot download the Debian source of $src $v (no network to deb.debian.org?); see $dir/apt.log"
  [[ "$got" == "$v" ]] || echo "build-web-libs: $src $v is not in the archive; building $got (same upstream release)"
done

prefix="$dir"
noauto=(ACLOCAL=true AUTOMAKE=true AUTOCONF=true AUTOHEADER=true)
build() {  # name, make targets, install targets (each one word list), then the configure options
  local name=$1
  local -a targets installs
  read -r -a targets <<< "$2"
  read -r -a installs <<< "$3"
  shift 3
  local tree
  tree=$(find "$dir/src" -maxdepth 1 -mindepth 1 -type d -name "$name-*" | head -n 1)
  if [[ -z "$tree" ]]; then
    (cd "$dir/src" && dpkg-source --no-check -x "$(compgen -G "${name}_*.dsc" | head -n 1)" > /dev/null) ||
      fail "cannot unpack the source of $name"
    tree=$(find "$dir/src" -maxdepth 1 -mindepth 1 -type d -name "$name-*" | head -n 1)
  fi
  echo "build-web-libs: $name"
  (
    cd "$tree"
    # An older config.sub (libxml2's) does not know emscripten: take a newer one of these trees.
    if ! sh ./config.sub wasm32-unknown-emscripten > /dev/null 2>&1; then
      for c in "$dir"/src/*/config.sub; do
        if sh "$c" wasm32-unknown-emscripten > /dev/null 2>&1; then cp "$c" ./config.sub; break; fi
      done
    fi
    # NOTE: --host: configure must not run what it compiles (Debian's emscripten and a newer
    # Node.js cannot run a compiled test program outside a page).
    emconfigure ./configure --host=wasm32-unknown-emscripten --prefix="$prefix" --disable-shared --enable-static \
      CPPFLAGS="-I$prefix/include" LDFLAGS="-L$prefix/lib" CFLAGS="-Os" "$@"
    # Debian's patches touch Makefile.am; the generated files serve as they are (no autotools).
    emmake make -j "$jobs_each" "${noauto[@]}" ${targets[@]+"${targets[@]}"}
    emmake make "${noauto[@]}" "${installs[@]}"
  ) > "$dir/$name.log" 2>&1 || fail "$name did not build for the browser; see $dir/$name.log"
}
(
  tree=$(find "$dir/src" -maxdepth 1 -mindepth 1 -type d -name "zlib-*" | head -n 1)
  if [[ -z "$tree" ]]; then
    (cd "$dir/src" && dpkg-source --no-check -x zlib_*.dsc > /dev/null)
    tree=$(find "$dir/src" -maxdepth 1 -mindepth 1 -type d -name "zlib-*" | head -n 1)
  fi
  cd "$tree"
  echo "build-web-libs: zlib"
  { emconfigure ./configure --static --prefix="$prefix" && emmake make -j "$jobs" libz.a && emmake make install; } \
    > "$dir/zlib.log" 2>&1
) || fail "zlib did not build for the browser; see $dir/zlib.log"
# The three others side by side (their configure scripts run one test at a time).
build libpng1.6 libpng16.la "install-libLTLIBRARIES install-pkgincludeHEADERS install-nodist_pkgincludeHEADERS" \
  --disable-tools --disable-hardware-optimizations &
png=$!
# FreeType as the game uses it: TrueType outlines, no PNG glyphs; gzip through our zlib (without
# it, FreeType compiles a copy of zlib of its own, whose symbols clash with zlib's).
build freetype "" install --without-harfbuzz --without-bzip2 --without-png --without-brotli --with-zlib=yes \
  ZLIB_CFLAGS="-I$prefix/include" ZLIB_LIBS="-L$prefix/lib -lz" &
ft=$!
# libxml2 as the readers use it: UTF-8, UTF-16 and Latin-1 built in, no network, no threads.
(
  build libxml2 libxml2.la install-libLTLIBRARIES --without-python --without-lzma --without-zlib --without-iconv \
    --without-icu --without-http --without-ftp --without-threads --without-modules --without-debug
  ( cd "$(find "$dir/src" -maxdepth 1 -mindepth 1 -type d -name "libxml2-*" | head -n 1)/include" &&
    emmake make "${noauto[@]}" install ) >> "$dir/libxml2.log" 2>&1 || fail "libxml2's headers were not installed; see $dir/libxml2.log"
) &
xml=$!
ok=1
for job in $png $ft $xml; do wait "$job" || ok=0; done
(( ok )) || exit 1
echo "$wanted" > "$stamp"
