// Drives the server through the official MCP client: add_flight_kneeboard of one flight, its card and its map
// (made again each run, so each run replaces the pages before), warm, for a new mission's two-waypoint flight and
// for the player flights of TTI_GC_SC_1.68a.miz (shared with the other side's pilots of their types). Run by hand:
//   node bench/kneeboard_pages.mjs [path-to-wendral]   (default build/wendral; RUNS= sets the repetitions, default 5)
// Wall times of whole round trips (client, pipe, server), medians; noisy on a shared machine.
import { existsSync } from "node:fs";
import { join } from "node:path";
import { e2e, median, ms, runs, timed } from "./support.mjs";

const { connectClient, closeAll, makeScratch, serverEnv, session, sharedFixtures } = e2e;
const fixture = join(sharedFixtures, "miz", "TTI_GC_SC_1.68a.miz");
const pages = process.env.PAGES ? process.env.PAGES.split(",") : ["card", "map"];

const scratch = makeScratch("wendral-bench-kneeboard-");
const client = await connectClient({ name: "bench-kneeboard", env: serverEnv(scratch) });
const { ok } = session(client);
async function measure(mission_id, group_id) {
  const args = { mission_id, group_id, pages, share_with_other_sides: true };
  await ok("add_flight_kneeboard", args);  // warm
  const times = [];
  for (let i = 0; i < runs; i++) times.push(await timed(() => ok("add_flight_kneeboard", args)));
  return median(times);
}
try {
  console.log(`| flight | pages | median |\n|---|---|---|`);
  const { mission_id } = await ok("new_miz", { terrain: "Caucasus" });
  const made = await ok("create_untasked_flight", { mission_id, name: "Viper", aircraft_type: "F-16C_50",
    coalition: "blue", country: "USA", airdrome_id: 22, count: 2 });
  await ok("add_waypoint", { mission_id, group_id: made.group_id, position: { x: -330000, y: 640000 }, altitude_m: 6000 });
  console.log(`| new mission, 2 waypoints | ${pages.join(" + ")} | ${ms(await measure(mission_id, made.group_id))} |`);
  if (existsSync(fixture)) {
    const id = (await ok("open_miz", { path: fixture })).mission_id;
    const all = await ok("add_flight_kneeboard", { mission_id: id, all_player_flights: true, pages, share_with_other_sides: true });
    const times = [];
    for (const f of all.flights.slice(0, 10)) times.push(await measure(id, f.group_id));
    console.log(`| TTI, median of its first ${times.length} player flights | ${pages.join(" + ")} | ${ms(median(times))} |`);
  }
} finally {
  await closeAll([client], scratch);
}
