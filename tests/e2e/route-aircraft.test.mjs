// End-to-end: what the route tools make of an aircraft's waypoint types and altitude reference. A flight is refused
// a vehicle's road types in every route tool, naming the types it takes; a helicopter's start from the ground
// retyped to a waypoint in the air is lifted there and told, as a start at an airfield, deck or pad is; and a radio
// altitude capped at 1,200 m is reported as a correction, whether modify_waypoint converts the altitude a waypoint
// holds or add_waypoint and set_route the editor's altitude for a new waypoint given none. Each is tried on a new
// mission and, where the shared fixtures are present, on editor-saved ones; refusals leave the whole mission as it was.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { existsSync } from "node:fs";
import { join } from "node:path";
import { sharedFixtures, makeScratch, serverEnv, connectClient, closeAll, session, savedMission } from "./support.mjs";

const fixture = (name) => join(sharedFixtures, "miz", name);
const fixtures = ["TTI_GC_SC_1.68a.miz", "SierraHotel_Training_Mission_04.miz", "Forestry_Operations.miz", "LUNA.miz"]
  .map(fixture).filter(existsSync);

let scratch;
const clients = [];
let call, ok, refused;

before(async () => {
  scratch = makeScratch("wendral-e2e-route-aircraft-");
  const client = await connectClient({ name: "wendral-e2e-route-aircraft", env: serverEnv(scratch) });
  clients.push(client);
  ({ call, ok, refused } = session(client));
});

after(() => closeAll(clients, scratch));

const whole = (mission_id) => savedMission(call, mission_id, scratch);
const route = async (mission_id, group_id) => (await ok("get_route", { mission_id, group_id })).waypoints;
const groupsOf = async (mission_id, category) =>
  (await ok("list_groups", { mission_id })).result.filter((g) => g.category === category);

// A flight's units as the file holds them.
async function unitsOf(mission_id, group_id) {
  const list = (t) => (Array.isArray(t) ? t : Object.values(t ?? {}));
  const sides = JSON.parse((await call("get_raw_lua", { mission_id, path: "coalition" })).content.map((b) => b.text).join(""));
  for (const side of Object.values(sides))
    for (const country of list(side.country))
      for (const category of ["plane", "helicopter"])
        for (const g of list(country[category]?.group)) if (g.groupId === group_id) return list(g.units);
  throw new Error(`no flight ${group_id}`);
}

async function newFlights() {
  const mission_id = (await ok("new_miz", { terrain: "Caucasus" })).mission_id;
  const huey = (await ok("create_transport_flight", { mission_id, name: "Huey", aircraft_type: "UH-1H", coalition: "blue",
    country: "USA", airdrome_id: null, spawn_position: { lat: 42.2, lon: 42.7 }, spawn_altitude_m: 500, count: 2 })).group_id;
  const viper = (await ok("create_cap_flight_v2", { mission_id, name: "Viper", aircraft_type: "F-16C_50", coalition: "blue",
    country: "USA", airdrome_id: null, spawn_position: { lat: 42.3, lon: 42.6 }, spawn_altitude_m: 3000, count: 2 })).group_id;
  const parked = (await ok("create_cap_flight_v2", { mission_id, name: "Parked", aircraft_type: "F-16C_50", coalition: "blue",
    country: "USA", airdrome_id: 22, count: 1 })).group_id;
  return { mission_id, huey, viper, parked };
}

// ---- Road types on aircraft ------------------------------------------------------------------------------------

const TAKES = {
  plane: "'Turning Point', 'Fly Over Point', 'TakeOffParking', 'TakeOffParkingHot', 'TakeOff', 'Land' or 'LandingReFuAr'",
  helicopter: "'Turning Point', 'Fly Over Point', 'TakeOffParking', 'TakeOffParkingHot', 'TakeOff', 'TakeOffGround', " +
    "'TakeOffGroundHot', 'Land' or 'LandingReFuAr'",
};
const notTheirs = (type, kind) => new RegExp(`^'${type}' is a ground waypoint type, and this is a ${kind} group: its ` +
  `waypoints take ${TAKES[kind]}\\. Nothing was changed\\.$`);

// Every route tool on the flight refuses both road types, at waypoint 0 and later, an airfield named or not.
async function refuseRoadTypes(mission_id, gid, kind) {
  const [w0, w1] = await route(mission_id, gid);
  const here = { x: w0.x, y: w0.y }, there = w1 ? { x: w1.x, y: w1.y } : { x: w0.x + 5000, y: w0.y };
  let tried = 0;
  for (const type of ["On Road", "Off Road"])
    for (const airdrome_id of [22, undefined]) {
      const at = airdrome_id ? { airdrome_id } : {};
      const calls = [
        ["add_waypoint", { position: there, type, ...at }],
        ["set_route", { waypoints: [{ position: here, type, ...at }, { position: there }] }],
        ["set_route", { waypoints: [{ position: here }, { position: there, type, ...at }] }],
        ["modify_waypoint", { waypoint_index: 0, type, ...at }],
      ];
      if (w1) calls.push(["modify_waypoint", { waypoint_index: 1, type, ...at }]);
      for (const [tool, args] of calls) {
        await refused(tool, { mission_id, group_id: gid, ...args }, notTheirs(type, kind));
        tried++;
      }
    }
  return tried;
}

test("a helicopter or a plane is refused the road types in every route tool, naming the types it takes", async () => {
  const { mission_id, huey, viper, parked } = await newFlights();
  for (const gid of [huey, viper])
    await ok("add_waypoint", { mission_id, group_id: gid, position: { lat: 42.4, lon: 42.9 } });
  const before = await whole(mission_id);
  await refuseRoadTypes(mission_id, huey, "helicopter");
  await refuseRoadTypes(mission_id, viper, "plane");
  await refuseRoadTypes(mission_id, parked, "plane");
  assert.deepEqual(await whole(mission_id), before);

  // The types they take stay as they were, and a vehicle still takes the road types.
  for (const [gid, type] of [[huey, "Turning Point"], [viper, "Fly Over Point"]]) {
    const added = await ok("add_waypoint", { mission_id, group_id: gid, position: { lat: 42.5, lon: 43 }, type });
    assert.equal(added.waypoint.type, "Turning Point", `${gid} ${type}`);
  }
  const hummer = (await ok("add_vehicle_group", { mission_id, coalition: "blue", country: "USA", vehicle_type: "Hummer",
    name: "Hummer", position: { lat: 42.2, lon: 42.75 } })).group_id;
  const road = await ok("add_waypoint", { mission_id, group_id: hummer, position: { lat: 42.21, lon: 42.76 }, type: "On Road" });
  assert.deepEqual([road.waypoint.type, road.waypoint.action], ["Turning Point", "On Road"]);
});

test("on editor-saved missions an aircraft is refused the road types", { skip: !fixtures.length && "no shared fixture missions" }, async () => {
  const tried = new Set();
  for (const path of fixtures) {
    const mission_id = (await ok("open_miz", { path })).mission_id;
    const before = await whole(mission_id);
    for (const kind of ["helicopter", "plane"]) {
      const [g] = await groupsOf(mission_id, kind);
      if (!g) continue;
      assert.ok(await refuseRoadTypes(mission_id, g.group_id, kind) > 0);
      tried.add(kind);
    }
    assert.deepEqual(await whole(mission_id), before, path);
  }
  assert.deepEqual([...tried].sort(), ["helicopter", "plane"]);
});

// ---- A start from the ground retyped to a waypoint in the air ---------------------------------------------------

const lifted = /^waypoint 0 is no longer a start from the ground, so it was given the Mission Editor's values for a waypoint in the air: 500 m BARO at 200 km\/h\. Pass altitude_m or speed_kmh to set others\.$/;

// The flight stands in the air at waypoint 0, as a new air start stands: the lead on it, each next aircraft 40 m
// further south and east, all at its altitude and speed.
async function assertInTheAir(mission_id, gid, alt, what) {
  const [w0] = await route(mission_id, gid);
  assert.deepEqual([w0.alt, w0.alt_type, w0.ETA_locked], [alt, "BARO", true], what);
  (await unitsOf(mission_id, gid)).forEach((u, i) => {
    const at = `${what}, unit ${i + 1}`;
    assert.deepEqual([u.x, u.y, u.alt, u.alt_type], [w0.x - 40 * i, w0.y + 40 * i, w0.alt, "BARO"], at);
    assert.ok(Math.abs(u.speed - w0.speed) < 1e-9, `${at}: speed ${u.speed}, waypoint 0 ${w0.speed}`);
  });
}

test("a helicopter's start from the ground retyped to a waypoint in the air is lifted there and told", async () => {
  const { mission_id, huey } = await newFlights();
  await ok("add_waypoint", { mission_id, group_id: huey, position: { lat: 42.25, lon: 42.8 } });
  const cases = [
    // [start, new type, altitude_m given, altitude written]
    ["TakeOffGround", "Turning Point", undefined, 500],
    ["TakeOffGroundHot", "Turning Point", undefined, 500],
    ["TakeOffGround", "Fly Over Point", undefined, 500],
    ["TakeOffGroundHot", "Turning Point", 800, 800],
  ];
  for (const [start, type, altitude_m, alt] of cases) {
    const what = `${start} to ${type}${altitude_m ? ` at ${altitude_m} m` : ""}`;
    // Standing on the ground as the editor's files hold such a start: 30 m RADIO, hovering speed.
    await ok("modify_waypoint", { mission_id, group_id: huey, waypoint_index: 0, type: start, altitude_m: 30,
      alt_type: "RADIO", speed_kmh: 0 });
    const r = await ok("modify_waypoint", { mission_id, group_id: huey, waypoint_index: 0, type,
      ...(altitude_m ? { altitude_m } : {}) });
    assert.deepEqual(r.warnings.map((w) => w.code), ["waypoint_left_the_ground", "spawn_relinked"], what);
    assert.match(r.warnings[0].message, lifted, what);
    assert.equal(r.warnings[1].message, `waypoint 0 is no longer a start from the ground ('${start}') -- the group now ` +
      `spawns at the waypoint itself, in the air. To start it on the ground there again, give modify_waypoint waypoint 0 ` +
      `with type '${start}'.`, what);
    assert.deepEqual([r.waypoint.type, r.waypoint.alt, r.waypoint.alt_type], ["Turning Point", alt, "BARO"], what);
    assert.ok(Math.abs(r.waypoint.speed - 200 / 3.6) < 1e-9, `${what}: speed ${r.waypoint.speed}`);
    await assertInTheAir(mission_id, huey, alt, what);
  }

  // A cold start from the ground made hot stays on the ground, and is not told.
  await ok("modify_waypoint", { mission_id, group_id: huey, waypoint_index: 0, type: "TakeOffGround", altitude_m: 30,
    alt_type: "RADIO" });
  const hot = await ok("modify_waypoint", { mission_id, group_id: huey, waypoint_index: 0, type: "TakeOffGroundHot" });
  assert.deepEqual(hot.warnings, []);
  assert.deepEqual([hot.waypoint.action, hot.waypoint.alt, hot.waypoint.alt_type], ["From Ground Area Hot", 30, "RADIO"]);
});

test("on an editor-saved mission a helicopter's start from the ground retyped to a turning point is lifted and told", { skip: !existsSync(fixture("TTI_GC_SC_1.68a.miz")) && "no shared fixture missions" }, async () => {
  const mission_id = (await ok("open_miz", { path: fixture("TTI_GC_SC_1.68a.miz") })).mission_id;
  let tried = 0;
  for (const g of await groupsOf(mission_id, "helicopter")) {
    const [w0] = await route(mission_id, g.group_id);
    if (!["TakeOffGround", "TakeOffGroundHot"].includes(w0?.type)) continue;
    const r = await ok("modify_waypoint", { mission_id, group_id: g.group_id, waypoint_index: 0, type: "Turning Point" });
    assert.deepEqual(r.warnings.filter((w) => w.code === "waypoint_left_the_ground").length, 1, `${g.name}: ${JSON.stringify(r.warnings)}`);
    // No terrain is installed here, so the ground is not known and the editor's 500 m stands.
    await assertInTheAir(mission_id, g.group_id, 500, g.name);
    tried++;
  }
  assert.ok(tried > 0, "some helicopter starts from the ground");
});

// ---- A radio altitude capped -------------------------------------------------------------------------------------

const capped = (index, from, to) => new RegExp(`^waypoint ${index} stood at ${from} m BARO, ${from} m above the ground ` +
  `there \\(the ground height is not known here, so 0 m was used\\), and alt_type='RADIO' caps the altitude at 1200 m: ` +
  `THIS WAS CORRECTED and the waypoint is written at ${to} m RADIO, as the Mission Editor's radio-altitude box \\(0-1200 m\\) ` +
  "holds it\\. Pass altitude_m with alt_type='BARO' to keep it higher\\.$");

test("modify_waypoint's alt_type 'RADIO' alone over the 1,200 m cap is written at the cap and reported as corrected", async () => {
  const { mission_id, viper } = await newFlights();
  await ok("add_waypoint", { mission_id, group_id: viper, position: { lat: 42.4, lon: 42.9 } });
  const cases = [
    // [altitude held (BARO), what the call gives, altitude written, corrected]
    [6000, { alt_type: "RADIO" }, 1200, true],
    [1201, { alt_type: "radio" }, 1200, true],
    [1200, { alt_type: "RADIO" }, 1200, false],
    [900, { alt_type: "RADIO" }, 900, false],
    [6000, { alt_type: "RADIO", altitude_m: 700 }, 700, false],
  ];
  for (const [held, args, alt, corrected] of cases) {
    const what = `${held} m BARO given ${JSON.stringify(args)}`;
    await ok("modify_waypoint", { mission_id, group_id: viper, waypoint_index: 1, altitude_m: held, alt_type: "BARO" });
    const r = await ok("modify_waypoint", { mission_id, group_id: viper, waypoint_index: 1, ...args });
    assert.deepEqual([r.waypoint.alt, r.waypoint.alt_type], [alt, "RADIO"], what);
    if (!corrected) {
      assert.deepEqual(r.altitude_corrections, [], what);
      continue;
    }
    assert.equal(r.altitude_corrections.length, 1, what);
    const { message, ...record } = r.altitude_corrections[0];
    assert.deepEqual(record, { code: "radio_altitude_capped", waypoint_index: 1, waypoint_name: r.waypoint.name ?? "",
      requested_altitude_m: held, written_altitude_m: 1200, terrain_height_m: null, max_altitude_m: 1200 }, what);
    assert.match(message, capped(1, held, 1200), what);
  }
  // Already a radio altitude: nothing to convert, nothing to report.
  const again = await ok("modify_waypoint", { mission_id, group_id: viper, waypoint_index: 1, alt_type: "RADIO" });
  assert.deepEqual(again.altitude_corrections, []);
});

// A new waypoint given alt_type but no altitude_m: the editor's altitude for it is converted, and capped at 1,200 m.
const filledIn = (index, from, to) => new RegExp(`^waypoint ${index} was given no altitude_m and took the Mission ` +
  `Editor's ${from} m BARO, ${from} m above the ground there \\(the ground height is not known here, so 0 m was used\\), ` +
  `and alt_type='RADIO' caps the altitude at 1200 m: THIS WAS CORRECTED and the waypoint is written at ${to} m RADIO`);
const cappedOf = (r) => r.altitude_corrections.filter((c) => c.code === "radio_altitude_capped");

test("add_waypoint and set_route given alt_type 'RADIO' without an altitude convert the editor's altitude, capped at 1,200 m and reported", async () => {
  const { mission_id, huey, viper } = await newFlights();
  const [w0] = await route(mission_id, viper);
  const a = { x: w0.x + 5000, y: w0.y }, b = { x: w0.x + 10000, y: w0.y }, c = { x: w0.x + 15000, y: w0.y };
  // [tool, group, arguments, waypoint asked, altitude written (RADIO), the capped record's requested altitude]
  const cases = [
    ["add_waypoint", viper, { position: a, alt_type: "RADIO" }, 1, 1200, 3000],
    ["add_waypoint", huey, { position: a, alt_type: "RADIO" }, 1, 500, null],
    ["set_route", viper, { waypoints: [{ position: a, alt_type: "RADIO" }, { position: b }] }, 0, 1200, 2000],
    ["set_route", viper, { waypoints: [{ position: a, altitude_m: 3000 }, { position: b, alt_type: "RADIO" }, { position: c }] }, 1, 1200, 3000],
    ["set_route", viper, { waypoints: [{ position: a, altitude_m: 800 }, { position: b, alt_type: "radio" }] }, 1, 800, null],
    ["set_route", huey, { waypoints: [{ position: a, alt_type: "RADIO" }, { position: b }] }, 0, 500, null],
  ];
  for (const [tool, group_id, args, index, alt, requested] of cases) {
    const what = `${tool} ${JSON.stringify(args)}`;
    const r = await ok(tool, { mission_id, group_id, ...args });
    const w = (await route(mission_id, group_id))[index];
    assert.deepEqual([w.alt, w.alt_type], [alt, "RADIO"], what);
    if (requested === null) {
      assert.deepEqual(cappedOf(r), [], what);
      continue;
    }
    assert.equal(cappedOf(r).length, 1, what);
    const { message, ...record } = cappedOf(r)[0];
    assert.deepEqual(record, { code: "radio_altitude_capped", waypoint_index: index, waypoint_name: w.name ?? "",
      requested_altitude_m: requested, written_altitude_m: 1200, terrain_height_m: null, max_altitude_m: 1200 }, what);
    assert.match(message, filledIn(index, requested, 1200), what);
  }
  // An altitude the caller gave above the cap is theirs: refused, nothing changed.
  const before = await whole(mission_id);
  await refused("add_waypoint", { mission_id, group_id: viper, position: c, alt_type: "RADIO", altitude_m: 3000 },
    /^alt_type='RADIO' caps the altitude at 1200 m and 3000 m was given\. Nothing was changed\./);
  await refused("set_route", { mission_id, group_id: viper, waypoints: [{ position: a }, { position: b, alt_type: "RADIO", altitude_m: 1500 }] },
    /^alt_type='RADIO' caps the altitude at 1200 m and 1500 m was given\. Nothing was changed\./);
  assert.deepEqual(await whole(mission_id), before);
});

test("on editor-saved missions a waypoint added after waypoint 0 with alt_type 'RADIO' alone is converted, never refused for an altitude not given", { skip: !fixtures.length && "no shared fixture missions" }, async () => {
  let capped = 0;
  for (const path of fixtures) {
    const mission_id = (await ok("open_miz", { path })).mission_id;
    for (const kind of ["plane", "helicopter"])
      for (const g of await groupsOf(mission_id, kind)) {
        const [w0, w1] = await route(mission_id, g.group_id);
        if (!w0 || (w0.alt_type ?? "BARO") !== "BARO") continue;
        const what = `${path} ${g.name}`;
        const at = w1 ? { x: (w0.x + w1.x) / 2, y: (w0.y + w1.y) / 2 } : { x: w0.x + 5000, y: w0.y };
        const r = await call("add_waypoint", { mission_id, group_id: g.group_id, position: at, alt_type: "RADIO", index: 1 });
        const text = r.content.map((b) => b.text).join("");
        if (r.isError) {
          // The route's own timing may refuse a point there; an altitude nobody gave never does.
          assert.doesNotMatch(text, /caps the altitude/, what);
          continue;
        }
        const reply = JSON.parse(text);
        assert.equal(reply.waypoint.alt_type, "RADIO", what);
        assert.ok(reply.waypoint.alt >= 0 && reply.waypoint.alt <= 1200, `${what}: ${reply.waypoint.alt}`);
        for (const k of cappedOf(reply)) assert.deepEqual([k.waypoint_index, k.written_altitude_m], [1, 1200], what);
        capped += cappedOf(reply).length;
      }
  }
  assert.ok(capped > 0, "some editor altitudes above 1,200 m capped");
});

test("on editor-saved missions every aircraft waypoint above 1,200 m given alt_type 'RADIO' alone is reported as capped", { skip: !fixtures.length && "no shared fixture missions" }, async () => {
  let tried = 0;
  for (const path of fixtures) {
    const mission_id = (await ok("open_miz", { path })).mission_id;
    for (const kind of ["plane", "helicopter"])
      for (const g of await groupsOf(mission_id, kind)) {
        const waypoints = await route(mission_id, g.group_id);
        for (let i = 1; i < waypoints.length; i++) {
          const w = waypoints[i];
          if ((w.alt_type ?? "BARO") !== "BARO" || !(w.alt > 1200) || w.type !== "Turning Point") continue;
          const r = await ok("modify_waypoint", { mission_id, group_id: g.group_id, waypoint_index: i, alt_type: "RADIO" });
          const what = `${path} ${g.name} waypoint ${i}`;
          assert.deepEqual([r.waypoint.alt, r.waypoint.alt_type], [1200, "RADIO"], what);
          assert.deepEqual(r.altitude_corrections.map((c) => [c.code, c.waypoint_index, c.requested_altitude_m, c.written_altitude_m]),
            [["radio_altitude_capped", i, Math.round(w.alt * 10) / 10, 1200]], what);
          tried++;
        }
      }
  }
  assert.ok(tried > 0, "some aircraft waypoints above 1,200 m");
});
