#!/usr/bin/env bash
# Cross-builds the 64-bit Windows executable with MinGW-w64 and says where it is.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh windows
cmake --preset windows >/dev/null
cmake --build --preset windows -j"$(nproc)"
echo "Windows executable: $PWD/build/windows/yaofan-community.exe"
