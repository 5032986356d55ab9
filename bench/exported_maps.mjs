// The airfields packed from the per-map exports (Kola, GermanyCW, Iraq) against a map of the Mission Editor's own tables
// (Syria), through the official MCP client. Per map, in a fresh server each run: open_miz of a saved mission of the
// map, list_airfields and a parked flight of four (at the first airfield listed with 20 stands), first in the
// server and then three times more; then the resident memory of another fresh server after a new_miz of the map.
// Run by hand:
//   node bench/exported_maps.mjs [path-to-wendral]   (default build/wendral; RUNS= sets the repetitions, default 5)
// Wall times of whole round trips (client, pipe, server), medians; noisy on a shared machine.
import { readFileSync, statSync } from "node:fs";
import { join } from "node:path";
import { e2e, median, ms, runs, timed } from "./support.mjs";

const { connectClient, closeAll, makeScratch, serverEnv, session } = e2e;
const { StdioClientTransport } = await import(join(e2e.here, "node_modules/@modelcontextprotocol/sdk/dist/esm/client/stdio.js"));
const MAPS = [
  ["Syria", "F-16C_50", "blue", "USA"],
  ["GermanyCW", "F-16C_50", "blue", "USA"],
  ["Kola", "MiG-29S", "red", "Russia"],
  ["Iraq", "F-16C_50", "blue", "USA"],
];

const scratch = makeScratch("wendral-bench-maps-");
const env = serverEnv(scratch, { DCS_INSTALL_PATH: join(scratch, "no-install") });
let held;
const transport = (params) => (held = new StdioClientTransport(params));
const rss = () => Number(/VmRSS:\s+(\d+)/.exec(readFileSync(`/proc/${held.pid}/status`, "utf8"))[1]) / 1024;
const listOf = (r) => (Array.isArray(r) ? r : r.result);

try {
  const rows = [];
  for (const [terrain, aircraft_type, coalition, country] of MAPS) {
    // The mission each run opens: the new mission of the map, saved once.
    const path = join(scratch, `${terrain}.miz`);
    {
      const c = await connectClient({ name: "bench-maps", env });
      const { ok } = session(c);
      await ok("save_miz", { mission_id: (await ok("new_miz", { terrain })).mission_id, path });
      await c.close();
    }
    // The first call of each kind in a fresh server (it reads the map's record and shoreline), then the same calls
    // on later sessions of that server.
    const first = { open: [], list: [], flight: [] }, later = { open: [], list: [], flight: [] }, mem = [];
    let airfields = 0;
    for (let i = 0; i < runs; i++) {
      const c = await connectClient({ name: "bench-maps", env });
      const { ok } = session(c);
      for (let k = 0; k < 4; k++) {
        const into = k === 0 ? first : later;
        let id, fields;
        into.open.push(await timed(async () => { id = (await ok("open_miz", { path })).mission_id; }));
        into.list.push(await timed(async () => { fields = listOf(await ok("list_airfields", { mission_id: id })); }));
        airfields = fields.length;
        const home = fields.find((f) => f.parking_total >= 20);
        into.flight.push(await timed(() => ok("create_cap_flight_v2", {
          mission_id: id, name: "CAP", aircraft_type, coalition, country, airdrome_id: home.id, count: 4,
        })));
      }
      await c.close();
      const fresh = await connectClient({ name: "bench-maps", env, transport });
      await session(fresh).ok("new_miz", { terrain });
      mem.push(rss());
      await fresh.close();
    }
    rows.push([terrain, airfields, first, later, median(mem)]);
  }
  console.log(`catalogue: data/ed_airfield_data.json ${statSync(new URL("../data/ed_airfield_data.json", import.meta.url)).size} bytes`);
  console.log("| map | airfields | open_miz | list_airfields | parked flight of four | RSS after new_miz |");
  console.log("|---|---|---|---|---|---|");
  const both = (t, key) => `${ms(median(t[0][key]))} / ${ms(median(t[1][key]))}`;
  for (const [terrain, n, first, later, rss_mb] of rows)
    console.log(`| ${terrain} | ${n} | ${both([first, later], "open")} | ${both([first, later], "list")} | ` +
                `${both([first, later], "flight")} | ${rss_mb.toFixed(1)} MB |`);
} finally {
  await closeAll([], scratch);
}
