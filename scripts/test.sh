#!/usr/bin/env bash
# Builds everything with sanitizers and runs every test: unit tests, the landing page in Chromium,
# and the client end to end on a virtual screen.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh test
npm ci --prefix tests/ui --no-audit --no-fund --loglevel=error
cmake --preset test >/dev/null
cmake --build --preset test -j"$(nproc)"
ctest --preset test "$@"
