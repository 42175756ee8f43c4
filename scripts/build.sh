#!/usr/bin/env bash
# Configures and builds one preset (default: "default") in build/<preset>;
# with TARGET, only that target and what it needs.
#
#   scripts/build.sh [PRESET [TARGET]]
set -euo pipefail
cd "$(dirname "$0")/.."
preset="${1:-default}"
# A compiler cache, when there is one, for repeated runs (a build directory
# takes it when first configured).
if command -v ccache >/dev/null; then
  export CMAKE_CXX_COMPILER_LAUNCHER="${CMAKE_CXX_COMPILER_LAUNCHER-ccache}"
  export CMAKE_C_COMPILER_LAUNCHER="${CMAKE_C_COMPILER_LAUNCHER-ccache}"
fi
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" ${2:+--target "$2"}
