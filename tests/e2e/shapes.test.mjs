// End-to-end: the check of the shapes the editor's files keep (shapes.mjs), which the suite runs on every mission
// a tool saves. The editor's own missions keep every shape; each shape a tool can break is found and named; a
// group that broke a shape in the file it was opened from is not held to it; and the route and move tools keep
// the shapes of what they change, through the check on save.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { existsSync, readdirSync } from "node:fs";
import { join } from "node:path";
import { sharedFixtures, makeScratch, serverEnv, connectClient, closeAll, session, writeMissionFile,
  missionText, firstPoint } from "./support.mjs";
import { WAREHOUSES, luaValue, missionOfFile, newShapeFaults, shapeFaults } from "./shapes.mjs";

const fixtures = join(sharedFixtures, "miz");
const haveFixtures = existsSync(fixtures);
const install = join(sharedFixtures, "dcs-install");
const haveInstall = existsSync(install);

let scratch;
let client;

before(async () => {
  scratch = makeScratch("wendral-e2e-shapes-");
  client = await connectClient({ name: "wendral-e2e-shapes",
    env: serverEnv(scratch, { DCS_INSTALL_PATH: haveInstall ? install : join(scratch, "no-install") }) });
});

after(() => closeAll([client], scratch));

test("every editor-saved mission of the shared fixtures keeps every shape, the heading rule included", { skip: !haveFixtures && "no shared fixtures" }, () => {
  const files = readdirSync(fixtures).filter((f) => f.endsWith(".miz"));
  assert.equal(files.length, 16);
  for (const f of files) assert.deepEqual(shapeFaults(missionOfFile(join(fixtures, f)), { headings: true }), [], f);
});

// A mission holding one group of each shape the rules look at, each keeping them: a Hummer pair driving east off
// the road, an F-16 pair starting in the air flying east with two tasks at waypoint 0, a ship heading east (π/2)
// with a crate tied to its deck.
const HALF_PI = Math.PI / 2;
const point = (x, y, more = {}) =>
  ({ x, y, alt: 0, type: "Turning Point", action: "Off Road", speed: 5, ETA: 0, ETA_locked: true, ...more });
function goodMission() {
  const group = (groupId, name, units, points, more = {}) =>
    ({ groupId, name, x: points[1].x, y: points[1].y, start_time: 0, units, route: { points }, ...more });
  const vehicles = group(1, "Hummers", { 1: { unitId: 1, name: "Hummer-1", x: 1000, y: 2000, heading: HALF_PI },
    2: { unitId: 2, name: "Hummer-2", x: 1000, y: 1960, heading: HALF_PI } },
  { 1: point(1000, 2000), 2: point(1000, 3000) });
  const air = point(5000, 6000, { alt: 3000, speed: 200, type: "Turning Point", action: "Turning Point" });
  const planes = group(2, "Vipers", { 1: { unitId: 3, name: "Viper-1", x: 5000, y: 6000, alt: 3000, speed: 200, heading: HALF_PI },
    2: { unitId: 4, name: "Viper-2", x: 4960, y: 5960, alt: 3000, speed: 200, heading: HALF_PI } },
  { 1: air, 2: { ...air, y: 9000 } });
  planes.route.points[1].task = { id: "ComboTask", params: { tasks: {
    1: { id: "EngageTargets", number: 1, enabled: true, auto: false, params: {} },
    2: { id: "Orbit", number: 2, enabled: true, auto: false, params: {} } } } };
  const ships = group(3, "Perry", { 1: { unitId: 5, name: "Perry-1", x: 9000, y: 9000, heading: HALF_PI } },
    { 1: point(9000, 9000, { action: "Turning Point" }), 2: point(9000, 12000, { action: "Turning Point" }) });
  // 10 m ahead of the bow and 20 m to starboard of a ship heading east: 10 m east and 20 m south.
  const crate = group(4, "Crate", { 1: { unitId: 6, name: "Crate-1", x: 8980, y: 9010, heading: HALF_PI,
    offsets: { x: 10, y: 20, angle: 0 } } }, { 1: { x: 8980, y: 9010, linkUnit: 5 } }, { linkOffset: true });
  delete crate.start_time;
  const country = { id: 2, name: "USA", vehicle: { group: { 1: vehicles } }, plane: { group: { 1: planes } },
    ship: { group: { 1: ships } }, static: { group: { 1: crate } } };
  return { coalition: { blue: { country: { 1: country } } } };
}
const groupNamed = (m, name) => Object.values(m.coalition.blue.country[1]).flatMap((c) => Object.values(c?.group ?? {}))
  .find((g) => g.name === name);

// The F-16 pair of goodMission made a cold start on stands of Batumi, its lead on waypoint 0.
const parked = (m) => {
  const g = groupNamed(m, "Vipers");
  Object.assign(g.route.points[1], { type: "TakeOffParking", action: "From Parking Area", airdromeId: 22, alt_type: "BARO" });
  Object.assign(g.units[1], { parking: "6", parking_id: "6" });
  Object.assign(g.units[2], { parking: "8", parking_id: "8" });
  return g;
};

// The F-16 pair of goodMission made to start as `type` does at Batumi (a runway start, a parked start) or on the
// ground where it stands.
const started = (m, type, action) => {
  const g = groupNamed(m, "Vipers");
  Object.assign(g.route.points[1], { type, action, alt_type: "BARO" });
  if (type !== "TakeOffGround") g.route.points[1].airdromeId = 22;
  return g;
};

// A one-ship flight beside goodMission's F-16s starting in the air at Viper-1's place moved `dx` metres south and
// `climb` metres up, on a waypoint 0 of its own.
const hornet = (m, dx, climb) => {
  const lead = groupNamed(m, "Vipers").units[1];
  const at = { x: lead.x - dx, y: lead.y, alt: lead.alt + climb, speed: 200 };
  m.coalition.blue.country[1].plane.group[2] = { groupId: 5, name: "Hornet", x: at.x, y: at.y, start_time: 0,
    units: { 1: { unitId: 7, name: "Hornet-1", ...at, heading: HALF_PI } },
    route: { points: { 1: point(at.x, at.y, { alt: at.alt, speed: 200, action: "Turning Point" }) } } };
};

// A 4-pad FARP (unit 20 of static group 10) and helicopter flights of `sizes` aircraft starting on it, their
// aircraft on the FARP's point.
const farp = (m, sizes, type = "FARP") => {
  const country = m.coalition.blue.country[1];
  country.static.group[2] = { groupId: 10, name: "London", x: 20000, y: 20000,
    units: { 1: { unitId: 20, name: "London-1", type, x: 20000, y: 20000, heading: 0 } },
    route: { points: { 1: { x: 20000, y: 20000 } } } };
  country.helicopter = { group: {} };
  sizes.forEach((size, i) => {
    const units = {};
    for (let k = 1; k <= size; k++) units[k] = { unitId: 100 + 10 * i + k, name: `Huey${i}-${k}`, x: 20000, y: 20000, alt: 0, heading: 0 };
    country.helicopter.group[i + 1] = { groupId: 11 + i, name: `Huey${i}`, x: 20000, y: 20000, start_time: 0, units,
      route: { points: { 1: point(20000, 20000, { type: "TakeOffParking", action: "From Parking Area", speed: 0,
        linkUnit: 20, helipadId: 20, alt_type: "BARO" }) } } };
  });
};

// A helicopter pair beside goodMission's groups parked cold on stands of Batumi, its lead on waypoint 0, flying
// north from there.
const parkedHueys = (m) => {
  const at = { x: 30000, y: 30000, alt: 10 };
  m.coalition.blue.country[1].helicopter = { group: { 1: { groupId: 30, name: "Hueys", x: at.x, y: at.y, start_time: 0,
    units: { 1: { unitId: 31, name: "Huey-1", ...at, heading: 0, parking: "10", parking_id: "10" },
      2: { unitId: 32, name: "Huey-2", ...at, y: at.y + 20, heading: 0, parking: "12", parking_id: "12" } },
    route: { points: { 1: point(at.x, at.y, { alt: at.alt, speed: 0, type: "TakeOffParking", action: "From Parking Area",
      airdromeId: 22, alt_type: "BARO" }), 2: point(40000, 30000, { alt: 500, speed: 50, action: "Turning Point" }) } } } } };
  return m.coalition.blue.country[1].helicopter.group[1];
};

test("each shape a tool can break is found and named, and a mission keeping them all has none", () => {
  assert.deepEqual(shapeFaults(goodMission(), { headings: true }), []);
  const kept = goodMission();
  parked(kept);
  assert.deepEqual(shapeFaults(kept, { headings: true }), [], "a parked flight with its lead on waypoint 0");
  const hueys = goodMission();
  parkedHueys(hueys);
  assert.deepEqual(shapeFaults(hueys, { headings: true }), [], "a parked helicopter flight with its lead on waypoint 0");
  const cases = [
    // What set_route leaves today when waypoint 0 moves back along the first leg: the group and waypoint 0 moved,
    // the units where they were.
    ["set_route moving an air start's waypoint 0", (m) => {
      const g = groupNamed(m, "Vipers");
      g.y = g.route.points[1].y = -64000;
    }, ["lead at waypoint 0"]],
    ["set_route moving a vehicle group's waypoint 0", (m) => {
      const g = groupNamed(m, "Hummers");
      g.y = g.route.points[1].y = 600;
    }, ["lead at waypoint 0"]],
    // What set_route left when a parked flight's waypoint 0 named another airfield, or came back 721 m from the
    // lead: waypoint 0 and the group moved, the aircraft on their old stands.
    ["set_route moving a parked flight's waypoint 0 off its stands", (m) => {
      const g = parked(m);
      g.x = g.route.points[1].x += 721;
      g.route.points[2].x += 721;
    }, ["parking start's lead at waypoint 0"]],
    // Each tolerance, just past it.
    ["a lead 1.01 m from waypoint 0", (m) => { groupNamed(m, "Vipers").units[1].y += 1.01; }, ["lead at waypoint 0"]],
    // What move_group leaves today: the ship moved 2 km north, its tied crate where it stood.
    ["move_group of a ship with a tied static", (m) => {
      const g = groupNamed(m, "Perry");
      g.x = g.units[1].x = g.route.points[1].x = 11000;
      g.route.points[2].x = 11000;
    }, ["tied static on its ship"]],
    // What modify_unit leaves today: a heading set on the crate, its offsets.angle as it was.
    ["modify_unit turning a tied static", (m) => { groupNamed(m, "Crate").units[1].heading = Math.PI / 4; },
      ["tied static facing its ship"]],
    // What modify_unit leaves today on a ship on one point: the ship turned north, the crate neither moved nor
    // turned with it.
    ["modify_unit turning a ship with a tied static", (m) => {
      const g = groupNamed(m, "Perry");
      delete g.route.points[2];
      g.units[1].heading = 0;
    },
      ["tied static on its ship", "tied static facing its ship"]],
    // A crate turned and moved with its ship keeps both shapes; one with an angle faces the ship's heading plus it.
    ["a crate with an angle, turned with it", (m) => {
      const crate = groupNamed(m, "Crate").units[1];
      crate.offsets.angle = 1;
      crate.heading = HALF_PI + 1 - 2 * Math.PI;
    }, []],
    ["a tied static 0.02 m from its place on the deck", (m) => { groupNamed(m, "Crate").units[1].y += 0.02; },
      ["tied static on its ship"]],
    ["a group away from its waypoint 0", (m) => { groupNamed(m, "Perry").y += 1; }, ["group at waypoint 0"]],
    ["a group 1 mm from its waypoint 0", (m) => { groupNamed(m, "Perry").y += 0.001; }, ["group at waypoint 0"]],
    ["a wingman below waypoint 0's altitude", (m) => { groupNamed(m, "Vipers").units[2].alt = 2000; },
      ["air start at waypoint 0's altitude and speed"]],
    ["a leader 0.02 m below waypoint 0", (m) => { groupNamed(m, "Vipers").units[1].alt -= 0.02; },
      ["air start at waypoint 0's altitude and speed"]],
    ["a leader slower than waypoint 0", (m) => { groupNamed(m, "Vipers").units[1].speed = 150; },
      ["air start at waypoint 0's altitude and speed"]],
    ["a wingman 0.02 m above waypoint 0", (m) => { groupNamed(m, "Vipers").units[2].alt += 0.02; },
      ["air start at waypoint 0's altitude and speed"]],
    ["a leader 0.002 m/s faster than waypoint 0", (m) => { groupNamed(m, "Vipers").units[1].speed += 0.002; },
      ["air start at waypoint 0's altitude and speed"]],
    ["waypoint 0 timed after the start", (m) => { groupNamed(m, "Hummers").route.points[1].ETA = 60; },
      ["waypoint 0 at the start time"]],
    ["waypoint 0 timed 2 µs after the start", (m) => { groupNamed(m, "Hummers").route.points[1].ETA = 2e-6; },
      ["waypoint 0 at the start time"]],
    ["a vehicle's waypoint landing", (m) => { Object.assign(groupNamed(m, "Hummers").route.points[2], { type: "Land", action: "Landing" }); },
      ["no flying waypoint on a vehicle or ship"]],
    ["a ship's waypoint flying over", (m) => { groupNamed(m, "Perry").route.points[2].action = "Fly Over Point"; },
      ["no flying waypoint on a vehicle or ship"]],
    ["an aircraft's waypoint on the road", (m) => { groupNamed(m, "Vipers").route.points[2].action = "On Road"; },
      ["no road waypoint on an aircraft"]],
    // A parked lead just past waypoint 0, and a tied static facing the ship's heading less its angle.
    ["a parked lead 1.01 m from waypoint 0", (m) => { parked(m).units[1].y += 1.01; }, ["parking start's lead at waypoint 0"]],
    ["a crate facing its ship's heading less its angle", (m) => {
      const crate = groupNamed(m, "Crate").units[1];
      crate.offsets.angle = 1;
      crate.heading = HALF_PI - 1;
    }, ["tied static facing its ship"]],
    // Two aircraft on one stand, or on one point in the air; each just inside the distance, and just outside it.
    ["a parked wingman 9.9 m from its lead", (m) => {
      const g = parked(m);
      Object.assign(g.units[2], { x: g.units[1].x - 7, y: g.units[1].y - 7 });
    }, ["no two parked aircraft within 10 m"]],
    ["a parked wingman 10.1 m from its lead", (m) => {
      const g = parked(m);
      Object.assign(g.units[2], { x: g.units[1].x - 10.1, y: g.units[1].y });
    }, []],
    ["an air-start wingman 4.9 m from its lead", (m) => {
      const g = groupNamed(m, "Vipers");
      Object.assign(g.units[2], { x: g.units[1].x - 4.9, y: g.units[1].y });
    }, ["no two air starts on one point"]],
    ["an air-start wingman 5.1 m from its lead", (m) => {
      const g = groupNamed(m, "Vipers");
      Object.assign(g.units[2], { x: g.units[1].x - 5.1, y: g.units[1].y });
    }, []],
    ["an air start holding a stand", (m) => { groupNamed(m, "Vipers").units[2].parking_id = "6"; },
      ["no stand on an air or ground start"]],
    ["a static linked to no unit", (m) => { groupNamed(m, "Crate").route.points[1].linkUnit = 99; },
      ["a link names a unit of the file"]],
    ["two zones of one name", (m) => {
      m.triggers = { zones: { 1: { name: "Target", zoneId: 1 }, 2: { name: "Target", zoneId: 2 }, 3: { name: "Target#2", zoneId: 3 } } };
    }, ["zone names unique"]],
    ["a parked flight at a neutral airfield", (m) => {
      parked(m);
      m[WAREHOUSES] = { airports: { 22: { coalition: "NEUTRAL" } } };
    }, ["no flight at a neutral airfield"]],
    ["a parked flight at its own side's airfield", (m) => {
      parked(m);
      m[WAREHOUSES] = { airports: { 22: { coalition: "BLUE" } } };
    }, []],
    // Two air starts of two groups on one point, and apart in altitude only: just inside 50 m, and at 50 m.
    ["another flight's aircraft on the lead's point", (m) => hornet(m, 0, 0),
      ["no two air starts on one point", "no two air starts on one point"]],
    ["another flight's aircraft on the lead's point 49 m above it", (m) => hornet(m, 0, 49),
      ["no two air starts on one point", "no two air starts on one point"]],
    ["another flight's aircraft on the lead's point 50 m above it", (m) => hornet(m, 0, 50), []],
    ["another flight's aircraft 5.1 m from the lead at its altitude", (m) => hornet(m, 5.1, 0), []],
    ["a runway start at a neutral airfield", (m) => {
      started(m, "TakeOff", "From Runway");
      m[WAREHOUSES] = { airports: { 22: { coalition: "NEUTRAL" } } };
    }, ["no flight at a neutral airfield"]],
    ["a ground start holding a stand", (m) => {
      Object.assign(started(m, "TakeOffGround", "From Ground Area").units[2], { parking: "6", parking_id: "6" });
    }, ["no stand on an air or ground start"]],
    ["a ground start holding no stand", (m) => { started(m, "TakeOffGround", "From Ground Area"); }, []],
    ["a landing on a pad naming no unit", (m) => {
      Object.assign(groupNamed(m, "Vipers").route.points[2], { type: "Land", action: "Landing", helipadId: 99, alt_type: "BARO" });
    }, ["a link names a unit of the file"]],
    // Ids: a vehicle group and a flight of one group id; a static and a vehicle of one unit id; two units of one group.
    ["a vehicle group and a flight of one group id", (m) => { groupNamed(m, "Hummers").groupId = 2; },
      ["group ids unique", "group ids unique"]],
    ["a static of a vehicle's unit id", (m) => { groupNamed(m, "Crate").units[1].unitId = 1; },
      ["unit ids unique", "unit ids unique"]],
    ["two units of one group of one unit id", (m) => { groupNamed(m, "Vipers").units[2].unitId = 3; }, ["unit ids unique"]],
    ["a group id that is also a unit id", (m) => { groupNamed(m, "Hummers").groupId = 6; }, []],
    // A ComboTask's tasks keyed past a gap, or keyed in order and numbered out of it.
    ["a ComboTask's tasks keyed 1 and 3", (m) => {
      const tasks = groupNamed(m, "Vipers").route.points[1].task.params.tasks;
      tasks[3] = { ...tasks[2], number: 3 };
      delete tasks[2];
    }, ["a ComboTask's tasks keyed and numbered 1 to n"]],
    ["a ComboTask's tasks numbered 2 and 1", (m) => {
      const tasks = groupNamed(m, "Vipers").route.points[1].task.params.tasks;
      [tasks[1].number, tasks[2].number] = [2, 1];
    }, ["a ComboTask's tasks keyed and numbered 1 to n"]],
    ["a ComboTask of no tasks", (m) => { groupNamed(m, "Vipers").route.points[1].task.params.tasks = {}; }, []],
    // Units of a start on a stand, a runway, the ground or a pad, each 0.02 m off waypoint 0's altitude; one 5 mm off.
    ["a parked wingman 0.02 m above waypoint 0", (m) => { parked(m).units[2].alt += 0.02; },
      ["start on the ground at waypoint 0's altitude"]],
    ["a parked wingman 5 mm above waypoint 0", (m) => { parked(m).units[2].alt += 0.005; }, []],
    ["a parked lead 0.02 m above waypoint 0", (m) => { parked(m).units[1].alt += 0.02; },
      ["start on the ground at waypoint 0's altitude"]],
    ["a parked helicopter lead 0.02 m below waypoint 0", (m) => { parkedHueys(m).units[1].alt -= 0.02; },
      ["start on the ground at waypoint 0's altitude"]],
    ["a parked helicopter wingman 0.02 m above waypoint 0", (m) => { parkedHueys(m).units[2].alt += 0.02; },
      ["start on the ground at waypoint 0's altitude"]],
    ["a runway start's wingman 0.02 m below waypoint 0", (m) => { started(m, "TakeOff", "From Runway").units[2].alt -= 0.02; },
      ["start on the ground at waypoint 0's altitude"]],
    ["a ground start's wingman 0.02 m above waypoint 0", (m) => {
      started(m, "TakeOffGround", "From Ground Area").units[2].alt += 0.02;
    }, ["start on the ground at waypoint 0's altitude"]],
    ["a pad start's aircraft 0.02 m above waypoint 0", (m) => {
      farp(m, [2]);
      m.coalition.blue.country[1].helicopter.group[1].units[2].alt = 0.02;
    }, ["start on the ground at waypoint 0's altitude"]],
    ["a pad start's lead 0.02 m above waypoint 0", (m) => {
      farp(m, [2]);
      m.coalition.blue.country[1].helicopter.group[1].units[1].alt = 0.02;
    }, ["start on the ground at waypoint 0's altitude"]],
    // Waypoint 0's time unlocked on a ship, or not locked on a vehicle group; a static holds no lock.
    ["a ship's waypoint 0 unlocked", (m) => { groupNamed(m, "Perry").route.points[1].ETA_locked = false; },
      ["waypoint 0's time locked"]],
    ["a vehicle group's waypoint 0 with no lock", (m) => { delete groupNamed(m, "Hummers").route.points[1].ETA_locked; },
      ["waypoint 0's time locked"]],
    ["a flight's waypoint 1 unlocked", (m) => { groupNamed(m, "Vipers").route.points[2].ETA_locked = false; }, []],
    // A take-off from a stand or the runway, or a landing, at an airfield or on a pad or deck, in RADIO.
    ["a parked start in RADIO", (m) => { parked(m).route.points[1].alt_type = "RADIO"; }, ["airfield take-off and landing in BARO"]],
    ["a runway start with no altitude type", (m) => { delete started(m, "TakeOff", "From Runway").route.points[1].alt_type; },
      ["airfield take-off and landing in BARO"]],
    ["an airfield landing in RADIO", (m) => {
      Object.assign(groupNamed(m, "Vipers").route.points[2], { type: "Land", action: "Landing", airdromeId: 22, alt_type: "RADIO" });
    }, ["airfield take-off and landing in BARO"]],
    ["a helicopter's parked start in RADIO", (m) => { parkedHueys(m).route.points[1].alt_type = "RADIO"; },
      ["airfield take-off and landing in BARO"]],
    ["a helicopter's airfield landing in RADIO", (m) => {
      Object.assign(parkedHueys(m).route.points[2], { type: "Land", action: "Landing", airdromeId: 22, alt_type: "RADIO" });
    }, ["airfield take-off and landing in BARO"]],
    ["a landing on a pad in RADIO", (m) => {
      farp(m, []);
      Object.assign(groupNamed(m, "Vipers").route.points[2], { type: "Land", action: "Landing", helipadId: 20, alt_type: "RADIO" });
    }, ["airfield take-off and landing in BARO"]],
    ["a pad start in RADIO", (m) => {
      farp(m, [1]);
      m.coalition.blue.country[1].helicopter.group[1].route.points[1].alt_type = "RADIO";
    }, ["airfield take-off and landing in BARO"]],
    ["a landing on a pad in BARO", (m) => {
      farp(m, []);
      Object.assign(groupNamed(m, "Vipers").route.points[2], { type: "Land", action: "Landing", helipadId: 20, alt_type: "BARO" });
    }, []],
    ["a helicopter's landing on a pad in RADIO", (m) => {
      farp(m, []);
      parkedHueys(m).route.points[3] = point(20000, 20000, { alt: 0, speed: 0, type: "Land", action: "Landing",
        linkUnit: 20, helipadId: 20, alt_type: "RADIO" });
    }, ["airfield take-off and landing in BARO"]],
    ["a helicopter's landing on a pad in BARO", (m) => {
      farp(m, []);
      parkedHueys(m).route.points[3] = point(20000, 20000, { alt: 0, speed: 0, type: "Land", action: "Landing",
        linkUnit: 20, helipadId: 20, alt_type: "BARO" });
    }, []],
    // A 4-pad FARP's aircraft: 4 in two flights; 5 in one flight, or in two; a single pad's two.
    ["a FARP of 4 pads holding 4 aircraft of two flights", (m) => farp(m, [2, 2]), []],
    ["a FARP of 4 pads holding one flight of 5", (m) => farp(m, [5]),
      ["a FARP's aircraft no more than its pads", "a FARP's aircraft no more than its pads"]],
    ["a FARP of 4 pads holding 5 aircraft of two flights", (m) => farp(m, [3, 2]),
      ["a FARP's aircraft no more than its pads", "a FARP's aircraft no more than its pads", "a FARP's aircraft no more than its pads"]],
    ["a single pad holding two aircraft", (m) => farp(m, [2], "SINGLE_HELIPAD"),
      ["a FARP's aircraft no more than its pads", "a FARP's aircraft no more than its pads"]],
    ["a wingman facing north on a route east", (m) => { groupNamed(m, "Vipers").units[2].heading = 0; },
      ["heading along the first leg"]],
    ["a wingman facing back along the first leg", (m) => { groupNamed(m, "Vipers").units[2].heading = 3 * HALF_PI; },
      ["heading along the first leg"]],
    ["a wingman 1 µrad off the first leg", (m) => { groupNamed(m, "Vipers").units[2].heading = HALF_PI + 1e-6; },
      ["heading along the first leg"]],
  ];
  for (const [name, breakIt, rules] of cases) {
    const m = goodMission();
    breakIt(m);
    assert.deepEqual(shapeFaults(m, { headings: true }).map((f) => f.rule), rules, name);
  }
  // A group that keeps its own headings: one set by hand, or one starting on the road.
  for (const keep of [(g) => { g.manualHeading = true; }, (g) => { g.route.points[1].action = "On Road"; }]) {
    const m = goodMission();
    const g = groupNamed(m, "Hummers");
    g.units[1].heading = g.units[2].heading = 1;
    keep(g);
    assert.deepEqual(shapeFaults(m, { headings: true }), []);
  }
  // The heading rule holds only for a mission built from new.
  const turned = goodMission();
  groupNamed(turned, "Vipers").units[2].heading = 0;
  assert.deepEqual(shapeFaults(turned), []);
});

test("the mission reader reads the texts, numbers and keys the writers write", () => {
  const m = luaValue(`-- a comment\nmission = \n{\n    ["a"] = "x\\"y\\\\z\\\n\\195\\169", -- end\n    [1] = -1.5e-05,\n` +
    `    b = { 1, 2, [4] = true, }, ["c"] = [[long]], [2] = false,\n} -- end of mission\n`, "mission");
  assert.deepEqual(m, { a: 'x"y\\z\né', 1: -1.5e-5, b: { 1: 1, 2: 2, 4: true }, c: "long", 2: false });
});

const hummer = (id, name, x, leadX) => `[${id}] = { ["groupId"] = ${id}, ["name"] = "${name}", ["x"] = ${x}, ["y"] = 640000,
  ["start_time"] = 0, ["units"] = { [1] = { ["unitId"] = ${id}, ["name"] = "${name}-1", ["type"] = "Hummer",
  ["skill"] = "Average", ["x"] = ${leadX}, ["y"] = 640000, ["heading"] = 0 } },
  ["route"] = { ["points"] = { [1] = ${firstPoint(x, 640000, "Off Road")} } } }`;
// One vehicle group whose lead stands 50 m from waypoint 0, and one that keeps it.
const ASKEW = missionText(`["vehicle"] = { ["group"] = { ${hummer(1, "Askew", -284000, -284050)},
  ${hummer(2, "Square", -286000, -286000)} } }`);

test("a group that broke a shape in the file it was opened from is not held to it; the other groups are", async () => {
  const { ok } = session(client);
  const path = writeMissionFile(join(scratch, "askew.miz"), ASKEW);
  const source = shapeFaults(missionOfFile(path));
  assert.deepEqual(source.map((f) => [f.rule, f.group]), [["lead at waypoint 0", '1 "Askew"']]);
  const id = (await ok("open_miz", { path })).mission_id;
  // Moved, the askew group keeps its askew lead (the move shifts the lead with waypoint 0); saved, the check lets
  // it pass, as the file's own shape.
  await ok("move_group", { mission_id: id, group_id: 1, position: { x: -283000, y: 640000 } });
  const saved = (await ok("save_miz", { mission_id: id, path: join(scratch, "askew-moved.miz") })).saved_to;
  assert.deepEqual(newShapeFaults(missionOfFile(saved), source), []);
  // The same shape on the other group is new, and found.
  const mission = missionOfFile(saved);
  mission.coalition.blue.country[1].vehicle.group[2].units[1].x -= 50;
  assert.deepEqual(newShapeFaults(mission, source).map((f) => [f.rule, f.group]), [["lead at waypoint 0", '2 "Square"']]);
});

// A Caucasus mission file of a ship heading east (π/2) with a crate tied to its deck 10 m ahead and 20 m to
// starboard, as the editor places it.
const CARRIED = missionText(`["ship"] = { ["group"] = { [1] = { ["groupId"] = 1, ["name"] = "Perry", ["x"] = -300000,
  ["y"] = 500000, ["start_time"] = 0, ["units"] = { [1] = { ["unitId"] = 1, ["name"] = "Perry-1", ["type"] = "PERRY",
  ["skill"] = "Average", ["x"] = -300000, ["y"] = 500000, ["heading"] = 1.5707963267949 } },
  ["route"] = { ["points"] = { [1] = ${firstPoint(-300000, 500000, "Turning Point")} } } } } },
  ["static"] = { ["group"] = { [1] = { ["groupId"] = 2, ["name"] = "Crate", ["x"] = -300020, ["y"] = 500010,
  ["heading"] = 1.5707963267949, ["linkOffset"] = true, ["dead"] = false,
  ["units"] = { [1] = { ["unitId"] = 2, ["name"] = "Crate-1", ["type"] = "container_cargo", ["category"] = "Cargos",
    ["shape_name"] = "bak_cargo_container", ["x"] = -300020, ["y"] = 500010, ["heading"] = 1.5707963267949,
    ["offsets"] = { ["x"] = 10, ["y"] = 20, ["angle"] = 0 } } },
  ["route"] = { ["points"] = { [1] = { ["x"] = -300020, ["y"] = 500010, ["alt"] = 0, ["type"] = "", ["action"] = "",
    ["speed"] = 0, ["linkUnit"] = 1, ["name"] = "" } } } } } }`);

// Each of these saves goes through the suite's check on save, which fails the test when a tool broke a shape.
test("move_group of a ship carries the static tied to its deck", async () => {
  const { ok } = session(client);
  const carried = writeMissionFile(join(scratch, "carried.miz"), CARRIED);
  assert.deepEqual(shapeFaults(missionOfFile(carried)), []);
  const ship = (await ok("open_miz", { path: carried })).mission_id;
  await ok("move_group", { mission_id: ship, group_id: 1, position: { x: -298000, y: 500000 } });
  await ok("save_miz", { mission_id: ship, path: join(scratch, "carried-moved.miz") });
});

test("modify_unit keeps a static it turns on a ship's deck facing the ship's heading plus its angle, and turns it with its ship", async () => {
  const { ok } = session(client);
  const carried = writeMissionFile(join(scratch, "turned.miz"), CARRIED);
  const id = (await ok("open_miz", { path: carried })).mission_id;
  // The crate turned to 45 degrees on the ship heading east: its angle is its turn from the ship, -45 degrees.
  await ok("modify_unit", { mission_id: id, unit_id: 2, heading: 45 });
  const turned = groupNamed(missionOfFile((await ok("save_miz", { mission_id: id, path: join(scratch, "turned-crate.miz") })).saved_to), "Crate").units[1];
  assert.ok(Math.abs(turned.heading - Math.PI / 4) < 1e-12 && Math.abs(turned.offsets.angle - 7 * Math.PI / 4) < 1e-12, JSON.stringify(turned));
  assert.deepEqual([turned.offsets.x, turned.offsets.y, turned.x, turned.y], [10, 20, -300020, 500010]);
  // The ship turned north: the crate, 10 m ahead and 20 m to starboard, now stands 10 m north and 20 m east of it,
  // facing 45 degrees left of the bow.
  await ok("modify_unit", { mission_id: id, unit_id: 1, heading: 0 });
  const crate = groupNamed(missionOfFile((await ok("save_miz", { mission_id: id, path: join(scratch, "turned-ship.miz") })).saved_to), "Crate").units[1];
  assert.ok(Math.hypot(crate.x - -299990, crate.y - 500020) < 1e-6 && Math.abs(crate.heading - 7 * Math.PI / 4) < 1e-9, JSON.stringify(crate));
  assert.ok(Math.abs(crate.offsets.angle - 7 * Math.PI / 4) < 1e-12, JSON.stringify(crate));
});

test("set_route takes a vehicle group to its new waypoint 0, facing its first leg", async () => {
  const { ok } = session(client);
  const id = (await ok("new_miz", { terrain: "Caucasus" })).mission_id;
  const hummers = (await ok("add_vehicle_group", { mission_id: id, coalition: "blue", country: "USA", vehicle_type: "Hummer",
    name: "Hummers", count: 2, position: { x: -284000, y: 640000 } })).group_id;
  await ok("set_route", { mission_id: id, group_id: hummers, waypoints: [
    { position: { x: -282600, y: 640000 } }, { position: { x: -282600, y: 645000 } }] });
  await ok("save_miz", { mission_id: id, path: join(scratch, "hummers.miz") });
});

test("set_route takes an air start to its new waypoint 0, facing its first leg", { skip: !haveInstall && "no game install" }, async () => {
  const { ok } = session(client);
  const id = (await ok("new_miz", { terrain: "Caucasus" })).mission_id;
  const vipers = (await ok("create_untasked_flight", { mission_id: id, name: "Vipers", aircraft_type: "F-16C_50",
    coalition: "blue", country: "USA", count: 2, spawn_position: { x: -250000, y: 600000 } })).group_id;
  await ok("set_route", { mission_id: id, group_id: vipers, waypoints: [
    { position: { x: -180000, y: 600000 } }, { position: { x: -200000, y: 600000 } }] });
  await ok("save_miz", { mission_id: id, path: join(scratch, "vipers.miz") });
});

test("a flight led due east by a new waypoint faces east", { skip: !haveInstall && "no game install" }, async () => {
  const { ok } = session(client);
  const id = (await ok("new_miz", { terrain: "Caucasus" })).mission_id;
  const east = (await ok("create_untasked_flight", { mission_id: id, name: "East", aircraft_type: "F-16C_50",
    coalition: "blue", country: "USA", count: 2, spawn_position: { x: -240000, y: 600000 } })).group_id;
  await ok("add_waypoint", { mission_id: id, group_id: east, position: { x: -240000, y: 640000 } });
  await ok("save_miz", { mission_id: id, path: join(scratch, "east.miz") });
});

test("set_route keeps a parked flight's lead on waypoint 0, at another airfield or given back off its stand", async () => {
  const { ok } = session(client);
  const id = (await ok("new_miz", { terrain: "Caucasus" })).mission_id;
  const eagles = async (name) => (await ok("create_cap_flight_v2", { mission_id: id, name, aircraft_type: "F-15C",
    coalition: "blue", country: "USA", airdrome_id: 22, count: 2 })).group_id;
  const away = { position: { x: -300000, y: 600000 }, altitude_m: 3000 };
  const moved = await eagles("Moved");
  await ok("set_route", { mission_id: id, group_id: moved, waypoints: [
    { position: { x: -284000, y: 683000 }, type: "TakeOffParking", airdrome_id: 25 }, away] });
  const offStand = await eagles("Off stand");
  const [w0] = (await ok("get_route", { mission_id: id, group_id: offStand })).waypoints;
  await ok("set_route", { mission_id: id, group_id: offStand, waypoints: [
    { position: { x: w0.x + 700, y: w0.y + 170 }, type: w0.type, airdrome_id: w0.airdromeId }, away] });
  await ok("save_miz", { mission_id: id, path: join(scratch, "parked.miz") });
});
