#!/usr/bin/env bash
# Configures and builds one preset (default: "default") in build/<preset>;
# with TARGET, only that target and what it needs.
#
#   scripts/build.sh [PRESET [TARGET]]
set -euo pipefail
cd "$(dirname "$0")/.."
preset="${1:-default}"
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" ${2:+--target "$2"}
