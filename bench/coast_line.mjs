// A vehicle line laid out from Batumi's shore over the sea without a terrain pack, through the official MCP client:
// the 99 tanks of add_vehicle_group's longest line, heading south, most of them over water and each moved to the
// nearest land the shipped shoreline finds. Run by hand:
//   node bench/coast_line.mjs [path-to-wendral]   (default build/wendral; RUNS= sets the repetitions, default 5)
// Wall times of whole round trips (client, pipe, server), medians; noisy on a shared machine.
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { e2e, median, ms, runs, timed } from "./support.mjs";

const { connectClient, closeAll, makeScratch, serverEnv, session } = e2e;
const scratch = makeScratch("wendral-bench-coast-");
mkdirSync(join(scratch, "DCS", "Missions"), { recursive: true });
const client = await connectClient({ name: "bench-coast", env: serverEnv(scratch) });
const { ok } = session(client);
try {
  const id = (await ok("new_miz", { terrain: "Caucasus" })).mission_id;
  for (const lon of [41.642, 41.64, 41.638]) {
    const times = [];
    let moved = 0;
    for (let i = 0; i < runs; i++)
      times.push(await timed(async () => {
        const r = await ok("add_vehicle_group", { mission_id: id, coalition: "blue", country: "USA",
          vehicle_type: "M-1 Abrams", name: `Line ${lon} ${i}`, position: { lat: 41.65, lon }, count: 99,
          heading: 180, formation: "line" });
        moved = r.units_moved_to_land.length;
      }));
    console.log(`lead at 41.65 N ${lon} E, ${moved} tanks moved to land: ${ms(median(times))}`);
  }
} finally {
  await closeAll([client], scratch);
}
