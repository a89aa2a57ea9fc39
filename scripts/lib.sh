# What the scripts share; each sources it: source "$(dirname "$0")/lib.sh"
# (Not a script of its own: it sets nothing but the names below.)

# The number of parallel build and test jobs: PELLORA_JOBS, or every core.
pellora_jobs() {
  echo "${PELLORA_JOBS:-$(nproc 2>/dev/null || echo 2)}"
}

# The address that a pellora-server started with --port 0 prints once it is ready, read from the
# file its standard output goes to: pellora_server_url FILE PID [SECONDS]
# Prints the address (http://HOST:PORT or https://...); fails when the server process ends
# before it is ready, or after SECONDS (default 10).
pellora_server_url() {
  local file=$1 pid=$2 tries=$(( ${3:-10} * 10 )) url="" i
  for (( i = 0; i < tries; i++ )); do
    url=$(sed -n 's|^listening on \(https\{0,1\}://[^ ]*\).*|\1|p' "$file" 2>/dev/null | head -n 1)
    if [[ -n "$url" ]]; then
      echo "$url"
      return 0
    fi
    kill -0 "$pid" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}
