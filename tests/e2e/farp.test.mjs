// End-to-end: create_farp through the official MCP client: every FARP type for both sides on a new Caucasus
// mission, saved, reopened and validated clean; radios unique against a reopened editor file whose frequencies
// are text; refusals that change nothing; and validate's FARP service findings after a support group moves off.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { existsSync } from "node:fs";
import { join } from "node:path";
import { sharedFixtures, makeScratch, serverEnv, connectClient, closeAll, session, savedMission } from "./support.mjs";

const install = join(sharedFixtures, "dcs-install");
const haveInstall = existsSync(join(install, "MissionEditor"));
const sierra = join(sharedFixtures, "miz", "SierraHotel_Training_Mission_04.miz");

let client;
let scratch;
const { call, ok, refused } = session(() => client);

before(async () => {
  scratch = makeScratch("wendral-e2e-farp-");
  client = await connectClient({
    name: "wendral-e2e-farp",
    env: serverEnv(scratch, { DCS_INSTALL_PATH: haveInstall ? install : join(scratch, "no-install") }),
  });
});

after(() => closeAll([client], scratch));

const SECTIONS = ["coalition", "triggers", "trig", "coalitions"];
async function wholeMission(id) {
  const out = {};
  for (const path of SECTIONS) {
    const r = await call("get_raw_lua", { mission_id: id, path });
    out[path] = r.isError ? null : JSON.stringify(r.content);
  }
  const w = await call("list_warehouses", { mission_id: id });
  out.warehouses = JSON.stringify(w.content);
  const listed = await ok("list_sessions", {});
  const entries = Array.isArray(listed) ? listed : listed.sessions ?? Object.values(listed).find(Array.isArray) ?? [];
  const mine = entries.find((s) => (s.mission_id ?? s.session_id) === id);
  assert.equal(typeof mine?.dirty, "boolean", JSON.stringify(listed).slice(0, 300));
  out.dirty = mine.dirty;
  return out;
}

async function saveAndReopen(id, file) {
  const target = join(scratch, file);
  await ok("save_miz", { mission_id: id, path: target });
  return (await ok("open_miz", { path: target })).mission_id;
}

// Batumi's neighbourhood, inland.
const at = (i) => ({ lat: 41.75 + 0.02 * i, lon: 41.9 });

test("every FARP type builds for both sides, survives save and reopen, and validates clean", async (t) => {
  if (!haveInstall) return t.skip("no shared install fixture");
  const { mission_id: id } = await ok("new_miz", { terrain: "Caucasus" });
  const builds = [];
  let i = 0;
  for (const coalition of ["blue", "red"])
    for (const farp_type of ["SingleHeliPad", "FARP", "InvisibleFARP"]) {
      const country = coalition === "blue" ? "USA" : "Russia";
      const name = `${coalition} ${farp_type}`;
      const r = await ok("create_farp", { mission_id: id, coalition, country, name, position: at(i++), farp_type, heading: 359.9 });
      assert.equal(r.name, name);
      assert.equal(r.type, farp_type);
      assert.equal(r.heading, 359);
      assert.equal(r.unit_count, coalition === "blue" ? 8 : 9);
      assert.equal(r.support_vehicles.length, coalition === "blue" ? 3 : 4);
      assert.equal(r.statics.length, 4);
      assert.ok(r.support_vehicles.every((v) => v.group_id === r.support_group_id));
      assert.deepEqual(r.warehouse, { unlimited_fuel: true, unlimited_munitions: true, unlimited_aircrafts: true });
      assert.ok(r.tree_clear && r.tree_clear.zone_name.startsWith("treeclear_"));
      builds.push(r);
    }
  // Each FARP has its own radio: 127.5 upward, callsigns 1 upward.
  assert.deepEqual(builds.map((b) => b.frequency_mhz), [127.5, 127.55, 127.6, 127.65, 127.7, 127.75]);
  assert.deepEqual(builds.map((b) => b.radio.callsign_id), [1, 2, 3, 4, 5, 6]);
  assert.deepEqual(builds[0].radio.assigned_automatically, ["frequency_mhz", "callsign_id"]);
  const wh = await ok("get_warehouse", { mission_id: id, unit_id: builds[1].farp_unit_id });
  assert.equal(wh.synthesized, false);
  assert.equal(wh.warehouse.unlimited_fuel, true);
  assert.equal(wh.warehouse.unlimited_munitions, true);
  assert.equal(wh.warehouse.unlimited_aircrafts, true);
  const v = await ok("validate", { mission_id: id });
  assert.equal(v.ok, true, JSON.stringify(v.errors));
  assert.deepEqual(v.farp_services, []);

  const again = await saveAndReopen(id, "farps.miz");
  const v2 = await ok("validate", { mission_id: again });
  assert.equal(v2.ok, true, JSON.stringify(v2.errors));
  assert.deepEqual(v2.farp_services, []);
  assert.equal(v2.group_count, v.group_count);
  // The reopened file's radios are still counted: the next FARP takes the next free pair.
  const next = await ok("create_farp", { mission_id: again, coalition: "blue", country: "USA", name: "Next", position: at(9) });
  assert.equal(next.frequency_mhz, 127.8);
  assert.equal(next.radio.callsign_id, 7);
  // An explicit duplicate is built, with the warning.
  const dup = await ok("create_farp", {
    mission_id: again, coalition: "blue", country: "USA", name: "Dup", position: at(10), frequency_mhz: 127.5, callsign_id: 1,
  });
  assert.deepEqual(dup.radio.assigned_automatically, []);
  assert.equal(dup.radio.note, null);
  assert.equal(dup.warnings.length, 2);
  // Deleting a pad built in this session takes its support group and statics with it; a reopened file's pad
  // has no such record and goes alone.
  const del = await ok("delete_group", { mission_id: again, group_id: next.group_id });
  assert.deepEqual(del.removed_with_farp.map((g) => g.group_id), [next.support_group_id, ...next.statics.map((s) => s.group_id)]);
  const fromFile = await ok("delete_group", { mission_id: again, group_id: builds[0].group_id });
  assert.deepEqual(fromFile.removed_with_farp, []);
  assert.ok(await ok("get_group", { mission_id: again, group_id: builds[0].support_group_id }));
  // What stays is named: the support group and the statics that served the pad, in the mission's order.
  const stays = fromFile.warnings.filter((w) => w.includes("came from the file"));
  assert.equal(stays.length, 1, JSON.stringify(fromFile.warnings));
  const named = [...stays[0].matchAll(/\(group_id (\d+)\)/g)].map((m) => Number(m[1]));
  assert.deepEqual(named, [builds[0].support_group_id, ...builds[0].statics.map((s) => s.group_id)], stays[0]);
  assert.match(stays[0], /^FARP 'blue SingleHeliPad' came from the file, .* Delete each with delete_group if it is to go too\.$/);
});

test("a FARP added to an editor file with text frequencies takes a frequency no FARP there has", async (t) => {
  if (!haveInstall || !existsSync(sierra)) return t.skip("no shared install or mission fixture");
  const { mission_id: id } = await ok("open_miz", { path: sierra });
  const before = await ok("validate", { mission_id: id });
  const r = await ok("create_farp", { mission_id: id, coalition: "blue", country: "USA", name: "New FARP", position: at(0), terrain_check: false });
  // 127.5, 128.5 and 130.5 are taken (four of them as text), callsigns 1, 2, 3, 5 and 6.
  assert.equal(r.frequency_mhz, 127.55);
  assert.equal(r.radio.callsign_id, 4);
  const after = await ok("validate", { mission_id: id });
  assert.deepEqual(after.errors, before.errors);
  assert.equal(after.farp_services.length, before.farp_services.length);
});

test("refusals name the fault and change nothing", async (t) => {
  if (!haveInstall) return t.skip("no shared install fixture");
  const { mission_id: id } = await ok("new_miz", { terrain: "Caucasus" });
  await ok("create_farp", { mission_id: id, coalition: "blue", country: "USA", name: "Alpha", position: at(0) });
  const base = { mission_id: id, coalition: "blue", country: "USA", name: "Bravo", position: at(3) };
  const cases = [
    [{ farp_type: "farp" }, /^Unknown farp_type 'farp'\. Valid: 'FARP', 'InvisibleFARP', 'SingleHeliPad'\. Nothing was changed\.$/],
    [{ coalition: "neutral" }, /^A FARP is built for 'blue' or 'red' -- .* there is none for 'neutral'\. A neutral country owns no units\. Nothing was changed\.$/],
    [{ skill: "ace" }, /^Unknown skill 'ace'\. Must be one of: 'average', 'excellent', 'good', 'high', 'random'\. Nothing was changed\.$/],
    [{ country: "Russia" }, /Russia/],
    [{ name: "Alpha" }, /^A group named 'Alpha' already exists/],
    [{ callsign_id: 11 }, /^callsign_id must be 1-10; got 11\. DCS offers exactly ten heliport callsigns\. Nothing was changed\.$/],
    [{ callsign_id: 0 }, /^callsign_id must be 1-10; got 0\./],
    [{ frequency_mhz: 0 }, /frequency_mhz/],
    [{ heading: 400 }, /heading/],
    [{ position: { lat: 41.8 } }, /position/],
  ];
  const whole = await wholeMission(id);
  for (const [args, pattern] of cases) {
    await refused("create_farp", { ...base, ...args }, pattern);
    assert.deepEqual(await wholeMission(id), whole, JSON.stringify(args));
  }
  // A name whose support group is taken is refused before anything is placed.
  await ok("add_vehicle_group", { mission_id: id, coalition: "blue", country: "USA", name: "Charlie Support", vehicle_type: "Hummer", position: at(6) });
  const whole2 = await wholeMission(id);
  await refused("create_farp", { ...base, name: "Charlie" }, /^A group named 'Charlie Support' already exists/);
  assert.deepEqual(await wholeMission(id), whole2);
});

test("validate reports the services a FARP loses when its support group moves out of reach", async (t) => {
  if (!haveInstall) return t.skip("no shared install fixture");
  const { mission_id: id } = await ok("new_miz", { terrain: "Caucasus" });
  const r = await ok("create_farp", { mission_id: id, coalition: "blue", country: "USA", name: "North Pad", position: at(0), terrain_check: false });
  // 300 m north of the pad: the vehicles stand 230-370 m out, still the pad's, and out of reach.
  const pos = await ok("get_group", { mission_id: id, group_id: r.group_id });
  assert.ok(pos);
  const shifted = { lat: at(0).lat + 0.0027, lon: at(0).lon };
  await ok("move_group", { mission_id: id, group_id: r.support_group_id, position: shifted });
  const v = await ok("validate", { mission_id: id });
  assert.equal(v.ok, true);
  // Every service still has its FARP static in reach but power, which only the M 818 gives.
  assert.deepEqual(v.farp_services.map((f) => f.service), ["power"]);
  assert.equal(v.farp_services[0].farp, "North Pad");
  assert.equal(v.farp_services[0].units[0].type, "M 818");
  assert.ok(v.warnings.includes(v.farp_services[0].message));
});

test("a country that does not field the roster keeps the pad and statics, the support goes under CJTF", async (t) => {
  if (!haveInstall) return t.skip("no shared install fixture");
  const { mission_id: id } = await ok("new_miz", { terrain: "Caucasus" });
  const r = await ok("create_farp", { mission_id: id, coalition: "blue", country: "Georgia", name: "Kutaisi Pad", position: at(1), terrain_check: false });
  assert.equal(r.support_country, "CJTF Blue");
  assert.equal(r.support_country_note.support_country, "CJTF Blue");
  assert.equal(r.support_country_note.pad_country, "Georgia");
  assert.match(r.support_country_note.why, /^Georgia does not field M978 HEMTT Tanker/);
  const v = await ok("validate", { mission_id: id });
  assert.deepEqual(v.farp_services, []);
});

test("helicopters start on the FARP's pads, one per pad, and a full FARP refuses one more", async (t) => {
  if (!haveInstall) return t.skip("no shared install fixture");
  const { mission_id: id } = await ok("new_miz", { terrain: "Caucasus" });
  const pad = await ok("create_farp", { mission_id: id, coalition: "blue", country: "USA", name: "Four", position: at(2), farp_type: "FARP", terrain_check: false });
  const base = { mission_id: id, aircraft_type: "UH-1H", coalition: "blue", country: "USA", airdrome_id: null, pad_group_id: pad.group_id };
  const first = await ok("create_transport_flight", { ...base, name: "Lift 1", count: 3 });
  assert.deepEqual(first.spawn.pad.pads, [1, 2, 3]);
  await refused("create_transport_flight", { ...base, name: "Lift 2", count: 2 },
    /^'Four' has 4 pads and 3 are taken, so 1 more aircraft fits; 2 were asked for\. Nothing was built\. DCS parks one aircraft per pad, and a Client slot left without one cannot be flown\.$/);
  const second = await ok("create_transport_flight", { ...base, name: "Lift 2", count: 1 });
  assert.deepEqual(second.spawn.pad.pads, [4]);
  const v = await ok("validate", { mission_id: id });
  assert.deepEqual(v.errors, []);
});

test("a FARP moved to the globe's edge is refused while its working set would land past it, and nothing moves", async (t) => {
  if (!haveInstall) return t.skip("no shared install fixture");
  const { mission_id: id } = await ok("new_miz", { terrain: "Caucasus" });
  const r = await ok("create_farp", { mission_id: id, coalition: "blue", country: "USA", name: "Edge Pad", position: at(0), terrain_check: false });
  const pad = Object.values((await ok("get_group", { mission_id: id, group_id: r.group_id })).units)[0];
  const before = await savedMission(call, id, scratch);
  // A metre inside the map's far x (14,997,813.9): the pad would stand, its support group and statics not.
  await refused("move_group", { mission_id: id, group_id: r.group_id, position: { x: 14997812.9, y: pad.y } },
    /^Moving 'Edge Pad' there would put the unit '[^']+' of '[^']+', which goes with it, where Caucasus has no place for it: map x [\d.]+, y [-\d.]+ lies farther from the map's origin than the globe allows on this map's projection\. Nothing was moved\.$/);
  assert.deepEqual(await savedMission(call, id, scratch), before);
  // A kilometre further in, the whole of it would stand on the globe, and the pad is refused as standing far off the
  // map's area.
  await refused("move_group", { mission_id: id, group_id: r.group_id, position: { x: 14996813.9, y: pad.y } },
    /^Unit 1 of 'Edge Pad', a '[^']+', would stand \d+ km outside the map at \(x=14996814, y=-?\d+\): .* Nothing was moved\.$/);
  assert.deepEqual(await savedMission(call, id, scratch), before);
  // At the edge of the map's area, all of it moves, and the mission saves and reopens.
  const moved = await ok("move_group", { mission_id: id, group_id: r.group_id, position: { x: 479000, y: pad.y } });
  assert.deepEqual(moved.moved_with_farp.map((g) => g.group_id).sort(), [r.support_group_id, ...r.statics.map((s) => s.group_id)].sort());
  const again = await saveAndReopen(id, "edge-pad.miz");
  const support = Object.values((await ok("get_group", { mission_id: again, group_id: r.support_group_id })).units);
  for (const u of support) assert.ok(u.x > 478000 && u.x < 480000, JSON.stringify(u));
});

test("flights put in the air off one FARP, or cloned in the air, never share a point", async (t) => {
  if (!haveInstall) return t.skip("no shared install fixture");
  const { mission_id: id } = await ok("new_miz", { terrain: "Caucasus" });
  const farp = async (name, i) => (await ok("create_farp", { mission_id: id, coalition: "blue", country: "USA", name,
    position: at(i), farp_type: "FARP", terrain_check: false })).group_id;
  const lifts = async (pad, names) => {
    const out = [];
    for (const name of names)
      out.push((await ok("create_transport_flight", { mission_id: id, aircraft_type: "UH-1H", coalition: "blue",
        country: "USA", airdrome_id: null, pad_group_id: pad, name, count: 2 })).group_id);
    return out;
  };
  const wp0 = async (group_id) => (await ok("get_route", { mission_id: id, group_id })).waypoints[0];
  const sharing = async () => (await ok("validate", { mission_id: id })).warnings.filter((w) => /start in the air/.test(w));
  const apart = (r) => (r.warnings ?? []).filter((w) => w.code === "laid_apart_in_air").length;

  // [what, how a flight is put in the air]
  const first = await farp("Retyped", 4), second = await farp("Given back", 6);
  const retyped = await lifts(first, ["R1", "R2"]), given = await lifts(second, ["G1", "G2"]);
  const cases = [
    ["modify_waypoint retyping waypoint 0 to a turning point", retyped,
      (gid) => ok("modify_waypoint", { mission_id: id, group_id: gid, waypoint_index: 0, type: "Turning Point" })],
    ["set_route giving waypoint 0 where the flight stood on the pad", given, async (gid) => {
      const at0 = await wp0(gid);
      return ok("set_route", { mission_id: id, group_id: gid, waypoints: [
        { position: { x: at0.x, y: at0.y }, type: "Turning Point", altitude_m: 500 },
        { position: { x: at0.x + 20000, y: at0.y }, altitude_m: 500 }] });
    }],
  ];
  for (const [what, [one, two], lift] of cases) {
    assert.equal(apart(await lift(one)), 0, what);
    assert.equal(apart(await lift(two)), 1, what);
    const [a, b] = [await wp0(one), await wp0(two)];
    assert.deepEqual([b.x - a.x, b.y - a.y], [0, 300], what);
  }
  // Two clones of one flight in the air: the second steps on past the first.
  const clones = [];
  for (let i = 0; i < 2; i++) clones.push(await ok("clone_group", { mission_id: id, group_id: retyped[0] }));
  const [src, c1, c2] = [await wp0(retyped[0]), await wp0(clones[0].group_id), await wp0(clones[1].group_id)];
  assert.deepEqual([c1.y - src.y, c2.y - src.y], [500, 1000]);
  // Each says where it was put, the first one too.
  assert.deepEqual(clones.map((c) => (c.warnings ?? []).filter((w) => / starts in the air (500|1000) m east of 'R1'/.test(w)).length), [1, 1]);
  assert.deepEqual(await sharing(), []);
});
