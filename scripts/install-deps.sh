#!/usr/bin/env bash
# Installs the Debian packages that Pellora builds, runs and tests with; only the missing ones.
# --web: also what the browser build and its test need (emscripten, stb, chromium, Node.js, npm).
# --bench: also what the hand-run server measurements need (scripts/bench-distance.sh,
#   scripts/bench-cluster.sh): vde-switch and vde-wirefilter for a delayed link between network
#   namespaces (this kernel may lack netem), iproute2, and util-linux for taskset.
set -euo pipefail
packages=(
  build-essential cmake pkg-config git
  libmsgpack-cxx-dev libcurl4-openssl-dev libxml2-dev libssl-dev
  libsdl2-dev libsdl2-image-dev libsdl2-mixer-dev
  fonts-ipafont-gothic libcairo2-dev libcpp-httplib-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  openjdk-17-jdk-headless clang libclang-rt-14-dev
  libsqlite3-dev libsodium-dev libpq-dev postgresql libmicrohttpd-dev openssl xvfb xauth x11-apps
  libegl-dev libgles-dev libegl-mesa0 libgl1-mesa-dri libfreetype-dev libpng-dev
  fonts-liberation2 fonttools lame
)
for flag in "$@"; do
  case "$flag" in
  --web | --bench) ;;
  *) echo "install-deps: unknown flag $flag (--web, --bench)" >&2; exit 2 ;;
  esac
done
if [[ " $* " == *" --bench "* ]]; then
  packages+=(vde-switch vde-wirefilter iproute2 util-linux)
fi
if [[ " $* " == *" --web "* ]]; then
  packages+=(emscripten libstb-dev chromium)
  # A Node.js that is already there (with its own npm) is used as it is: Debian's npm package
  # cannot be installed beside a Node.js from elsewhere.
  command -v node >/dev/null 2>&1 || packages+=(nodejs)
  command -v npm >/dev/null 2>&1 || packages+=(npm)
fi
missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done
if (( ${#missing[@]} == 0 )); then
  exit 0
fi
echo "installing: ${missing[*]}"
sudo_cmd=()
if [[ $(id -u) -ne 0 ]]; then sudo_cmd=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
