#!/usr/bin/env bash
# Installs what is missing, builds, and starts the program. Without a display it runs
# the bundled sample jobs through zorvik-cli into ./demo-output and lists what they wrote.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
tools/build.sh
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec build/app/zorvik
fi
echo "No display: running the sample jobs into ./demo-output"
tools/demo.sh build/cli/zorvik-cli demo-output
