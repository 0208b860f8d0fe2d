# Shared by the scripts: the Debian packages the build needs and the build steps.
# Sourced, not run.

OSTREL_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"

OSTREL_PACKAGES=(
  build-essential cmake ninja-build pkg-config
  libsqlite3-dev sqlite3 libicu-dev nlohmann-json3-dev libssl-dev zlib1g-dev
  libgtest-dev libgmock-dev libglib2.0-dev libplist-dev dbus
  clang-14 libclang-rt-14-dev clang-format-14 clang-tidy-14
  ripgrep python3-jsonschema
  zsh fish
)

ostrel_run_privileged() {
  if [ "$(id -u)" = 0 ]; then "$@"; elif command -v sudo >/dev/null; then sudo "$@"; else "$@"; fi
}

# Installs whatever is missing: one apt-get update, then one apt-get install.
# Says in one line what it installs; apt's own output is shown only when the
# installation fails.
ostrel_ensure_packages() {
  local missing=()
  local pkg
  for pkg in "${OSTREL_PACKAGES[@]}" "$@"; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$pkg")
    fi
  done
  [ "${#missing[@]}" -gt 0 ] || return 0
  echo "Installing Debian packages: ${missing[*]}"
  local log
  log="$(mktemp)"
  if ! { ostrel_run_privileged apt-get update &&
         ostrel_run_privileged env DEBIAN_FRONTEND=noninteractive apt-get install -y "${missing[@]}"; } \
       >"$log" 2>&1 </dev/null; then
    cat "$log" >&2
    rm -f "$log"
    echo "Installing the packages failed (apt's output above)." >&2
    return 1
  fi
  rm -f "$log"
}

ostrel_jobs() {
  nproc 2>/dev/null || echo 2
}

# ostrel_demo_support <examples-dir> <support-dir> <home-dir>: a fresh demo
# support directory from the recipe in examples/support (the database from the
# schema and the demo's rows, config.json pointing at the example transcripts,
# the key-press log), and a home folder for ostrel-mcp holding a copy of it, so
# the activity the server records stays beside it.
ostrel_demo_support() {
  local examples="$1" support="$2" home="$3"
  rm -rf "$support" "$home"
  mkdir -p "$support"
  cat "$examples/support/schema.sql" "$examples/support/demo-rows.sql" | sqlite3 "$support/ostrel.db" >/dev/null
  sed "s|@EXAMPLES_DIR@|$examples|" "$examples/support/config.json" > "$support/config.json"
  cp "$examples/support/key-presses.jsonl" "$support/key-presses.jsonl"
  mkdir -p "$home/Library/Application Support"
  cp -R "$support" "$home/Library/Application Support/Ostrel"
}

# ostrel_configure <build-dir> [cmake options...]
# Tests build lightly optimised without debug info, which keeps CI within its
# time on two cores; benchmarks build with scripts/bench (Release).
ostrel_configure() {
  local dir="$1"; shift
  cmake -S "$OSTREL_ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1" \
    -DCMAKE_C_FLAGS_DEBUG="-O1" "$@"
}

# ostrel_build <build-dir> [cmake options...]: configure, then build everything.
ostrel_build() {
  ostrel_configure "$@"
  cmake --build "$1" -j "$(ostrel_jobs)"
}
