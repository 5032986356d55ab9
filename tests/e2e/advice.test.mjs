// End-to-end: what the replies and descriptions advise is what the tools do: a flight builder's word on set_route,
// the way remove_waypoint points for each kind of start, the maps new_miz names, and the default speed of an orbit.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { existsSync } from "node:fs";
import { join } from "node:path";
import { sharedFixtures, makeScratch, serverEnv, connectClient, closeAll, session } from "./support.mjs";

const install = join(sharedFixtures, "dcs-install");
const haveInstall = existsSync(join(install, "MissionEditor"));

let client;
let scratch;

before(async () => {
  scratch = makeScratch("wendral-e2e-advice-");
  client = await connectClient({ name: "wendral-e2e-advice",
    env: serverEnv(scratch, { DCS_INSTALL_PATH: haveInstall ? install : join(scratch, "no-install") }) });
});

after(() => closeAll([client], scratch));

const { ok, refused } = session(() => client);
const BATUMI = 22;
const description = async (name) => (await client.listTools()).tools.find((t) => t.name === name).description;

test("a flight builder's word on set_route is what set_route does with waypoint 0's automatic actions", async (t) => {
  if (!haveInstall) return t.skip("no shared game install");
  const { mission_id } = await ok("new_miz", { terrain: "Caucasus" });
  const made = await ok("create_cap_flight_v2", { mission_id, name: "Viper", aircraft_type: "F-16C_50",
    coalition: "blue", country: "USA", airdrome_id: BATUMI, count: 2 });
  const automatic = made.waypoint0.attached.map((a) => a.action_id);
  assert.ok(automatic.length > 0);
  const why = made.next_step.do_not_call.why;
  assert.doesNotMatch(why, /discard/);
  assert.match(why, /carries waypoint 0's automatic actions over/);
  // Sent a route whose waypoint 0 brings no tasks, set_route keeps them, as the builder now says.
  const route = await ok("get_route", { mission_id, group_id: made.group_id });
  const wp0 = route.waypoints[0];
  const sent = await ok("set_route", { mission_id, group_id: made.group_id, waypoints: [
    { type: wp0.type, airdrome_id: wp0.airdromeId, position: { x: wp0.x, y: wp0.y } },
    { type: "Turning Point", position: { x: wp0.x + 20000, y: wp0.y }, altitude_m: 3000 }] });
  assert.ok(sent.warnings.some((w) => w.code === "automatic_tasks_kept"), JSON.stringify(sent.warnings));
  const after = await ok("get_route", { mission_id, group_id: made.group_id });
  assert.deepEqual(after.waypoints[0].tasks.map((task) => task.task_type), route.waypoints[0].tasks.map((task) => task.task_type));
});

test("remove_waypoint on waypoint 0 names only the tool that moves that start", async (t) => {
  if (!haveInstall) return t.skip("no shared game install");
  const { mission_id } = await ok("new_miz", { terrain: "Caucasus" });
  const flight = (name, extra) => ok("create_untasked_flight", { mission_id, name, aircraft_type: "F-16C_50",
    coalition: "blue", country: "USA", ...extra });
  const parked = await flight("Parked", { airdrome_id: BATUMI });
  const runway = await flight("Runway", { airdrome_id: BATUMI, start_type: "runway" });
  const air = await flight("Air", { airdrome_id: null, spawn_position: { x: -300000, y: 640000 }, spawn_altitude_m: 3000 });
  const armour = await ok("add_vehicle_group", { mission_id, name: "Armour", coalition: "blue", country: "USA",
    vehicle_type: "M-1 Abrams", position: { x: -281000, y: 646000 }, terrain_check: false });
  const starts = [
    // the group, its start, and whether move_group moves it
    [parked.group_id, "parked", false],
    [runway.group_id, "runway", false],
    [air.group_id, "air", true],
    [armour.group_id, "vehicle", true],
  ];
  for (const [group_id, start, movable] of starts) {
    const text = await refused("remove_waypoint", { mission_id, group_id, waypoint_index: 0 },
      /^waypoint 0 of '.*' is where the group comes into existence, and the Mission Editor does not remove it either\. Nothing was changed\. /);
    assert.equal(text.includes("move_group"), movable, `${start}: ${text}`);
    assert.ok(text.includes("modify_waypoint on waypoint 0"), `${start}: ${text}`);
    if (!movable) await refused("move_group", { mission_id, group_id, position: { x: -290000, y: 640000 } });
  }
  assert.doesNotMatch(await description("remove_waypoint"), /change a group's start with move_group or/);
});

test("new_miz names the catalogue's maps and still takes their other names", async () => {
  const text = await refused("new_miz", { terrain: "Atlantis" }, /^Unknown terrain 'Atlantis'\. /);
  const known = text.replace(/^.*Known in this install: /, "").replace(/\.$/, "").split(", ");
  for (const other of ["Germany", "SinaiMap", "GermanyColdWar"]) assert.ok(!known.includes(other), `${other}: ${text}`);
  for (const name of ["GermanyCW", "Sinai"].filter((n) => known.includes(n))) {
    const alias = name === "Sinai" ? "SinaiMap" : "Germany";
    assert.equal((await ok("new_miz", { terrain: alias })).mission.theater, name);
  }
  const doc = await description("new_miz");
  assert.match(doc, /\bSinai\b/);
  assert.doesNotMatch(doc, /SinaiMap/);
});

test("add_task's description gives the orbit speed an orbit without one takes", async (t) => {
  const doc = await description("add_task");
  assert.match(doc, /speed to half the smaller of the first unit's top speed and 1,000 km\/h \(600 km\/h when its top speed is not known\)/);
  if (!haveInstall) return t.skip("no shared game install to build a flight with");
  const { mission_id } = await ok("new_miz", { terrain: "Caucasus" });
  const made = await ok("create_untasked_flight", { mission_id, name: "Hold", aircraft_type: "F-16C_50",
    coalition: "blue", country: "USA", airdrome_id: null, spawn_position: { x: -300000, y: 640000 }, spawn_altitude_m: 3000 });
  await ok("add_waypoint", { mission_id, group_id: made.group_id, position: { x: -310000, y: 640000 }, speed_kmh: 800 });
  const added = await ok("add_task", { mission_id, group_id: made.group_id, waypoint_index: 1, task_type: "Orbit", params: {} });
  // The F-16C's top speed is above 1,000 km/h: the orbit flies at 500 km/h, not the waypoint's 800.
  assert.equal(Math.round(added.added_task.params.speed * 3.6), 500);
});
