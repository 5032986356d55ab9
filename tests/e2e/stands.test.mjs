// End-to-end: airfield sides as the file's warehouses give them, stands freed the moment the mission frees them,
// pinned stands checked against statics, and aircraft laid out on a deck, through the official MCP client.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { existsSync } from "node:fs";
import { join } from "node:path";
import { sharedFixtures, makeScratch, serverEnv, connectClient, closeAll, textOf, session } from "./support.mjs";

const fixture = (name) => join(sharedFixtures, "miz", name + ".miz");

let scratch;
let client;
const { ok, call, refused } = session(() => client);

before(async () => {
  scratch = makeScratch("wendral-e2e-stands-");
  client = await connectClient({ name: "wendral-e2e-stands", env: serverEnv(scratch) });
});

after(() => closeAll([client], scratch));

const BATUMI = 22, KUTAISI = 25, SOGANLUG = 30, SENAKI = 23;
const listOf = (r) => (Array.isArray(r) ? r : r.result);
const newMission = async () => (await ok("new_miz", { terrain: "Caucasus" })).mission_id;
const sides = async (id) => Object.fromEntries(listOf(await ok("list_airfields", { mission_id: id })).map((f) => [f.id, f.coalition]));
const freeStands = async (id, airdrome_id, aircraft_type = "F-16C_50") =>
  listOf(await ok("list_parking_spots", { mission_id: id, airdrome_id, aircraft_type })).map((s) => s.parking_id);
const flight = (id, args) => ok("create_untasked_flight", {
  mission_id: id, name: "Viper", aircraft_type: "F-16C_50", coalition: "blue", country: "USA", ...args,
});

// Every section of the mission a save writes, and its warehouses, read through the client.
const SECTIONS = ["coalition", "coalitions", "triggers", "trig", "goals", "weather", "date", "start_time",
  "maxDictId", "groundControl", "result", "map", "version", "requiredModules", "failures", "forcedOptions"];
async function wholeMission(id) {
  const out = {};
  for (const path of SECTIONS) {
    const r = await call("get_raw_lua", { mission_id: id, path });
    out[path] = r.isError ? null : textOf(r);
  }
  out.warehouses = textOf(await call("list_warehouses", { mission_id: id }));
  out.info = textOf(await call("get_mission_info", { mission_id: id }));
  return out;
}

test("an opened mission's airfields take the sides its warehouses give, and a flight claims only a neutral one", async () => {
  const made = await newMission();
  await ok("set_airbase_coalition", { mission_id: made, airdrome_id: BATUMI, coalition: "red" });
  await ok("set_airbase_coalition", { mission_id: made, airdrome_id: KUTAISI, coalition: "blue" });
  const path = join(scratch, "sides.miz");
  await ok("save_miz", { mission_id: made, path });

  const cases = [
    // tool, side of the flight, airfield, the claim answered, the airfield's side after
    ["create_untasked_flight", "blue", BATUMI, null, "red"],
    ["create_cap_flight_v2", "blue", BATUMI, null, "red"],
    ["create_untasked_flight", "red", KUTAISI, null, "blue"],
    ["create_untasked_flight", "blue", KUTAISI, null, "blue"],
    ["create_untasked_flight", "red", SOGANLUG, { previous_coalition: "neutral", coalition: "red" }, "red"],
  ];
  for (const [tool, coalition, airdrome_id, claim, after] of cases) {
    const label = `${tool} ${coalition} at ${airdrome_id}`;
    const id = (await ok("open_miz", { path })).mission_id;
    const opened = await sides(id);
    assert.equal(opened[BATUMI], "red", label);
    assert.equal(opened[KUTAISI], "blue", label);
    assert.equal(Object.values(opened).filter((s) => s !== "neutral").length, 2, label);
    const r = await ok(tool, {
      mission_id: id, name: "Flight", aircraft_type: "F-16C_50", coalition, country: coalition === "blue" ? "USA" : "Russia",
      airdrome_id,
    });
    if (claim) assert.deepEqual({ previous_coalition: r.airbase_claimed.previous_coalition, coalition: r.airbase_claimed.coalition }, claim, label);
    else assert.equal(r.airbase_claimed, null, label);
    assert.equal((await sides(id))[airdrome_id], after, label);
    const stored = (await ok("list_warehouses", { mission_id: id })).airports.find((a) => a.airdrome_id === airdrome_id);
    assert.equal(stored.coalition, after.toUpperCase(), label);
  }
});

test("an editor-saved mission lists the sides its warehouses give", { skip: !existsSync(fixture("SierraHotel_Training_Mission_04")) && "no shared fixture missions" }, async () => {
  const id = (await ok("open_miz", { path: fixture("SierraHotel_Training_Mission_04") })).mission_id;
  const listed = await sides(id);
  const stored = (await ok("list_warehouses", { mission_id: id })).airports;
  assert.ok(stored.some((a) => a.coalition !== "NEUTRAL"), "the fixture gives some airfield a side");
  for (const a of stored) assert.equal(listed[a.airdrome_id], a.coalition.toLowerCase(), `airfield ${a.airdrome_id}`);
});

test("stands a flight leaves are free at once to the listing and to the next flight", async (t) => {
  const cases = [
    ["delete_group", (id, g) => ok("delete_group", { mission_id: id, group_id: g })],
    ["a runway start", (id, g) => ok("modify_waypoint", { mission_id: id, group_id: g, waypoint_index: 0, type: "TakeOff" })],
    ["an air start", (id, g) => ok("modify_waypoint", { mission_id: id, group_id: g, waypoint_index: 0, type: "Turning Point", altitude_m: 2000 })],
    ["another airfield", (id, g) => ok("modify_waypoint", { mission_id: id, group_id: g, waypoint_index: 0, airdrome_id: SENAKI })],
  ];
  for (const [label, release] of cases) await t.test(label, async () => {
    const id = await newMission();
    const all = await freeStands(id, SOGANLUG);
    assert.ok(all.length >= 4 && all.length < 8, `${label}: Soganlug has room for one four-ship (${all.length})`);
    const first = await flight(id, { airdrome_id: SOGANLUG, count: 4 });
    assert.equal((await freeStands(id, SOGANLUG)).length, all.length - 4, label);
    await release(id, first.group_id);
    assert.deepEqual(await freeStands(id, SOGANLUG), all, `${label}: the four stands are listed free`);
    const next = await flight(id, { name: "Next", airdrome_id: SOGANLUG, count: 4 });
    assert.equal(next.spawn.allocated_parking.length, 4, label);
  });
});

test("a pinned stand under a static is refused by both tools and the mission stays as it was", { skip: !existsSync(fixture("Mission_with_required_modules")) && "no shared fixture missions" }, async () => {
  // Normandy airfield 7: a Willys_MB static stands on stand 29.
  const id = (await ok("open_miz", { path: fixture("Mission_with_required_modules") })).mission_id;
  const stands = listOf(await ok("list_parking_spots", { mission_id: id, airdrome_id: 7 }));
  assert.equal(stands.find((s) => s.parking_id === 29).free, false);
  const parked = await ok("create_untasked_flight", {
    mission_id: id, name: "Mustang", aircraft_type: "P-51D", coalition: "blue", country: "USA", airdrome_id: 7,
  });
  const before = await wholeMission(id);
  const cases = [
    ["create_untasked_flight", { name: "Pinned", aircraft_type: "P-51D", coalition: "blue", country: "USA", airdrome_id: 7, parking_ids: [29] },
      /^parking_ids stand 29 at .* is held by the static '.*' \('.*'\)\. Nothing was built\./],
    ["add_unit_to_group", { group_id: parked.group_id, parking_ids: [29] },
      /^Parking slot crossroad_idx=29 at .* is already occupied \(unit id \d+\)\. It is held by the static '.*' \('.*'\)\. Nothing was added\.$/],
  ];
  for (const [tool, args, pattern] of cases) await refused(tool, { mission_id: id, ...args }, pattern);
  assert.deepEqual(await wholeMission(id), before);
});

test("aircraft on a deck are laid out 10 m apart on the ship's heading, and ships added to a group clear each other", async () => {
  // The offsets (north, east) of a four-ship from the carrier, by the carrier's heading.
  const cases = [
    [0, [[0, 0], [0, 10], [-10, 0], [-10, 10]]],
    [90, [[0, 0], [-10, 0], [0, -10], [-10, -10]]],
  ];
  for (const [heading, offsets] of cases) {
    const id = await newMission();
    const at = { x: -380000, y: 500000 };
    const carrier = await ok("add_ship_group", {
      mission_id: id, coalition: "blue", country: "USA", ship_type: "CVN_71", name: "CSG", position: at, heading,
      terrain_check: false,
    });
    const built = await ok("create_untasked_flight", {
      mission_id: id, name: "Deck", aircraft_type: "FA-18C_hornet", coalition: "blue", country: "USA",
      pad_group_id: carrier.group_id, count: 4,
    });
    // A flight moved onto the deck from an airfield is laid out the same way.
    const moved = await flight(id, { name: "Moved", aircraft_type: "FA-18C_hornet", airdrome_id: BATUMI, count: 4 });
    await ok("modify_waypoint", { mission_id: id, group_id: moved.group_id, waypoint_index: 0, pad_group_id: carrier.group_id });
    for (const g of [built.group_id, moved.group_id]) {
      const units = Object.values((await ok("get_group", { mission_id: id, group_id: g })).units);
      const got = units.map((u) => [Math.round(u.x - at.x), Math.round(u.y - at.y)]);
      assert.deepEqual(got, offsets, `heading ${heading}, group ${g}`);
    }
    // A frigate added to the carrier's group stands clear of the carrier's 332.9 m hull and its own 137.5 m.
    const grown = await ok("add_unit_to_group", { mission_id: id, group_id: carrier.group_id, unit_type: "PERRY", count: 2 });
    assert.equal(grown.total_unit_count, 3);
    const ships = Object.values((await ok("get_group", { mission_id: id, group_id: carrier.group_id })).units);
    assert.deepEqual(ships.map((u) => Math.round((u.y - at.y) * 10) / 10), [0, 255.2, 412.7]);
  }
});
