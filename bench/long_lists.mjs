// Drives the server through the official MCP client with list arguments far past their tops: is_water_batch
// with N points (each good, or each of the wrong kind), and the other list-taking tools with N bad items. Run by hand:
//   node bench/long_lists.mjs [path-to-wendral]   (default build/wendral; N= sets the length, default 100000)
// Prints each call's wall time, the length of its answer and the server's peak resident memory (VmHWM of
// /proc/<pid>/status, in MB of 10^6 bytes), each call from a server of its own.
import { readFileSync } from "node:fs";
import { e2e, ms, timed } from "./support.mjs";

const { connectClient, closeAll, makeScratch, serverEnv, textOf } = e2e;
const n = Number(process.env.N ?? 100000);
const peak = (pid) => Number(/VmHWM:\s+(\d+) kB/.exec(readFileSync(`/proc/${pid}/status`, "utf8"))[1]) * 1024 / 1e6;
const many = (item) => Array.from({ length: n }, () => item);

const cases = [
  ["is_water_batch, good points", "is_water_batch", () => ({ theater: "Caucasus", points: many({ lat: 42, lon: 42 }) })],
  ["is_water_batch, points of the wrong kind", "is_water_batch", () => ({ theater: "Caucasus", points: many({ lat: "x" }) })],
  ["sample_terrain_batch, points of the wrong kind", "sample_terrain_batch",
   () => ({ theater: "Caucasus", points: many({ lat: "x" }) })],
  ["points_in_zone, points of the wrong kind", "points_in_zone", () => ({ mission_id: "m", zone_id: 1, points: many({ x: "x" }) })],
  ["add_polygon_zone, vertices of the wrong kind", "add_polygon_zone",
   () => ({ mission_id: "m", name: "z", vertices: many({ x: "x" }) })],
  ["set_route, waypoints of the wrong kind", "set_route", () => ({ mission_id: "m", group_id: 1, waypoints: many({ x: "x" }) })],
];

console.log(`| call (${n.toLocaleString("en")} items) | time | answer | server peak memory |\n|---|---|---|---|`);
for (const [what, tool, args] of cases) {
  const scratch = makeScratch("wendral-bench-lists-");
  const client = await connectClient({ name: "bench-lists", env: serverEnv(scratch) });
  try {
    const pid = client.transport.pid;
    const given = args();
    let answer = "";
    const t = await timed(async () => {
      answer = textOf(await client.callTool({ name: tool, arguments: given }, undefined, { timeout: 900000 }));
    });
    console.log(`| ${what} | ${ms(t)} | ${answer.length.toLocaleString("en")} characters | ${peak(pid).toFixed(1)} MB |`);
  } finally {
    await closeAll([client], scratch);
  }
}
