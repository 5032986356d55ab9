// End-to-end: what the builders wrote unlike the editor, through the official MCP client: aircraft added to a
// full FARP, aircraft on a FARP or helipad standing on the pad static's point (new flights, added units, clones,
// a start moved onto a pad), the radio block of a Client slot from every builder, the automatic TACAN beacon
// of a tanker and a carrier, and the mass of a new cargo static.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { copyFileSync, existsSync } from "node:fs";
import { join } from "node:path";
import { sharedFixtures, makeScratch, serverEnv, connectClient, closeAll, textOf, replyOf, session, missionSections } from "./support.mjs";

const install = join(sharedFixtures, "dcs-install");
const haveInstall = existsSync(join(install, "MissionEditor"));
const fixture = (name) => join(sharedFixtures, "miz", name + ".miz");

let client;
let scratch;

before(async () => {
  scratch = makeScratch("wendral-e2e-builders-review-");
  client = await connectClient({ name: "wendral-e2e-builders-review",
    env: serverEnv(scratch, { DCS_INSTALL_PATH: haveInstall ? install : join(scratch, "no-install") }) });
});

after(() => closeAll([client], scratch));

const { call, ok, refused } = session(() => client);
const list = (t) => (Array.isArray(t) ? t : Object.values(t ?? {}));
const raw = async (mission_id, path) => {
  const r = await call("get_raw_lua", { mission_id, path });
  assert.ok(!r.isError, textOf(r));
  const v = replyOf(r);
  return v && typeof v === "object" && "result" in v && Object.keys(v).length === 1 ? v.result : v;
};

// Every section a save writes, the summary and the unsaved flag: the whole mission as a client can see it.
const SECTIONS = ["coalition", "coalitions", "triggers", "trig", "goals", "weather", "date", "start_time",
  "maxDictId", "groundControl", "result", "map", "version", "requiredModules", "failures", "forcedOptions"];
async function wholeMission(mission_id) {
  const out = await missionSections(call, mission_id, SECTIONS);
  const sessions = await ok("list_sessions", {});
  const entries = Array.isArray(sessions) ? sessions : sessions.sessions ?? Object.values(sessions).find(Array.isArray) ?? [];
  out.dirty = entries.find((s) => (s.mission_id ?? s.session_id) === mission_id)?.dirty;
  return out;
}

// Every group of the mission as the file holds it, with its category.
async function groups(mission_id) {
  const out = [];
  for (const side of Object.values(await raw(mission_id, "coalition")))
    for (const country of list(side.country))
      for (const category of ["plane", "helicopter", "vehicle", "ship", "static"])
        for (const g of list(country[category]?.group)) out.push({ ...g, category });
  return out;
}
const groupOf = async (mission_id, groupId) => (await groups(mission_id)).find((g) => g.groupId === groupId);
const unitsOf = async (mission_id, groupId) => list((await groupOf(mission_id, groupId)).units);
const wp0Of = async (mission_id, groupId) => list((await groupOf(mission_id, groupId)).route.points)[0];

const newMission = async () => (await ok("new_miz", { terrain: "Caucasus" })).mission_id;
const BATUMI = 22;
// Inland of Batumi, a few kilometres apart.
const at = (i) => ({ lat: 41.75 + 0.02 * i, lon: 41.9 });

// A heliport static of the type on blue, and its one unit.
async function heliport(id, static_type, i, name) {
  const g = await ok("add_static", { mission_id: id, country: "USA", static_type, position: at(i), name, terrain_check: false });
  const [unit] = await unitsOf(id, g.group_id);
  return { group_id: g.group_id, unit };
}
const helos = (id, pad, name, count) => ok("create_transport_flight", {
  mission_id: id, name, aircraft_type: "UH-1H", coalition: "blue", country: "USA", airdrome_id: null,
  pad_group_id: pad.group_id, count,
});
// Each unit's pad number and where it stands against the pad static.
const onPad = (units, pad) => units.map((u) => [u.parking_id ?? null, u.x - pad.unit.x, u.y - pad.unit.y]);

test("aircraft added to a flight on a FARP or helipad take its free pads at the pad, and a full one refuses them", async () => {
  const id = await newMission();
  const four = await heliport(id, "FARP", 1, "Four");
  const single = await heliport(id, "SINGLE_HELIPAD", 2, "Single");
  const pair = await helos(id, four, "Pair", 2);
  const third = await helos(id, four, "Third", 1);
  const solo = await helos(id, single, "Solo", 1);
  // Pads 1-3 of a four-pad FARP are held: the helicopter added to the one on pad 3 takes pad 4, not a copy of 3.
  const added = await ok("add_unit_to_group", { mission_id: id, group_id: third.group_id });
  assert.deepEqual(added.warnings, []);
  assert.deepEqual(onPad(await unitsOf(id, third.group_id), four), [["3", 0, 0], ["4", 0, 0]]);
  const v = await ok("validate", { mission_id: id });
  assert.deepEqual(v.errors, []);

  const before = await wholeMission(id);
  const tail = "Nothing was added\\. DCS parks one aircraft per pad, and a Client slot left without one cannot be flown\\.$";
  const cases = [
    // the flight, count, the refusal
    [pair, 1, `^'Four' has 4 pads and 4 are taken, so 0 more aircraft fit; 1 was asked for\\. ${tail}`],
    [third, 2, `^'Four' has 4 pads and 4 are taken, so 0 more aircraft fit; 2 were asked for\\. ${tail}`],
    [solo, 2, `^'Single' has 1 pad and 1 is taken, so 0 more aircraft fit; 2 were asked for\\. ${tail}`],
  ];
  for (const [flight, count, pattern] of cases)
    await refused("add_unit_to_group", { mission_id: id, group_id: flight.group_id, count }, new RegExp(pattern));
  assert.deepEqual(await wholeMission(id), before);

});

test("a new flight, an added aircraft, a clone and a start moved onto a FARP stand on the pad static's point", async () => {
  const id = await newMission();
  const farp = await heliport(id, "FARP", 3, "Forward");
  const pair = await helos(id, farp, "Pair", 2);
  assert.deepEqual(pair.spawn.pad.pads, [1, 2]);
  assert.deepEqual(onPad(await unitsOf(id, pair.group_id), farp), [["1", 0, 0], ["2", 0, 0]]);
  const wp0 = await wp0Of(id, pair.group_id);
  assert.deepEqual([wp0.x, wp0.y, wp0.linkUnit], [farp.unit.x, farp.unit.y, farp.unit.unitId]);
  await ok("add_unit_to_group", { mission_id: id, group_id: pair.group_id });
  assert.deepEqual(onPad(await unitsOf(id, pair.group_id), farp), [["1", 0, 0], ["2", 0, 0], ["3", 0, 0]]);

  // The clone of a one-ship takes the last pad; a two-ship from an airfield moved onto another FARP.
  const single = await helos(id, await heliport(id, "FARP", 5, "Spare"), "Single", 1);
  const spare = (await groups(id)).find((g) => g.name === "Spare");
  const spareUnit = { unit: list(spare.units)[0] };
  const clone = await ok("clone_group", { mission_id: id, group_id: single.group_id });
  assert.deepEqual(onPad(await unitsOf(id, clone.group_id), spareUnit), [["2", 0, 0]]);
  const moved = await ok("create_untasked_flight", { mission_id: id, name: "Moved", aircraft_type: "UH-1H", coalition: "blue",
    country: "USA", airdrome_id: BATUMI, count: 2 });
  await ok("modify_waypoint", { mission_id: id, group_id: moved.group_id, waypoint_index: 0, pad_group_id: spare.groupId });
  assert.deepEqual(onPad(await unitsOf(id, moved.group_id), spareUnit), [["3", 0, 0], ["4", 0, 0]]);
  assert.deepEqual((await ok("validate", { mission_id: id })).errors, []);
});

test("an editor-saved mission's full FARPs refuse one more aircraft and change nothing", async (t) => {
  for (const name of ["SierraHotel_Training_Mission_04", "Forestry_Operations"]) {
    if (!existsSync(fixture(name))) return t.skip("no shared fixtures");
    const path = join(scratch, name + ".miz");
    copyFileSync(fixture(name), path);
    const id = (await ok("open_miz", { path })).mission_id;
    const all = await groups(id);
    const pads = new Map();
    for (const g of all.filter((g) => g.category === "static"))
      for (const u of list(g.units)) if (u.type === "FARP") pads.set(u.unitId, g.groupId);
    // The flights parked on a FARP that the flight size still lets grow.
    const parked = all.filter((g) => ["plane", "helicopter"].includes(g.category) && list(g.units).length < 4 &&
      pads.has(list(g.route?.points)[0]?.linkUnit));
    assert.ok(parked.length >= 4, `${name}: flights on a FARP`);
    const before = await wholeMission(id);
    for (const g of parked) {
      // The name as the tools show it: an old file's raw tables hold its dictionary key.
      const farpGroup = await ok("get_group", { mission_id: id, group_id: pads.get(list(g.route.points)[0].linkUnit) });
      const farp = farpGroup.name.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");
      await refused("add_unit_to_group", { mission_id: id, group_id: g.groupId }, new RegExp(`^'${farp}' has 4 pads and 4 ` +
        "are taken, so 0 more aircraft fit; 1 was asked for\\. Nothing was added\\. DCS parks one aircraft per pad"));
    }
    assert.deepEqual(await wholeMission(id), before, name);
    await ok("close_miz", { mission_id: id });
  }
});

// A unit's radio block, the editor's for a Client slot of the type: every radio with channels, an empty
// channelsNames and a modulation 0 for every channel.
function assertClientRadio(unit, label) {
  assert.equal(unit.skill, "Client", label);
  const radios = list(unit.Radio);
  assert.ok(radios.length > 0, `${label}: a Radio block`);
  for (const r of radios) {
    assert.ok(Object.keys(r.channels ?? {}).length > 0, `${label}: channels`);
    assert.deepEqual(list(r.channelsNames), [], `${label}: channelsNames`);
    const modulations = Array.isArray(r.modulations) ? r.modulations : Object.values(r.modulations);
    assert.equal(modulations.length, list(r.channels).length, `${label}: a modulation per channel`);
    assert.ok(modulations.every((m) => m === 0), `${label}: AM`);
  }
}

// An air start whose altitude and speed are given, so that no installed game is read for them.
const air = (x) => ({ spawn_position: { x, y: 630000 }, spawn_altitude_m: 1000, spawn_speed_kmh: 300 });

test("a Client slot gets the editor's radio block from every flight builder and from add_unit_to_group", async () => {
  const id = await newMission();
  const cases = [
    // tool, type, skill, extra arguments
    ["create_untasked_flight", "F-16C_50", "Client", {}],
    ["create_cas_flight", "A-10C_2", "Player", {}],
    ["create_transport_flight", "UH-1H", "client", { airdrome_id: null, ...air(-300000) }],
  ];
  let n = 0;
  for (const [tool, aircraft_type, skill, extra] of cases) {
    const name = `Slot ${++n}`;
    const built = await ok(tool, { mission_id: id, name, aircraft_type, coalition: "blue", country: "USA",
      airdrome_id: BATUMI, count: 2, skill, ...extra });
    assert.equal(built.crewing.human_slots, 2);
    const units = await unitsOf(id, built.group_id);
    for (const u of units) assertClientRadio(u, `${tool} ${aircraft_type}`);
    // The same block modify_unit writes on an AI aircraft of the type made Client.
    const ai = await ok(tool, { mission_id: id, name: `${name} AI`, aircraft_type, coalition: "blue", country: "USA",
      airdrome_id: BATUMI, count: 1, ...extra });
    const [aiUnit] = await unitsOf(id, ai.group_id);
    assert.equal(aiUnit.Radio, undefined, `${tool}: an AI slot has no radio block`);
    await ok("modify_unit", { mission_id: id, unit_id: aiUnit.unitId, skill: "Client" });
    const [made] = await unitsOf(id, ai.group_id);
    assert.deepEqual(units[0].Radio, made.Radio, `${tool} ${aircraft_type}`);
    // An aircraft added as a Client slot to the AI flight gets it too; one added as AI has none.
    const grown = await ok("add_unit_to_group", { mission_id: id, group_id: ai.group_id, skill: "Player" });
    const added = (await unitsOf(id, ai.group_id)).find((u) => u.unitId === grown.added_unit_ids[0]);
    assert.deepEqual(added.Radio, made.Radio, `${tool}: added Client`);
    assert.equal(added.skill, "Client");
    const ai2 = await ok("add_unit_to_group", { mission_id: id, group_id: ai.group_id, skill: "High" });
    const added2 = (await unitsOf(id, ai.group_id)).find((u) => u.unitId === ai2.added_unit_ids[0]);
    assert.equal(added2.Radio, undefined, `${tool}: added AI`);
  }
  // A Client slot on an airframe no player flies is written with the one advisory of the flight.
  const tanker = await ok("create_untasked_flight", { mission_id: id, name: "Slot AI-only", aircraft_type: "KC-135",
    coalition: "blue", country: "USA", airdrome_id: null, ...air(-310000), count: 2,
    skill: "Client" });
  assert.deepEqual(tanker.warnings.filter((w) => w.code === "client_slot_not_flyable").map((w) => w.airframe), ["KC-135"]);
});

// The ActivateBeacon actions on a group's waypoint 0.
async function beacons(id, groupId) {
  const tasks = list((await wp0Of(id, groupId)).task?.params?.tasks);
  return tasks.filter((t) => t.params?.action?.id === "ActivateBeacon").map((t) => ({ auto: t.auto, ...t.params.action.params }));
}

test("the automatic TACAN beacon of a tanker and of a carrier takes the editor's beacon rules, bound to the lead", async (t) => {
  if (!haveInstall) return t.skip("no shared install fixture");
  const id = await newMission();
  const tanker = await ok("create_refuel_flight_v2", { mission_id: id, name: "Texaco", aircraft_type: "KC-135",
    coalition: "blue", country: "USA", airdrome_id: BATUMI });
  const ship = (ship_type, i) => ok("add_ship_group", { mission_id: id, coalition: "blue", country: "USA", ship_type,
    name: ship_type, position: { x: -380000, y: 500000 + 5000 * i }, terrain_check: false });
  const template = { type: 4, bearing: true, modeChannel: "X", channel: 1, callsign: "TKR" };
  // A tanker: ground-to-air, the tanker's system; a ship with a full TACAN: ground-to-air, system 3; both on 1X,
  // 962 MHz, as the editor's files hold a carrier's (TTI's CVN_72 on 43X at 1004 MHz).
  const rows = [[tanker, 4], [await ship("CVN_71", 0), 3], [await ship("LHA_Tarawa", 1), 3], [await ship("Stennis", 2), 3]];
  for (const [g, system] of rows) {
    const [lead] = await unitsOf(id, g.group_id);
    const found = await beacons(id, g.group_id);
    assert.equal(found.length, 1, JSON.stringify(found));
    const { auto, ...params } = found[0];
    assert.equal(auto, true);
    assert.deepEqual(params, { ...template, system, AA: false, frequency: 962000000, unitId: lead.unitId });
  }
  // A beacon set through add_task takes the same rules: a tanker's 1X is a ground-to-air 962 MHz.
  await ok("add_task", { mission_id: id, group_id: tanker.group_id, waypoint_index: 0, task_type: "ActivateBeacon",
    params: { tacan_channel: "1X", callsign: "TEX" } });
  const set = (await beacons(id, tanker.group_id)).find((b) => b.callsign === "TEX");
  assert.deepEqual([set.AA, set.system, set.frequency], [false, 4, 962000000]);

  // The carrier's channel alone changed: the channel and the frequency it gives, nothing else.
  const carrier = rows[1][0].group_id;
  const tasks = list((await wp0Of(id, carrier)).task.params.tasks);
  const index = tasks.findIndex((t) => t.params?.action?.id === "ActivateBeacon");
  const before = (await beacons(id, carrier))[0];
  const edited = await ok("modify_task", { mission_id: id, group_id: carrier, waypoint_index: 0, task_index: index,
    params: { channel: 43 } });
  assert.deepEqual((edited.warnings ?? []).filter((w) => w.check === "changed_without_being_asked"), []);
  assert.deepEqual((await beacons(id, carrier))[0], { ...before, channel: 43, frequency: 1004000000 });

  // A copy of the carrier: its beacon on the copy's lead, the same rules.
  const copy = await ok("clone_group", { mission_id: id, group_id: carrier, new_name: "CSG 2" });
  const [copyLead] = await unitsOf(id, copy.group_id);
  assert.deepEqual((await beacons(id, copy.group_id))[0], { ...before, channel: 43, frequency: 1004000000,
    unitId: copyLead.unitId });
});

test("a new cargo static weighs what the editor gives its type, and a static that is no cargo has no mass", async () => {
  const id = await newMission();
  const cases = [
    // type, mass
    ["ammo_cargo", 1500],
    ["iso_container", 4500],
    ["M92_Ammo_Pallet", 112],
    ["uh1h_cargo", 1000],
    ["FARP Tent", undefined],
  ];
  let i = 0;
  for (const [static_type, mass] of cases) {
    const g = await ok("add_static", { mission_id: id, country: "USA", static_type, position: at(i++), terrain_check: false });
    const [unit] = await unitsOf(id, g.group_id);
    assert.equal(unit.mass, mass, static_type);
  }
});
