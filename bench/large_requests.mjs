// Drives the server with large request lines, written raw on its standard input as a client would send them, each
// measured call in a server of its own. Run by hand:
//   node bench/large_requests.mjs [path-to-wendral]   (default build/wendral; ONLY= a word of the cases to run)
// Prints each measured call's wall time, the start of its answer and the server's peak resident memory after the
// answer (VmHWM of /proc/<pid>/status, in MB of 10^6 bytes). Each server first makes a new mission holding one
// zone; the read cases also give that zone 45,000 properties.
import { spawn } from "node:child_process";
import { readFileSync } from "node:fs";
import { performance } from "node:perf_hooks";
import { join } from "node:path";
import { makeScratch, serverEnv } from "../tests/e2e/support.mjs";

const binary = process.argv[2] ?? join(import.meta.dirname, "..", "build", "wendral");
const only = process.env.ONLY;
const peak = (pid) => Number(/VmHWM:\s+(\d+) kB/.exec(readFileSync(`/proc/${pid}/status`, "utf8"))[1]) * 1024 / 1e6;
const mib = (n) => `${(n / (1 << 20)).toFixed(1)} MiB`;

// A server on raw lines: send(text) writes one line and answers the reply line.
function start() {
  const scratch = makeScratch("wendral-bench-large-");
  const child = spawn(binary, [], { env: serverEnv(scratch), stdio: ["pipe", "pipe", "ignore"] });
  let buffer = "";
  const waiting = [];
  child.stdout.setEncoding("utf8");
  child.stdout.on("data", (chunk) => {
    buffer += chunk;
    for (let at; (at = buffer.indexOf("\n")) >= 0;) {
      const line = buffer.slice(0, at);
      buffer = buffer.slice(at + 1);
      waiting.shift()?.(line);
    }
  });
  let id = 0;
  const send = (text) => new Promise((resolve) => {
    waiting.push(resolve);
    child.stdin.write(text + "\n");
  });
  const call = async (name, args) => JSON.parse(await send(callLine(name, args)));
  const callLine = (name, args) =>
    `{"jsonrpc":"2.0","id":${++id},"method":"tools/call","params":{"name":${JSON.stringify(name)},"arguments":${args}}}`;
  return { child, send, call, callLine, stop: () => child.kill() };
}

const properties = (n) => JSON.stringify(Array.from({ length: n }, (_, i) => ({ key: `k${i + 1}`, value: "v" })));
// Four objects of 20,000 keys each, the keys padded to make the line `pad` bytes longer a key.
const objectOf = (keys, pad) =>
  JSON.stringify(Object.fromEntries(Array.from({ length: keys }, (_, i) => [`key${i}${"k".repeat(pad)}`, i])));
const fourObjects = (pad = 0) => `[${Array.from({ length: 4 }, () => objectOf(20000, pad)).join(",")}]`;
const listOf = (count, item) => `[${Array(count).fill(item).join(",")}]`;
// The shapes, each as much of it as the bound on a line's values lets through (a list or an object weighs 4, any
// other value 1; the rest of the line weighs some 30), or past it.
const shapes = {
  "1,499,960 zeros": () => listOf(1499960, "0"),
  "249,990 properties {key, value}": () => listOf(249990, '{"key":"k","value":"v"}'),
  "374,990 empty lists": () => listOf(374990, "[]"),
  "166,662 lists [[0]]": () => listOf(166662, "[[0]]"),
  "15,000 texts of 1,000 bytes": () => listOf(15000, JSON.stringify("t".repeat(1000))),
  "a text of 15 MiB": () => JSON.stringify("t".repeat(15 << 20)),
  "1.4 million empty lists (past the bound)": () => listOf(1400000, "[]"),
  "666,655 properties {key, value} (past the bound)": () => listOf(666655, '{"key":"k","value":"v"}'),
};
const raw = (path, value) => `{"mission_id":"M","path":${JSON.stringify(path)},"value":${value}}`;
// The places a shape is given at: each a tool and its arguments around the value.
const places = {
  "set_raw_lua at a zone's properties": ["set_raw_lua", (v) => raw("triggers.zones[1].properties", v)],
  "set_raw_lua at a path the triggers do not keep": ["set_raw_lua", (v) => raw("triggers.nowhere", v)],
  "set_briefing's description (a text)": ["set_briefing", (v) => `{"mission_id":"M","description":${v}}`],
  "add_trigger's actions": ["add_trigger", (v) => `{"mission_id":"M","trigger_type":"once","actions":${v}}`],
  "an unknown argument of add_trigger": ["add_trigger", (v) => `{"mission_id":"M","trigger_type":"once","bogus":${v}}`],
  "add_zone's color (an object)": ["add_zone", (v) => `{"mission_id":"M","name":"Y","position":{"x":-281000,"y":641000},"color":${v}}`],
  "add_polygon_zone's properties (an object)": ["add_polygon_zone",
    (v) => `{"mission_id":"M","name":"Y","vertices":[{"x":0,"y":0},{"x":0,"y":100},{"x":100,"y":100},{"x":100,"y":0}],"properties":${v}}`],
};
const atEveryPlace = (shape) => Object.entries(places).map(([place, [tool, args]]) => [`${shape} at ${place}`, false, tool, () => args(shapes[shape]())]);
const cases = [
  // Reads of a large table, and lines of large objects.
  ["get_raw_lua triggers.zones[1].properties (45,000 properties)", true, "get_raw_lua",
   () => '{"mission_id":"M","path":"triggers.zones[1].properties"}'],
  ["get_raw_lua triggers.zones[1] (45,000 properties)", true, "get_raw_lua", () => '{"mission_id":"M","path":"triggers.zones[1]"}'],
  ["list_zones (45,000 properties)", true, "list_zones", () => '{"mission_id":"M"}'],
  ["set_raw_lua properties, 4 objects of 20,000 keys", false, "set_raw_lua",
   () => raw("triggers.zones[1].properties", fourObjects())],
  ["set_raw_lua properties, 4 objects of 20,000 long keys", false, "set_raw_lua",
   () => raw("triggers.zones[1].properties", fourObjects(180))],
  ["add_trigger refused, actions 4 objects of 20,000 keys", false, "add_trigger",
   () => `{"mission_id":"M","trigger_type":"once","actions":${fourObjects()}}`],
  ["add_trigger refused, actions 4 objects of 20,000 long keys", false, "add_trigger",
   () => `{"mission_id":"M","trigger_type":"once","actions":${fourObjects(180)}}`],
  // The shapes, at every place.
  ...Object.keys(shapes).flatMap(atEveryPlace),
];

console.log("| call | line | time | answer | server peak memory |\n|---|---|---|---|---|");
for (const [what, filled, tool, args] of cases) {
  if (only && !what.includes(only)) continue;
  const server = start();
  try {
    await server.send('{"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"2025-06-18","capabilities":{},"clientInfo":{"name":"bench","version":"1"}}}');
    const made = await server.call("new_miz", '{"terrain":"Caucasus"}');
    const mission = made.result.structuredContent.mission_id;
    await server.call("add_zone", `{"mission_id":"${mission}","name":"Z","position":{"x":-281000,"y":641000},"radius_m":500}`);
    if (filled) await server.call("set_raw_lua", raw("triggers.zones[1].properties", properties(45000)).replace('"M"', `"${mission}"`));
    const line = server.callLine(tool, args().replace('"M"', `"${mission}"`));
    const t = performance.now();
    const answer = await server.send(line);
    const took = performance.now() - t;
    const reply = JSON.parse(answer);
    const text = reply.error ? reply.error.message : reply.result.content[0]?.text ?? "";
    const shown = text.slice(0, 70).replaceAll("|", "\\|").replaceAll("\n", " ");
    console.log(`| ${what} | ${mib(line.length)} | ${(took / 1000).toFixed(2)} s | ${reply.result?.isError ? "refused: " : ""}${shown} (${mib(answer.length)}) | ${peak(server.child.pid).toFixed(0)} MB |`);
  } finally {
    server.stop();
  }
}
