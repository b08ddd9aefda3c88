#!/usr/bin/env bash
# Runs one fuzz target for a set time on a copy of its corpus: new inputs and any crash go to a
# temporary folder, never into the repository. Prints one summary line: runs, seconds, runs/s.
# correr.sh PROGRAMA CORPUS SEGUNDOS [SEMILLA]
# A fixed seed makes a short run explore the start of what a longer run with that seed explores.
set -euo pipefail
programa=$1 corpus=$2 segundos=$3 semilla=${4:-0}
nombre=$(basename "$programa")
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/corpus"
[ -d "$corpus" ] && cp -r "$corpus/." "$tmp/corpus/"
estado=0
"$programa" -seed="$semilla" -max_total_time="$segundos" -timeout=60 -rss_limit_mb=2048 -max_len=8192 -print_final_stats=1 \
    -artifact_prefix="$tmp/" "$tmp/corpus" > "$tmp/log" 2>&1 || estado=$?
runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$tmp/log" | tail -n 1)
tiempo=$(sed -n 's/^Done [0-9]* runs in \([0-9]*\) second.*/\1/p' "$tmp/log" | tail -n 1)
if [ "$estado" -ne 0 ]; then
    tail -n 40 "$tmp/log"
    for f in "$tmp"/crash-* "$tmp"/timeout-* "$tmp"/leak-* "$tmp"/oom-*; do
        [ -e "$f" ] && { echo "Entrada que falla ($f), en base64:"; base64 -w 0 "$f"; echo; }
    done
    echo "$nombre: FALLO"
    exit 1
fi
echo "$nombre: ${runs:-0} entradas en ${tiempo:-$segundos} s ($(( ${runs:-0} / (${tiempo:-$segundos} > 0 ? ${tiempo:-$segundos} : 1) )) por segundo)"
