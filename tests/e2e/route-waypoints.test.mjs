// End-to-end: the waypoint types and actions the route tools save as the Mission Editor saves them (a vehicle's
// turning point on the road or formation choice before it, a train's "On Railroads" from its first waypoint, a
// fly-over as a turning point's action), the altitude reference a deck or pad landing was asked with, the warning
// set_route gives when a flight's ship or FARP start is lost, where a flight whose airfield, deck or pad start
// became an air start is put, and set_route's refusals of a deck start, which name the ways that set one. Each call
// is made on a new mission and, where the shared fixtures are present, on editor-saved ones; refusals leave the
// mission as it was.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { existsSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { sharedFixtures, makeScratch, serverEnv, connectClient, closeAll, session, missionSections, unzipped, zip } from "./support.mjs";

const fixture = (name) => join(sharedFixtures, "miz", name);
const haveFixtures = existsSync(join(sharedFixtures, "miz"));
const padFixtures = ["LUNA.miz", "SierraHotel_Training_Mission_04.miz", "TTI_GC_SC_1.68a.miz", "Forestry_Operations.miz"]
  .map(fixture).filter(existsSync);

let scratch;
const clients = [];
let call, ok, refused;

before(async () => {
  scratch = makeScratch("wendral-e2e-route-waypoints-");
  const client = await connectClient({ name: "wendral-e2e-route-waypoints", env: serverEnv(scratch) });
  clients.push(client);
  ({ call, ok, refused } = session(client));
});

after(() => closeAll(clients, scratch));

const SECTIONS = ["coalition", "trig", "trigrules", "goals", "triggers", "result", "maxDictId", "drawings", "warehouses"];
const whole = (mission_id) => missionSections(call, mission_id, SECTIONS);
const pairs = (route) => route.map((w) => [w.type, w.action]);
const route = async (mission_id, group_id) => (await ok("get_route", { mission_id, group_id })).waypoints;
let saves = 0;
async function saveAndReopen(mission_id) {
  const path = join(scratch, `saved-${++saves}.miz`);
  await ok("save_miz", { mission_id, path });
  return (await ok("open_miz", { path })).mission_id;
}
const at = (i) => ({ x: -300000 + 1000 * i, y: 650000 });

test("a vehicle's turning point takes the road or formation choice before it; a ship's stays a turning point", async () => {
  const mission_id = (await ok("new_miz", { terrain: "Caucasus" })).mission_id;
  const column = (await ok("add_vehicle_group", { mission_id, coalition: "blue", country: "USA",
    vehicle_type: "M-1 Abrams", name: "Column", position: at(0) })).group_id;
  const set = await ok("set_route", { mission_id, group_id: column, waypoints: [
    { position: at(0), type: "On Road" }, { position: at(1), type: "Turning Point" }, { position: at(2) }] });
  assert.deepEqual(pairs(set.route), Array(3).fill(["Turning Point", "On Road"]));
  const first = await ok("set_route", { mission_id, group_id: column, waypoints: [
    { position: at(5), type: "Turning Point" }, { position: at(6) }] });
  assert.deepEqual(pairs(first.route), Array(2).fill(["Turning Point", "Off Road"]), "a first waypoint is off the road");
  await ok("set_route", { mission_id, group_id: column, waypoints: [{ position: at(0), type: "On Road" }, { position: at(1) }] });

  // [tool, arguments, the waypoint's type and action, the route's actions after the call]
  const cases = [
    ["add_waypoint", { position: at(2), type: "Turning Point" }, "On Road", ["On Road", "On Road", "On Road"]],
    ["modify_waypoint", { waypoint_index: 1, type: "Off Road" }, "Off Road", ["On Road", "Off Road", "On Road"]],
    ["add_waypoint", { position: at(3), type: "Turning Point", index: 2 }, "Off Road", ["On Road", "Off Road", "Off Road", "On Road"]],
    // Its own road choice stays.
    ["modify_waypoint", { waypoint_index: 3, type: "Turning Point" }, "On Road", ["On Road", "Off Road", "Off Road", "On Road"]],
    ["modify_waypoint", { waypoint_index: 2, type: "Turning Point" }, "Off Road", ["On Road", "Off Road", "Off Road", "On Road"]],
    ["modify_waypoint", { waypoint_index: 0, type: "Off Road" }, "Off Road", ["Off Road", "Off Road", "Off Road", "On Road"]],
    ["modify_waypoint", { waypoint_index: 0, type: "Turning Point" }, "Off Road", ["Off Road", "Off Road", "Off Road", "On Road"]],
    ["add_waypoint", { position: at(9) }, "On Road", ["Off Road", "Off Road", "Off Road", "On Road", "On Road"]],
  ];
  for (const [tool, args, action, actions] of cases) {
    const r = await ok(tool, { mission_id, group_id: column, ...args });
    assert.deepEqual([r.waypoint.type, r.waypoint.action], ["Turning Point", action], `${tool} ${JSON.stringify(args)}`);
    assert.deepEqual((await route(mission_id, column)).map((w) => w.action), actions, `${tool} ${JSON.stringify(args)}`);
  }

  const ship = (await ok("add_ship_group", { mission_id, coalition: "blue", country: "USA", ship_type: "PERRY",
    name: "Frigate", position: { x: -320000, y: 560000 }, terrain_check: false })).group_id;
  const sea = (i) => ({ x: -320000 - 2000 * i, y: 560000 });
  const shipCases = [
    ["set_route", { waypoints: [{ position: sea(0), type: "Turning Point" }, { position: sea(1) }, { position: sea(2), type: "Turning Point" }] }],
    ["add_waypoint", { position: sea(3), type: "Turning Point" }],
    ["modify_waypoint", { waypoint_index: 1, type: "Turning Point" }],
  ];
  for (const [tool, args] of shipCases) {
    await ok(tool, { mission_id, group_id: ship, ...args });
    assert.deepEqual(pairs(await route(mission_id, ship)).filter(([, a]) => a !== "Turning Point"), [], tool);
  }

  const before = await whole(mission_id);
  await refused("add_waypoint", { mission_id, group_id: column, position: at(10), type: "turning point" },
    /^Unknown waypoint type 'turning point'\. Valid types: '/);
  await refused("modify_waypoint", { mission_id, group_id: column, waypoint_index: 9, type: "Turning Point" },
    /^waypoint_index 9 out of range/);
  await refused("set_route", { mission_id, group_id: column, waypoints: [{ position: at(0), type: "Turning Point" },
    { position: at(1), type: "Turning Point", speed_locked: false }] },
    /^This route would leave this group with a route the DCS Mission Editor refuses to save\. Nothing was changed\./);
  assert.deepEqual(await whole(mission_id), before);

  const again = await saveAndReopen(mission_id);
  assert.deepEqual(pairs(await route(again, column)), [["Turning Point", "Off Road"], ["Turning Point", "Off Road"],
    ["Turning Point", "Off Road"], ["Turning Point", "On Road"], ["Turning Point", "On Road"]]);
});

test("on an editor-saved vehicle route a turning point repeats the formation before it", { skip: !existsSync(fixture("SierraHotel_Training_Mission_04.miz")) && "no shared fixture missions" }, async () => {
  const mission_id = (await ok("open_miz", { path: fixture("SierraHotel_Training_Mission_04.miz") })).mission_id;
  let tried = 0;
  for (const g of (await ok("list_groups", { mission_id })).result) {
    if (g.category !== "vehicle") continue;
    const waypoints = await route(mission_id, g.group_id);
    const last = waypoints.at(-1);
    if (["Off Road", "On Road", "On Railroads"].includes(last.action)) continue;
    const end = { x: last.x + 300, y: last.y + 300 };
    const added = await ok("add_waypoint", { mission_id, group_id: g.group_id, position: end, type: "Turning Point" });
    assert.deepEqual([added.waypoint.type, added.waypoint.action], ["Turning Point", last.action], g.name);
    const set = await ok("set_route", { mission_id, group_id: g.group_id, waypoints: [
      ...waypoints.map((w) => ({ position: { x: w.x, y: w.y }, type: "Turning Point" })), { position: end }] });
    assert.deepEqual(set.route.map((w) => w.action), [waypoints[0].action, ...Array(waypoints.length).fill(set.route[0].action)], g.name);
    tried++;
  }
  assert.ok(tried > 0, "some vehicle route ends in a formation");
});

test("a train's every waypoint is On Railroads, its first included, saved and reopened", async () => {
  // Each mission with a point on its own map: Kutaisi on Caucasus, Caen on Normandy.
  const missions = [[(await ok("new_miz", { terrain: "Caucasus" })).mission_id, { lat: 42.2, lon: 42.7 }]];
  if (existsSync(fixture("Mission_with_required_modules.miz")))
    missions.push([(await ok("open_miz", { path: fixture("Mission_with_required_modules.miz") })).mission_id,
      { lat: 49.18, lon: -0.37 }]);
  for (const [mission_id, position] of missions) {
    const train = (await ok("add_vehicle_group", { mission_id, coalition: "blue", country: "USA", vehicle_type: "Train",
      wagons: ["Locomotive", "Coach cargo"], name: "Freight", position })).group_id;
    const rail = ["On Railroads", "On Railroads"];
    assert.deepEqual(pairs(await route(mission_id, train)), [rail], "as built");
    const [w0] = await route(mission_id, train);
    const near = (i) => ({ x: w0.x + 1000 * i, y: w0.y });
    const added = await ok("add_waypoint", { mission_id, group_id: train, position: near(1) });
    assert.deepEqual([added.waypoint.type, added.waypoint.action], rail);
    await ok("modify_waypoint", { mission_id, group_id: train, waypoint_index: 0, type: "on_railroads" });
    assert.deepEqual(pairs(await route(mission_id, train)), [rail, rail], "after an edit");

    const before = await whole(mission_id);
    await refused("add_waypoint", { mission_id, group_id: train, position: near(2), type: "Turning Point" },
      /^A train's waypoints are all 'On Railroads'; 'Turning Point' is not a train's\. Nothing was changed\.$/);
    await refused("set_route", { mission_id, group_id: train, waypoints: [{ position: near(0) }, { position: near(1), type: "Off Road" }] },
      /^A train's waypoints are all 'On Railroads'; 'Off Road' is not a train's\. Nothing was changed\.$/);
    assert.deepEqual(await whole(mission_id), before);

    const again = await saveAndReopen(mission_id);
    assert.deepEqual(pairs(await route(again, train)), [rail, rail], "reopened");
    const set = await ok("set_route", { mission_id: again, group_id: train, waypoints: [{ position: near(0) }, { position: near(3) }] });
    assert.deepEqual(pairs(set.route), [rail, rail], "set anew");
  }
});

test("a fly-over is saved as a turning point with the fly-over action in every route tool", async () => {
  // [mission, the side USA is on there]
  const missions = [[(await ok("new_miz", { terrain: "Caucasus" })).mission_id, "blue"]];
  if (existsSync(fixture("LUNA.miz"))) missions.push([(await ok("open_miz", { path: fixture("LUNA.miz") })).mission_id, "red"]);
  const flyOver = ["Turning Point", "Fly Over Point"];
  for (const [mission_id, coalition] of missions) {
    const gid = (await ok("create_transport_flight", { mission_id, name: "Over", aircraft_type: "UH-1H",
      coalition, country: "USA", airdrome_id: null, spawn_position: { lat: 42.2, lon: 42.7 },
      spawn_altitude_m: 500, count: 1 })).group_id;
    const [w0] = await route(mission_id, gid);
    const near = (i) => ({ x: w0.x + 3000 * i, y: w0.y });
    const set = await ok("set_route", { mission_id, group_id: gid, waypoints: [
      { position: near(0), altitude_m: 500 }, { position: near(1), type: "Fly Over Point" }, { position: near(2) }] });
    assert.deepEqual(pairs(set.route), [["Turning Point", "Turning Point"], flyOver, ["Turning Point", "Turning Point"]]);
    const added = await ok("add_waypoint", { mission_id, group_id: gid, position: near(3), type: "Fly Over Point" });
    assert.deepEqual([added.waypoint.type, added.waypoint.action], flyOver);
    const modified = await ok("modify_waypoint", { mission_id, group_id: gid, waypoint_index: 2, type: "Fly Over Point" });
    assert.deepEqual([modified.waypoint.type, modified.waypoint.action], flyOver);

    const before = await whole(mission_id);
    await refused("add_waypoint", { mission_id, group_id: gid, position: near(4), type: "Fly over point" },
      /^Unknown waypoint type 'Fly over point'\. Valid types: 'Cone', 'Custom', 'Diamond', 'EchelonL', 'EchelonR', 'Fly Over Point', /);
    await refused("modify_waypoint", { mission_id, group_id: gid, waypoint_index: 1, type: "FlyOverPoint" },
      /^Unknown waypoint type 'FlyOverPoint'/);
    assert.deepEqual(await whole(mission_id), before);

    const again = await saveAndReopen(mission_id);
    assert.deepEqual(pairs(await route(again, gid)), [["Turning Point", "Turning Point"], flyOver, flyOver, flyOver]);
  }
});

test("a deck or pad take-off or landing is written in BARO as an airfield's is, a RADIO asked for it named", async () => {
  const mission_id = (await ok("new_miz", { terrain: "Caucasus" })).mission_id;
  const carrier = (await ok("add_ship_group", { mission_id, coalition: "blue", country: "USA", ship_type: "CVN_71",
    name: "Carrier", position: { x: -330000, y: 560000 }, terrain_check: false })).group_id;
  const farp = (await ok("add_static", { mission_id, country: "USA", static_type: "FARP",
    position: { lat: 41.8, lon: 41.9 }, name: "Pad", terrain_check: false })).group_id;
  const hornet = (await ok("create_cap_flight_v2", { mission_id, name: "Hornet", aircraft_type: "FA-18C_hornet",
    coalition: "blue", country: "USA", airdrome_id: 22, count: 1 })).group_id;
  const huey = (await ok("create_transport_flight", { mission_id, name: "Huey", aircraft_type: "UH-1H",
    coalition: "blue", country: "USA", airdrome_id: 22, count: 1 })).group_id;
  const away = { x: -300000, y: 600000 };
  const replaced = (reply, index) =>
    reply.altitude_corrections.some((k) => k.code === "radio_altitude_replaced" && k.waypoint_index === index);

  // [flight, pad, alt_type asked]: every one written in BARO, a RADIO asked named.
  const cases = [
    [hornet, carrier, "RADIO"], [hornet, carrier, "radio"], [hornet, carrier, undefined],
    [huey, farp, "RADIO"], [huey, farp, undefined], [huey, carrier, "BARO"],
  ];
  for (const [gid, pad, asked] of cases) {
    const what = `${gid} on ${pad} asked ${asked}`;
    const radio = asked?.toUpperCase() === "RADIO";
    const alt = asked ? { alt_type: asked } : {};
    const added = await ok("add_waypoint", { mission_id, group_id: gid, position: away, type: "Land", pad_group_id: pad, ...alt });
    assert.equal(added.waypoint.alt_type, "BARO", `add_waypoint ${what}`);
    assert.equal(replaced(added, added.inserted_at), radio, `add_waypoint ${what}: ${JSON.stringify(added.altitude_corrections)}`);
    const [w0] = await route(mission_id, gid);
    const set = await ok("set_route", { mission_id, group_id: gid, waypoints: [
      { position: { x: w0.x, y: w0.y }, type: "TakeOffParking", airdrome_id: 22 },
      { position: away, altitude_m: 1000 },
      { position: away, type: "Land", pad_group_id: pad, ...alt }] });
    assert.equal(set.route.at(-1).alt_type, "BARO", `set_route ${what}`);
    assert.equal(set.route.at(-1).helipadId, added.waypoint.helipadId, `set_route ${what}`);
    assert.equal(replaced(set, 2), radio, `set_route ${what}: ${JSON.stringify(set.altitude_corrections)}`);
  }
  // An airfield landing is the editor's: BARO at the airfield's ground.
  const field = await ok("add_waypoint", { mission_id, group_id: hornet, position: away, type: "Land", airdrome_id: 22, alt_type: "RADIO", index: 1 });
  assert.equal(field.waypoint.alt_type, "BARO");

  // A start on the deck or the pad asked in RADIO by modify_waypoint, and given back so by set_route.
  for (const [gid, pad] of [[hornet, carrier], [huey, farp]]) {
    await ok("modify_waypoint", { mission_id, group_id: gid, waypoint_index: 0, pad_group_id: pad });
    const radio = await ok("modify_waypoint", { mission_id, group_id: gid, waypoint_index: 0, alt_type: "RADIO" });
    assert.equal(radio.waypoint.alt_type, "BARO", `modify_waypoint ${gid}`);
    assert.ok(replaced(radio, 0), JSON.stringify(radio.altitude_corrections));
    const [w0, ...rest] = await route(mission_id, gid);
    const back = await ok("set_route", { mission_id, group_id: gid, waypoints: [
      { position: { x: w0.x, y: w0.y }, type: "TakeOffParking", pad_unit_id: w0.helipadId, altitude_m: 0, alt_type: "RADIO" },
      ...rest.filter((p) => p.type !== "Land").map((p) => ({ position: { x: p.x, y: p.y }, altitude_m: p.alt }))] });
    assert.equal(back.route[0].alt_type, "BARO", `set_route ${gid}`);
    assert.equal(back.route[0].helipadId, w0.helipadId, `set_route ${gid} keeps the start`);
    assert.ok(replaced(back, 0), JSON.stringify(back.altitude_corrections));
  }

  const landed = await ok("add_waypoint", { mission_id, group_id: huey, position: away, type: "Land", pad_group_id: farp, alt_type: "RADIO" });
  const before = await whole(mission_id);
  await refused("add_waypoint", { mission_id, group_id: huey, position: away, type: "Land", pad_group_id: farp,
    alt_type: "RADIO", altitude_m: 1500 }, /^alt_type='RADIO' caps the altitude at 1200 m and 1500 m was given\. Nothing was changed\./);
  await refused("add_waypoint", { mission_id, group_id: huey, position: away, type: "Land", pad_group_id: farp,
    alt_type: "AGL" }, /^Unknown alt_type 'AGL'/);
  await refused("set_route", { mission_id, group_id: huey, waypoints: [{ position: away, altitude_m: 500 },
    { position: away, type: "Land", pad_group_id: carrier, alt_type: "RADIO", airdrome_id: 22 }] }, /^waypoints\[1\]: airdrome_id and pad_group_id both name where the flight lands; give one\. Nothing was changed\.$/);
  assert.deepEqual(await whole(mission_id), before);

  const again = await saveAndReopen(mission_id);
  const kept = (await route(again, huey))[landed.inserted_at];
  assert.deepEqual([kept.type, kept.alt_type, kept.helipadId], ["Land", "BARO", landed.waypoint.helipadId]);
});

// A flight's category and its units as the file holds them.
async function flightOf(mission_id, group_id) {
  const list = (t) => (Array.isArray(t) ? t : Object.values(t ?? {}));
  const sides = JSON.parse((await call("get_raw_lua", { mission_id, path: "coalition" })).content.map((b) => b.text).join(""));
  for (const side of Object.values(sides))
    for (const country of list(side.country))
      for (const category of ["plane", "helicopter"])
        for (const g of list(country[category]?.group)) if (g.groupId === group_id) return { category, units: list(g.units) };
  throw new Error(`no flight ${group_id}`);
}
const unitsOf = async (mission_id, group_id) => (await flightOf(mission_id, group_id)).units;

// A flight that set_route gave an air start is where a new air start is put: waypoint 0 at the editor's 2,000 m
// for a plane or 500 m for a helicopter (no terrain is installed here), the lead on it, each next aircraft 40 m
// further south and east, every one at its altitude and speed and on no stand.
async function assertInTheAir(mission_id, group_id, what) {
  const [w0] = await route(mission_id, group_id);
  const { category, units } = await flightOf(mission_id, group_id);
  assert.deepEqual([w0.type, w0.alt, w0.alt_type], ["Turning Point", category === "plane" ? 2000 : 500, "BARO"], what);
  units.forEach((u, i) => {
    const at = `${what}, unit ${i + 1}`;
    assert.deepEqual([u.x, u.y], [w0.x - 40 * i, w0.y + 40 * i], at);
    assert.deepEqual([u.alt, u.alt_type, u.parking ?? null, u.parking_id ?? null], [w0.alt, "BARO", null, null], at);
    assert.ok(Math.abs(u.speed - w0.speed) < 1e-9, `${at}: speed ${u.speed}, waypoint 0 ${w0.speed}`);
  });
}

// Waypoint 0 given back at its place with no type: the flight's start becomes an air start there.
const givenBack = (waypoints) => waypoints.map((w, i) => ({ position: { x: w.x, y: w.y },
  ...(i ? { type: w.type === "Land" ? "Turning Point" : w.type, altitude_m: Math.max(w.alt, 500), speed_kmh: 300 } : {}) }));

// `east` moves waypoint 0 that far east of its place, for a flight that would otherwise start on the point another
// flight lifted from the same pad starts on.
async function loseTheStart(mission_id, gid, what, east = 0) {
  const waypoints = await route(mission_id, gid);
  const given = givenBack(waypoints);
  given[0].position.y += east;
  const r = await ok("set_route", { mission_id, group_id: gid, waypoints: given });
  const notes = r.warnings.filter((w) => w.code === "spawn_relinked");
  assert.equal(notes.length, 1, `${what}: ${JSON.stringify(r.warnings)}`);
  assert.match(notes[0].message, /^waypoint 0 is no longer a start on the (ship|FARP) '.*' \(group '.*', id \d+\), so its link to the (deck|pad) \(helipadId and linkUnit\)( and every unit's parking slot were| was) cleared -- the group now spawns at the waypoint itself, in the air\. To start it there again, give modify_waypoint waypoint 0 with type 'TakeOffParking' and pad_group_id \d+\.$/, what);
  const w0 = r.route[0];
  assert.deepEqual([w0.type, w0.helipadId ?? null, w0.linkUnit ?? null, w0.airdromeId ?? null], ["Turning Point", null, null, null], what);
  await assertInTheAir(mission_id, gid, what);
  return notes[0].message;
}

// A new Caucasus mission with a carrier 'Carrier', a FARP 'Pad', an FA-18C two-ship 'Deck' starting on the carrier
// and a UH-1H pair 'Pads' on the FARP's pads.
async function deckAndPads() {
  const mission_id = (await ok("new_miz", { terrain: "Caucasus" })).mission_id;
  const carrier = (await ok("add_ship_group", { mission_id, coalition: "blue", country: "USA", ship_type: "CVN_71",
    name: "Carrier", position: { x: -330000, y: 560000 }, terrain_check: false })).group_id;
  const farp = (await ok("add_static", { mission_id, country: "USA", static_type: "FARP",
    position: { lat: 41.8, lon: 41.9 }, name: "Pad", terrain_check: false })).group_id;
  const deck = (await ok("create_cap_flight_v2", { mission_id, name: "Deck", aircraft_type: "FA-18C_hornet",
    coalition: "blue", country: "USA", airdrome_id: null, pad_group_id: carrier, count: 2 })).group_id;
  const pads = (await ok("create_transport_flight", { mission_id, name: "Pads", aircraft_type: "UH-1H",
    coalition: "blue", country: "USA", airdrome_id: null, pad_group_id: farp, count: 2 })).group_id;
  return { mission_id, carrier, farp, deck, pads };
}

// Every flight of the editor-saved missions with decks and pads whose waypoint 0 starts on one, given to `visit`
// with its mission, group and waypoint 0; how many there were.
async function eachDeckStart(visit) {
  let tried = 0;
  for (const path of padFixtures) {
    const mission_id = (await ok("open_miz", { path })).mission_id;
    for (const g of (await ok("list_groups", { mission_id })).result) {
      if (g.category !== "plane" && g.category !== "helicopter") continue;
      const [w0] = await route(mission_id, g.group_id);
      if (!w0 || !w0.linkUnit || !/^TakeOff/.test(w0.type)) continue;
      await visit(mission_id, g, w0, path);
      tried++;
    }
  }
  return tried;
}

test("set_route warns whenever a ship or FARP start is lost, to the air or to an airfield, stands or not", async () => {
  const { mission_id, carrier, farp, deck, pads } = await deckAndPads();
  const bare = (await ok("create_transport_flight", { mission_id, name: "Bare", aircraft_type: "UH-1H",
    coalition: "blue", country: "USA", airdrome_id: null, pad_group_id: farp, count: 1 })).group_id;
  // The same mission saved, with no unit holding a pad: a FARP start as editor files of versions 11 and 14 hold it.
  const saved = join(scratch, "farp-start.miz");
  await ok("save_miz", { mission_id, path: saved });
  const stand = /^\s*\["parking(_id)?"\]\s*=\s*"[^"]*",?\n/gm;
  const stripped = unzipped(saved).map(([name, text]) => [name, name === "mission" ? text.replace(stand, "") : text]);
  const mission = unzipped(saved).find(([name]) => name === "mission")[1];
  assert.equal(mission.match(stand)?.length, 10, "the file held three pads and the deck flight's two stands");
  const bareFile = join(scratch, "farp-start-bare.miz");
  writeFileSync(bareFile, zip(stripped));
  const bareMission = (await ok("open_miz", { path: bareFile })).mission_id;

  // [mission, flight, what its units hold, what the warning says was cleared, how far east of the pad it starts]
  const cases = [
    [mission_id, deck, "a deck start on its stands", / and every unit's parking slot were/, 0],
    [mission_id, pads, "a FARP start on pads", / and every unit's parking slot were/, 0],
    [bareMission, pads, "a FARP start without stands", / was cleared/, 0],
    [bareMission, bare, "a FARP start without stands", / was cleared/, 300],
  ];
  for (const [id, gid, what, said, east] of cases) assert.match(await loseTheStart(id, gid, what, east), said, what);

  // A deck start given an airfield's parking: the flight is parked there, told as any start that moves.
  const moving = (await ok("create_cap_flight_v2", { mission_id, name: "Ashore", aircraft_type: "FA-18C_hornet",
    coalition: "blue", country: "USA", airdrome_id: null, pad_group_id: carrier, count: 2 })).group_id;
  const ashore = await ok("set_route", { mission_id, group_id: moving, waypoints: [
    { position: { x: 0, y: 0 }, type: "TakeOffParking", airdrome_id: 22 }, { position: { x: -300000, y: 600000 }, altitude_m: 3000 }] });
  assert.deepEqual(ashore.warnings.map((w) => w.code), ["spawn_relinked"], JSON.stringify(ashore.warnings));
  assert.match(ashore.warnings[0].message, /^waypoint 0 became a parking start, so every unit was given a fresh slot at Batumi\./);
  const units = await unitsOf(mission_id, moving);
  assert.ok(units.every((u) => u.parking_id), "every aircraft holds a stand at Batumi");
  assert.deepEqual([units[0].x, units[0].y], [ashore.route[0].x, ashore.route[0].y], "waypoint 0 is with the lead");
  assert.deepEqual([ashore.route[0].helipadId ?? null, ashore.route[0].linkUnit ?? null, ashore.route[0].airdromeId], [null, null, 22]);

  // The start is put back on the deck the way the warning names.
  const back = await ok("modify_waypoint", { mission_id, group_id: deck, waypoint_index: 0, type: "TakeOffParking", pad_group_id: carrier });
  assert.equal(back.warnings[0].code, "spawn_relinked");
  assert.ok(back.waypoint.linkUnit, JSON.stringify(back.waypoint));
  // An air start given back at its place has no start to lose.
  const [w0] = await route(mission_id, pads);
  const air = await ok("set_route", { mission_id, group_id: pads, waypoints: [{ position: { x: w0.x, y: w0.y }, altitude_m: 500 }, { position: { x: w0.x + 5000, y: w0.y } }] });
  assert.deepEqual(air.warnings.filter((w) => w.code === "spawn_relinked"), []);

  const again = await saveAndReopen(bareMission);
  for (const gid of [pads, bare]) {
    const [start] = await route(again, gid);
    assert.deepEqual([start.helipadId ?? null, start.linkUnit ?? null], [null, null], `reopened ${gid}`);
  }
});

test("on editor-saved missions set_route warns of every ship or FARP start it turns into an air start", { skip: padFixtures.length === 0 && "no shared fixture missions" }, async () => {
  const tried = await eachDeckStart((mission_id, g, w0, path) => loseTheStart(mission_id, g.group_id, `${path} ${g.name}`));
  assert.ok(tried > 0, "some flight starts on a deck or pad");
});

test("an airfield, deck or pad start that set_route makes an air start is in the air at waypoint 0", async () => {
  const mission_id = (await ok("new_miz", { terrain: "Caucasus" })).mission_id;
  const carrier = (await ok("add_ship_group", { mission_id, coalition: "blue", country: "USA", ship_type: "CVN_71",
    name: "Carrier", position: { x: -330000, y: 560000 }, terrain_check: false })).group_id;
  const farp = (await ok("add_static", { mission_id, country: "USA", static_type: "FARP",
    position: { lat: 41.8, lon: 41.9 }, name: "Pad", terrain_check: false })).group_id;
  const kutaisi = (await ok("list_airfields", { mission_id })).result.find((a) => a.name === "Kutaisi").id;
  const flight = async (name, aircraft_type, start) => (await ok(aircraft_type === "UH-1H" ? "create_transport_flight" : "create_cap_flight_v2",
    { mission_id, name, aircraft_type, coalition: "blue", country: "USA", count: 2, airdrome_id: null, ...start })).group_id;
  // Each flight sent elsewhere goes to a point of its own, 1 km east of the one before.
  const far = (k) => ({ x: -250000, y: 620000 + 1000 * k });
  // [what, flight, where waypoint 0 goes: its own place, or elsewhere]
  const cases = [
    ["a cold start at Kutaisi, waypoint 0 elsewhere", await flight("Parked", "FA-18C_hornet", { airdrome_id: kutaisi }), far(0)],
    ["a cold start at Kutaisi, waypoint 0 at its place", await flight("Stand", "FA-18C_hornet", { airdrome_id: kutaisi }), null],
    ["a runway start at Kutaisi", await flight("Roll", "FA-18C_hornet", { airdrome_id: kutaisi, start_type: "runway" }), null],
    ["a helicopter's hot start at Kutaisi", await flight("Rotor", "UH-1H", { airdrome_id: kutaisi, start_type: "warm" }), far(1)],
    ["a deck start", await flight("Deck", "FA-18C_hornet", { pad_group_id: carrier }), null],
    ["a deck start, waypoint 0 elsewhere", await flight("Launch", "FA-18C_hornet", { pad_group_id: carrier }), far(2)],
    ["a FARP start", await flight("Pads", "UH-1H", { pad_group_id: farp }), null],
  ];
  for (const [what, gid, where] of cases) {
    const [w0] = await route(mission_id, gid);
    const start = where ?? { x: w0.x, y: w0.y };
    await ok("set_route", { mission_id, group_id: gid, waypoints: [{ position: start },
      { position: { x: start.x + 20000, y: start.y }, altitude_m: 1500 }] });
    await assertInTheAir(mission_id, gid, what);
  }
  // A ground start retyped to a turning point in place is lifted the same way (the helicopters from a FARP of their
  // own, so that they do not start on the point 'Pads' lifted from).
  const farp2 = (await ok("add_static", { mission_id, country: "USA", static_type: "FARP",
    position: { lat: 41.85, lon: 41.95 }, name: "Pad 2", terrain_check: false })).group_id;
  const retyped = [await flight("Retyped", "FA-18C_hornet", { airdrome_id: kutaisi }), await flight("Rehung", "UH-1H", { pad_group_id: farp2 })];
  for (const gid of retyped) {
    await ok("modify_waypoint", { mission_id, group_id: gid, waypoint_index: 0, type: "Turning Point" });
    await assertInTheAir(mission_id, gid, `modify_waypoint on ${gid}`);
  }
  const again = await saveAndReopen(mission_id);
  for (const [what, gid] of cases) await assertInTheAir(again, gid, `${what}, reopened`);
});

test("on editor-saved missions an airfield start that set_route makes an air start is in the air at waypoint 0", { skip: padFixtures.length === 0 && "no shared fixture missions" }, async () => {
  let tried = 0;
  for (const path of padFixtures) {
    const mission_id = (await ok("open_miz", { path })).mission_id;
    let here = 0;
    for (const g of (await ok("list_groups", { mission_id })).result) {
      if (g.category !== "plane" && g.category !== "helicopter") continue;
      const [w0] = await route(mission_id, g.group_id);
      if (!w0 || w0.linkUnit || !/^TakeOff/.test(w0.type) || w0.airdromeId === undefined) continue;
      if (++here > 4) break;
      await ok("set_route", { mission_id, group_id: g.group_id, waypoints: [{ position: { x: w0.x + 16000, y: w0.y } },
        { position: { x: w0.x + 30000, y: w0.y }, altitude_m: 3000 }] });
      await assertInTheAir(mission_id, g.group_id, `${path} ${g.name}`);
      tried++;
    }
  }
  assert.ok(tried > 0, "some flight starts at an airfield");
});

test("set_route refuses a deck start on waypoint 0 by naming the ways that set one, and changes nothing", async () => {
  const mission_id = (await ok("new_miz", { terrain: "Caucasus" })).mission_id;
  const carrier = (await ok("add_ship_group", { mission_id, coalition: "blue", country: "USA", ship_type: "CVN_71",
    name: "Carrier", position: { x: -330000, y: 560000 }, terrain_check: false })).group_id;
  const hornet = (await ok("create_cap_flight_v2", { mission_id, name: "Hornet", aircraft_type: "FA-18C_hornet",
    coalition: "blue", country: "USA", airdrome_id: 22, count: 2 })).group_id;
  const ways = (type) => `To start the flight on a ship's deck or a FARP's pad, give modify_waypoint waypoint 0 with ` +
    `type '${type}' and pad_group_id, or build it there with one of the sixteen create_*_flight tools and their pad_group_id.`;
  const away = { position: { x: -300000, y: 600000 }, altitude_m: 3000 };
  // [waypoint 0 asked, the whole refusal]
  const cases = [
    [{ type: "TakeOffParkingHot" }, "Waypoint type 'TakeOffParkingHot' is a takeoff/landing waypoint and requires " +
      "airdrome_id (the airfield it departs from). Nothing was changed. Use list_airfields to find a valid airfield id. " +
      ways("TakeOffParkingHot")],
    [{ type: "From Parking Area Hot" }, "Waypoint type 'From Parking Area Hot' is a takeoff/landing waypoint and requires " +
      "airdrome_id (the airfield it departs from). Nothing was changed. Use list_airfields to find a valid airfield id. " +
      ways("TakeOffParkingHot")],
    [{ type: "TakeOffParkingHot", pad_group_id: carrier }, "pad_group_id is only valid on a landing waypoint, not on " +
      "the take-off 'TakeOffParkingHot': a start on a deck or pad is a property of the group, not of a waypoint built " +
      "here. Nothing was changed. " + ways("TakeOffParkingHot")],
    [{ type: "TakeOff", pad_group_id: carrier }, "pad_group_id is only valid on a landing waypoint, not on the " +
      "take-off 'TakeOff': a start on a deck or pad is a property of the group, not of a waypoint built here. Nothing " +
      "was changed. " + ways("TakeOffParking")],
  ];
  const before = await whole(mission_id);
  const [w0] = await route(mission_id, hornet);
  for (const [asked, text] of cases)
    assert.equal(await refused("set_route", { mission_id, group_id: hornet, waypoints: [
      { position: { x: w0.x, y: w0.y }, ...asked }, away] }), text, JSON.stringify(asked));
  assert.deepEqual(await whole(mission_id), before);

  // The way the refusal names works: the flight now starts on the carrier's deck.
  const moved = await ok("modify_waypoint", { mission_id, group_id: hornet, waypoint_index: 0, type: "TakeOffParkingHot",
    pad_group_id: carrier });
  assert.deepEqual([moved.waypoint.type, moved.warnings[0].code, moved.warnings[0].start.pad_unit_type],
    ["TakeOffParkingHot", "spawn_relinked", "CVN_71"]);
});

// A flight's waypoint types: none of them is a vehicle's or a ship's.
const FLYING_TYPES = ["Land", "Landing", "LandingReFuAr", "TakeOff", "From Runway", "TakeOffParking", "From Parking Area",
  "TakeOffParkingHot", "From Parking Area Hot", "Fly Over Point", "TakeOffGround", "TakeOffGroundHot"];
const GROUND_TAKES = {
  vehicle: "'Turning Point', 'On Road', 'Off Road' or a formation: 'Rank', 'Cone', 'Vee', 'Diamond', 'EchelonL', " +
    "'EchelonR' or 'Custom' \\(with its formation_template\\)",
  ship: "'Turning Point', 'On Road' or 'Off Road'",
};
const notTheirs = (type, kind) => new RegExp(`^'${type}' is a flying waypoint type, and this is a ${kind} group: its ` +
  `waypoints take ${GROUND_TAKES[kind]}\\. Nothing was changed\\.$`);

// Every route tool on the group refuses every flying type, at waypoint 0 and later, an airfield named or not.
async function refuseFlyingTypes(mission_id, gid, kind) {
  const [w0, w1] = await route(mission_id, gid);
  const here = { x: w0.x, y: w0.y }, there = w1 ? { x: w1.x, y: w1.y } : { x: w0.x + 500, y: w0.y };
  for (const type of FLYING_TYPES)
    for (const airdrome_id of [25, undefined]) {
      const at = airdrome_id ? { airdrome_id } : {};
      const calls = [
        ["add_waypoint", { position: there, type, ...at }],
        ["set_route", { waypoints: [{ position: here, type, ...at }, { position: there }] }],
        ["set_route", { waypoints: [{ position: here }, { position: there, type, ...at }] }],
        ["modify_waypoint", { waypoint_index: 0, type, ...at }],
      ];
      if (w1) calls.push(["modify_waypoint", { waypoint_index: 1, type, ...at }]);
      for (const [tool, args] of calls) await refused(tool, { mission_id, group_id: gid, ...args }, notTheirs(type, kind));
    }
}

test("a vehicle or ship is refused every flying waypoint type in every route tool, and claims no airfield", async () => {
  const mission_id = (await ok("new_miz", { terrain: "Caucasus" })).mission_id;
  const hummer = (await ok("add_vehicle_group", { mission_id, coalition: "blue", country: "USA", vehicle_type: "Hummer",
    name: "Hummer", position: at(0) })).group_id;
  await ok("set_route", { mission_id, group_id: hummer, waypoints: [{ position: at(0) }, { position: at(1), type: "On Road" }] });
  const perry = (await ok("add_ship_group", { mission_id, coalition: "blue", country: "USA", ship_type: "PERRY",
    name: "Frigate", position: { x: -320000, y: 560000 }, terrain_check: false })).group_id;
  const before = await whole(mission_id);
  await refuseFlyingTypes(mission_id, hummer, "vehicle");
  await refuseFlyingTypes(mission_id, perry, "ship");
  assert.deepEqual(await whole(mission_id), before);

  // What they take stays as it was.
  for (const [gid, types] of [[hummer, ["Turning Point", "On Road", "Off Road"]], [perry, ["Turning Point", "On Road", "Off Road"]]])
    for (const type of types) {
      const [w0] = await route(mission_id, gid);
      const added = await ok("add_waypoint", { mission_id, group_id: gid, position: { x: w0.x + 800, y: w0.y }, type });
      assert.equal(added.waypoint.type, "Turning Point", `${gid} ${type}`);
    }
  const again = await saveAndReopen(mission_id);
  for (const gid of [hummer, perry])
    assert.deepEqual((await route(again, gid)).filter((w) => w.type !== "Turning Point" || w.airdromeId), [], `${gid} reopened`);
});

test("on editor-saved missions a vehicle or ship is refused a flying waypoint type", { skip: !haveFixtures && "no shared fixture missions" }, async () => {
  const tried = new Set();
  for (const name of ["SierraHotel_Training_Mission_04.miz", "TTI_GC_SC_1.68a.miz", "Forestry_Operations.miz"]) {
    if (!existsSync(fixture(name))) continue;
    const mission_id = (await ok("open_miz", { path: fixture(name) })).mission_id;
    const groups = (await ok("list_groups", { mission_id })).result;
    const before = await whole(mission_id);
    for (const kind of ["vehicle", "ship"]) {
      let g;
      for (const x of groups.filter((x) => x.category === kind)) {
        const [w0] = await route(mission_id, x.group_id);
        if (w0 && w0.action !== "On Railroads") { g = x; break; }
      }
      if (!g) continue;
      for (const [tool, args] of [["modify_waypoint", { waypoint_index: 0, type: "Land", airdrome_id: 25 }],
        ["add_waypoint", { position: { lat: 42.18, lon: 42.48 }, type: "Land", airdrome_id: 25 }],
        ["modify_waypoint", { waypoint_index: 0, type: "TakeOffParking", airdrome_id: 25 }],
        ["modify_waypoint", { waypoint_index: 0, type: "Fly Over Point" }]])
        await refused(tool, { mission_id, group_id: g.group_id, ...args }, notTheirs(args.type, kind));
      tried.add(kind);
    }
    assert.deepEqual(await whole(mission_id), before, name);
  }
  assert.deepEqual([...tried].sort(), ["ship", "vehicle"]);
});

const GROUND_START = { TakeOffGround: "From Ground Area", TakeOffGroundHot: "From Ground Area Hot" };
// The keys a start from the ground never holds, as the waypoint record shows them.
const links = (w) => [w.airdromeId ?? null, w.helipadId ?? null, w.linkUnit ?? null];
const airAgain = (type) => new RegExp(`^waypoint 0 is no longer a start from the ground \\('${type}'\\) -- the group now ` +
  `spawns at the waypoint itself, in the air\\. To start it on the ground there again, give modify_waypoint waypoint 0 ` +
  `with type '${type}'\\.$`);

test("a helicopter's waypoint 0 takes a start from the ground, cold or hot, and set_route tells when it is lost", async () => {
  const mission_id = (await ok("new_miz", { terrain: "Caucasus" })).mission_id;
  const huey = (await ok("create_transport_flight", { mission_id, name: "Huey", aircraft_type: "UH-1H", coalition: "blue",
    country: "USA", airdrome_id: null, spawn_position: { lat: 42.2, lon: 42.7 }, spawn_altitude_m: 500, count: 2 })).group_id;
  const parked = (await ok("create_transport_flight", { mission_id, name: "Parked", aircraft_type: "UH-1H", coalition: "blue",
    country: "USA", airdrome_id: 22, count: 1 })).group_id;
  const viper = (await ok("create_cap_flight_v2", { mission_id, name: "Viper", aircraft_type: "F-16C_50", coalition: "blue",
    country: "USA", airdrome_id: null, spawn_position: { lat: 42.3, lon: 42.6 }, spawn_altitude_m: 3000, count: 1 })).group_id;
  const [w0] = await route(mission_id, huey);
  const near = (i) => ({ x: w0.x + 3000 * i, y: w0.y });

  for (const [type, action] of Object.entries(GROUND_START)) {
    const [start] = await route(mission_id, huey);
    const modified = await ok("modify_waypoint", { mission_id, group_id: huey, waypoint_index: 0, type });
    assert.deepEqual([modified.waypoint.type, modified.waypoint.action, ...links(modified.waypoint)], [type, action, null, null, null]);
    assert.deepEqual([modified.waypoint.x, modified.waypoint.y, modified.waypoint.alt], [start.x, start.y, start.alt], "it stays where it is");
    // set_route: the values of an air start there, as the editor's files hold them, and no word of a lost start.
    const set = await ok("set_route", { mission_id, group_id: huey, waypoints: [{ position: near(1), type }, { position: near(2) }] });
    assert.deepEqual([set.route[0].type, set.route[0].action, ...links(set.route[0])], [type, action, null, null, null]);
    assert.deepEqual([set.route[0].alt, set.route[0].alt_type], [500, "BARO"]);
    assert.deepEqual(set.warnings.filter((w) => w.code === "spawn_relinked"), []);
    // Given back typed, the start stays as it was.
    const back = await ok("set_route", { mission_id, group_id: huey, waypoints: [{ position: near(1), type }, { position: near(3) }] });
    assert.deepEqual(back.route[0], set.route[0]);
    // Given back untyped, it is an air start, and the reply says how to put it back.
    const air = await ok("set_route", { mission_id, group_id: huey, waypoints: [{ position: near(1) }, { position: near(2) }] });
    assert.deepEqual([air.route[0].type, air.route[0].action], ["Turning Point", "Turning Point"]);
    assert.deepEqual([air.route[0].alt, air.route[0].speed], [set.route[0].alt, set.route[0].speed]);
    const said = air.warnings.filter((w) => w.code === "spawn_relinked");
    assert.equal(said.length, 1, JSON.stringify(air.warnings));
    assert.match(said[0].message, airAgain(type));
    await assertInTheAir(mission_id, huey, `${type} lost to an air start`);
    const again = await ok("modify_waypoint", { mission_id, group_id: huey, waypoint_index: 0, type });
    assert.deepEqual([again.waypoint.type, again.waypoint.action], [type, action]);
  }
  // Retyped by modify_waypoint to a waypoint in the air, it is lifted, and the reply says how to put it back, as
  // set_route's does.
  for (const type of Object.keys(GROUND_START)) {
    await ok("modify_waypoint", { mission_id, group_id: huey, waypoint_index: 0, type });
    const retyped = await ok("modify_waypoint", { mission_id, group_id: huey, waypoint_index: 0, type: "Turning Point" });
    assert.deepEqual(retyped.warnings.map((w) => w.code), ["waypoint_left_the_ground", "spawn_relinked"], JSON.stringify(retyped.warnings));
    assert.match(retyped.warnings[1].message, airAgain(type));
    await assertInTheAir(mission_id, huey, `${type} retyped to a Turning Point`);
  }
  await ok("modify_waypoint", { mission_id, group_id: huey, waypoint_index: 0, type: "TakeOffGroundHot" });

  // From an airfield's stand to the ground where waypoint 0 is: the airfield and the stand are let go.
  const off = await ok("modify_waypoint", { mission_id, group_id: parked, waypoint_index: 0, type: "TakeOffGround" });
  assert.deepEqual([off.waypoint.type, off.waypoint.action, ...links(off.waypoint)], ["TakeOffGround", "From Ground Area", null, null, null]);
  assert.match(off.warnings.map((w) => w.message).join(" "), /^waypoint 0 is now a start from the ground where it is, so it was given the values the Mission Editor writes on one: \d+ m BARO at 200 km\/h/);
  assert.deepEqual((await unitsOf(mission_id, parked)).map((u) => u.parking_id ?? null), [null]);

  // From a FARP's pads to the ground where waypoint 0 is: the link to the pad goes, and the reply says so.
  const farp = (await ok("add_static", { mission_id, country: "USA", static_type: "FARP",
    position: { lat: 41.8, lon: 41.9 }, name: "Pad", terrain_check: false })).group_id;
  const padded = (await ok("create_transport_flight", { mission_id, name: "Padded", aircraft_type: "UH-1H",
    coalition: "blue", country: "USA", airdrome_id: null, pad_group_id: farp, count: 1 })).group_id;
  const [p0] = await route(mission_id, padded);
  const lifted = await ok("set_route", { mission_id, group_id: padded, waypoints: [
    { position: { x: p0.x + 200, y: p0.y }, type: "TakeOffGroundHot" }, { position: { x: p0.x + 5000, y: p0.y } }] });
  assert.deepEqual([lifted.route[0].action, ...links(lifted.route[0])], ["From Ground Area Hot", null, null, null]);
  assert.match(lifted.warnings.filter((w) => w.code === "spawn_relinked").map((w) => w.message).join("\n"),
    /^waypoint 0 is no longer a start on the FARP 'Pad' \(group 'Pad', id \d+\), so its link to the pad \(helipadId and linkUnit\) and every unit's parking slot were cleared -- the group now spawns at the waypoint itself, on the ground\. /);

  const before = await whole(mission_id);
  const ground = /^'TakeOffGround' is where a helicopter starts from the ground, so it is waypoint 0's type only, and this is waypoint 1\. Nothing was changed\.$/;
  const placed = /^'TakeOffGroundHot' starts the helicopter on the ground where waypoint 0 is, at no airfield, ship or pad, so it takes no airdrome_id or pad_group_id\. Nothing was changed\. /;
  const plane = /^'TakeOffGround' is a helicopter's start from the ground, and this is a plane group\. Nothing was changed\. /;
  const cases = [
    [huey, "modify_waypoint", { waypoint_index: 1, type: "TakeOffGround" }, ground],
    [huey, "set_route", { waypoints: [{ position: near(1), type: "TakeOffGround" }, { position: near(2), type: "TakeOffGround" }] }, ground],
    [huey, "add_waypoint", { position: near(4), type: "TakeOffGround" }, /^'TakeOffGround' is where a helicopter starts from the ground, so it is waypoint 0's type only, and this is waypoint 2\./],
    [huey, "modify_waypoint", { waypoint_index: 0, type: "TakeOffGroundHot", airdrome_id: 22 }, placed],
    [huey, "set_route", { waypoints: [{ position: near(1), type: "TakeOffGroundHot", airdrome_id: 22 }, { position: near(2) }] }, placed],
    [parked, "modify_waypoint", { waypoint_index: 0, type: "TakeOffGroundHot", pad_group_id: huey }, placed],
    [viper, "modify_waypoint", { waypoint_index: 0, type: "TakeOffGround" }, plane],
    [viper, "set_route", { waypoints: [{ position: near(1), type: "TakeOffGround" }, { position: near(5) }] }, plane],
    [huey, "modify_waypoint", { waypoint_index: 0, type: "takeoffground" }, /^Unknown waypoint type 'takeoffground'\. Valid types: .*'TakeOffGround', 'TakeOffGroundHot', /],
  ];
  for (const [gid, tool, args, pattern] of cases) await refused(tool, { mission_id, group_id: gid, ...args }, pattern);
  assert.deepEqual(await whole(mission_id), before);

  const reopened = await saveAndReopen(mission_id);
  for (const gid of [huey, parked]) {
    const [start] = await route(reopened, gid);
    assert.deepEqual([start.type, start.action, ...links(start)], gid === huey ? ["TakeOffGroundHot", "From Ground Area Hot", null, null, null]
      : ["TakeOffGround", "From Ground Area", null, null, null], `reopened ${gid}`);
  }
});

test("on an editor-saved mission a helicopter's start from the ground is kept by set_route typed, and told when lost untyped", { skip: !existsSync(fixture("TTI_GC_SC_1.68a.miz")) && "no shared fixture missions" }, async () => {
  const mission_id = (await ok("open_miz", { path: fixture("TTI_GC_SC_1.68a.miz") })).mission_id;
  let tried = 0;
  for (const g of (await ok("list_groups", { mission_id })).result) {
    if (g.category !== "helicopter") continue;
    const waypoints = await route(mission_id, g.group_id);
    const [w0] = waypoints;
    if (!w0 || !(w0.type in GROUND_START)) continue;
    const rest = waypoints.slice(1).map((w) => ({ position: { x: w.x, y: w.y }, type: w.type, altitude_m: w.alt, speed_kmh: w.speed * 3.6 }));
    const next = rest.length ? rest : [{ position: { x: w0.x + 2000, y: w0.y } }];
    const kept = await ok("set_route", { mission_id, group_id: g.group_id, waypoints: [{ position: { x: w0.x, y: w0.y }, type: w0.type }, ...next] });
    for (const key of ["type", "action", "alt", "alt_type", "speed", "x", "y"]) assert.deepEqual(kept.route[0][key], w0[key], `${g.name} ${key}`);
    assert.deepEqual(links(kept.route[0]), [null, null, null], g.name);
    const air = await ok("set_route", { mission_id, group_id: g.group_id, waypoints: [{ position: { x: w0.x, y: w0.y } }, ...next] });
    assert.equal(air.route[0].type, "Turning Point", g.name);
    assert.match(air.warnings.filter((w) => w.code === "spawn_relinked").map((w) => w.message).join("\n"), airAgain(w0.type), g.name);
    const back = await ok("modify_waypoint", { mission_id, group_id: g.group_id, waypoint_index: 0, type: w0.type });
    assert.deepEqual([back.waypoint.type, back.waypoint.action], [w0.type, w0.action], g.name);
    tried++;
  }
  assert.ok(tried > 0, "some helicopter starts from the ground");
  const again = await saveAndReopen(mission_id);
  let held = 0;
  for (const g of (await ok("list_groups", { mission_id: again })).result)
    if (g.category === "helicopter" && (await route(again, g.group_id))[0]?.type in GROUND_START) held++;
  assert.equal(held, tried, "reopened");
});

test("modify_waypoint lifting a deck or pad start into the air names the ship or FARP it left", async () => {
  const { mission_id, carrier, farp, deck, pads } = await deckAndPads();
  const before = await whole(mission_id);
  await refused("modify_waypoint", { mission_id, group_id: deck, waypoint_index: 0, type: "TakeOff" }, /^a ship or FARP start is from parking, cold or hot; there is no runway to roll down\. Nothing was changed\./);
  assert.deepEqual(await whole(mission_id), before);
  const unitOf = async (gid) => Object.values((await ok("get_group", { mission_id, group_id: gid })).units)[0].name;
  const cases = [
    [deck, `the ship '${await unitOf(carrier)}' (group 'Carrier', id ${carrier}), so its link to the deck (helipadId and linkUnit) and every unit's parking slot were cleared`, carrier],
    [pads, `the FARP '${await unitOf(farp)}' (group 'Pad', id ${farp}), so its link to the pad (helipadId and linkUnit) and every unit's parking slot were cleared`, farp],
  ];
  for (const [gid, left, pad] of cases) {
    const r = await ok("modify_waypoint", { mission_id, group_id: gid, waypoint_index: 0, type: "Turning Point" });
    assert.deepEqual(r.warnings.filter((w) => w.code === "spawn_relinked").map((w) => w.message), [
      `waypoint 0 is no longer a start on ${left} -- the group now spawns at the waypoint itself, in the air. To start ` +
      `it there again, give modify_waypoint waypoint 0 with type 'TakeOffParking' and pad_group_id ${pad}.`]);
  }
});

test("on editor-saved missions a runway start on a deck, retyped to its own type, keeps its deck", { skip: padFixtures.length === 0 && "no shared fixture missions" }, async () => {
  let tried = 0;
  await eachDeckStart(async (mission_id, g, w0, path) => {
    if (w0.type !== "TakeOff") return;
    for (const type of [w0.type, w0.action]) {
      const r = await ok("modify_waypoint", { mission_id, group_id: g.group_id, waypoint_index: 0, type });
      assert.deepEqual([r.waypoint.type, r.waypoint.action, ...links(r.waypoint)], [w0.type, w0.action, ...links(w0)], `${path} ${g.name} ${type}`);
    }
    tried++;
  });
  assert.ok(tried > 0, "some runway starts on a deck");
});

test("on editor-saved missions modify_waypoint names the ship or FARP every deck or pad start it lifts has left", { skip: padFixtures.length === 0 && "no shared fixture missions" }, async () => {
  const tried = await eachDeckStart(async (mission_id, g, w0, path) => {
    const r = await ok("modify_waypoint", { mission_id, group_id: g.group_id, waypoint_index: 0, type: "Turning Point" });
    const said = r.warnings.filter((w) => w.code === "spawn_relinked").map((w) => w.message);
    assert.equal(said.length, 1, `${path} ${g.name}: ${JSON.stringify(r.warnings)}`);
    const named = said[0].match(/^waypoint 0 is no longer a start on the (ship|FARP) '.*' \(group '.*', id (\d+)\), so its link to the (deck|pad) /);
    assert.ok(named, `${path} ${g.name}: ${said[0]}`);
    const pad = await ok("get_group", { mission_id, group_id: Number(named[2]) });
    assert.ok(Object.values(pad.units).some((u) => u.unitId === w0.linkUnit), `${path} ${g.name}: ${said[0]}`);
  });
  assert.ok(tried > 0, "some flight starts on a deck or pad");
});
