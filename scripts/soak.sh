#!/bin/sh
# The long soak of the whole plug-in under Wine (tools/windows/soak), after `make build`:
#   scripts/soak.sh [build] [rounds] [reloads]
set -e
here=$(cd "$(dirname "$0")/.." && pwd)
build="${1:-build}"
cd "$build/soak"
exec "$here/scripts/wine-run" vexal1-soak.exe "${2:-2000}" "${3:-300}"
