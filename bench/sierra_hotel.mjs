// Times the calls that read many flights' starts, and the moves of a ship and a ground group and a ship's new
// waypoint, on the shared SierraHotel_Training_Mission_04.miz (182 groups: 70 plane and 37 helicopter flights,
// parked at airfields and on FARPs), each in a fresh server that has just
// opened a copy of the file. Run by hand:
//   node bench/sierra_hotel.mjs [path-to-wendral]   (default build/wendral; RUNS= the repetitions, default 5;
//   ONLY= a text the timed calls' names hold, to time those alone)
// Wall times of whole round trips (client, pipe, server), medians; noisy on a shared machine.
import { copyFileSync, existsSync } from "node:fs";
import { join } from "node:path";
import { e2e, median, ms, runs, timed } from "./support.mjs";

const { connectClient, closeAll, makeScratch, serverEnv, session, sharedFixtures } = e2e;
const source = join(sharedFixtures, "miz", "SierraHotel_Training_Mission_04.miz");
if (!existsSync(source)) {
  console.log(`no ${source}: nothing to time`);
  process.exit(0);
}
const scratch = makeScratch("wendral-bench-sierra-");

// [what, the call, what is done before it, untimed]: `f` holds the first plane flight of fewer than four parked at an airfield, its airfield,
// the first FARP, and the first ship and vehicle groups with their first and last waypoints.
const cases = [
  ["`validate`", (ok, mission_id) => ok("validate", { mission_id })],
  ["`set_airbase_coalition` of the flight's airfield, to blue then neutral", async (ok, mission_id, f) => {
    for (const coalition of ["blue", "neutral"]) await ok("set_airbase_coalition", { mission_id, airdrome_id: f.field, coalition });
  }],
  ["the same once every flight is cloned twice", async (ok, mission_id, f) => {
    for (const coalition of ["blue", "neutral"]) await ok("set_airbase_coalition", { mission_id, airdrome_id: f.field, coalition });
  }, async (call, mission_id, groups) => {
    // A clone refused (no stand or pad left for it) is left out.
    for (const g of groups.filter((g) => g.category === "plane" || g.category === "helicopter"))
      for (let i = 0; i < 2; i++) await call("clone_group", { mission_id, group_id: g.group_id });
  }],
  ["`list_parking_spots` of the flight's airfield", (ok, mission_id, f) => ok("list_parking_spots", { mission_id, airdrome_id: f.field })],
  ["`add_unit_to_group` of the flight", (ok, mission_id, f) => ok("add_unit_to_group", { mission_id, group_id: f.flight })],
  ["`delete_group` of a FARP", (ok, mission_id, f) => ok("delete_group", { mission_id, group_id: f.farp })],
  ["`clone_group` of the flight", (ok, mission_id, f) => ok("clone_group", { mission_id, group_id: f.flight })],
  ["`move_group` of the carrier, 1 km north", (ok, mission_id, f) => ok("move_group", { mission_id, group_id: f.ship.group_id,
    position: { x: f.ship.x + 1000, y: f.ship.y } })],
  ["`move_group` of a ground group, 100 m north", (ok, mission_id, f) => ok("move_group", { mission_id,
    group_id: f.ground.group_id, position: { x: f.ground.x + 100, y: f.ground.y } })],
  // The same moves once a first move, untimed, has read the map's shoreline, which the first water or land check of
  // a server reads.
  ["`move_group` of the carrier, 1 km north, after a move", (ok, mission_id, f) => ok("move_group", { mission_id,
    group_id: f.ship.group_id, position: { x: f.ship.x + 1000, y: f.ship.y } }), (call, mission_id, groups, f) =>
    call("move_group", { mission_id, group_id: f.ship.group_id, position: { x: f.ship.x - 1000, y: f.ship.y } })],
  ["`move_group` of a ground group, 100 m north, after a move", (ok, mission_id, f) => ok("move_group", { mission_id,
    group_id: f.ground.group_id, position: { x: f.ground.x + 100, y: f.ground.y } }), (call, mission_id, groups, f) =>
    call("move_group", { mission_id, group_id: f.ground.group_id, position: { x: f.ground.x - 100, y: f.ground.y } })],
  ["`add_waypoint` of the carrier, 5 km north of its last", (ok, mission_id, f) => ok("add_waypoint", { mission_id,
    group_id: f.ship.group_id, position: { x: f.ship.last.x + 5000, y: f.ship.last.y } })],
];

try {
  console.log(`| call | median of ${runs} |\n|---|---|`);
  for (const [what, call, before] of cases.filter(([what]) => what.includes(process.env.ONLY ?? ""))) {
    const times = [];
    for (let i = 0; i < runs; i++) {
      const path = join(scratch, `copy-${i}.miz`);
      copyFileSync(source, path);
      const client = await connectClient({ name: "bench-sierra", env: serverEnv(scratch) });
      try {
        const { ok, call: raw } = session(client);
        const mission_id = (await ok("open_miz", { path })).mission_id;
        const groups = (await ok("list_groups", { mission_id })).result;
        const f = { farp: groups.find((g) => g.category === "static" && /FARP/i.test(g.name))?.group_id };
        for (const g of groups.filter((g) => g.category === "plane" && g.unit_count < 4)) {
          const [w0] = (await ok("get_route", { mission_id, group_id: g.group_id })).waypoints;
          if (w0?.action !== "From Parking Area" || w0.airdromeId == null) continue;
          [f.flight, f.field] = [g.group_id, w0.airdromeId];
          break;
        }
        // The first ship group (the carrier) and the first vehicle group, where their waypoints 0 stand.
        for (const [key, category] of [["ship", "ship"], ["ground", "vehicle"]]) {
          const g = groups.find((g) => g.category === category);
          const points = (await ok("get_route", { mission_id, group_id: g.group_id })).waypoints;
          f[key] = { group_id: g.group_id, x: points[0].x, y: points[0].y, last: points[points.length - 1] };
        }
        if (before) await before(raw, mission_id, groups, f);
        times.push(await timed(() => call(ok, mission_id, f)));
      } finally {
        await client.close();
      }
    }
    console.log(`| ${what} | ${ms(median(times))} |`);
  }
} finally {
  await closeAll([], scratch);
}
