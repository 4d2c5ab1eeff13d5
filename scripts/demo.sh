#!/usr/bin/env bash
# Starts Tavrel on the screen (a virtual one when there is no display).
set -euo pipefail
cd "$(dirname "$0")/.."
if [ -z "${DISPLAY:-}" ] && [ "${QT_QPA_PLATFORM:-}" = "" ]; then
  exec xvfb-run -a build/tavrel/tavrel
fi
exec build/tavrel/tavrel
