#!/usr/bin/env bash
# Runs every fuzz target of a sanitized clang build for the given seconds each.
# todos.sh BUILD [SEGUNDOS]
set -uo pipefail
build=$1 segundos=${2:-60}
dir=$(cd "$(dirname "$0")" && pwd)
fallos=0
for programa in "$build"/fuzz/fuzz_*; do
    [ -f "$programa" ] && [ -x "$programa" ] || continue
    nombre=${programa##*/fuzz_}
    "$dir/correr.sh" "$programa" "$dir/corpus/$nombre" "$segundos" || fallos=$((fallos + 1))
done
[ "$fallos" -eq 0 ] || { echo "$fallos objetivos fallaron"; exit 1; }
