// End-to-end: what the route tools write is what the Mission Editor writes (a vehicle's road choice in the
// action of a turning point, a start or landing under the editor's type whatever alias was asked), what
// waypoint 0 given back where it stands keeps, whose a reported speed is; the goal a group's deletion empties;
// and a side's cargo in a trigger condition, refused where the installed editor cannot hold it and kept by the
// save where it can.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { existsSync, mkdirSync, readFileSync, readdirSync, symlinkSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { sharedFixtures, makeScratch, serverEnv, connectClient, closeAll, session } from "./support.mjs";

const install = join(sharedFixtures, "dcs-install");
const predicates = join(install, "MissionEditor", "modules", "me_predicates.lua");
const haveInstall = existsSync(predicates);
const missions = ["Mission_with_required_modules.miz", "TTI_GC_SC_1.68a.miz"].map((m) => join(sharedFixtures, "miz", m));
const haveMissions = missions.every(existsSync);

let scratch;
const clients = [];
let main;

async function connect(dcsInstall) {
  const c = await connectClient({ name: "wendral-e2e-route-writes", env: serverEnv(scratch, { DCS_INSTALL_PATH: dcsInstall }) });
  clients.push(c);
  return session(c);
}

before(async () => {
  scratch = makeScratch("wendral-e2e-route-writes-");
  main = await connect(haveInstall ? install : join(scratch, "no-install"));
});

after(() => closeAll(clients, scratch));

const raw = async (s, mission_id, path) =>
  (await s.call("get_raw_lua", { mission_id, path })).content.map((b) => b.text).join("");
// The mission's sections a refused call could touch, to compare before and after it.
const SECTIONS = ["coalition", "trig", "trigrules", "goals", "triggers", "result", "maxDictId", "drawings"];
async function whole(s, mission_id) {
  const out = [];
  for (const path of SECTIONS) {
    const r = await s.call("get_raw_lua", { mission_id, path });
    assert.notEqual(r.isError, true, `${path}: ${r.content.map((b) => b.text).join("")}`);
    out.push(r.content.map((b) => b.text).join(""));
  }
  return out.join("\n");
}
const pairs = (route) => route.map((w) => [w.type, w.action]);

async function column(s, mission_id) {
  return (await s.ok("add_vehicle_group", { mission_id, coalition: "blue", country: "USA", vehicle_type: "M-1 Abrams",
    name: "Column", position: { x: -300000, y: 650000 } })).group_id;
}

async function hornets(s, mission_id, name = "Hornet") {
  return (await s.ok("create_cap_flight_v2", { mission_id, name, aircraft_type: "FA-18C_hornet", coalition: "blue",
    country: "USA", airdrome_id: 22, count: 2 })).group_id;
}

test("a vehicle's road choice is the action of a turning point in every route tool, saved and reopened", async () => {
  const { ok, refused } = main;
  const mission_id = (await ok("new_miz", { terrain: "Caucasus" })).mission_id;
  const gid = await column(main, mission_id);
  const set = await ok("set_route", { mission_id, group_id: gid, waypoints: [
    { position: { x: -300000, y: 650000 } },
    { position: { x: -299000, y: 650000 }, type: "On Road", speed_kmh: 36 },
    { position: { x: -298000, y: 650000 } },
  ] });
  assert.deepEqual(pairs(set.route), [["Turning Point", "Off Road"], ["Turning Point", "On Road"], ["Turning Point", "On Road"]]);
  const cases = [
    ["add_waypoint", { position: { x: -297000, y: 650000 }, type: "Off Road" }, ["Turning Point", "Off Road"]],
    ["add_waypoint", { position: { x: -296000, y: 650000 } }, ["Turning Point", "Off Road"]],
    ["add_waypoint", { position: { x: -295000, y: 650000 }, type: "On Road" }, ["Turning Point", "On Road"]],
    ["modify_waypoint", { waypoint_index: 1, type: "Off Road" }, ["Turning Point", "Off Road"]],
  ];
  for (const [tool, args, want] of cases) {
    const r = await ok(tool, { mission_id, group_id: gid, ...args });
    assert.deepEqual([r.waypoint.type, r.waypoint.action], want, `${tool} ${JSON.stringify(args)}`);
  }
  const before = await whole(main, mission_id);
  await refused("add_waypoint", { mission_id, group_id: gid, position: { x: -294000, y: 650000 }, type: "on road" },
    /^Unknown waypoint type 'on road'\. Valid types: '/);
  await refused("set_route", { mission_id, group_id: gid, waypoints: [{ position: { x: 0, y: 0 }, type: "Road" }] },
    /^Unknown waypoint type 'Road'/);
  await refused("modify_waypoint", { mission_id, group_id: gid, waypoint_index: 1, type: "On Railroads" },
    /is the action of a train's waypoints, and this group is not a train/);
  assert.equal(await whole(main, mission_id), before);

  const path = join(scratch, "road.miz");
  await ok("save_miz", { mission_id, path });
  const again = (await ok("open_miz", { path })).mission_id;
  const back = (await ok("get_route", { mission_id: again, group_id: gid })).waypoints;
  assert.deepEqual(pairs(back), [["Turning Point", "Off Road"], ["Turning Point", "Off Road"], ["Turning Point", "On Road"],
    ["Turning Point", "Off Road"], ["Turning Point", "Off Road"], ["Turning Point", "On Road"]]);

  // Given back where it stands without an altitude or a speed (no terrain data here), waypoint 0 keeps its own,
  // and the next leg takes that speed, as the editor's new waypoint takes the one before it.
  const at = { x: -300000, y: 650000 }, next = { x: -299000, y: 650000 };
  await ok("set_route", { mission_id: again, group_id: gid, waypoints: [{ position: at, altitude_m: 120, speed_kmh: 30 },
    { position: next, speed_kmh: 30 }] });
  const kept = await ok("set_route", { mission_id: again, group_id: gid, waypoints: [{ position: at }, { position: next }] });
  assert.deepEqual(kept.route.map((w) => [w.alt, Math.round(w.speed * 3.6)]), [[120, 30], [0, 30]]);
});

test("waypoint 0 given back where it stands takes the road choice the call names, saved and reopened", async () => {
  const { ok } = main;
  const mission_id = (await ok("new_miz", { terrain: "Caucasus" })).mission_id;
  const at = { x: -300000, y: 650000 }, next = { x: -299000, y: 650000 };
  // [the road choice stored on waypoint 0, the one the next set_route names there, waypoint 0's action after it]
  const cases = [
    ["On Road", "Off Road", "Off Road"],
    ["Off Road", "On Road", "On Road"],
    ["On Road", "On Road", "On Road"],
    ["On Road", "Turning Point", "On Road"],
  ];
  const groups = [];
  for (const [stored, asked, want] of cases) {
    const gid = (await ok("add_vehicle_group", { mission_id, coalition: "blue", country: "USA", vehicle_type: "M-1 Abrams",
      name: `Column ${stored} ${asked}`, position: at })).group_id;
    const first = await ok("set_route", { mission_id, group_id: gid, waypoints: [{ position: at, type: stored }, { position: next }] });
    assert.deepEqual(pairs(first.route)[0], ["Turning Point", stored]);
    const set = await ok("set_route", { mission_id, group_id: gid, waypoints: [{ position: at, type: asked }, { position: next }] });
    assert.deepEqual(pairs(set.route)[0], ["Turning Point", want], `${stored} then ${asked}`);
    groups.push([gid, want]);
  }
  const path = join(scratch, "road0.miz");
  await ok("save_miz", { mission_id, path });
  const again = (await ok("open_miz", { path })).mission_id;
  for (const [gid, want] of groups)
    assert.deepEqual(pairs((await ok("get_route", { mission_id: again, group_id: gid })).waypoints)[0], ["Turning Point", want]);
});

test("a start or landing asked by its action's name is saved under the editor's type, the alias as its action", async () => {
  const { ok, refused } = main;
  const mission_id = (await ok("new_miz", { terrain: "Caucasus" })).mission_id;
  const cases = [
    ["From Parking Area", "TakeOffParking"],
    ["From Parking Area Hot", "TakeOffParkingHot"],
    ["From Runway", "TakeOff"],
  ];
  for (const [alias, type] of cases) {
    const gid = await hornets(main, mission_id, `Start ${type}`);
    const r = await ok("set_route", { mission_id, group_id: gid, waypoints: [
      { position: { x: -318000, y: 635000 }, type: alias, airdrome_id: 22 },
      { position: { x: -300000, y: 640000 }, altitude_m: 6000, speed_kmh: 800 },
      { position: { x: -318000, y: 635000 }, type: "Landing", airdrome_id: 22 },
    ] });
    assert.deepEqual(pairs(r.route), [[type, alias], ["Turning Point", "Turning Point"], ["Land", "Landing"]], alias);
  }
  const gid = await hornets(main, mission_id);
  const landed = await ok("add_waypoint", { mission_id, group_id: gid, position: { x: 0, y: 0 }, type: "Landing",
    airdrome_id: 22 });
  assert.deepEqual([landed.waypoint.type, landed.waypoint.action], ["Land", "Landing"]);
  const turned = await ok("modify_waypoint", { mission_id, group_id: gid, waypoint_index: 0, type: "From Runway" });
  assert.deepEqual([turned.waypoint.type, turned.waypoint.action], ["TakeOff", "From Runway"]);

  const before = await whole(main, mission_id);
  await refused("add_waypoint", { mission_id, group_id: gid, position: { x: 0, y: 0 }, type: "landing", airdrome_id: 22 },
    /^Unknown waypoint type 'landing'/);
  await refused("add_waypoint", { mission_id, group_id: gid, position: { x: 0, y: 0 }, type: "Landing" },
    /^Waypoint type 'Landing' is a takeoff\/landing waypoint and requires airdrome_id/);
  // The flight starts on the runway now; a parking start asked with no airfield has no place.
  await refused("set_route", { mission_id, group_id: gid, waypoints: [{ position: { x: 0, y: 0 }, type: "From Parking Area" }] },
    /^Waypoint type 'From Parking Area' is a takeoff\/landing waypoint and requires airdrome_id/);
  assert.equal(await whole(main, mission_id), before);

  const path = join(scratch, "alias.miz");
  await ok("save_miz", { mission_id, path });
  const again = (await ok("open_miz", { path })).mission_id;
  const back = (await ok("get_route", { mission_id: again, group_id: gid })).waypoints;
  assert.deepEqual([back[0].type, back.at(-1).type], ["TakeOff", "Land"]);
});

test("waypoint 0 given back where it stands keeps the altitude, speed and air-start properties the editor stored", { skip: !haveMissions && "no shared fixture missions" }, async () => {
  const { ok } = main;
  let vehicles = 0, airStarts = 0;
  for (const path of missions) {
    const mission_id = (await ok("open_miz", { path })).mission_id;
    for (const g of (await ok("list_groups", { mission_id })).result) {
      if (g.category !== "vehicle" && g.category !== "plane" && g.category !== "helicopter") continue;
      const { waypoints } = await ok("get_route", { mission_id, group_id: g.group_id });
      const [w0] = waypoints;
      if (waypoints.length < 2) continue;
      const vehicle = g.category === "vehicle" && w0.alt !== 0 && w0.speed !== 0 && vehicles < 3;
      const air = g.category !== "vehicle" && w0.type === "Turning Point" && w0.properties && airStarts < 3;
      if (!vehicle && !air) continue;
      // Positions and types only; later waypoints keep their own values.
      const specs = waypoints.map((w, i) => ({ position: { x: w.x, y: w.y }, type: w.type === "Turning Point" && g.category === "vehicle" ? w.action : w.type,
        ...(i ? { altitude_m: w.alt, speed_kmh: w.speed * 3.6 } : {}) }));
      const r = await ok("set_route", { mission_id, group_id: g.group_id, waypoints: specs });
      const now = r.route[0];
      assert.equal(now.alt, w0.alt, `${path} group ${g.group_id} alt`);
      assert.ok(Math.abs(now.speed - w0.speed) < 1e-9, `${path} group ${g.group_id} speed ${now.speed} ${w0.speed}`);
      if (air) assert.deepEqual(now.properties, w0.properties, `${path} group ${g.group_id} properties`);
      assert.equal(now.name ?? "", "", "the old waypoint 0's name goes with the old route");
      // Moved, it is a new point: nothing of the old one stays.
      const moved = specs.map((s, i) => (i ? s : { ...s, position: { x: s.position.x + 5000, y: s.position.y } }));
      const away = (await ok("set_route", { mission_id, group_id: g.group_id, waypoints: moved })).route[0];
      if (vehicle) assert.equal(away.alt, 0, `${path} group ${g.group_id} moved`);
      if (air) assert.equal(away.properties ?? null, null, `${path} group ${g.group_id} moved`);
      if (vehicle) vehicles++;
      else airStarts++;
    }
  }
  assert.ok(vehicles > 0 && airStarts > 0, `vehicles ${vehicles}, air starts ${airStarts}`);
});

// Every group of the mission by its id: its category and its units as the file holds them.
async function groupsById(s, mission_id) {
  const list = (t) => (Array.isArray(t) ? t : Object.values(t ?? {}));
  const sides = JSON.parse(await raw(s, mission_id, "coalition"));
  const out = new Map();
  for (const side of Object.values(sides))
    for (const country of list(side.country))
      for (const category of ["plane", "helicopter", "vehicle", "ship"])
        for (const g of list(country[category]?.group)) out.set(g.groupId, { category, group: g, units: list(g.units) });
  return out;
}

test("set_route moving waypoint 0 takes every unit with it on editor-saved missions, saved and reopened", { skip: !haveMissions && "no shared fixture missions" }, async () => {
  const { ok } = main;
  const tried = { air: 0, ground: 0, vehicle: 0, ship: 0 };
  for (const path of missions) {
    const mission_id = (await ok("open_miz", { path })).mission_id;
    const before = await groupsById(main, mission_id);
    const moved = [];
    for (const g of (await ok("list_groups", { mission_id })).result) {
      const held = before.get(g.group_id);
      if (!held) continue;
      const { waypoints } = await ok("get_route", { mission_id, group_id: g.group_id });
      const [w0] = waypoints;
      if (!w0 || waypoints.length < 2) continue;
      const flight = held.category === "plane" || held.category === "helicopter";
      const groundStart = w0.type === "TakeOffGround" || w0.type === "TakeOffGroundHot";
      const kind = flight ? (groundStart ? "ground" : w0.type === "Turning Point" ? "air" : null) : held.category;
      if (!kind || tried[kind] >= 4) continue;
      tried[kind]++;
      // Waypoint 0 1.4 km east of where it was; the later waypoints where they are.
      const specs = waypoints.map((w, i) => (i ? { position: { x: w.x, y: w.y }, altitude_m: Math.max(w.alt, 500), speed_kmh: flight ? 300 : 30 }
        : { position: { x: w.x, y: w.y + 1400 }, ...(groundStart ? { type: w.type } : {}) }));
      const r = await ok("set_route", { mission_id, group_id: g.group_id, waypoints: specs });
      assert.equal(r.warnings.filter((w) => w.code === "units_moved_with_waypoint0").length, 1, `${path} group ${g.group_id}: ${JSON.stringify(r.warnings)}`);
      moved.push([g.group_id, kind, held, r.route[0]]);
    }
    const reopened = join(scratch, `moved-${moved.length}-${tried.air}-${tried.vehicle}.miz`);
    await ok("save_miz", { mission_id, path: reopened });
    const after = await groupsById(main, (await ok("open_miz", { path: reopened })).mission_id);
    for (const [gid, kind, held, w0] of moved) {
      const what = `${path} group ${gid} (${kind})`;
      const { group, units } = after.get(gid);
      assert.deepEqual([group.x, group.y], [w0.x, w0.y], `${what}: the group's own place`);
      units.forEach((u, i) => {
        if (kind === "air" || kind === "ground") {
          // Laid out as a new air start: the lead on waypoint 0, 40 m steps, at its altitude and speed.
          assert.deepEqual([u.x, u.y, u.alt], [w0.x - 40 * i, w0.y + 40 * i, w0.alt], `${what}, unit ${i + 1}`);
          assert.ok(Math.abs(u.speed - w0.speed) < 1e-9, `${what}, unit ${i + 1}: speed ${u.speed}`);
        } else {
          // Shifted with waypoint 0, every unit where it stood beside the lead.
          const was = held.units[i];
          assert.ok(Math.abs(u.x - was.x) < 1e-6 && Math.abs(u.y - (was.y + 1400)) < 1e-6, `${what}, unit ${i + 1}: ${u.x}, ${u.y} from ${was.x}, ${was.y}`);
        }
      });
    }
  }
  assert.ok(tried.air > 0 && tried.vehicle > 0 && tried.ship > 0, JSON.stringify(tried));
});

test("a speed derived from arrival times is reported as derived, a speed the caller gave as the caller's", async () => {
  const { ok } = main;
  const mission_id = (await ok("new_miz", { terrain: "Caucasus" })).mission_id;
  const gid = await hornets(main, mission_id);
  const start = { position: { x: -300000, y: 640000 }, altitude_m: 6000, speed_kmh: 800 };
  const far = { x: -200000, y: 640000 };
  const cases = [
    ["no speed given", { position: far, altitude_m: 6000, speed_locked: false, ETA: 100 }],
    ["a speed given and unlocked", { position: far, altitude_m: 6000, speed_kmh: 500, speed_locked: false, ETA: 100 }],
  ];
  for (const [what, wp1] of cases) {
    const r = await ok("set_route", { mission_id, group_id: gid, waypoints: [start, wp1] });
    assert.ok(r.route[1].speed * 3.6 > 3000, `${what}: derived ${r.route[1].speed * 3.6}`);
    assert.deepEqual(r.speed_advisories.filter((a) => a.waypoint_index === 1), [], `${what}: ${JSON.stringify(r.speed_advisories)}`);
    assert.ok(!JSON.stringify(r.warnings).includes("waypoint 1 is set to"), what);
    assert.deepEqual(r.warnings.filter((w) => w.code === "derived_speed_above_maximum").length, 1, `${what}: ${JSON.stringify(r.warnings)}`);
  }
  // Asked and locked, it is the caller's.
  const asked = await ok("set_route", { mission_id, group_id: gid, waypoints: [start,
    { position: far, altitude_m: 6000, speed_kmh: 3600 }] });
  const [record] = asked.speed_advisories;
  assert.equal(record.code, "speed_above_airframe_maximum");
  assert.equal(record.source, "caller");
  assert.equal(record.requested_kmh, 3600);
  assert.match(record.message, /^waypoint 1 is set to 3600 km\/h/);
  // A later edit that names no speed reports the stored one as the route's, not the caller's.
  const renamed = await ok("modify_waypoint", { mission_id, group_id: gid, waypoint_index: 1, name: "Push" });
  assert.deepEqual(renamed.speed_advisories.map((a) => [a.waypoint_index, a.source]), [[1, "route"]]);
  // modify_waypoint unlocking that speed leaves the solver's answer, reported as derived.
  const unlocked = await ok("modify_waypoint", { mission_id, group_id: gid, waypoint_index: 1, speed_locked: false, ETA: 100 });
  assert.deepEqual(unlocked.speed_advisories, [], JSON.stringify(unlocked.speed_advisories));
  assert.deepEqual(unlocked.warnings.map((w) => w.code), ["derived_speed_above_maximum"]);
});

test("a goal whose only rule named a deleted group is warned of; one with a rule left is not", { skip: !haveInstall && "no game install" }, async () => {
  const { ok, refused } = main;
  const mission_id = (await ok("new_miz", { terrain: "Caucasus" })).mission_id;
  const target = (await ok("add_vehicle_group", { mission_id, coalition: "red", country: "Russia", vehicle_type: "T-72B",
    name: "Target", position: { x: -15000, y: 20000 } })).group_id;
  const other = (await ok("add_vehicle_group", { mission_id, coalition: "red", country: "Russia", vehicle_type: "T-72B",
    name: "Other", position: { x: -16000, y: 20000 } })).group_id;
  const dead = (group) => ({ type: "GroupDead", params: { group } });
  await ok("add_goal", { mission_id, side: "red", score: 10, rules: [dead(other)] });
  await ok("add_goal", { mission_id, side: "blue", score: 50, rules: [dead(target), { type: "TimeAfter", params: { seconds: 60 } }] });
  await ok("add_goal", { mission_id, side: "blue", score: 100, comment: "kill", rules: [dead(target)] });
  const before = await whole(main, mission_id);
  await refused("delete_group", { mission_id, group_id: 9999 }, /is not a group in this mission/);
  assert.equal(await whole(main, mission_id), before);

  const reply = await ok("delete_group", { mission_id, group_id: target });
  assert.deepEqual(reply.goal_rules_removed, [
    { goal_index: 0, side: "blue", predicate: "c_group_dead" },
    { goal_index: 1, side: "blue", predicate: "c_group_dead" },
  ]);
  assert.deepEqual(reply.warnings, ["Goal 1 (blue) has no rules left, so it can never score. Give it a rule with " +
    "modify_goal or remove it with delete_goal if that is not meant."]);
});

test("a side's cargo in a trigger condition: refused where the installed editor tests a unit, kept where it knows it", { skip: !haveInstall && "no game install" }, async () => {
  // An install whose editor tests the cargo with its cargo test, as later versions of the game do.
  const later = join(scratch, "later-install");
  mkdirSync(join(later, "MissionEditor", "modules"), { recursive: true });
  for (const entry of readdirSync(install)) if (entry !== "MissionEditor") symlinkSync(join(install, entry), join(later, entry));
  symlinkSync(join(install, "MissionEditor", "data"), join(later, "MissionEditor", "data"));
  const modules = join(install, "MissionEditor", "modules");
  for (const entry of readdirSync(modules))
    if (entry !== "me_predicates.lua") symlinkSync(join(modules, entry), join(later, "MissionEditor", "modules", entry));
  const text = readFileSync(predicates, "utf8");
  const cargoField = /(name = "c_cargo_unhooked_in_zone",[\s\S]*?existsFunc = )isUnitExists/;
  assert.match(text, cargoField);
  writeFileSync(join(later, "MissionEditor", "modules", "me_predicates.lua"),
    text.replace(cargoField, "$1isCargoExists") + "\nfunction isCargoExists(id)\n    return true\nend\n");

  const build = async (s) => {
    const mission_id = (await s.ok("new_miz", { terrain: "Caucasus" })).mission_id;
    await s.ok("add_zone", { mission_id, name: "Drop", position: { xy: { x: -300000, y: 700000 } }, radius_m: 400 });
    return mission_id;
  };
  const condition = (cargo_id) => ({ mission_id: undefined, trigger_type: "once", comment: "unhooked",
    conditions: [{ type: "CargoUnhookedInZone", params: { cargo_id, zone_id: "Drop" } }],
    actions: [{ type: "MessageToAll", params: { text: "delivered" } }] });

  const old = main;
  const id = await build(old);
  const before = await whole(old, id);
  for (const side of ["ANY_BLUE", "ANY_RED", "ANY_NEUTRAL"])
    await old.refused("add_trigger", { ...condition(side), mission_id: id },
      new RegExp(`^CargoUnhookedInZone: cargo_id '${side}' stands for any cargo of a side, which this DCS install's ` +
        "Mission Editor does not offer: it checks the condition's cargo as a unit \\(isUnitExists\\), so its save, as " +
        "save_miz, would remove the condition\\. Give a cargo's unit id; list_groups lists them \\(a cargo is a static\\)\\. Nothing was changed\\.$"));
  await old.refused("add_trigger", { ...condition("any_blue"), mission_id: id },
    /^CargoUnhookedInZone: cargo_id 'any_blue' is not a unit in this mission, nor ANY_RED, ANY_BLUE or ANY_NEUTRAL\./);
  assert.equal(await whole(old, id), before);
  assert.equal(await raw(old, id, "trigrules"), "{}");

  const now = await connect(later);
  const kept = await build(now);
  await now.ok("add_trigger", { ...condition("ANY_BLUE"), mission_id: kept });
  const path = join(scratch, "cargo.miz");
  const saved = await now.ok("save_miz", { mission_id: kept, path });
  assert.ok(!JSON.stringify(saved).includes("names something not in the mission"), JSON.stringify(saved));
  const again = (await now.ok("open_miz", { path })).mission_id;
  const rules = await raw(now, again, "trigrules");
  assert.match(rules, /"cargo": "ANY_BLUE"/);
});
