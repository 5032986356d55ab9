// End-to-end: points past the globe and numbers whose arithmetic overflows, through the official MCP client. A
// point that has no place on the globe by the map's projection is refused by every tool that takes one, with the
// mission left as it was; a point merely far off the map is taken, saved and reopened, and validate warns of it. A
// speed too small for its leg, and a move or clone whose shift overflows, are refused at the call.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { existsSync } from "node:fs";
import { join } from "node:path";
import { makeScratch, serverEnv, connectClient, closeAll, session, unzipped, sharedFixtures, writeMissionFile,
  missionSections, textOf, groupMission } from "./support.mjs";

// The flight tools need the game's aircraft: their cases run where the partial install is at hand.
const install = join(sharedFixtures, "dcs-install");
const haveInstall = existsSync(join(install, "CoreMods", "aircraft"));

let client, scratch;
let saves = 0;

before(async () => {
  scratch = makeScratch("wendral-e2e-far-points-");
  client = await connectClient({ name: "wendral-e2e-far-points",
    env: serverEnv(scratch, { DCS_INSTALL_PATH: haveInstall ? install : join(scratch, "no-install") }) });
});
after(async () => closeAll([client], scratch));

// The whole mission as a save writes it: every member of the file. A save that is refused fails the test, so this
// also shows the session can still be saved.
async function wholeMission(ok, mission_id) {
  const path = join(scratch, `whole-${++saves}.miz`);
  await ok("save_miz", { mission_id, path });
  return unzipped(path);
}

// Nothing when the call is refused in words matching `pattern`; else the tool and what it answered, so that one
// table shows every case that went wrong.
async function refusal(call, tool, args, pattern) {
  const r = await call(tool, args);
  const text = textOf(r).replace(/^Error executing tool \S+: /, "");
  return r.isError && pattern.test(text) ? null : `${tool}: ${r.isError ? "" : "accepted: "}${text.slice(0, 200)}`;
}

// A mission holding one of everything the tools below act on; `ids` names them.
async function stage({ ok }) {
  const mission_id = (await ok("new_miz", { terrain: "Caucasus" })).mission_id;
  const ground = { mission_id, coalition: "blue", country: "USA", terrain_check: false };
  const tanks = await ok("add_vehicle_group", { ...ground, vehicle_type: "M-1 Abrams", name: "Tanks", count: 2,
    position: { x: -280000, y: 640000 } });
  await ok("add_waypoint", { mission_id, group_id: tanks.group_id, position: { x: -270000, y: 640000 } });
  const train = await ok("add_vehicle_group", { ...ground, vehicle_type: "Train", wagons: ["Locomotive"],
    name: "Freight", position: { x: -282000, y: 640000 } });
  const squad = await ok("add_vehicle_group", { ...ground, vehicle_type: "Soldier M4", name: "Squad", count: 2,
    position: { x: -284000, y: 640000 } });
  const flight = haveInstall ? await ok("create_untasked_flight", { mission_id, name: "Jet", aircraft_type: "F-16C_50",
    coalition: "blue", country: "USA", spawn_position: { x: -250000, y: 600000 } }) : {};
  const heli = haveInstall ? await ok("create_transport_flight", { mission_id, name: "Lift", aircraft_type: "UH-1H",
    coalition: "blue", country: "USA", spawn_position: { x: -255000, y: 600000 } }) : {};
  const zone = await ok("add_zone", { mission_id, name: "Circle", position: { x: -260000, y: 620000 } });
  const quad = await ok("add_polygon_zone", { mission_id, name: "Box",
    vertices: [{ x: 0, y: 0 }, { x: 100, y: 0 }, { x: 100, y: 100 }, { x: 0, y: 100 }] });
  return { mission_id, tanks: tanks.group_id, train: train.group_id, squad: squad.group_id, flight: flight.group_id,
    heli: heli.group_id, zone: zone.id, quad: quad.id };
}

// Map points with no place on Caucasus's projection, in the forms a caller may write them.
const OFF_GLOBE = [
  { x: 0, y: 2e7 },                      // east, past where the projection answers
  { x: 1e308, y: 0 },                    // north, the inverse answers with an invented place
  { xy: { x: 9007199254740993, y: 0 } },
  { x: 1.5e7, y: 0 },                    // just past the far side's equator
  { xy: { x: -2.6e7, y: 5 } },           // the same, the other way
  { x: -280000, y: 16598135 },           // a metre inside where the inverse stops: its answer leads elsewhere
  { x: 14997815.4, y: 0 },               // half a metre past the far side's equator
];
const UNPLACED = /That position cannot be placed on Caucasus: map x [-\d.e+]+, y [-\d.e+]+ lies (off the globe on this map's projection|farther from the map's origin than the globe allows on this map's projection|more than 10000 km east or west of the map's central meridian, past which this map's projection gives no latitude\/longitude that leads back to the same point)\. Nothing was changed\.$/;

test("a point with no place on the globe is refused by every tool that takes one, and the mission stays as it was", async () => {
  const { call, ok } = session(client);
  const ids = await stage(session(client));
  const { mission_id } = ids;
  const on = { x: -281000, y: 641000 };
  const layer = { mission_id, layer: "Blue" };
  const site = { mission_id, coalition: "red", country: "Russia", name: "Site", terrain_check: false };
  // Each tool with the position it is given; `at(p)` puts the bad point where that tool takes a point.
  const cases = [
    ["add_static", (p) => ({ mission_id, country: "USA", static_type: "FARP Tent", position: p, terrain_check: false })],
    ["add_vehicle_group", (p) => ({ mission_id, coalition: "blue", country: "USA", vehicle_type: "M-1 Abrams", name: "Far",
      position: p, terrain_check: false })],
    ["add_ship_group", (p) => ({ mission_id, coalition: "blue", country: "USA", ship_type: "CVN_71", name: "Sea",
      position: p })],
    ["add_unit_to_group", (p) => ({ mission_id, group_id: ids.tanks, position: p, terrain_check: false })],
    ["move_group", (p) => ({ mission_id, group_id: ids.tanks, position: p })],
    ["clone_group", (p) => ({ mission_id, group_id: ids.tanks, offset_position: p })],
    ["add_waypoint", (p) => ({ mission_id, group_id: ids.tanks, position: p })],
    ["set_route", (p) => ({ mission_id, group_id: ids.tanks, waypoints: [{ position: on }, { position: p }] })],
    ["add_zone", (p) => ({ mission_id, name: "Far", position: p })],
    ["add_polygon_zone", (p) => ({ mission_id, name: "Far Box", vertices: [{ x: 0, y: 0 }, p, { x: 9, y: 9 }, { x: 0, y: 9 }] })],
    ["modify_zone", (p) => ({ mission_id, zone_id: ids.quad, vertices: [{ x: 0, y: 0 }, { x: 9, y: 0 }, p, { x: 0, y: 9 }] })],
    ["create_sa2_site", (p) => ({ ...site, position: p })],
    ["create_ewr", (p) => ({ ...site, position: p })],
    ["create_farp", (p) => ({ ...site, name: "Pad", position: p })],
    ["add_task", (p) => ({ mission_id, group_id: ids.tanks, waypoint_index: 1, task_type: "FireAtPoint",
      params: { position: p } })],
    ["add_drawing_line_segment", (p) => ({ ...layer, start: on, end: p })],
    ["add_drawing_line_segments", (p) => ({ ...layer, anchor: on, points: [on, p] })],
    ["add_drawing_freeform_polygon", (p) => ({ ...layer, anchor: on, points: [on, p, on] })],
    ["add_drawing_circle", (p) => ({ ...layer, center: p, radius_m: 100 })],
    ["add_drawing_rectangle", (p) => ({ ...layer, center: p, width_m: 10, height_m: 10 })],
    ["add_drawing_arrow", (p) => ({ ...layer, tail: p, angle_deg: 10, length_m: 100 })],
    ["add_drawing_oblong", (p) => ({ ...layer, p1: on, p2: p, radius_m: 10 })],
    ["add_drawing_icon", (p) => ({ ...layer, position: p, icon: "Armor" })],
    ["add_drawing_text_box", (p) => ({ ...layer, position: p, text: "far" })],
    // Tools that only answer: no invented place comes back.
    ["midpoint", (p) => ({ mission_id, point_a: on, point_b: p })],
    ["point_from_heading", (p) => ({ mission_id, origin: p, heading_deg: 0, distance_m: 1 })],
    ...(haveInstall ? [
    ["add_waypoint", (p) => ({ mission_id, group_id: ids.flight, position: p })],
    ["create_untasked_flight", (p) => ({ mission_id, name: "Far Jet", aircraft_type: "F-16C_50", coalition: "blue",
      country: "USA", spawn_position: p })],
    ["create_cap_flight_v2", (p) => ({ mission_id, name: "Far Cap", aircraft_type: "F-16C_50", coalition: "blue",
      country: "USA", spawn_position: p })],
    ["make_troop_transport", (p) => ({ mission_id, transport_group_id: ids.heli, troop_group_ids: [ids.squad],
      pickup_position: on, dropoff_position: p })],
    ] : []),
  ];
  const before = await wholeMission(ok, mission_id);
  const answered = [];
  for (const [i, [tool, args]] of cases.entries())
    answered.push(await refusal(call, tool, args(OFF_GLOBE[i % OFF_GLOBE.length]), UNPLACED));
  assert.deepEqual(answered.filter(Boolean), []);
  assert.deepEqual(await wholeMission(ok, mission_id), before);
  // The listing still answers.
  const listed = await ok("list_groups", { mission_id });
  assert.equal((listed.result ?? listed).length, haveInstall ? 5 : 3);
});

test("a point far off the map but on the globe is taken where no unit stands on it, saved and reopened, and validate warns of it", async () => {
  const { ok } = session(client);
  const ids = await stage(session(client));
  const { mission_id } = ids;
  const antipodes = { x: -1.9e7, y: 0 };   // past the south pole, on the map's far side
  await ok("add_zone", { mission_id, name: "Far Zone", position: antipodes });
  await ok("add_waypoint", { mission_id, group_id: ids.tanks, position: antipodes });
  await ok("add_drawing_circle", { mission_id, layer: "Blue", center: { lat: 1, lon: -147 }, radius_m: 10 });
  const path = join(scratch, "far.miz");
  await ok("save_miz", { mission_id, path });
  const reopened = (await ok("open_miz", { path })).mission_id;
  const listed = await ok("list_groups", { mission_id: reopened });
  assert.ok((listed.result ?? listed).some((g) => g.name === "Tanks"));
  const report = await ok("validate", { mission_id: reopened });
  assert.ok(JSON.stringify(report).includes("outside the map"), JSON.stringify(report));
});

// The refusal of a unit put far off the map but on the globe, as every tool that places one gives it.
const ground = (ids) => ({ mission_id: ids.mission_id, coalition: "blue", country: "USA", terrain_check: false });
const OFF_MAP = /^Unit \d+ of '[^']*', a '[^']+', would stand \d+ km outside the map at \(x=-?\d+, y=-?\d+\): beyond the Mission Editor's area for Caucasus, where ED's own missions go no more than 28 km past it\. (Give a position on the map\.|Place the site on the map, .*\.) Nothing was (built|added|moved|cloned|changed)\.$/;

test("a unit put far off the map but on the globe is refused by every tool that places one, and the mission stays as it was", async () => {
  const { call, ok } = session(client);
  const on = { x: -281000, y: 641000 };
  // Far north on the far side of the globe, south of the equator as latitude and longitude, and 100.5 km past the
  // map's area (Caucasus's top edge is at x = 380000 m).
  const far = [{ x: 1.4e7, y: 0 }, { lat: -25.3, lon: 55 }, { lat_lon: { lat: -25.3, lon: 55 } }, { xy: { x: 480500, y: 600000 } }];
  const cases = [
    ["add_static", (ids, p) => ({ mission_id: ids.mission_id, country: "USA", static_type: "FARP Tent", position: p,
      terrain_check: false })],
    ["add_vehicle_group", (ids, p) => ({ ...ground(ids), vehicle_type: "M-1 Abrams", name: "Far", count: 3, position: p })],
    ["add_vehicle_group", (ids, p) => ({ ...ground(ids), vehicle_type: "Train", wagons: ["Locomotive"], name: "Far Train",
      position: p })],
    ["add_ship_group", (ids, p) => ({ ...ground(ids), ship_type: "PERRY", name: "Frigate", position: p })],
    ["add_unit_to_group", (ids, p) => ({ mission_id: ids.mission_id, group_id: ids.tanks, position: p, terrain_check: false })],
    ["add_unit_to_group", (ids, p) => ({ mission_id: ids.mission_id, group_id: ids.squad, count: 2, position: p,
      terrain_check: false })],
    ["move_group", (ids, p) => ({ mission_id: ids.mission_id, group_id: ids.tanks, position: p })],
    ["clone_group", (ids, p) => ({ mission_id: ids.mission_id, group_id: ids.squad, offset_position: p })],
    ["set_route", (ids, p) => ({ mission_id: ids.mission_id, group_id: ids.tanks, waypoints: [{ position: p }, { position: on }] })],
    ["create_sa2_site", (ids, p) => ({ mission_id: ids.mission_id, coalition: "red", country: "Russia", name: "Site",
      terrain_check: false, position: p })],
    ...(haveInstall ? [
    ["add_unit_to_group", (ids, p) => ({ mission_id: ids.mission_id, group_id: ids.flight, position: p })],
    ["move_group", (ids, p) => ({ mission_id: ids.mission_id, group_id: ids.heli, position: p })],
    ["clone_group", (ids, p) => ({ mission_id: ids.mission_id, group_id: ids.flight, offset_position: p })],
    ["set_route", (ids, p) => ({ mission_id: ids.mission_id, group_id: ids.flight, waypoints: [{ position: p }, { position: on }] })],
    ["create_untasked_flight", (ids, p) => ({ mission_id: ids.mission_id, name: "Far Jet", aircraft_type: "F-16C_50",
      coalition: "blue", country: "USA", spawn_position: p })],
    ["create_transport_flight", (ids, p) => ({ mission_id: ids.mission_id, name: "Far Lift", aircraft_type: "UH-1H",
      coalition: "blue", country: "USA", spawn_position: p })],
    ] : []),
  ];
  const ids = await stage(session(client));
  const before = await wholeMission(ok, ids.mission_id);
  const answered = [];
  for (const [tool, args] of cases)
    for (const p of far) answered.push(await refusal(call, tool, args(ids, p), OFF_MAP));
  assert.deepEqual(answered.filter(Boolean), []);
  assert.deepEqual(await wholeMission(ok, ids.mission_id), before);
  // 99 km past the area is on the map: each is taken, in a mission of its own.
  for (const [tool, args] of cases)
    if (tool !== "create_sa2_site") await ok(tool, args(await stage(session(client)), { x: 479000, y: 600000 }));
});

test("a unit standing far off the map is named by validate and mission_report and counted by the picture, however near its group's points", async () => {
  const { ok } = session(client);
  // Unit 2 stands 7,000 km from its group's one on-map waypoint; unit 3 at the largest number.
  const text = (x2, x3) => groupMission(["-284000", x2, x3]);
  const cases = [
    // x2, x3: the units off the map, and the unit validate names.
    { x2: "6716000", x3: "-284020", off: 1, named: /^Group "Squad" is 6336 km outside the map: its unit "Squad-2" lies beyond the Mission Editor's area for Caucasus/ },
    { x2: "-284010", x3: "-1e308", off: 1, named: /^Group "Squad" is 1e\+305 km outside the map: its unit "Squad-3" lies beyond/ },
    { x2: "6716000", x3: "1e308", off: 2, named: /its unit "Squad-3" lies beyond/ },
    { x2: "-284010", x3: "-284020", off: 0, named: null },
  ];
  for (const c of cases) {
    const id = (await ok("open_miz", { path: writeMissionFile(join(scratch, `unit-off-${c.off}-${c.x3}.miz`), text(c.x2, c.x3)) })).mission_id;
    const validated = await ok("validate", { mission_id: id });
    const report = await ok("mission_report", { mission_id: id });
    const offMap = (report.issues ?? []).filter((i) => i.check === "off_map");
    const warned = validated.warnings.filter((w) => w.includes("outside the map"));
    const picture = await ok("render_map", { mission_id: id });
    const record = picture.record ?? picture;
    if (c.named) {
      assert.equal(warned.length, 1, JSON.stringify(validated.warnings));
      assert.match(warned[0], c.named);
      assert.equal(offMap.length, 1, JSON.stringify(report.issues));
      assert.equal(offMap[0].message, warned[0]);
    } else {
      assert.deepEqual(warned, []);
      assert.deepEqual(offMap, []);
    }
    assert.equal(record.left_out?.units_off_map ?? 0, c.off, JSON.stringify(record.left_out));
    assert.equal(record.drawn?.groups, 1, JSON.stringify(record.drawn));
  }
});

test("a speed too small for its leg, and a shift that overflows, are refused at the call", async () => {
  const { call, ok } = session(client);
  const ids = await stage(session(client));
  const { mission_id } = ids;
  const tiny = 1e-320;
  const untimed = (wp) => new RegExp(`^This route cannot be timed: waypoint ${wp} would hold ETA = inf \\(its leg of ` +
    "[\\d.e+]+ m at [\\d.e+-]+ km/h\\), a number that is not finite, which no mission file can hold\\. Give it a " +
    "speed its leg can be flown at\\. Nothing was changed\\.$");
  // A file's group whose two units stand a whole number range apart: any move carries one past every number.
  const far = (x1, x2) => groupMission([x1, x2]);
  const squad = (await ok("open_miz", { path: writeMissionFile(join(scratch, "squad.miz"), far("-1.7e308", "1.7e308")) })).mission_id;
  const shifted = (verb, end) => new RegExp(`^${verb} 'Squad' there would put its unit 'Squad-2' at x = inf, y = [\\d.]+, ` +
    `a position that is not a finite number, which no mission file can hold\\. Nothing was ${end}\\.$`);
  const cases = [
    ["add_waypoint", { mission_id, group_id: ids.tanks, position: { x: -260000, y: 640000 }, speed_kmh: tiny }, untimed(2)],
    ["set_route", { mission_id, group_id: ids.tanks, waypoints: [{ position: { x: -280000, y: 640000 } },
      { position: { x: -270000, y: 640000 }, speed_kmh: tiny }] }, untimed(1)],
    ["set_route", { mission_id, group_id: ids.train, waypoints: [{ position: { x: -282000, y: 640000 } },
      { position: { x: -272000, y: 640000 }, speed_kmh: tiny }] }, untimed(1)],
    ["modify_waypoint", { mission_id, group_id: ids.tanks, waypoint_index: 1, speed_kmh: tiny }, untimed(1)],
    ["move_group", { mission_id: squad, group_id: 1, position: { x: -284000, y: 640000 } }, shifted("Moving", "moved")],
    ["clone_group", { mission_id: squad, group_id: 1, offset_position: { x: -284000, y: 640000 } }, shifted("Cloning", "cloned")],
    ...(haveInstall ? [
    ["add_waypoint", { mission_id, group_id: ids.flight, position: { x: -200000, y: 600000 }, speed_kmh: tiny }, untimed(1)],
    ["make_troop_transport", { mission_id, transport_group_id: ids.heli, troop_group_ids: [ids.squad],
      pickup_position: { x: -284000, y: 640000 }, dropoff_position: { x: -270000, y: 640000 }, transit_speed_kmh: tiny },
      untimed("\\d+")],
    ] : []),
  ];
  // The far units' file cannot be saved once moved either; the calls must leave the raw missions as they were.
  const raw = async () => Promise.all([mission_id, squad].map((id) =>
    missionSections(call, id, ["coalition", "triggers", "trig", "drawings", "maxDictId", "currentKey"])));
  const before = await raw();
  const answered = [];
  for (const [tool, args, pattern] of cases) answered.push(await refusal(call, tool, args, pattern));
  assert.deepEqual(answered.filter(Boolean), []);
  assert.deepEqual(await raw(), before);

  // The same speeds and moves within every number are taken, and the missions save and reopen.
  const near = (await ok("open_miz", { path: writeMissionFile(join(scratch, "near.miz"), far("-284000", "-284020")) })).mission_id;
  for (const [tool, args] of cases) {
    const fine = structuredClone(args);
    if (fine.mission_id === squad) fine.mission_id = near;
    if (fine.speed_kmh) fine.speed_kmh = 20;
    if (fine.transit_speed_kmh) fine.transit_speed_kmh = 20;
    for (const wp of fine.waypoints ?? []) if (wp.speed_kmh) wp.speed_kmh = 20;
    await ok(tool, fine);
  }
  for (const id of [mission_id, near]) {
    const path = join(scratch, `timed-${id}.miz`);
    await ok("save_miz", { mission_id: id, path });
    await ok("open_miz", { path });
  }
});

// Why a map point has no place on Caucasus's globe, as the refusals give it.
const WHY = "lies (off the globe on this map's projection|farther from the map's origin than the globe allows on this " +
  "map's projection|more than 10000 km " +
  "east or west of the map's central meridian, past which this map's projection gives no latitude/longitude that " +
  "leads back to the same point)";
const NUM = "[-\\d.e+]+";

test("a point worked out from a request, past the globe, is refused and the mission stays as it was", async () => {
  const { call, ok } = session(client);
  const ids = await stage(session(client));
  const { mission_id } = ids;
  const on = { x: -281000, y: 641000 };
  const east = { x: -281000, y: 9900482 };  // a metre inside the map's eastern edge, 10,000 km from its meridian
  const ground = { mission_id, coalition: "blue", country: "USA", terrain_check: false };
  const layer = { mission_id, layer: "Blue" };
  // A column of nine heading west, its units trailing 40 m apart east of its lead.
  const column = (await ok("add_vehicle_group", { ...ground, vehicle_type: "M-1 Abrams", name: "Column", count: 9,
    heading: 270, position: on })).group_id;
  const tow = (await ok("add_vehicle_group", { mission_id, coalition: "red", country: "Russia", terrain_check: false,
    vehicle_type: "ATZ-60_Maz", name: "Tow", position: { x: -283000, y: 641000 } })).group_id;
  const cargo = haveInstall ? (await ok("create_transport_flight", { mission_id, name: "Cargo", aircraft_type: "C-130",
    coalition: "blue", country: "USA", spawn_position: { x: -255000, y: 605000 } })).group_id : null;
  const answer = new RegExp(`^The answer would lie where Caucasus has no place for it: map x ${NUM}, y ${NUM} ${WHY}\\. Nothing was changed\\.$`);
  const drawing = (what) => new RegExp(`^The ${what} would put its point \\d+ where Caucasus has no place for it: map x ${NUM}, y ${NUM} ${WHY}\\. Nothing was changed\\.$`);
  const unit = (verb, name, end) => new RegExp(`^${verb} '${name}' there would put its unit '${name}-2' where Caucasus has no place for it: map x -281000\\.0, y 9900522\\.0 ${WHY}\\. Nothing was ${end}\\.$`);
  const cases = [
    ["point_from_heading", { mission_id, origin: on, heading_deg: 0, distance_m: 1e308 }, answer],
    ["point_from_heading", { mission_id, origin: east, heading_deg: 90, distance_m: 2 }, answer],
    ["lerp_point", { mission_id, point_a: on, point_b: { x: -280000, y: 641000 }, t: 1e5 }, answer],
    ["random_point_within", { mission_id, origin: east, max_distance_m: 1e308, min_distance_m: 1e308 }, answer],
    ["add_drawing_arrow", { ...layer, tail: on, angle_deg: 10, length_m: 1e308 }, drawing("arrow")],
    ["add_drawing_arrow", { ...layer, tail: east, angle_deg: 90, length_m: 30 }, drawing("arrow")],
    ["add_drawing_oblong", { ...layer, p1: on, p2: east, radius_m: 10 }, drawing("oblong")],
    ["add_vehicle_group", { ...ground, vehicle_type: "M-1 Abrams", name: "Far Column", count: 9, heading: 270,
      position: east }, unit("Building", "Far Column", "built")],
    ["move_group", { mission_id, group_id: column, position: east }, unit("Moving", "Column", "moved")],
    ["clone_group", { mission_id, group_id: column, offset_position: east }, unit("Cloning", "Column", "cloned")],
    ...(haveInstall ? [
    ["add_task", { mission_id, group_id: tow, waypoint_index: 0, task_type: "DetachTrailer",
      params: { x: 1e308, y: 700000 } }, UNPLACED],
    ["add_task", { mission_id, group_id: tow, waypoint_index: 0, task_type: "DetachTrailer",
      params: { x: -281000, y: 16598135 } }, UNPLACED],
    ["add_task", { mission_id, group_id: cargo, waypoint_index: 0, task_type: "CargoTransportationPlane",
      params: { x: 1e308, y: 700000 } }, UNPLACED],
    ["add_task", { mission_id, group_id: cargo, waypoint_index: 0, task_type: "CargoTransportationPlane",
      params: { y: -2e7 } }, UNPLACED],
    ] : []),
  ];
  const before = await wholeMission(ok, mission_id);
  const answered = [];
  for (const [tool, args, pattern] of cases) answered.push(await refusal(call, tool, args, pattern));
  assert.deepEqual(answered.filter(Boolean), []);
  assert.deepEqual(await wholeMission(ok, mission_id), before);
});

test("a point taken a metre inside the globe's edge answers a latitude/longitude that is taken back as the same point", async () => {
  const { ok } = session(client);
  const mission_id = (await ok("new_miz", { terrain: "Caucasus" })).mission_id;
  for (const point of [{ x: -281000, y: 9900482 }, { x: 5e6, y: -10099516 }, { x: 14997813, y: 0 }]) {
    const answered = await ok("midpoint", { mission_id, point_a: point, point_b: point });
    const back = await ok("distance_between", { mission_id, point_a: { lat: answered.lat, lon: answered.lon },
      point_b: point });
    assert.ok(back.distance_m < 1e-3, `${JSON.stringify(point)}: ${JSON.stringify(back)}`);
    await ok("add_zone", { mission_id, name: `Edge ${point.y}`, position: { lat: answered.lat, lon: answered.lon } });
  }
});

test("a drawing whose outline would pass the globe is refused by every drawing tool, and the mission stays as it was", async () => {
  const { call, ok } = session(client);
  const mission_id = (await ok("new_miz", { terrain: "Caucasus" })).mission_id;
  const on = { x: -281000, y: 641000 };
  const edge = { x: -281000, y: 9899883 };  // 600 m inside the map's eastern edge
  const past = { x: 0, y: 2e7 };
  const layer = { mission_id, layer: "Red" };
  const outline = (what, part) => new RegExp(`^The ${what} would put its ${part} where Caucasus has no place for it: ` +
    `map x ${NUM}, y ${NUM} ${WHY}\\. Nothing was changed\\.$`);
  // Every drawing tool, with a size or a point that carries its outline past the globe.
  const cases = [
    ["add_drawing_circle", { ...layer, center: on, radius_m: 1e308 }, outline("circle", "northmost point")],
    ["add_drawing_circle", { ...layer, center: on, radius_m: 3e7 }, outline("circle", "northmost point")],
    ["add_drawing_circle", { ...layer, center: edge, radius_m: 700 }, outline("circle", "eastmost point")],
    ["add_drawing_oval", { ...layer, center: on, radius_a_m: 10, radius_b_m: 3e7 }, outline("oval", "eastmost point")],
    ["add_drawing_oval", { ...layer, center: on, radius_a_m: 1e308, radius_b_m: 10 }, outline("oval", "northmost point")],
    ["add_drawing_oval", { ...layer, center: edge, radius_a_m: 1000, radius_b_m: 100, angle_deg: 90 },
      outline("oval", "eastmost point")],
    ["add_drawing_rectangle", { ...layer, center: on, width_m: 1e308, height_m: 10 }, outline("rectangle", "corner 1")],
    ["add_drawing_rectangle", { ...layer, center: on, width_m: 10, height_m: 1e308 }, outline("rectangle", "corner 1")],
    // Its sides reach no farther east than 500 m; its corner, turned, reaches 707 m.
    ["add_drawing_rectangle", { ...layer, center: edge, width_m: 1000, height_m: 1000, angle_deg: 45 },
      outline("rectangle", "corner 2")],
    ["add_drawing_arrow", { ...layer, tail: on, angle_deg: 0, length_m: 1e308 }, outline("arrow", "point \\d+")],
    ["add_drawing_oblong", { ...layer, p1: on, p2: { x: -280000, y: 641000 }, radius_m: 1e308 },
      outline("oblong", "point \\d+")],
    ["add_drawing_line_segment", { ...layer, start: on, end: past }, UNPLACED],
    ["add_drawing_line_segments", { ...layer, anchor: on, points: [past] }, UNPLACED],
    ["add_drawing_line_freeform", { ...layer, anchor: past, points: [on] }, UNPLACED],
    ["add_drawing_freeform_polygon", { ...layer, anchor: on, points: [on, past] }, UNPLACED],
    ["add_drawing_icon", { ...layer, position: past, icon: "Armor" }, UNPLACED],
    ["add_drawing_text_box", { ...layer, position: past, text: "far" }, UNPLACED],
  ];
  const before = await wholeMission(ok, mission_id);
  const answered = [];
  for (const [tool, args, pattern] of cases) answered.push(await refusal(call, tool, args, pattern));
  assert.deepEqual(answered.filter(Boolean), []);
  assert.deepEqual(await wholeMission(ok, mission_id), before);

  // The same shapes kept on the globe are drawn, saved and read back.
  await ok("add_drawing_circle", { ...layer, center: edge, radius_m: 500 });
  await ok("add_drawing_oval", { ...layer, center: edge, radius_a_m: 1000, radius_b_m: 100 });
  await ok("add_drawing_rectangle", { ...layer, center: edge, width_m: 999, height_m: 999 });
  await ok("add_drawing_circle", { ...layer, center: on, radius_m: 5e6 });
  const path = join(scratch, "edge-drawings.miz");
  await ok("save_miz", { mission_id, path });
  const reopened = (await ok("open_miz", { path })).mission_id;
  const listed = await ok("list_drawings", { mission_id: reopened, layer: "Red" });
  assert.deepEqual(listed.layers.Red.map((d) => d.primitive_type), ["Circle", "Oval", "Rectangle", "Circle"]);
});
