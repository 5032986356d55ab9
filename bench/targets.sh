#!/usr/bin/env bash
# Every performance figure side by side, in one run, for the figures in bench/README.md: the open+save floor and
# the session's open+save (a Release build of the archive bench in build-bench/, brought up to date first), start-up to
# initialize, the tool latencies, growth curves and memory through the MCP client, and the first calls.
# Run by hand from the project root: bench/targets.sh [path-to-wendral]   (default build/wendral; RUNS= as the
# scripts take it). Needs ../shared/fixtures (the large editor-saved mission and the partial install).
set -euo pipefail
cd "$(dirname "$0")/.."
binary="$(realpath "${1:-build/wendral}")"
[ -x "$binary" ] || { echo "no executable at $binary (build it first, or pass its path)" >&2; exit 1; }
[ -d ../shared/fixtures/miz ] || { echo "no ../shared/fixtures/miz beside the project: nothing to measure" >&2; exit 1; }

[ -f build-bench/CMakeCache.txt ] ||
  cmake -S . -B build-bench -G Ninja -DWENDRAL_BENCH=ON -DWENDRAL_TESTS=OFF -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build-bench -j"${JOBS:-$(nproc)}" --target bench_miz_roundtrip >/dev/null

echo "## open+save against the floor (bench_miz_roundtrip, Release)"
build-bench/bench_miz_roundtrip --benchmark_filter='UnzipParseAndSerialize|SessionOpenAndSave' \
  --benchmark_repetitions="${RUNS:-5}" --benchmark_report_aggregates_only=true 2>/dev/null |
  awk '/_median/ { name = $1; sub(/_median/, "", name); t[name] = $2; print }
       END { if (t["UnzipParseAndSerialize"] > 0)
               printf "SessionOpenAndSave / UnzipParseAndSerialize: %.2fx (target: at most 1.5x)\n",
                      t["SessionOpenAndSave"] / t["UnzipParseAndSerialize"] }'

echo
echo "## start-up to initialize (target: at most 30 ms)"
RUNS="${RUNS:-20}" bash bench/startup.sh "$binary"

echo
echo "## tools through the MCP client (target: at most 10 ms each; the 400th add at most 1.5x the 20th;"
echo "## resident memory after opening TTI at most 10x its mission text above idle)"
WENDRAL_BINARY="$binary" node bench/mcp.mjs "$binary"

echo
echo "## first calls of a process (target: at most 20 ms beyond the steady cost)"
WENDRAL_BINARY="$binary" node bench/first_calls.mjs "$binary"
