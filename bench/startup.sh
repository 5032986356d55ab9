#!/usr/bin/env bash
# Measures the time from starting wendral to receiving its reply to initialize, over 20 runs (min and median).
set -euo pipefail
binary="${1:-build/wendral}"
runs="${RUNS:-20}"
[ -x "$binary" ] || { echo "no executable at $binary (build it first, or pass its path)" >&2; exit 1; }
python3 - "$binary" "$runs" <<'PY'
import subprocess, sys, time, statistics
binary, runs = sys.argv[1], int(sys.argv[2])
line = (b'{"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-06-18",'
        b'"capabilities":{},"clientInfo":{"name":"bench","version":"1"}}}\n')
times = []
for _ in range(runs):
    start = time.perf_counter()
    p = subprocess.Popen([binary], stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    p.stdin.write(line)
    p.stdin.flush()
    reply = p.stdout.readline()
    times.append(time.perf_counter() - start)
    p.stdin.close()
    p.wait()
    if b'"id":1' not in reply:
        sys.exit("no initialize reply: %r" % reply)
print("start-up to initialize over %d runs: min %.1f ms, median %.1f ms"
      % (runs, min(times) * 1000, statistics.median(times) * 1000))
PY
