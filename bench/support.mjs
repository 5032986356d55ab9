// What the benches driving the server through the MCP client share: the server's path from the command line
// (set before the end-to-end support module is loaded, as it reads the path when it loads), the repetitions,
// medians and wall times.
import { performance } from "node:perf_hooks";

if (process.argv[2]) process.env.WENDRAL_BINARY = process.argv[2];
export const e2e = await import("../tests/e2e/support.mjs");
export const runs = Number(process.env.RUNS ?? 5);
export const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
export const ms = (x) => `${x.toFixed(1)} ms`;
export async function timed(f) {
  const t = performance.now();
  await f();
  return performance.now() - t;
}
