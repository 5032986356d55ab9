// Drives the server through the official MCP client: add_flight_kneeboard's card of a flight at the tools' limits,
// a flight name of 1,000 characters and a route of 1,000 waypoints, each named with 1,000 characters, and of one
// waypoint whose name is an unbroken 100,000 characters (edited into the saved file, past what the tools take), each
// in a server of its own with its peak resident memory during the call (the peak reset just before it, Linux only).
// Run by hand:
//   node bench/kneeboard_card_bounds.mjs [path-to-wendral]   (default build/wendral)
// Wall times of whole round trips (client, pipe, server), and the server's CPU time during the call (user and system,
// at the kernel's 10 ms tick); noisy on a shared machine.
import { readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { e2e, ms, timed } from "./support.mjs";

const { connectClient, makeScratch, serverEnv, session, unzipped, zip } = e2e;
const { StdioClientTransport } = await import(join(e2e.here, "node_modules/@modelcontextprotocol/sdk/dist/esm/client/stdio.js"));
const scratch = makeScratch("wendral-bench-card-");
// The server's CPU time so far (user and system), in ms.
const cpu = (pid) => {
  const fields = readFileSync(`/proc/${pid}/stat`, "utf8").split(") ")[1].split(" ");
  return (Number(fields[11]) + Number(fields[12])) * 10;
};
const kib = (pid, key) => Number(readFileSync(`/proc/${pid}/status`, "utf8").split("\n").find((l) => l.startsWith(key)).split(/\s+/)[1]);

async function measure(what, build) {
  let transport;
  const client = await connectClient({ name: "bench-card", env: serverEnv(scratch), transport: (p) => (transport = new StdioClientTransport(p)) });
  const { call } = session({ callTool: (params) => client.callTool(params, undefined, { timeout: 600000 }) });
  const ok = async (tool, args) => {
    const r = await call(tool, args);
    if (r.isError) throw new Error(`${tool}: ${e2e.textOf(r)}`);
    return e2e.replyOf(r);
  };
  try {
    const { mission_id } = await ok("new_miz", { terrain: "Caucasus" });
    const built = await build(ok, mission_id);
    const [id, group_id] = Array.isArray(built) ? built : [mission_id, built];
    const held = kib(transport.pid, "VmRSS");
    writeFileSync(`/proc/${transport.pid}/clear_refs`, "5");
    const cpu_before = cpu(transport.pid);
    let made;
    const t = await timed(async () => (made = await ok("add_flight_kneeboard", { mission_id: id, group_id, pages: ["card"] })));
    const peak = kib(transport.pid, "VmHWM");
    const cpu_ms = cpu(transport.pid) - cpu_before;
    const f = made.flights[0];
    console.log(`| ${what} | ${f.pages.length} | ${f.card_rows_not_printed.toLocaleString("en")} | ${ms(t)} | ${cpu_ms} ms | ` +
      `${(held / 1024).toFixed(0)} MiB | ${(peak / 1024).toFixed(0)} MiB |`);
  } finally {
    await client.close();
  }
}

const flight = async (ok, mission_id, name) =>
  (await ok("create_untasked_flight", { mission_id, name, aircraft_type: "F-16C_50", coalition: "blue", country: "USA",
    airdrome_id: 22, count: 2 })).group_id;

console.log("| flight | card pages | rows not printed | call | server CPU | resident before | peak during the call |\n|---|---|---|---|---|---|---|");
await measure("name of 1,000 characters, 1,000 waypoints named with 1,000 characters", async (ok, mission_id) => {
  const group_id = await flight(ok, mission_id, "V".repeat(1000));
  const waypoints = Array.from({ length: 1000 }, (_, i) => ({
    position: { x: -330000 + 200 * i, y: 640000 }, altitude_m: 6000, name: `${i} ${"W".repeat(990)}`,
  }));
  await ok("set_route", { mission_id, group_id, waypoints });
  return group_id;
});
await measure("one waypoint named with an unbroken 100,000 characters", async (ok, mission_id) => {
  // The name is edited into the saved file, past what the tools take, and the file opened again.
  const group_id = await flight(ok, mission_id, "Viper");
  await ok("add_waypoint", { mission_id, group_id, position: { x: -330000, y: 640000 }, altitude_m: 6000, name: "LONGNAME" });
  const saved = join(scratch, "long-name.miz");
  await ok("save_miz", { mission_id, path: saved });
  writeFileSync(saved, zip(unzipped(saved, { bytes: true }).map(([name, data]) =>
    [name, name === "mission" ? data.toString("utf8").replace("LONGNAME", "W".repeat(100000)) : data])));
  const reopened = (await ok("open_miz", { path: saved })).mission_id;
  return [reopened, group_id];
});
