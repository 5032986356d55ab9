// End-to-end: the units of a group a tool built, or whose route or units a tool changed, are saved facing along the
// route's first leg (heading the bearing from waypoint 0 to waypoint 1, psi its negative), as the Mission Editor
// saves them; a ground start, a manual heading and a one-point route keep the units' own headings, and so does an
// opened group no tool touched.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { existsSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { sharedFixtures, makeScratch, serverEnv, connectClient, closeAll, session, textOf, unzipped, zip } from "./support.mjs";

const install = join(sharedFixtures, "dcs-install");
const haveInstall = existsSync(join(install, "MissionEditor"));

let scratch, client, ok, call;

before(async () => {
  scratch = makeScratch("wendral-e2e-headings-");
  client = await connectClient({ name: "wendral-e2e-headings",
    env: serverEnv(scratch, { DCS_INSTALL_PATH: haveInstall ? install : join(scratch, "no-install") }) });
  ({ ok, call } = session(client));
});

after(() => closeAll([client], scratch));

const EAST = 1.5707963267949, SOUTH = 3.1415926535898;
const AT = { x: -300000, y: 650000 };
const east = (m) => ({ x: AT.x, y: AT.y + m });
const south = (m) => ({ x: AT.x - m, y: AT.y });

// The group named, as a save writes it (the raw read shows the mission as a save writes it).
async function savedGroup(mission_id, name) {
  const sides = JSON.parse(textOf(await call("get_raw_lua", { mission_id, path: "coalition" })));
  for (const s of Object.values(sides))
    for (const country of Object.values(s.country ?? {}))
      for (const category of ["plane", "helicopter", "vehicle", "ship"])
        for (const group of Object.values(country[category]?.group ?? {}))
          if (group.name === name) return group;
  assert.fail(`no group ${name}`);
}
// A group's units' [heading, psi] as a save writes them (psi null where a unit holds none).
const savedUnits = async (mission_id, name) =>
  Object.values((await savedGroup(mission_id, name)).units).map((u) => [u.heading, u.psi ?? null]);

const close = (got, want, what) => {
  assert.ok(got.length > 0, what);
  for (const [i, [heading, psi]] of got.entries()) {
    assert.ok(Math.abs(heading - want) < 1e-12, `${what}: unit ${i + 1} heading ${heading}, not ${want}`);
    if (psi !== null) assert.ok(Math.abs(psi + want) < 1e-12, `${what}: unit ${i + 1} psi ${psi}, not ${-want}`);
  }
};

test("a Hummer pair faces its first leg: due east Off Road, and south after a set_route, whatever it was built at", async () => {
  const mission_id = (await ok("new_miz", { terrain: "Caucasus" })).mission_id;
  const blue = { mission_id, coalition: "blue", country: "USA" };
  const east_pair = await ok("add_vehicle_group", { ...blue, name: "East", vehicle_type: "Hummer", count: 2, position: AT });
  await ok("add_waypoint", { mission_id, group_id: east_pair.group_id, position: east(1000), type: "Off Road" });
  const turned = await ok("add_vehicle_group", { ...blue, name: "South", vehicle_type: "Hummer", count: 2, heading: 90,
    position: { x: AT.x, y: AT.y + 5000 } });
  await ok("set_route", { mission_id, group_id: turned.group_id, waypoints: [
    { position: { x: AT.x, y: AT.y + 5000 }, type: "Off Road" }, { position: { x: AT.x - 1000, y: AT.y + 5000 }, type: "Off Road" }] });
  // On Road keeps the headings the units were placed with; so does a one-point group.
  const road = await ok("add_vehicle_group", { ...blue, name: "Road", vehicle_type: "Hummer", count: 2, heading: 90,
    position: { x: AT.x, y: AT.y + 10000 } });
  await ok("set_route", { mission_id, group_id: road.group_id, waypoints: [
    { position: { x: AT.x, y: AT.y + 10000 }, type: "On Road" }, { position: { x: AT.x - 1000, y: AT.y + 10000 }, type: "On Road" }] });
  await ok("add_vehicle_group", { ...blue, name: "Parked", vehicle_type: "Hummer", count: 2, heading: 90,
    position: { x: AT.x, y: AT.y + 15000 } });
  close(await savedUnits(mission_id, "East"), EAST, "Off Road due east");
  close(await savedUnits(mission_id, "South"), SOUTH, "built at 90, led south");
  close(await savedUnits(mission_id, "Road"), Math.PI / 2, "On Road keeps its own");
  close(await savedUnits(mission_id, "Parked"), Math.PI / 2, "one point keeps its own");
});

test("an F-16 two-ship air start faces due east after add_waypoint and south after set_route; a ground start keeps its own", async (t) => {
  if (!haveInstall) return t.skip("no shared game install");
  const mission_id = (await ok("new_miz", { terrain: "Caucasus" })).mission_id;
  const flight = (name, at) => ok("create_cap_flight_v2", { mission_id, name, aircraft_type: "F-16C_50", coalition: "blue",
    country: "USA", spawn_position: at, count: 2 });
  const viper = await flight("Viper", AT);
  await ok("add_waypoint", { mission_id, group_id: viper.group_id, position: east(20000) });
  const cobra = await flight("Cobra", { x: AT.x, y: AT.y + 40000 });
  await ok("set_route", { mission_id, group_id: cobra.group_id, waypoints: [
    { position: { x: AT.x, y: AT.y + 40000 }, type: "Turning Point", altitude_m: 2000 },
    { position: { x: AT.x - 20000, y: AT.y + 40000 }, type: "Turning Point", altitude_m: 2000 }] });
  const viper_units = await savedUnits(mission_id, "Viper");
  assert.equal(viper_units.length, 2);
  assert.ok(viper_units.every(([, psi]) => psi !== null), "an aircraft holds psi");
  close(viper_units, EAST, "add_waypoint due east");
  close(await savedUnits(mission_id, "Cobra"), SOUTH, "set_route due south");
  // A helicopter pair set down on the ground at waypoint 0 keeps the headings its units were placed with.
  const lift = await ok("create_transport_flight", { mission_id, name: "Lift", aircraft_type: "UH-1H", coalition: "blue",
    country: "USA", spawn_position: { x: AT.x, y: AT.y + 80000 }, count: 2 });
  const own = await savedUnits(mission_id, "Lift");
  await ok("set_route", { mission_id, group_id: lift.group_id, waypoints: [
    { position: { x: AT.x, y: AT.y + 80000 }, type: "TakeOffGround" }, { position: { x: AT.x, y: AT.y + 90000 } }] });
  const grounded = await savedUnits(mission_id, "Lift");
  assert.deepEqual(grounded.map(([h]) => h), own.map(([h]) => h), "From Ground Area keeps its own");
  assert.ok(grounded.every(([h]) => Math.abs(h - EAST) > 0.1), "and does not face its first leg");
});

test("an opened group no tool touched keeps its file's headings, and manualHeading its own once its route changes", async () => {
  const mission_id = (await ok("new_miz", { terrain: "Caucasus" })).mission_id;
  const blue = { mission_id, coalition: "blue", country: "USA", vehicle_type: "Hummer", count: 2 };
  const odd = await ok("add_vehicle_group", { ...blue, name: "Odd", position: AT });
  await ok("add_waypoint", { mission_id, group_id: odd.group_id, position: east(1000), type: "Off Road" });
  const manual = await ok("add_vehicle_group", { ...blue, name: "Manual", heading: 90, position: south(5000) });
  close(await savedUnits(mission_id, "Odd"), EAST, "a new group");
  // A file whose group does not face its route, as a few of the editor's own flights do not, and a group whose
  // heading is set by hand.
  const saved = join(scratch, "odd-saved.miz");
  await ok("save_miz", { mission_id, path: saved });
  const members = unzipped(saved).map(([name, text]) => [name, name !== "mission" ? text : text
    .replaceAll(`["heading"]=${EAST},`, '["heading"]=0.5,')
    .replace(/^(\t*)\["name"\]="Manual",$/m, '$&\n$1["manualHeading"]=true,')]);
  const file = join(scratch, "odd.miz");
  writeFileSync(file, zip(members));
  const opened = (await ok("open_miz", { path: file })).mission_id;
  close(await savedUnits(opened, "Odd"), 0.5, "the file's own headings, untouched");
  const missionOf = (list) => list.find(([n]) => n === "mission")[1];
  assert.match(missionOf(members), /\["manualHeading"\]=true,/);
  assert.match(missionOf(members), /\["heading"\]=0\.5,/);
  assert.equal((await savedGroup(opened, "Manual")).manualHeading, true);
  // Once a tool changes its route, the group faces its first leg; manualHeading keeps the units' own.
  await ok("add_waypoint", { mission_id: opened, group_id: odd.group_id, position: east(2000), type: "Off Road" });
  close(await savedUnits(opened, "Odd"), EAST, "a route a tool changed");
  await ok("add_waypoint", { mission_id: opened, group_id: manual.group_id, position: south(6000), type: "Off Road" });
  close(await savedUnits(opened, "Manual"), Math.PI / 2, "manualHeading keeps its own");
});

test("a heading set on a group the save turns to face its route is told with the bearing it is saved at", async () => {
  const mission_id = (await ok("new_miz", { terrain: "Caucasus" })).mission_id;
  const blue = { mission_id, coalition: "blue", country: "USA", vehicle_type: "Hummer", count: 2 };
  const told = (name, degrees) => `'${name}' moves along a route: the save writes its units facing its route's first ` +
    `leg, bearing ${degrees} degrees, as the Mission Editor saves a group that moves along a route, so the heading set ` +
    "here is not kept; only a group with manualHeading true or one that starts on the ground keeps its units' own headings.";
  const column = await ok("add_vehicle_group", { ...blue, name: "Column", position: AT });
  await ok("add_waypoint", { mission_id, group_id: column.group_id, position: east(1000), type: "Off Road" });
  // Moved 1 km west of waypoint 0 and rotated: waypoint 1 is due east of it.
  const moved = await ok("move_group", { mission_id, group_id: column.group_id, position: east(-1000), rotate_to_heading: 45 });
  assert.ok(moved.warnings.includes(told("Column", 90)), JSON.stringify(moved.warnings));
  const turned = await ok("modify_unit", { mission_id, unit_id: column.unit_ids[1], heading: 200 });
  assert.deepEqual(turned.warnings, [{ code: "units_face_route", message: told("Column", 90) }]);
  close(await savedUnits(mission_id, "Column"), EAST, "saved facing its first leg, as told");
  // An On Road group keeps the heading set, and nothing is told.
  const road = await ok("add_vehicle_group", { ...blue, name: "Road", position: south(5000), move_formation: "onroad" });
  await ok("add_waypoint", { mission_id, group_id: road.group_id, position: south(6000) });
  const kept = await ok("move_group", { mission_id, group_id: road.group_id, position: south(5100), rotate_to_heading: 45 });
  assert.ok(!kept.warnings.some((w) => w.includes("first leg")), JSON.stringify(kept.warnings));
  assert.equal((await ok("modify_unit", { mission_id, unit_id: road.unit_ids[0], heading: 45 })).warnings, undefined);
  close(await savedUnits(mission_id, "Road"), Math.PI / 4, "On Road keeps its own");
});
