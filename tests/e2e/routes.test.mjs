// End-to-end: routes read, edited, saved, reopened and read back through the official MCP client.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { existsSync } from "node:fs";
import { join } from "node:path";
import { sharedFixtures, makeScratch, serverEnv, connectClient, closeAll, textOf, replyOf, session } from "./support.mjs";

const fixture = join(sharedFixtures, "miz", "Mission_with_required_modules.miz");

let client;
let scratch;

before(async () => {
  scratch = makeScratch("wendral-e2e-routes-");
  client = await connectClient({ name: "wendral-e2e-routes", env: serverEnv(scratch, { DCS_INSTALL_PATH: join(scratch, "no-install") }) });
});

after(() => closeAll([client], scratch));

const { call, ok, refused } = session(() => client);
const timing = (route) => route.waypoints.map((w) => [w.type, Math.round(w.x), Math.round(w.y), w.speed, w.ETA,
  w.ETA_locked, w.speed_locked]);

test("the route tools are listed in their order", async () => {
  const names = (await client.listTools()).tools.map((t) => t.name);
  const at = (n) => names.indexOf(n);
  for (const n of ["get_route", "add_waypoint", "remove_waypoint", "set_route", "modify_waypoint"])
    assert.ok(at(n) >= 0, `${n} is not listed`);
  assert.ok(at("get_route") < at("add_waypoint") && at("add_waypoint") < at("remove_waypoint") &&
    at("remove_waypoint") < at("set_route") && at("set_route") < at("modify_waypoint"));
  const schema = (await client.listTools()).tools.find((t) => t.name === "get_route").inputSchema;
  assert.ok("mission_id" in schema.properties);
});

test("a flight's route on an editor-saved mission is edited, saved, reopened and read back", async (t) => {
  if (!existsSync(fixture)) return t.skip("no shared fixture missions");
  const id = (await ok("open_miz", { path: fixture })).mission_id;
  const start = await ok("get_route", { mission_id: id, group_id: 1 });
  assert.equal(start.waypoint_count, 1);
  assert.equal(start.waypoints[0].type, "TakeOffParking");
  assert.ok(start.waypoints[0].tasks.length > 0 && start.waypoints[0].tasks[0].index === 0);
  const option = start.waypoints[0].tasks.find((t) => t.task_type === "Option");
  assert.ok(option && Number.isInteger(option.option_id) && option.auto === true, JSON.stringify(option));
  assert.equal(option.option_name, null, "no installation, no action table");

  // Refusals change nothing.
  await refused("add_waypoint", { mission_id: id, group_id: 1, position: { x: -5000, y: -40000 }, index: 0 },
    /^index=0 would insert a waypoint BEFORE the group's spawn, and nothing was changed\./);
  await refused("add_waypoint", { mission_id: id, group_id: 1, position: { x: -5000, y: -40000 }, type: "Warp" },
    /Unknown waypoint type 'Warp'\. Valid types: 'Cone', .*'Fly Over Point', .*'Turning Point', 'Vee'\./);
  await refused("add_waypoint", { mission_id: id, group_id: 1, position: { x: -5000, y: -40000 }, type: "Land",
    airdrome_id: 9999 }, /^airdrome_id 9999 is not an airfield on this map; list_airfields lists them\. Nothing was changed\.$/);
  await refused("add_waypoint", { mission_id: id, group_id: 1, position: { x: -5000, y: -40000 }, speed_kmh: -5 },
    /speed_kmh/);
  await refused("add_waypoint", { mission_id: id, group_id: 1, position: { x: -5000, y: -40000 }, ETA: 900 },
    /^Adding this waypoint would leave this group with a route the DCS Mission Editor refuses to save\. Nothing was changed\.\n  The resulting route: waypoints 1-1 all have speed_locked=true/);
  await refused("add_waypoint", { mission_id: id, group_id: 1, position: { x: -5000, y: -40000 },
    type: "Land", airdrome_id: 7, pad_group_id: 5 }, /^airdrome_id and pad_group_id both name where the flight lands; give one\. Nothing was changed\.$/);
  await refused("get_route", { mission_id: id, group_id: 99999 },
    /^group_id 99999 is not a group in this mission; list_groups lists them\.$/);
  assert.deepEqual(timing(await ok("get_route", { mission_id: id, group_id: 1 })), timing(start));

  const added = await ok("add_waypoint", { mission_id: id, group_id: 1, position: { x: -5000, y: -40000 } });
  assert.equal(added.inserted_at, 1);
  assert.ok(added.default_speed.speed_kmh > 0);
  const landing = await ok("add_waypoint", { mission_id: id, group_id: 1, position: { x: 0, y: 0 }, type: "Land",
    airdrome_id: 7 });
  assert.equal(landing.airfield.snapped_to_airfield, true);
  assert.notEqual(Math.round(landing.waypoint.x), 0, "the landing is on the airfield, not where it was asked");
  // No index goes before the terminal landing, keeping it last.
  const mid = await ok("add_waypoint", { mission_id: id, group_id: 1, position: { x: -3000, y: -35000 },
    speed_kmh: 400, altitude_m: 3000, name: "IP" });
  assert.equal(mid.inserted_at, 2);
  assert.equal(mid.route_length, 4);

  await refused("modify_waypoint", { mission_id: id, group_id: 1, waypoint_index: 0, ETA: 60 },
    /^waypoint 0's arrival time IS the group's start_time/);
  await refused("modify_waypoint", { mission_id: id, group_id: 1, waypoint_index: 4, name: "x" },
    /^waypoint_index 4 out of range \(group has 4 waypoints, 0-3\)\. Nothing was changed\.$/);
  await refused("modify_waypoint", { mission_id: id, group_id: 1, waypoint_index: 0, ETA_locked: false },
    /^waypoint 0 is this route's only ETA-locked waypoint/);
  await refused("modify_waypoint", { mission_id: id, group_id: 1, waypoint_index: 2, ETA: 30, speed_locked: false },
    /cannot reach/);
  // A fixed time on target with the speed into it unlocked: the speed is solved for it.
  const timed = await ok("modify_waypoint", { mission_id: id, group_id: 1, waypoint_index: 2, ETA: 1800,
    speed_locked: false });
  assert.deepEqual(timed.updated, ["ETA", "speed_locked"]);
  assert.equal(timed.waypoint.ETA, 1800);
  assert.equal(timed.waypoint.ETA_locked, true);
  assert.ok(Number.isInteger(timed.waypoint.speed), "a solved speed is stored rounded");

  await refused("remove_waypoint", { mission_id: id, group_id: 1, waypoint_index: 0 },
    /^waypoint 0 of 'Alpha-1' is where the group comes into existence/);
  await refused("remove_waypoint", { mission_id: id, group_id: 1, waypoint_index: -1 },
    /^'Alpha-1' has waypoints 0 to 3; there is no waypoint -1\. Nothing was changed\.$/);
  // A speed above the airframe's maximum is written as asked and advised.
  const fast = await ok("modify_waypoint", { mission_id: id, group_id: 1, waypoint_index: 1, speed_kmh: 900 });
  assert.equal(Math.round(fast.waypoint.speed * 3.6), 900);
  assert.deepEqual(fast.speed_advisories.map((a) => a.code), ["speed_above_airframe_maximum"]);
  assert.equal(fast.warnings.at(-1).code, "speed_above_airframe_maximum");
  const removed = await ok("remove_waypoint", { mission_id: id, group_id: 1, waypoint_index: 1 });
  assert.equal(removed.route_length, 3);
  assert.equal(removed.removed.type, "Turning Point");

  const before = await ok("get_route", { mission_id: id, group_id: 1 });
  const path = join(scratch, "flight.miz");
  await ok("save_miz", { mission_id: id, path });
  const again = (await ok("open_miz", { path })).mission_id;
  const after = await ok("get_route", { mission_id: again, group_id: 1 });
  assert.deepEqual(timing(after), timing(before));
  assert.equal(after.waypoints[1].name, "IP");
  assert.equal(after.waypoints[1].ETA, 1800);
});

test("opening and saving a fixture mission keeps every arrival time", async (t) => {
  if (!existsSync(fixture)) return t.skip("no shared fixture missions");
  const id = (await ok("open_miz", { path: fixture })).mission_id;
  const list = (await call("list_groups", { mission_id: id })).structuredContent.result;
  const ids = list.filter((g) => g.category !== "static").map((g) => g.group_id).slice(0, 40);
  const read = async (mid) => Promise.all(ids.map(async (g) => timing(await ok("get_route", { mission_id: mid, group_id: g }))));
  const before = await read(id);
  const path = join(scratch, "untouched.miz");
  await ok("save_miz", { mission_id: id, path });
  const again = (await ok("open_miz", { path })).mission_id;
  assert.deepEqual(await read(again), before);
});

test("a new mission's ground route is built, saved, reopened and read back", async () => {
  const id = (await ok("new_miz", { terrain: "Caucasus" })).mission_id;
  const made = await ok("add_vehicle_group", { mission_id: id, coalition: "blue", country: "USA",
    vehicle_type: "M-1 Abrams", name: "Column", position: { x: -300000, y: 650000 } });
  const gid = made.group_id;
  await refused("add_waypoint", { mission_id: id, group_id: gid, position: { x: -299000, y: 650000 },
    alt_type: "RADIO" }, /^alt_type='RADIO' is for aircraft, and this is a vehicle group\. Nothing was changed\./);
  await refused("add_waypoint", { mission_id: id, group_id: gid, position: { x: -299000, y: 650000 },
    type: "On Railroads" }, /is the action of a train's waypoints, and this group is not a train/);
  await refused("add_waypoint", { mission_id: id, group_id: gid, position: { x: -299000, y: 650000 },
    altitude_m: 50000 }, /altitude_m/);
  const first = await ok("add_waypoint", { mission_id: id, group_id: gid, position: { x: -299000, y: 650000 },
    type: "On Road" });
  // After a stopped start the editor's first leg is 20 km/h.
  assert.equal(first.default_speed.speed_kmh, 20);
  assert.equal(first.default_speed.taken_from, "the Mission Editor's first leg after a stopped start");
  const second = await ok("add_waypoint", { mission_id: id, group_id: gid, position: { x: -298000, y: 650000 } });
  assert.equal(second.waypoint.action, "On Road", "a vehicle's new waypoint keeps the route's action");
  assert.ok(Math.abs(second.waypoint.ETA - 360) < 1e-6, `ETA ${second.waypoint.ETA}`);

  await refused("set_route", { mission_id: "nope", group_id: gid, waypoints: [] },
    /^set_route requires at least one waypoint\. Nothing was changed\.$/);
  const set = await ok("set_route", { mission_id: id, group_id: gid, waypoints: [
    { position: { x: -300000, y: 650000 } },
    { position: { x: -299000, y: 650000 }, type: "On Road", speed_kmh: 36 },
    { position: { x: -298000, y: 650000 } },
  ] });
  assert.deepEqual(set.route.map((w) => w.action), ["Off Road", "On Road", "On Road"]);
  assert.equal(set.eta_auto_locked, true);
  assert.deepEqual(set.speed_advisories.map((a) => a.code), ["speed_maximum_not_held"]);
  assert.deepEqual(set.route.map((w) => w.ETA), [0, 100, 200]);

  const path = join(scratch, "new.miz");
  await ok("save_miz", { mission_id: id, path });
  const again = (await ok("open_miz", { path })).mission_id;
  const back = await ok("get_route", { mission_id: again, group_id: gid });
  assert.deepEqual(back.waypoints.map((w) => w.ETA), [0, 100, 200]);
  assert.deepEqual(back.waypoints.map((w) => w.speed_locked), [true, true, true]);
});

test("a flight lands on its carrier's deck, saved and reopened, and starts there after an edit", async () => {
  const id = (await ok("new_miz", { terrain: "Caucasus" })).mission_id;
  const csg = await ok("add_ship_group", { mission_id: id, coalition: "blue", country: "USA", ship_type: "PERRY",
    name: "CSG", position: { x: -320000, y: 560000 }, terrain_check: false });
  const carrier = await ok("add_ship_group", { mission_id: id, coalition: "blue", country: "USA", ship_type: "CVN_71",
    name: "Carrier", position: { x: -330000, y: 560000 }, terrain_check: false });
  const flight = await ok("create_cap_flight_v2", { mission_id: id, name: "Hornet", aircraft_type: "FA-18C_hornet",
    coalition: "blue", country: "USA", airdrome_id: 22, count: 2 });
  const gid = flight.group_id;
  await refused("add_waypoint", { mission_id: id, group_id: gid, position: { x: 0, y: 0 }, type: "Land",
    pad_group_id: csg.group_id }, /^Group \d+ \('CSG'\) has no unit a plane can take off from or land on\. It contains: \d+ \(PERRY\)\. A ship needs a non-zero plane_num; .* Nothing was changed\.$/);
  await refused("add_waypoint", { mission_id: id, group_id: gid, position: { x: 0, y: 0 }, type: "Turning Point",
    pad_group_id: carrier.group_id }, /^pad_group_id is only valid on a landing waypoint/);
  const landed = await ok("add_waypoint", { mission_id: id, group_id: gid, position: { x: 0, y: 0 }, type: "Land",
    pad_group_id: carrier.group_id });
  assert.equal(landed.pad.pad_unit_type, "CVN_71");
  assert.equal(landed.pad.altitude_source, "sea level");
  assert.equal(Math.round(landed.waypoint.x), -330000, "snapped onto the carrier, whatever position was passed");

  const path = join(scratch, "deck.miz");
  await ok("save_miz", { mission_id: id, path });
  const again = (await ok("open_miz", { path })).mission_id;
  const back = await ok("get_route", { mission_id: again, group_id: gid });
  const last = back.waypoints.at(-1);
  assert.equal(last.type, "Land");
  assert.equal(Math.round(last.x), -330000);

  const moved = await ok("modify_waypoint", { mission_id: again, group_id: gid, waypoint_index: 0,
    type: "TakeOffParking", pad_group_id: carrier.group_id });
  assert.equal(moved.warnings[0].code, "spawn_relinked", JSON.stringify(moved.warnings));
  assert.equal(moved.warnings[0].start.pad_unit_type, "CVN_71");
});
