#!/usr/bin/env bash
# Runs every benchmark; each prints its figures against a baseline measured in the same run.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
for b in "$build"/bench/*; do
    [ -f "$b" ] && [ -x "$b" ] || continue
    echo "== $(basename "$b")"
    RUBRO_BIN_DIR="$build/bin" "$b"
    echo
done
