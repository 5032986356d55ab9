// End-to-end: unit and flight settings (modify_group, modify_unit, set_group_callsign, set_livery) on an
// editor-saved mission through the official MCP client, saved, reopened and read back.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { existsSync } from "node:fs";
import { join } from "node:path";
import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { sharedFixtures, makeScratch, serverEnv, connectClient, closeAll, textOf, replyOf, session, unzipped } from "./support.mjs";

// A-10C Client flight 1 (units 1-4, 251 MHz), KC-135 tanker 154, convoy 168 (units 703-707), ship group 192
// (units 773-777), the FARP Paris static 27, the TV tower static 5.
const fixture = join(sharedFixtures, "miz", "SierraHotel_Training_Mission_04.miz");

let client;
let scratch;

before(async () => {
  scratch = makeScratch("wendral-e2e-units-");
  client = await connectClient({ name: "wendral-e2e-units", env: serverEnv(scratch, { DCS_INSTALL_PATH: join(scratch, "no-install") }) });
});

after(() => closeAll([client], scratch));

const { call, ok, refused } = session(() => client);
const open = async () => (await ok("open_miz", { path: fixture })).mission_id;
async function reopen(id) {
  const path = join(scratch, `saved-${id}.miz`);
  await ok("save_miz", { mission_id: id, path });
  return (await ok("open_miz", { path })).mission_id;
}
const group = async (id, group_id) => ok("get_group", { mission_id: id, group_id });
const unit = async (id, unit_id) => ok("get_unit", { mission_id: id, unit_id });
const dirty = async (id) => (await ok("get_mission_info", { mission_id: id })).dirty;

test("modify_group changes a flight, a ship and a FARP as the editor does, read back after save and reopen", async (t) => {
  if (!existsSync(fixture)) return t.skip("no shared fixture missions");
  const id = await open();

  const empty = await ok("modify_group", { mission_id: id, group_id: 1 });
  assert.deepEqual(empty, { group_id: 1, updated: [] });
  assert.equal(await dirty(id), false, "a call naming no field leaves the session clean");

  const flight = await ok("modify_group", {
    mission_id: id, group_id: 1, name: "Hawg Flight", hidden: true, frequency: 124, modulation: 0,
  });
  assert.deepEqual(flight.updated, ["name", "hidden", "frequency", "modulation"]);
  assert.deepEqual(flight.radio, { frequency_mhz: 124, modulation: "AM", written_to: "group" });
  assert.ok(Array.isArray(flight.channels_written) && Array.isArray(flight.warnings));
  // The four Client A-10Cs take the group frequency on their connected channel (radio 2 clamps 124 MHz to 225).
  assert.deepEqual(flight.channels_written.map((c) => [c.radio, c.channel, c.frequency_mhz]),
    [[2, 1, 225], [2, 1, 225], [2, 1, 225], [2, 1, 225]]);

  const tanker = await ok("modify_group", { mission_id: id, group_id: 154, start_time: 600, late_activation: true });
  assert.deepEqual(tanker.updated, ["late_activation", "start_time"]);
  // An AI flight outside its type's bands: written as asked, with the editor's warning.
  const low = await ok("modify_group", { mission_id: id, group_id: 154, frequency: 50 });
  assert.equal(low.radio.frequency_mhz, 50);
  assert.deepEqual(low.warnings, ["50 MHz is outside the bands the Mission Editor allows for the group frequency on " +
    "KC-135: 100-399.975 MHz. It was written as asked; the editor shows it as an invalid frequency."]);
  assert.deepEqual(low.channels_written, [], "an AI aircraft keeps no preset channels");

  const ships = await ok("modify_group", { mission_id: id, group_id: 192, frequency: 127.5 });
  assert.deepEqual(ships, {
    group_id: 192, updated: ["frequency"], radio: { frequency_mhz: 127.5, modulation: null, written_to: "ship_units" },
  });
  const farp = await ok("modify_group", { mission_id: id, group_id: 27, frequency: 130.25, modulation: 1 });
  assert.equal(farp.radio.written_to, "heliport_unit");
  assert.deepEqual([farp.radio.frequency_mhz, farp.radio.modulation], [130.25, "FM"]);

  const again = await reopen(id);
  const g1 = await group(again, 1);
  assert.equal(g1.name, "Hawg Flight");
  assert.equal(g1.hidden, true);
  assert.equal(g1.frequency, 124);
  assert.equal(g1.radioSet, true);
  assert.equal(g1.modulation, 0);
  const g154 = await group(again, 154);
  assert.equal(g154.start_time, 600);
  assert.equal(g154.frequency, 50);
  assert.equal(g154.lateActivation, true);
  assert.equal(Object.values(g154.route.points)[0].ETA, 600);
  const g192 = await group(again, 192);
  for (const u of Object.values(g192.units)) assert.equal(u.frequency, 127500000);
  const g27 = await group(again, 27);
  const pad = Object.values(g27.units)[0];
  assert.deepEqual([pad.heliport_frequency, pad.heliport_modulation], [130.25, 1]);
});

test("modify_group refuses what the group cannot hold and leaves the mission as it was", async (t) => {
  if (!existsSync(fixture)) return t.skip("no shared fixture missions");
  const id = await open();
  const cases = [
    [{ group_id: 1, hidden: true, frequency: 200 }, /200 MHz is outside the bands the Mission Editor allows for the group frequency on A-10C: 30-87\.975 MHz, 108-151\.975 MHz, 225-399\.975 MHz\. The Mission Editor will not save a mission with that on a Client or Player group, and 'A-10C Nalchik Group 1' is one\. Nothing was changed\./],
    [{ group_id: 168, uncontrolled: false }, /^uncontrolled applies to aircraft only; group 168 \('Range Convoy 13'\) is a vehicle group\./],
    [{ group_id: 168, hidden: true, frequency: 40 }, /group 168 \('Range Convoy 13'\) is a vehicle group, and it has no radio to set/],
    [{ group_id: 5, modulation: 1 }, /is a static object that is not a FARP or helipad, and it has no radio to set/],
    [{ group_id: 5, start_time: 60 }, /start_time applies to plane, helicopter, vehicle and ship groups; group 5 \('TV Tower Easy'\) is a static group/],
    [{ group_id: 1, name: "FARP Paris", hidden: true }, /A group named 'FARP Paris' already exists \(id 27\)\./],
    [{ group_id: 99999, hidden: true }, /group_id 99999 is not a group in this mission; list_groups lists them\./],
    [{ group_id: 1, modulation: 2 }, /^modulation must be one of 0, 1, the Mission Editor's list for it, not 2\. Nothing was changed\.$/],
    [{ group_id: 1, modulation: true }, /^modulation must be one of 0, 1, the Mission Editor's list for it, not true\. Nothing was changed\.$/],
    [{ group_id: 1, modulation: false }, /^modulation must be one of 0, 1, the Mission Editor's list for it, not false\. Nothing was changed\.$/],
    [{ group_id: 1, frequency: 0 }, /frequency/],
    [{ group_id: 1, start_time: -5 }, /start_time/],
    [{ group_id: 1, colour: "red" }, /colour is not a parameter of this tool\./],
  ];
  const saved = (name) => {
    const path = join(scratch, `${name}-${id}.miz`);
    return ok("save_miz", { mission_id: id, path }).then(() => unzipped(path));
  };
  const before = await saved("before-refusals");
  for (const [args, pattern] of cases) await refused("modify_group", { mission_id: id, ...args }, pattern);
  assert.equal(await dirty(id), false);
  assert.deepEqual(await saved("after-refusals"), before);
  const g1 = await group(id, 1);
  assert.equal(g1.hidden, false);
  assert.equal(g1.frequency, 251);
  assert.equal(g1.name, "A-10C Nalchik Group 1");
});

test("modify_unit changes an aircraft's fields, and its Client slot and radio block go with its skill", async (t) => {
  if (!existsSync(fixture)) return t.skip("no shared fixture missions");
  const id = await open();
  const empty = await ok("modify_unit", { mission_id: id, unit_id: 1 });
  assert.deepEqual(empty, { unit_id: 1, group_id: 1, updated: [] });
  assert.equal(await dirty(id), false);

  const changed = await ok("modify_unit", {
    mission_id: id, unit_id: 2, fuel: 4000, flare: 60, chaff: 120, gun: 50, ammo_type: 3, skill: "average",
    livery_id: "", name: "Hog Two", onboard_num: 60, heading: 360,
  });
  assert.deepEqual(changed.updated,
    ["fuel", "flare", "chaff", "gun", "ammo_type", "skill", "livery_id", "name", "onboard_num", "heading"]);
  assert.equal(changed.skill, "Average");
  assert.equal(changed.livery_id, null);
  assert.equal(changed.onboard_num, "60");
  assert.equal(changed.heading, 0);

  const vehicle = await ok("modify_unit", { mission_id: id, unit_id: 703, skill: "Excellent", heading: 90, livery_id: "desert" });
  assert.deepEqual(vehicle.updated, ["skill", "livery_id", "heading"]);
  const tower = await ok("modify_unit", { mission_id: id, unit_id: 19, heading: 45, name: "Tall Tower" });
  assert.deepEqual(tower.updated, ["name", "heading"]);
  assert.equal(tower.group_id, 5);

  const again = await reopen(id);
  const u2 = await unit(again, 2);
  assert.deepEqual([u2.payload.fuel, u2.payload.flare, u2.payload.chaff, u2.payload.gun, u2.payload.ammo_type],
    [4000, 60, 120, 50, 3]);
  assert.equal(u2.skill, "Average");
  assert.equal(u2.Radio, undefined, "an AI slot has no radio block");
  assert.equal(u2.livery_id, undefined);
  assert.equal(u2.name, "Hog Two");
  assert.equal(u2.onboard_num, "60");
  // The flight's route has a second point, so the save turns every aircraft to its first leg, as the editor does:
  // the heading asked for is not the one written.
  const [wp0, wp1] = Object.values((await group(again, 1)).route.points);
  assert.ok(Math.abs(u2.heading - Math.atan2(wp1.y - wp0.y, wp1.x - wp0.x)) < 1e-12, `${u2.heading}`);
  assert.ok(Math.abs(u2.psi + u2.heading) < 1e-12);
  const u703 = await unit(again, 703);
  assert.equal(u703.skill, "Excellent");
  assert.ok(Math.abs(u703.heading - Math.PI / 2) < 1e-9);
  const towerGroup = await group(again, 5);
  assert.equal(Object.values(towerGroup.units)[0].name, "Tall Tower");
  assert.ok(Math.abs(towerGroup.heading - Math.PI / 4) < 1e-9, "a static group keeps its first unit's heading");

  // Made Client again, the aircraft takes its type's radio presets in the editor's shape.
  const client_ = await ok("modify_unit", { mission_id: again, unit_id: 2, skill: "PLAYER" });
  assert.equal(client_.skill, "Client");
  const u2c = await unit(again, 2);
  const radios = Object.values(u2c.Radio);
  assert.ok(radios.length > 0);
  for (const r of radios) {
    assert.deepEqual(r.channelsNames, {});
    assert.deepEqual(Object.keys(r.modulations), Object.keys(r.channels));
  }
});

test("modify_unit refuses what the unit cannot hold, before any field is written", async (t) => {
  if (!existsSync(fixture)) return t.skip("no shared fixture missions");
  const id = await open();
  const cases = [
    [{ unit_id: 1, name: "Skip", fuel: 99999 }, /fuel.*A-10C/],
    [{ unit_id: 1, skill: "Veteran" }, /skill 'Veteran' is not a DCS skill token\. .* The Mission Editor's panel shows 'High' as 'Veteran': pass the token, not the label\./],
    [{ unit_id: 1, skill: " High" }, /skill ' High' is not a DCS skill token/],
    [{ unit_id: 1, fuel: 100, ammo_type: 4 }, /ammo_type 4 is out of range for A-10C\. Nothing was changed\. DCS stores a 1-BASED INDEX into this airframe's own belt list: 1 = CM - Combat Mix; 2 = HEI - High Explosive Incendiary; 3 = TP - Target Practice\./],
    [{ unit_id: 703, onboard_num: "12" }, /onboard_num is an aircraft's board number; unit 703 is a Vehicle, which has none\. Nothing was changed\./],
    [{ unit_id: 703, skill: "Client" }, /skill='Client' is only valid for flying units \(planes and helicopters\); unit 703 is a Vehicle\./],
    [{ unit_id: 773, fuel: 100 }, /fuel is an aircraft's payload setting; unit 773 is a Ship/],
    [{ unit_id: 19, fuel: 1, skill: "High", name: "X" }, /Unit 19 is a static object; modify_unit sets only its name, heading and livery, as the Mission Editor's static panel does\. Not applicable: fuel, skill\. Nothing was changed\./],
    [{ unit_id: 1, name: "Pilot #002" }, /A unit named 'Pilot #002' already exists/],
    [{ unit_id: 424242, name: "Nobody" }, /Unit 424242 not found in the mission\./],
    [{ unit_id: 1, heading: 400 }, /heading/],
    [{ unit_id: 1, gun: 101 }, /gun/],
    [{ unit_id: 1, fuel: null, changes: { fuel: 10 } }, /changes is not a parameter of this tool\./],
  ];
  for (const [args, pattern] of cases) await refused("modify_unit", { mission_id: id, ...args }, pattern);
  assert.equal(await dirty(id), false);
  const u1 = await unit(id, 1);
  assert.equal(u1.payload.fuel, 5029);
  assert.equal(u1.name, "Pilot #001");
  assert.equal(u1.skill, "Client");
});

test("set_group_callsign names every aircraft of a flight as the editor offers it", async (t) => {
  if (!existsSync(fixture)) return t.skip("no shared fixture missions");
  const id = await open();
  const named = await ok("set_group_callsign", { mission_id: id, group_id: 1, name: "  springfield ", flight: 2 });
  assert.deepEqual(named, {
    group_id: 1, callsign_name: "Springfield", flight: 2, first_unit: 1, units_updated: 4,
    previous_callsign: { 1: 8, 2: 1, 3: 1, name: "Pontiac11" }, warnings: [],
  });
  await refused("set_group_callsign", { mission_id: id, group_id: 1, name: "Viper" },
    /'Viper' is not a callsign the Mission Editor offers USA for the A-10C\. It offers: Enfield, Springfield, Uzi, Colt, Dodge, Ford, Chevy, Pontiac, Hawg, Boar, Pig, Tusk\. Nothing was changed\./);
  await refused("set_group_callsign", { mission_id: id, group_id: 168, name: "Enfield" },
    /Group 'Range Convoy 13' is a VehicleGroup, not a flying group\./);
  await refused("set_group_callsign", { mission_id: id, group_id: 5, name: "Enfield" }, /is a StaticGroup/);
  await refused("set_group_callsign", { mission_id: id, group_id: 1, name: "Enfield", first_unit: 0 }, /first_unit/);
  await refused("set_group_callsign", { mission_id: id, group_id: 1, name: "Enfield", flight: null }, /flight/);
  const again = await reopen(id);
  const units = Object.values((await group(again, 1)).units);
  assert.deepEqual(units.map((u) => u.callsign), [1, 2, 3, 4].map((n) => ({ 1: 2, 2: 2, 3: n, name: `Springfield2${n}` })));
  assert.equal(units[0].name, "Pilot #001", "unit names stay");
});

test("set_livery writes the id as given, reverts with an empty text, and refuses an id no unit has", async (t) => {
  if (!existsSync(fixture)) return t.skip("no shared fixture missions");
  const id = await open();
  assert.deepEqual(await ok("set_livery", { mission_id: id, unit_id: 1, livery_name: "My Custom Skin" }),
    { unit_id: 1, livery_id: "My Custom Skin", warnings: [] });
  assert.deepEqual(await ok("set_livery", { mission_id: id, unit_id: 2, livery_name: "" }),
    { unit_id: 2, livery_id: null, warnings: [] });
  assert.equal((await ok("set_livery", { mission_id: id, unit_id: 5, livery_name: "winter" })).livery_id, "winter");
  await refused("set_livery", { mission_id: id, unit_id: 424242, livery_name: "x" }, /Unit 424242 not found in the mission\./);
  await refused("set_livery", { mission_id: id, unit_id: 1, livery_name: null }, /livery_name/);
  const again = await reopen(id);
  assert.equal((await unit(again, 1)).livery_id, "My Custom Skin");
  assert.equal((await unit(again, 2)).livery_id, undefined);
});

test("the four tools sit in their places of the writing set and a read-only server has none of them", async () => {
  const tools = (await client.listTools()).tools;
  const names = tools.map((t) => t.name);
  const at = (n) => names.indexOf(n);
  assert.equal(at("set_livery"), at("clear_payload") + 1);
  assert.equal(at("set_briefing"), at("set_livery") + 1);
  assert.equal(at("modify_group"), at("add_unit_to_group") + 1);
  assert.equal(at("set_airbase_coalition"), at("modify_group") + 1);
  assert.equal(at("modify_unit"), at("set_airbase_coalition") + 1);
  assert.equal(at("set_group_callsign"), at("modify_unit") + 1);
  const description = tools.find((t) => t.name === "modify_unit").description;
  assert.ok(!description.includes("{AIRFRAME_TOPS_NOT_HELD}"));
  assert.match(description, /(those take any count from 0 up\.|checked for every airframe\.)/);
  const filled = description.split("\n").filter((l) => l.startsWith(" ".repeat(16)));
  assert.ok(filled.length > 0);
  for (const line of filled) assert.ok(line.length <= 76, line);

  const ro = await connectClient({ name: "wendral-e2e-units-ro", args: ["--read-only"], env: { ...process.env, LOCALAPPDATA: scratch, APPDATA: scratch } });
  const roNames = (await ro.listTools()).tools.map((t) => t.name);
  for (const n of ["modify_unit", "modify_group", "set_group_callsign", "set_livery"]) assert.ok(!roNames.includes(n), n);
  await ro.close();
});
