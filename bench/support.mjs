// What the benches driving the server through the MCP client share: the server's path from the command line
// (set before the end-to-end support module is loaded, as it reads the path when it loads), the repetitions,
// medians and wall times, and the Lua text of values get_raw_lua answers, to grow a mission in its file.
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

// A Lua constructor of a value get_raw_lua answered (an array is a list from 1; a key of digits an integer key).
export function lua(v) {
  if (v === null) return "nil";
  if (Array.isArray(v)) return `{${v.map((e, i) => `[${i + 1}]=${lua(e)}`).join(",")}}`;
  if (typeof v === "object")
    return `{${Object.entries(v).map(([k, e]) => `[${/^-?\d+$/.test(k) ? k : JSON.stringify(k)}]=${lua(e)}`).join(",")}}`;
  return JSON.stringify(v);
}

// The end of the Lua constructor opening at `at` (a "{"), strings skipped.
export function closing(text, at) {
  let depth = 0;
  for (let i = at; i < text.length; i++) {
    const c = text[i];
    if (c === '"') {
      for (i++; text[i] !== '"'; i++) if (text[i] === "\\") i++;
    } else if (c === "{") depth++;
    else if (c === "}" && --depth === 0) return i + 1;
  }
  throw new Error("unclosed table");
}
