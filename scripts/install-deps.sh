#!/usr/bin/env bash
# Installs the Debian packages that Pellora builds, runs and tests with; only the missing ones.
# install-deps.sh [--web] [--arm64] [--bench]
# --web: also what the browser build and its test need (emscripten, dpkg-dev and xz-utils to
# unpack the libraries' Debian sources, chromium, Node.js, npm).
# --arm64: also what the arm64 build of the core needs (scripts/build-arm64.sh): the cross
# compiler, qemu-user to run its programs and tests, and the arm64 libraries (Debian multiarch).
# --bench: also what the hand-run server measurements need (scripts/bench-distance.sh,
#   scripts/bench-cluster.sh): vde-switch and vde-wirefilter for a delayed link between network
#   namespaces (this kernel may lack netem), iproute2, util-linux for taskset, and redis-server
#   (with redis-tools' redis-cli and redis-benchmark) for the per-core comparison with Redis.
set -euo pipefail
packages=(
  build-essential cmake pkg-config git
  libmsgpack-cxx-dev libcurl4-openssl-dev libxml2-dev libssl-dev
  libsdl2-dev libsdl2-image-dev libsdl2-mixer-dev
  fonts-ipafont-gothic libcairo2-dev libcpp-httplib-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  openjdk-17-jdk-headless clang libclang-rt-14-dev
  libsqlite3-dev libsodium-dev libpq-dev postgresql libmicrohttpd-dev openssl xvfb xauth x11-apps
  libegl-dev libgles-dev libegl-mesa0 libgl1-mesa-dri libfreetype-dev libpng-dev libdeflate-dev
  fonts-liberation2 fonttools lame
)
sudo_cmd=()
if [[ $(id -u) -ne 0 ]]; then sudo_cmd=(sudo); fi
updated=0
for flag in "$@"; do
  case "$flag" in
  --web)
    packages+=(emscripten dpkg-dev xz-utils chromium)
    # A Node.js that is already there (with its own npm) is used as it is: Debian's npm package
    # cannot be installed beside a Node.js from elsewhere.
    command -v node >/dev/null 2>&1 || packages+=(nodejs)
    command -v npm >/dev/null 2>&1 || packages+=(npm)
    ;;
  --arm64)
    packages+=(g++-aarch64-linux-gnu qemu-user
      libxml2-dev:arm64 libssl-dev:arm64 libcurl4-openssl-dev:arm64 libpng-dev:arm64 libfreetype-dev:arm64 libdeflate-dev:arm64
      libmsgpack-cxx-dev:arm64 libcpp-httplib-dev:arm64 libgtest-dev:arm64 libgmock-dev:arm64)
    # The :arm64 packages are found only once the package lists know the architecture.
    if ! dpkg --print-foreign-architectures | grep -qx arm64; then
      "${sudo_cmd[@]}" dpkg --add-architecture arm64
      "${sudo_cmd[@]}" apt-get update -qq
      updated=1
    fi
    ;;
  --bench)
    packages+=(vde-switch vde-wirefilter iproute2 util-linux redis-server redis-tools)
    ;;
  *)
    echo "usage: install-deps.sh [--web] [--arm64] [--bench]" >&2
    exit 2
    ;;
  esac
done
missing=()
native_arch=$(dpkg --print-architecture)
for p in "${packages[@]}"; do
  # NOTE: once arm64 is a foreign architecture, a bare name matches the package of every
  # architecture (one status line each): a bare name means the native one, or an
  # architecture-independent package, which has no :arch form.
  status=""
  [[ "$p" == *:* ]] || status=$(dpkg-query -W -f='${Status}' "$p:$native_arch" 2>/dev/null || true)
  [[ -n "$status" ]] || status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done
if (( ${#missing[@]} == 0 )); then
  exit 0
fi
echo "installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
(( updated )) || "${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
