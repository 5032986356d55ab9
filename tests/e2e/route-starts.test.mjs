// End-to-end: a flight's start at waypoint 0 through set_route and add_waypoint. A parked flight whose waypoint 0
// names another airfield is parked there as modify_waypoint parks it (free stands that fit, all or none, waypoint 0
// on the lead, a neutral airfield claimed); a start sent back as get_route gives it (its type, at its place, its
// airfield or none) keeps its airfield, ship or pad, its stands and every aircraft where it stands, and a place given
// off it is told as not used; a group whose route is empty takes add_waypoint's point as its waypoint 0, locked at
// its start time, a flight's in the air at the editor's altitude. Each call is made on a new mission and, where the
// shared fixtures are present, on editor-saved ones; refusals leave the mission as it was.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { copyFileSync, existsSync, readdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { sharedFixtures, makeScratch, serverEnv, connectClient, closeAll, session, missionSections, unzipped, zip, emptyPoints } from "./support.mjs";

const fixtures = join(sharedFixtures, "miz");
const install = join(sharedFixtures, "dcs-install");
const haveFixtures = existsSync(fixtures);

let scratch;
const clients = [];
let call, ok, refused;

before(async () => {
  scratch = makeScratch("wendral-e2e-route-starts-");
  const client = await connectClient({ name: "wendral-e2e-route-starts", env: serverEnv(scratch) });
  clients.push(client);
  ({ call, ok, refused } = session(client));
});

after(() => closeAll(clients, scratch));

const SECTIONS = ["coalition", "warehouses"];
const whole = (mission_id) => missionSections(call, mission_id, SECTIONS);
const route = async (mission_id, group_id) => (await ok("get_route", { mission_id, group_id })).waypoints;
const list = (t) => (Array.isArray(t) ? t : Object.values(t ?? {}));
const listed = (reply) => reply.result ?? reply;
const unitsOf = async (mission_id, group_id) => list((await ok("get_group", { mission_id, group_id })).units);
// Where each aircraft stands and on which stand.
const standing = (units) => units.map((u) => [u.name, u.x, u.y, u.parking ?? null, u.parking_id ?? null]);
// Where a start is: its waypoint 0's place and its airfield, ship or pad link.
const startOf = (w0) => [w0.type, w0.x, w0.y, w0.airdromeId ?? null, w0.helipadId ?? null, w0.linkUnit ?? null];
const away = { position: { x: -300000, y: 600000 }, altitude_m: 3000 };
const saveTo = async (mission_id, name) => ok("save_miz", { mission_id, path: join(scratch, name) });

test("set_route parks a parked flight at the airfield its waypoint 0 names, as modify_waypoint does, all or none", async () => {
  const mission_id = (await ok("new_miz", { terrain: "Caucasus" })).mission_id;
  const flight = async (name, airdrome_id, count = 2) => (await ok("create_cap_flight_v2", { mission_id, name,
    aircraft_type: "F-15C", coalition: "blue", country: "USA", airdrome_id, count })).group_id;
  const eagles = await flight("Eagles", 22);
  const r = await ok("set_route", { mission_id, group_id: eagles, waypoints: [
    { position: { x: -284000, y: 683000 }, type: "TakeOffParking", airdrome_id: 25 }, away] });
  const notes = r.warnings.filter((w) => w.code === "spawn_relinked");
  assert.equal(notes.length, 1, JSON.stringify(r.warnings));
  const units = await unitsOf(mission_id, eagles);
  assert.deepEqual(notes[0].start, { airdrome_id: 25, airfield: "Kutaisi", parking_ids: units.map((u) => u.parking_id) });
  assert.deepEqual(notes[0].airbase_claimed, { airdrome_id: 25, name: "Kutaisi", previous_coalition: "neutral", coalition: "blue" });
  assert.equal(notes[0].message, "'Eagles' now starts at Kutaisi, on free stands that fit, as a first placement there " +
    "assigns them. Kutaisi was neutral and is now blue, as a first placement there makes it.");
  const w0 = r.route[0];
  assert.deepEqual([w0.airdromeId, w0.x, w0.y], [25, units[0].x, units[0].y], "waypoint 0 on the lead at Kutaisi");
  assert.ok(units.every((u) => u.parking_id), JSON.stringify(standing(units)));
  assert.equal((await ok("list_airfields", { mission_id })).result.find((a) => a.id === 25).coalition, "blue");
  // A flight built at Kutaisi afterwards takes other stands than the flight now on them.
  const next = await unitsOf(mission_id, await flight("Next", 25));
  assert.deepEqual(next.filter((u) => units.some((v) => v.parking_id === u.parking_id)), [], "no stand twice");

  // A hot start named at another airfield parks the flight there too, with its new start type.
  const hot = await ok("set_route", { mission_id, group_id: eagles, waypoints: [
    { position: { x: 0, y: 0 }, type: "TakeOffParkingHot", airdrome_id: 24 }, away] });
  assert.deepEqual(hot.warnings.filter((w) => w.code === "spawn_relinked").map((w) => w.start.airfield), ["Kobuleti"]);
  const hotUnits = await unitsOf(mission_id, eagles);
  assert.deepEqual([hot.route[0].type, hot.route[0].airdromeId, hot.route[0].x, hot.route[0].y],
    ["TakeOffParkingHot", 24, hotUnits[0].x, hotUnits[0].y]);

  // Soganlug holds five stands; a four-ship there leaves one, too few for the pair, and nothing changes.
  await flight("Four", 30, 4);
  const before = await whole(mission_id);
  assert.equal(await refused("set_route", { mission_id, group_id: eagles, waypoints: [
    { position: { x: 0, y: 0 }, type: "TakeOffParking", airdrome_id: 30 }, away] }),
  "Soganlug has too few free parking stands that fit 2 x F-15C, so 'Eagles' cannot start there. Nothing was changed. " +
    "Use a runway start, or an airfield with room (list_parking_spots).");
  assert.deepEqual(await whole(mission_id), before);
  await saveTo(mission_id, "reparked.miz");
});

// The whole route of a flight as a client sends get_route's answer back: waypoint 0 as it stands (its type, its
// place, its airfield when it has one), `start` laid over it; the later waypoints at their places.
const sentBack = (waypoints, start = {}) => waypoints.map((w, i) => i === 0
  ? { position: { x: w.x, y: w.y }, type: w.type, ...(w.airdromeId != null ? { airdrome_id: w.airdromeId } : {}), ...start }
  : { position: { x: w.x, y: w.y }, type: "Turning Point", altitude_m: Math.max(w.alt, 500), speed_kmh: 500 });

// Sends the flight's route back with `start` laid over waypoint 0 and checks that its start and every aircraft
// stayed as they were; the warnings of the start, by code.
async function sendBack(mission_id, group_id, what, start = {}, written = start.type) {
  const waypoints = await route(mission_id, group_id);
  const units = standing(await unitsOf(mission_id, group_id));
  const sent = sentBack(waypoints.length > 1 ? waypoints : [...waypoints, { x: waypoints[0].x + 20000, y: waypoints[0].y, alt: 3000 }], start);
  const r = await ok("set_route", { mission_id, group_id, waypoints: sent });
  const w0 = written ? { ...waypoints[0], type: written } : waypoints[0];
  assert.deepEqual(startOf(r.route[0]), startOf(w0), `${what}: waypoint 0`);
  assert.deepEqual(standing(await unitsOf(mission_id, group_id)), units, `${what}: the aircraft`);
  assert.deepEqual(r.warnings.filter((w) => w.code === "spawn_relinked"), [], `${what}: ${JSON.stringify(r.warnings)}`);
  return r.warnings.filter((w) => w.code === "start_position_not_used");
}

test("a start sent back as get_route gives it keeps its airfield, ship or pad, its stands and every aircraft where it stands", async () => {
  const mission_id = (await ok("new_miz", { terrain: "Caucasus" })).mission_id;
  const carrier = (await ok("add_ship_group", { mission_id, coalition: "blue", country: "USA", ship_type: "CVN_71",
    name: "Carrier", position: { x: -330000, y: 560000 }, terrain_check: false })).group_id;
  const farp = (await ok("add_static", { mission_id, country: "USA", static_type: "FARP",
    position: { lat: 41.8, lon: 41.9 }, name: "Pad", terrain_check: false })).group_id;
  const flight = async (name, aircraft_type, start) => (await ok(aircraft_type === "UH-1H" ? "create_transport_flight" : "create_cap_flight_v2",
    { mission_id, name, aircraft_type, coalition: "blue", country: "USA", count: 2, airdrome_id: null, ...start })).group_id;
  // [what, flight, what the position-not-used sentence names]
  const cases = [
    ["a cold start at Batumi", await flight("Cold", "F-15C", { airdrome_id: 22 }), /a parked flight starts on its stands, and waypoint 0 stays on the lead's stand at Batumi\./],
    ["a hot start at Batumi", await flight("Hot", "F-15C", { airdrome_id: 22, start_type: "warm" }), /stays on the lead's stand at Batumi\./],
    ["a runway start at Kobuleti", await flight("Roll", "F-15C", { airdrome_id: 24, start_type: "runway" }), /a runway start stands where it was placed on Kobuleti's runway, and waypoint 0 stays there\./],
    ["a deck start", await flight("Deck", "FA-18C_hornet", { pad_group_id: carrier }), /a flight on a ship's deck or a FARP's pad starts on it, and waypoint 0 stays with it on 'Carrier'\./],
    ["a FARP start", await flight("Pads", "UH-1H", { pad_group_id: farp }), /waypoint 0 stays with it on 'Pad'\./],
  ];
  // [the offset of the position given, the distance told, or null for none]: within 1 m of the start nothing is told.
  const offsets = [[0, 0, null], [0.3, 0.4, null], [3, 4, 5], [700, 170, 720]];
  for (const [what, gid, said] of cases)
    for (const [dx, dy, told] of offsets) {
      const [w0] = await route(mission_id, gid);
      const off = await sendBack(mission_id, gid, `${what}, ${dx}, ${dy} off`, { position: { x: w0.x + dx, y: w0.y + dy } });
      assert.equal(off.length, told ? 1 : 0, `${what}, ${dx}, ${dy} off: ${JSON.stringify(off)}`);
      if (!told) continue;
      assert.match(off[0].message, new RegExp(`^waypoint 0 was given ${told} m from where '[A-Za-z]+' starts, so that position was not used: `), what);
      assert.match(off[0].message, said, what);
    }
  // A deck or pad start named with its own ship or FARP is kept too; named with another, it is refused, and the
  // flight stays linked to its own.
  const carrier2 = (await ok("add_ship_group", { mission_id, coalition: "blue", country: "USA", ship_type: "CVN_71",
    name: "Carrier 2", position: { x: -330000, y: 540000 }, terrain_check: false })).group_id;
  const farp2 = (await ok("add_static", { mission_id, country: "USA", static_type: "FARP",
    position: { lat: 41.85, lon: 41.95 }, name: "Pad 2", terrain_check: false })).group_id;
  // [flight, its own ship or FARP, another]
  for (const [gid, own, other] of [[cases[3][1], carrier, carrier2], [cases[4][1], farp, farp2]]) {
    await sendBack(mission_id, gid, `pad_group_id ${own}`, { pad_group_id: own });
    const waypoints = await route(mission_id, gid);
    const before = await whole(mission_id);
    assert.equal(await refused("set_route", { mission_id, group_id: gid, waypoints: sentBack(waypoints, { pad_group_id: other }) }),
      `pad_group_id is only valid on a landing waypoint, not on the take-off '${waypoints[0].type}': a start on a deck or ` +
      "pad is a property of the group, not of a waypoint built here. Nothing was changed. To start the flight on a ship's " +
      `deck or a FARP's pad, give modify_waypoint waypoint 0 with type '${waypoints[0].type}' and pad_group_id, or build ` +
      "it there with one of the sixteen create_*_flight tools and their pad_group_id.", `pad_group_id ${other}`);
    assert.deepEqual(await whole(mission_id), before, `pad_group_id ${other}`);
    assert.deepEqual(startOf((await route(mission_id, gid))[0]), startOf(waypoints[0]), `pad_group_id ${other}: still on its own`);
  }
  // A start named by its type alone, or by the editor's action for it, with no airfield.
  await sendBack(mission_id, cases[0][1], "no airdrome_id", { airdrome_id: undefined });
  await sendBack(mission_id, cases[0][1], "the action's name", { type: "From Parking Area", airdrome_id: undefined }, "TakeOffParking");
  // A cold start made hot at its own airfield keeps its stands, waypoint 0 on the lead's.
  const cold = cases[0][1];
  const [c0] = await route(mission_id, cold);
  const hot = await sendBack(mission_id, cold, "cold made hot", { type: "TakeOffParkingHot", position: { x: c0.x + 700, y: c0.y } });
  assert.match(hot[0]?.message ?? "", /^waypoint 0 was given 700 m from where 'Cold' starts/);
  await saveTo(mission_id, "kept.miz");
});

test("on editor-saved missions every flight's start sent back as get_route gives it stays as it was", { skip: !haveFixtures && "no shared fixture missions" }, async () => {
  const kinds = {};
  for (const file of readdirSync(fixtures).filter((f) => f.endsWith(".miz"))) {
    const copy = join(scratch, `copy-${file}`);
    copyFileSync(join(fixtures, file), copy);
    const mission_id = (await ok("open_miz", { path: copy })).mission_id;
    for (const g of (await ok("list_groups", { mission_id })).result) {
      if (g.category !== "plane" && g.category !== "helicopter") continue;
      const [w0] = await route(mission_id, g.group_id);
      if (!w0 || !["From Parking Area", "From Parking Area Hot", "From Runway"].includes(w0.action)) continue;
      const kind = w0.linkUnit != null || w0.helipadId != null ? "deck or pad" : w0.action === "From Runway" ? "runway" : "parking";
      const what = `${file} ${g.name}`;
      assert.deepEqual(await sendBack(mission_id, g.group_id, what), [], what);
      const [at] = await route(mission_id, g.group_id);
      const off = await sendBack(mission_id, g.group_id, `${what}, 700 m off`, { position: { x: at.x + 700, y: at.y + 170 } });
      assert.deepEqual(off.map((w) => w.code), ["start_position_not_used"], what);
      kinds[kind] = (kinds[kind] ?? 0) + 1;
    }
    await saveTo(mission_id, `sent-back-${file}`);
    await ok("close_miz", { mission_id });
  }
  console.log(`# starts sent back: ${JSON.stringify(kinds)}`);
  assert.ok(kinds.parking > 0 && kinds.runway > 0 && kinds["deck or pad"] > 0, JSON.stringify(kinds));
});

// A mission of a Hummer, an F-16C pair and a UH-1H pair, the flights in the air, all starting 600 s into the mission,
// saved and written again with their route points emptied; the emptied file's path.
async function emptiedMission(file) {
  const built = (await ok("new_miz", { terrain: "Caucasus" })).mission_id;
  await ok("add_vehicle_group", { mission_id: built, coalition: "blue", country: "USA", vehicle_type: "Hummer",
    name: "Hummer", position: { x: -284000, y: 640000 } });
  await ok("create_cap_flight_v2", { mission_id: built, name: "Viper", aircraft_type: "F-16C_50", coalition: "blue",
    country: "USA", airdrome_id: null, count: 2, spawn_position: { x: -250000, y: 600000 } });
  await ok("create_transport_flight", { mission_id: built, name: "Huey", aircraft_type: "UH-1H", coalition: "blue",
    country: "USA", airdrome_id: null, count: 2, spawn_position: { x: -260000, y: 610000 } });
  for (const group_id of [1, 2, 3]) await ok("modify_group", { mission_id: built, group_id, start_time: 600 });
  const saved = join(scratch, `routed-${file}`);
  await ok("save_miz", { mission_id: built, path: saved });
  const path = join(scratch, file);
  writeFileSync(path, zip(unzipped(saved).map(([name, text]) => [name, name === "mission" ? emptyPoints(text) : text])));
  return path;
}

test("add_waypoint on an emptied route makes its point waypoint 0, locked at the start time, a flight's at the air start's altitude", async () => {
  const path = await emptiedMission("emptied.miz");
  const here = { x: -270000, y: 620000 };
  // [what, group, the ETA asked, the altitude of a flight's air start there]
  for (const [what, gid, eta, air] of [["the Hummer", 1, undefined, null], ["the Viper pair", 2, undefined, 2000],
    ["the Viper pair, ETA 0", 2, 0, 2000], ["the Huey pair", 3, undefined, 500]]) {
    const mission_id = (await ok("open_miz", { path })).mission_id;
    const r = await ok("add_waypoint", { mission_id, group_id: gid, position: here, ...(eta === undefined ? {} : { ETA: eta }) });
    const w0 = r.waypoint;
    assert.deepEqual([r.inserted_at, w0.ETA, w0.ETA_locked, w0.x, w0.y], [0, 600, true, here.x, here.y], what);
    const units = await unitsOf(mission_id, gid);
    assert.deepEqual([units[0].x, units[0].y], [here.x, here.y], `${what}: the lead on waypoint 0`);
    if (air) {
      assert.deepEqual([w0.alt, w0.alt_type], [air, "BARO"], what);
      assert.ok(units.every((u) => u.alt === air && Math.abs(u.speed - w0.speed) < 1e-9), JSON.stringify(units));
      assert.match(r.warnings.find((w) => w.code === "units_moved_with_waypoint0")?.message ?? "", new RegExp(`at waypoint 0's ${air} m BARO`), what);
      // An altitude asked is written as asked.
      const high = (await ok("add_waypoint", { mission_id: (await ok("open_miz", { path })).mission_id, group_id: gid,
        position: here, altitude_m: 5000 })).waypoint;
      assert.equal(high.alt, 5000, what);
    }
    await saveTo(mission_id, `emptied-${gid}-${eta ?? "none"}.miz`);
  }
});

test("add_waypoint of a start on an emptied route parks the flight as set_route does: stands that fit, all or none, the runway, a neutral field claimed", async () => {
  const path = await emptiedMission("emptied-starts.miz");
  const open = async () => (await ok("open_miz", { path })).mission_id;
  const far = { x: -200000, y: 500000 };
  const fields = Object.fromEntries(listed(await ok("list_airfields", { mission_id: await open() })).map((a) => [a.name, a]));
  const senaki = fields["Senaki-Kolkhi"];
  // [what, group, type, airfield, the stands taken]
  const cases = [
    ["a cold start at Kutaisi", 2, "TakeOffParking", fields.Kutaisi, true],
    ["a hot start at Kobuleti", 2, "TakeOffParkingHot", fields.Kobuleti, true],
    ["a runway start at Senaki-Kolkhi", 2, "TakeOff", senaki, false],
    ["a helicopter's cold start at Kutaisi", 3, "TakeOffParking", fields.Kutaisi, true],
  ];
  for (const [what, gid, type, field, parked] of cases) {
    const mission_id = await open();
    const r = await ok("add_waypoint", { mission_id, group_id: gid, position: far, type, airdrome_id: field.id });
    const units = await unitsOf(mission_id, gid);
    const notes = r.warnings.filter((w) => w.code === "spawn_relinked");
    assert.equal(notes.length, 1, `${what}: ${JSON.stringify(r.warnings)}`);
    const name = gid === 2 ? "Viper" : "Huey";
    const claim = { airdrome_id: field.id, name: field.name, previous_coalition: "neutral", coalition: "blue" };
    assert.deepEqual(notes[0], { code: "spawn_relinked",
      start: { airdrome_id: field.id, airfield: field.name, ...(parked ? { parking_ids: units.map((u) => u.parking_id) } : {}) },
      airbase_claimed: claim,
      message: `'${name}' now starts at ${field.name}, ${parked ? "on free stands that fit, as a first placement there assigns them" : "on its runway"}. ` +
        `${field.name} was neutral and is now blue, as a first placement there makes it.` }, what);
    assert.deepEqual(r.airbase_claimed, claim, what);
    const w0 = r.waypoint;
    assert.deepEqual([w0.type, w0.airdromeId, w0.x, w0.y, w0.ETA, w0.ETA_locked], [type, field.id, units[0].x, units[0].y, 600, true], what);
    if (parked) {
      assert.ok(units.every((u) => u.parking_id && u.parking), `${what}: ${JSON.stringify(standing(units))}`);
      assert.equal(new Set(units.map((u) => u.parking_id)).size, units.length, what);
    } else {
      assert.ok(units.every((u) => u.parking == null && u.parking_id == null), `${what}: ${JSON.stringify(standing(units))}`);
    }
    // Every aircraft at the airfield with the lead, none left where the flight flew before (-250 km, 600 km).
    assert.ok(units.every((u) => Math.hypot(u.x - w0.x, u.y - w0.y) < 3000 && Math.hypot(u.x + 250000, u.y - 600000) > 30000),
      `${what}: ${JSON.stringify(standing(units))}`);
    assert.equal(listed(await ok("list_airfields", { mission_id })).find((a) => a.id === field.id).coalition, "blue", what);
    await saveTo(mission_id, `emptied-start-${gid}-${type}.miz`);
  }

  // Soganlug holds five stands; a four-ship there leaves one, too few for the pair, and nothing changes.
  const mission_id = await open();
  await ok("create_cap_flight_v2", { mission_id, name: "Four", aircraft_type: "F-15C", coalition: "blue", country: "USA",
    airdrome_id: fields.Soganlug.id, count: 4 });
  const carrier = (await ok("add_ship_group", { mission_id, coalition: "blue", country: "USA", ship_type: "CVN_71",
    name: "Carrier", position: { x: -330000, y: 560000 }, terrain_check: false })).group_id;
  const before = await whole(mission_id);
  assert.equal(await refused("add_waypoint", { mission_id, group_id: 2, position: far, type: "TakeOffParking",
    airdrome_id: fields.Soganlug.id }),
  "Soganlug has too few free parking stands that fit 2 x F-16C_50, so 'Viper' cannot start there. Nothing was changed. " +
    "Use a runway start, or an airfield with room (list_parking_spots).");
  // A deck start is not built here; the refusal names the way that builds one on a route with no waypoint 0 yet.
  for (const type of ["TakeOffParking", "TakeOff"])
    assert.equal(await refused("add_waypoint", { mission_id, group_id: 2, position: far, type, pad_group_id: carrier }),
      `pad_group_id is only valid on a landing waypoint, not on the take-off '${type}': a start on a deck or pad is a ` +
      "property of the group, not of a waypoint built here. Nothing was changed. The route has no waypoint 0 yet: " +
      "give it one first (at an airfield with airdrome_id, or in the air), then, to start the flight on a ship's deck " +
      "or a FARP's pad, give modify_waypoint waypoint 0 with type 'TakeOffParking' and pad_group_id, or build it " +
      "there with one of the sixteen create_*_flight tools and their pad_group_id.", type);
  assert.deepEqual(await whole(mission_id), before);
  // The way named works.
  await ok("add_waypoint", { mission_id, group_id: 2, position: far, type: "TakeOffParking", airdrome_id: fields.Kutaisi.id });
  // An F-16 takes off from no ship's deck, so the carrier is refused it; a Hornet given the same way starts there.
  await refused("modify_waypoint", { mission_id, group_id: 2, waypoint_index: 0, pad_group_id: carrier },
    /^'F-16C_50' cannot take off from unit \d+ \(CVN_71\) of group \d+ \('Carrier'\): the game lets it take off from no ship's deck\. Nothing was changed\.$/);
  const hornet = await ok("create_cap_flight_v2", { mission_id, name: "Hornet", aircraft_type: "FA-18C_hornet",
    coalition: "blue", country: "USA", airdrome_id: fields.Kutaisi.id });
  const decked = await ok("modify_waypoint", { mission_id, group_id: hornet.group_id, waypoint_index: 0,
    pad_group_id: carrier });
  assert.deepEqual(decked.warnings.filter((w) => w.code === "spawn_relinked").map((w) => w.start.pad_unit_type), ["CVN_71"]);
  await saveTo(mission_id, "emptied-decked.miz");
});

// The editor's formation followers hold their link (linkUnit) and their follow task together; a route tool keeps or
// drops both and says which, and a formation lead's own FollowBigFormation, naming no group, gets no link.
test("an editor file's formation follower keeps its link and its follow task together, and each reply says which",
  { skip: (!haveFixtures || !existsSync(install)) && "the shared fixtures are not here" }, async () => {
    // add_task reads the install's action table.
    const client = await connectClient({ name: "wendral-e2e-route-starts-install",
      env: serverEnv(join(scratch, "install-home"), { DCS_INSTALL_PATH: install }) });
    clients.push(client);
    const { call, ok, refused } = session(client);
    const whole = (mission_id) => missionSections(call, mission_id, SECTIONS);
    const route = async (mission_id, group_id) => (await ok("get_route", { mission_id, group_id })).waypoints;
    const path = join(scratch, "big-formation.miz");
    copyFileSync(join(fixtures, "big-formation.miz"), path);
    const mission_id = (await ok("open_miz", { path })).mission_id;
    const field = listed(await ok("list_airfields", { mission_id }))[0].id;
    const follows = (w0) => w0.tasks.filter((t) => t.task_type === "FollowBigFormation").length;
    const codes = (reply) => reply.warnings.map((w) => w.code).filter((c) => c?.startsWith("formation_"));
    const given = (w) => ({ position: { x: w.x, y: w.y }, type: w.type, altitude_m: w.alt, speed_kmh: w.speed * 3.6 });
    // Given its own route back, group 3 keeps both, and says so.
    const points = await route(mission_id, 3);
    assert.equal(points[0].linkUnit, 2);
    const back = await ok("set_route", { mission_id, group_id: 3, waypoints: points.map(given) });
    const [w0] = await route(mission_id, 3);
    assert.deepEqual([w0.linkUnit, follows(w0)], [2, 1]);
    assert.deepEqual(codes(back), ["formation_kept"]);
    assert.ok(!(back.warnings.find((w) => w.code === "tasks_dropped")?.tasks ?? [])
      .some((t) => t.task_type === "FollowBigFormation"), JSON.stringify(back.warnings));
    // Retyped to a runway start, the link goes and the task left is named; back to a Turning Point, the task held
    // with no link is named.
    const runway = await ok("modify_waypoint", { mission_id, group_id: 3, waypoint_index: 0, type: "TakeOff", airdrome_id: field });
    assert.deepEqual(codes(runway), ["formation_link_dropped"]);
    assert.match(runway.warnings.find((w) => w.code === "formation_link_dropped").message,
      /Waypoint 0 still holds its 'FollowBigFormation' task, which no longer starts it in formation; remove_task takes it off\.$/);
    const turning = await ok("modify_waypoint", { mission_id, group_id: 3, waypoint_index: 0, type: "Turning Point" });
    assert.deepEqual(codes(turning), ["formation_link_missing"]);
    // The lead's own FollowBigFormation names no group: no follow task, no note, no link.
    await ok("modify_waypoint", { mission_id, group_id: 2, waypoint_index: 0, type: "TakeOff", airdrome_id: field });
    const lead = await ok("modify_waypoint", { mission_id, group_id: 2, waypoint_index: 0, type: "Turning Point" });
    assert.deepEqual(codes(lead), []);
    assert.equal((await route(mission_id, 2))[0].linkUnit ?? null, null);
    // A follow of its own group is refused and changes nothing; a second follow task is named by validate.
    const before = await whole(mission_id);
    assert.match(await refused("add_task", { mission_id, group_id: 4, waypoint_index: 0, task_type: "Follow",
      params: { group_id: 4 } }), /^Follow group_id=4 is the flight's own group \('.*'\): a flight cannot follow itself\./);
    assert.deepEqual(await whole(mission_id), before);
    await ok("add_task", { mission_id, group_id: 4, waypoint_index: 0, task_type: "Follow", params: { group_id: 2 } });
    const checked = await ok("validate", { mission_id });
    assert.deepEqual(checked.warnings.filter((w) => w.includes("follow tasks")).length, 1, JSON.stringify(checked.warnings));
  });
