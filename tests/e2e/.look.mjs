import { copyFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { makeScratch, serverEnv, connectClient, closeAll, session, sharedFixtures, unzipped } from "./support.mjs";
const scratch = makeScratch("h3look-");
const client = await connectClient({ name: "look", env: serverEnv(scratch) });
const { ok, call } = session(client);
const out = "/tmp/h3look";
async function dump(mission_id, tag) {
  const p = join(scratch, tag + ".miz");
  const r = await call("save_miz", { mission_id, path: p });
  if (r.isError) throw new Error(JSON.stringify(r));
  for (const [name, bytes] of unzipped(p, { bytes: true }))
    if (name.startsWith("KNEEBOARD/")) writeFileSync(join(out, tag + "__" + name.replaceAll("/", "_")), bytes);
}
{
  const { mission_id } = await ok("new_miz", { terrain: "Caucasus" });
  const made = await ok("create_untasked_flight", { mission_id, name: "Viper", aircraft_type: "F-16C_50",
    coalition: "blue", country: "USA", airdrome_id: 22, count: 2 });
  await ok("add_waypoint", { mission_id, group_id: made.group_id, position: { x: -330000, y: 640000 }, altitude_m: 6000 });
  await ok("add_waypoint", { mission_id, group_id: made.group_id, position: { x: -300000, y: 680000 }, altitude_m: 6000 });
  const r = await ok("add_flight_kneeboard", { mission_id, group_id: made.group_id, pages: ["card"] });
  console.log(JSON.stringify(r.flights[0].card, null, 1).slice(0, 3000));
  await dump(mission_id, "new");
}
for (const f of process.argv.slice(2)) {
  const copy = join(scratch, "x.miz");
  copyFileSync(join(sharedFixtures, "miz", f), copy);
  const { mission_id } = await ok("open_miz", { path: copy });
  const t0 = Date.now();
  const r = await ok("add_flight_kneeboard", { mission_id, all_player_flights: true, pages: ["card"] });
  console.log(f, r.flights.length, "flights", r.page_count, "pages", Date.now() - t0, "ms");
  await dump(mission_id, f.replace(".miz", ""));
}
await closeAll([client], scratch);
