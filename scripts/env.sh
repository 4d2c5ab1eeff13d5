# Sourced by ./run, ./test and the scripts they start (bash).
# JOBS=n caps the build's parallel jobs, and the tests' unless ./test is given its own -j; the
# default is one per processor.
JOBS=${JOBS:-$(nproc)}
if ! [[ $JOBS =~ ^[1-9][0-9]*$ ]]; then
  echo "JOBS must be a whole number above 0 (it was '$JOBS')." >&2
  exit 2
fi
export JOBS

# Qt, D-Bus and the accessibility bus keep their sockets in a private runtime folder; a desktop login
# gives one, a console, a container or a CI runner does not. Ours is only ever one the user alone owns.
if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
  XDG_RUNTIME_DIR="${TMPDIR:-/tmp}/runtime-$(id -u)"
  mkdir -p -m 0700 "$XDG_RUNTIME_DIR" 2>/dev/null
  if [ -L "$XDG_RUNTIME_DIR" ] || [ ! -d "$XDG_RUNTIME_DIR" ] ||
     [ "$(stat -c '%u %a' "$XDG_RUNTIME_DIR")" != "$(id -u) 700" ]; then
    XDG_RUNTIME_DIR=$(mktemp -d)  # someone else's or a wider one: a fresh one of our own instead
  fi
  export XDG_RUNTIME_DIR
fi
