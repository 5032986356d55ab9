// End-to-end: modify_task through the official MCP client on a new Caucasus mission with the game's action
// tables: an Orbit's speed, an option's value and a tanker's TACAN channel changed in place, saved, reopened and
// compared; and the refusals that leave the mission as it was.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { existsSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { sharedFixtures, makeScratch, serverEnv, connectClient, closeAll, textOf, replyOf, session, unzipped, zip } from "./support.mjs";

const install = join(sharedFixtures, "dcs-install");
const BATUMI = 22;

let client;
let scratch;

before(async () => {
  scratch = makeScratch("wendral-e2e-task-edit-");
  client = await connectClient({ name: "wendral-e2e-task-edit",
    env: serverEnv(scratch, { DCS_INSTALL_PATH: existsSync(install) ? install : join(scratch, "no-install") }) });
});

after(() => closeAll([client], scratch));

const { call, ok, refused } = session(() => client);
const leaves = (task) => task.id === "WrappedAction" ? task.params.action.params : task.params;
const tasksAt = async (id, group_id, wp) => (await ok("get_route", { mission_id: id, group_id })).waypoints[wp].tasks;

test("modify_task is listed between remove_task and set_task_enabled", async () => {
  const names = (await client.listTools()).tools.map((t) => t.name);
  const at = (n) => names.indexOf(n);
  assert.ok(at("remove_task") < at("modify_task") && at("modify_task") < at("set_task_enabled"), names.join(","));
  const schema = (await client.listTools()).tools.find((t) => t.name === "modify_task").inputSchema;
  for (const key of ["mission_id", "group_id", "waypoint_index", "task_index", "params", "enabled"])
    assert.ok(key in schema.properties, key);
});

test("an Orbit's speed and an option's value change in place and survive a save and a reopen", async (t) => {
  if (!existsSync(install)) return t.skip("no shared game install");
  const id = (await ok("new_miz", { terrain: "Caucasus" })).mission_id;
  const flight = await ok("create_cap_flight_v2", { mission_id: id, name: "Viper", aircraft_type: "F-16C_50",
    coalition: "blue", country: "USA", airdrome_id: BATUMI, count: 2 });
  const gid = flight.group_id;
  await ok("add_waypoint", { mission_id: id, group_id: gid, position: { x: -300000, y: 600000 }, altitude_m: 6000 });
  await ok("add_waypoint", { mission_id: id, group_id: gid, position: { x: -320000, y: 620000 }, altitude_m: 6000 });
  await ok("add_task", { mission_id: id, group_id: gid, waypoint_index: 1, task_type: "Orbit",
    params: { altitude_m: 6000, speed_kmh: 600, pattern: "Circle" } });
  const orbitAt = (await tasksAt(id, gid, 1)).find((e) => e.task_type === "Orbit").index;

  const speed = await ok("modify_task", { mission_id: id, group_id: gid, waypoint_index: 1, task_index: orbitAt,
    params: { speed_kmh: 720 } });
  assert.equal(speed.task_type, "Orbit");
  assert.equal(speed.after.params.speed, 200);
  assert.equal(speed.after.params.speedEdited, true);
  for (const key of ["altitude", "pattern", "altitudeEdited"])
    assert.deepEqual(speed.after.params[key], speed.before.params[key], key);
  assert.equal(speed.after.number, speed.before.number);
  assert.deepEqual(speed.warnings.filter((w) => w.check === "changed_without_being_asked"), []);
  assert.match(speed.note, /^Durable in the saved file\./);

  const options = (await tasksAt(id, gid, 0)).filter((e) => e.task_type === "Option");
  const missile = options.find((e) => e.option_name === "MISSILE_ATTACK");
  assert.ok(missile, JSON.stringify(options));
  const value = await ok("modify_task", { mission_id: id, group_id: gid, waypoint_index: 0, task_index: missile.index,
    params: { value: 1 } });
  assert.equal(value.auto, true, "an edited auto action stays auto");
  assert.deepEqual(leaves(value.after), { ...leaves(value.before), value: 1 });

  // The editor's keyed CAP action becomes plain Engage Targets once edited, and the reply says why.
  const engage = (await tasksAt(id, gid, 0)).find((e) => e.task_type === "EngageTargets");
  const unkeyed = await ok("modify_task", { mission_id: id, group_id: gid, waypoint_index: 0, task_index: engage.index,
    params: { priority: 1, target_types: null } });
  assert.equal(unkeyed.before.key, "CAP");
  assert.equal(unkeyed.after.key, undefined);
  assert.equal(unkeyed.key_removed, "CAP");
  assert.match(unkeyed.key_removed_why, /^'CAP' is the Mission Editor's own action, with fixed targets\. With its targets edited/);
  assert.deepEqual(unkeyed.null_params_ignored, ["target_types"]);
  assert.deepEqual(unkeyed.after.params, { ...unkeyed.before.params, priority: 1 });
  assert.deepEqual(Object.keys(unkeyed).slice(0, 10), ["group_id", "waypoint_index", "task_index", "task_type", "auto",
    "before", "after", "key_removed", "key_removed_why", "null_params_ignored"]);

  // Switched off alone, with no rebuild.
  const off = await ok("modify_task", { mission_id: id, group_id: gid, waypoint_index: 1, task_index: orbitAt,
    enabled: false });
  assert.deepEqual({ ...off.after, enabled: true }, { ...speed.after, enabled: true });
  assert.equal(off.after.enabled, false);

  const path = join(scratch, "edited.miz");
  await ok("save_miz", { mission_id: id, path });
  const again = (await ok("open_miz", { path })).mission_id;
  const reopened = await ok("get_route", { mission_id: again, group_id: gid });
  assert.equal(reopened.waypoints[1].tasks[orbitAt].enabled, false);
  // An edit with nothing named on the reopened file reports the stored task as it was saved.
  const orbitBack = await ok("modify_task", { mission_id: again, group_id: gid, waypoint_index: 1,
    task_index: orbitAt, params: {} });
  assert.deepEqual(orbitBack.before.params, off.after.params);
  assert.deepEqual(orbitBack.after.params, off.after.params);
  const optionBack = await ok("modify_task", { mission_id: again, group_id: gid, waypoint_index: 0,
    task_index: missile.index, params: {} });
  assert.deepEqual(leaves(optionBack.before), leaves(value.after));
});

test("a tanker's TACAN channel moves from 1X to 11X keeping its callsign and its place", async (t) => {
  if (!existsSync(install)) return t.skip("no shared game install");
  const id = (await ok("new_miz", { terrain: "Caucasus" })).mission_id;
  const tanker = await ok("create_refuel_flight_v2", { mission_id: id, name: "Texaco", aircraft_type: "KC-135",
    coalition: "blue", country: "USA", airdrome_id: BATUMI });
  const tasks = await tasksAt(id, tanker.group_id, 0);
  const beacon = tasks.find((e) => e.task_type === "ActivateBeacon");
  if (!beacon) return t.skip(`no beacon on the tanker's waypoint 0: ${JSON.stringify(tasks)}`);
  const r = await ok("modify_task", { mission_id: id, group_id: tanker.group_id, waypoint_index: 0,
    task_index: beacon.index, params: { tacan_channel: "11X" } });
  const was = leaves(r.before), now = leaves(r.after);
  assert.equal(now.channel, 11);
  assert.equal(now.modeChannel, "X");
  assert.notEqual(now.frequency, was.frequency, "the frequency follows the channel");
  for (const key of ["callsign", "bearing", "AA", "system", "unitId"]) assert.deepEqual(now[key], was[key], key);
  assert.equal(r.auto, beacon.auto);
  assert.equal(r.after.number, r.before.number);
  assert.deepEqual(r.warnings.filter((w) => w.check === "changed_without_being_asked"), []);
  assert.equal((await tasksAt(id, tanker.group_id, 0)).length, tasks.length, "no second beacon");
});

test("a ship's automatic TACAN edited holds what add_task writes for the same ship and values", async (t) => {
  if (!existsSync(install)) return t.skip("no shared game install");
  const id = (await ok("new_miz", { terrain: "Caucasus" })).mission_id;
  const cases = [
    // the edit, the frequency in MHz a ship's user-set beacon holds on that channel
    [{ tacan_channel: "43X" }, 1004],
    [{ tacan_channel: "74X" }, 1161],
    [{ channel: 1, band: "X", callsign: "CVN" }, 962],
  ];
  let n = 0;
  for (const [params, mhz] of cases) {
    const carrier = async (name) => (await ok("add_ship_group", { mission_id: id, coalition: "blue", country: "USA",
      ship_type: "CVN_71", name, position: { x: -380000, y: 500000 + 5000 * n++ }, terrain_check: false })).group_id;
    const edited = await carrier(`Edited ${n}`);
    const beacon = (await tasksAt(id, edited, 0)).find((e) => e.task_type === "ActivateBeacon");
    assert.ok(beacon, `no beacon on the carrier's waypoint 0`);
    const r = await ok("modify_task", { mission_id: id, group_id: edited, waypoint_index: 0, task_index: beacon.index,
      params });
    const added = await ok("add_task", { mission_id: id, group_id: await carrier(`Added ${n}`), waypoint_index: 0,
      task_type: "ActivateBeacon", params });
    const { unitId: editedUnit, ...now } = leaves(r.after);
    const { unitId: addedUnit, ...wanted } = leaves(added.added_task);
    assert.deepEqual([now.system, now.AA, now.frequency], [3, false, mhz * 1000000], JSON.stringify(params));
    assert.deepEqual(now, wanted, JSON.stringify(params));
    assert.notEqual(editedUnit, addedUnit);
  }
});

test("a ship's beacon in the editor's old form (system 4, no AA, no unitId) edited holds what add_task writes there", async (t) => {
  if (!existsSync(install)) return t.skip("no shared game install");
  const id = (await ok("new_miz", { terrain: "Caucasus" })).mission_id;
  const carrier = async (mission_id, name, y) => (await ok("add_ship_group", { mission_id, coalition: "blue",
    country: "USA", ship_type: "VINSON", name, position: { x: -380000, y }, terrain_check: false })).group_id;
  const vinson = await carrier(id, "Vinson", 500000);
  const saved = join(scratch, "vinson-new.miz");
  await ok("save_miz", { mission_id: id, path: saved });
  // The beacon as older editor files hold it on a carrier: the system of a tanker's, no AA flag, bound to no unit.
  const oldForm = (text) => text.replace(/(\["id"\]\s*=\s*"ActivateBeacon",\s*\["params"\]\s*=\s*\{)([^}]*)\}/,
    (all, head, body) => head + body.replace(/\s*\["(unitId|AA)"\]\s*=\s*[^,\n]*,?/g, "")
      .replace(/(\["system"\]\s*=\s*)\d+/, "$14") + "}");
  const members = unzipped(saved).map(([name, text]) => [name, name === "mission" ? oldForm(text) : text]);
  const file = join(scratch, "vinson-old.miz");
  writeFileSync(file, zip(members));
  const again = (await ok("open_miz", { path: file })).mission_id;
  const beacon = (await tasksAt(again, vinson, 0)).find((e) => e.task_type === "ActivateBeacon");
  assert.ok(beacon, "no beacon on the carrier's waypoint 0");
  const held = leaves((await ok("get_raw_lua", { mission_id: again,
    path: `coalition.blue.country[1].ship.group[1].route.points[1].task.params.tasks[${beacon.index + 1}]` })).result);
  assert.deepEqual([held.system, "AA" in held, "unitId" in held], [4, false, false], JSON.stringify(held));

  const params = { tacan_channel: "43X" };
  const r = await ok("modify_task", { mission_id: again, group_id: vinson, waypoint_index: 0, task_index: beacon.index,
    params });
  const added = await ok("add_task", { mission_id: again, group_id: await carrier(again, "Added", 505000),
    waypoint_index: 0, task_type: "ActivateBeacon", params });
  const { unitId: editedUnit, ...now } = leaves(r.after);
  const { unitId: addedUnit, ...wanted } = leaves(added.added_task);
  assert.deepEqual([now.system, now.AA, now.frequency], [3, false, 1004000000], JSON.stringify(now));
  assert.deepEqual(now, wanted);
  // Bound to no unit, as the file held it: the edit named none.
  assert.deepEqual([editedUnit, typeof addedUnit], [undefined, "number"]);
});

test("a ControlledTask is edited part by part, and a script that does not compile changes nothing", async (t) => {
  if (!existsSync(install)) return t.skip("no shared game install");
  const id = (await ok("new_miz", { terrain: "Caucasus" })).mission_id;
  const flight = await ok("create_cas_flight", { mission_id: id, name: "Hog", aircraft_type: "A-10C_2",
    coalition: "blue", country: "USA", airdrome_id: BATUMI, count: 2 });
  const gid = flight.group_id;
  await ok("add_waypoint", { mission_id: id, group_id: gid, position: { x: -290000, y: 630000 }, altitude_m: 3000 });
  await ok("add_waypoint", { mission_id: id, group_id: gid, position: { x: -295000, y: 635000 }, altitude_m: 3000 });
  const added = await ok("add_task", { mission_id: id, group_id: gid, waypoint_index: 1, task_type: "ControlledTask",
    params: { inner_task_type: "Orbit", inner_params: { altitude_m: 3000, pattern: "Circle" }, start_after_s: 60,
      stop_if_flag: "5" } });
  const at = { mission_id: id, group_id: gid, waypoint_index: 1, task_index: added.task_index };

  const inner = await ok("modify_task", { ...at, params: { inner_params: { speed_kmh: 720, group_attack: null } } });
  assert.deepEqual(inner.null_params_ignored, ["inner_params.group_attack"]);
  assert.deepEqual(inner.after.params.condition, inner.before.params.condition);
  assert.deepEqual(inner.after.params.stopCondition, inner.before.params.stopCondition);
  assert.deepEqual(inner.after.params.task.params,
    { ...inner.before.params.task.params, speed: 200, speedEdited: true });

  const stop = await ok("modify_task", { ...at, params: { stop_after_s: 600 } });
  assert.deepEqual(stop.after.params.stopCondition, { ...inner.after.params.stopCondition, time: 600 });
  assert.deepEqual(stop.after.params.task, inner.after.params.task);
  await refused("modify_task", { ...at, params: { inner_params: 5 } },
    /^inner_params must be the wrapped task's parameters, given as an object \(for example \{"altitude_m": 6000\}\), not 5\. Nothing was changed\.$/);

  const script = await ok("add_task", { mission_id: id, group_id: gid, waypoint_index: 2, task_type: "RunScript",
    params: { script: "a = 1" } });
  const before = await ok("get_route", { mission_id: id, group_id: gid });
  const r = await call("modify_task", { mission_id: id, group_id: gid, waypoint_index: 2,
    task_index: script.task_index, params: { script: "a = = 1" } });
  if (!r.isError) {
    // Without the game's Lua the script is taken with a warning.
    assert.ok(replyOf(r).warnings.some((w) => w.check === "lua_not_checked"), textOf(r));
    return;
  }
  assert.match(textOf(r), /RunScript: the Lua does not compile -- .*The Mission Editor refuses it with that message\. Nothing was changed\.$/);
  assert.deepEqual(await ok("get_route", { mission_id: id, group_id: gid }), before);
});

test("an attack's altitude switch follows its value, as the editor's tick box does", async (t) => {
  if (!existsSync(install)) return t.skip("no shared game install");
  const id = (await ok("new_miz", { terrain: "Caucasus" })).mission_id;
  const flight = await ok("create_cas_flight", { mission_id: id, name: "Hog", aircraft_type: "A-10C_2",
    coalition: "blue", country: "USA", airdrome_id: BATUMI, count: 2 });
  const red = await ok("add_vehicle_group", { mission_id: id, coalition: "red", country: "Russia",
    vehicle_type: "T-72B", name: "Armor", position: { x: -280000, y: 640000 }, count: 2 });
  const gid = flight.group_id;
  await ok("add_waypoint", { mission_id: id, group_id: gid, position: { x: -290000, y: 630000 }, altitude_m: 3000 });
  const added = await ok("add_task", { mission_id: id, group_id: gid, waypoint_index: 1, task_type: "AttackGroup",
    params: { group_id: red.group_id, altitude_m: 2000 } });
  const at = { mission_id: id, group_id: gid, waypoint_index: 1, task_index: added.task_index };
  const stored = added.added_task.params;
  assert.equal(stored.altitudeEnabled, true);

  const off = await ok("modify_task", { ...at, params: { altitudeEnabled: false } });
  assert.deepEqual(off.after.params, { ...stored, altitudeEnabled: false }, "unticked, the altitude stays");
  const other = await ok("modify_task", { ...at, params: { group_attack: true } });
  assert.deepEqual(other.after.params, { ...stored, altitudeEnabled: false, groupAttack: true }, "and stays off");
  await refused("modify_task", { ...at, params: { altitudeEnabled: false, altitude: 100 } },
    /^altitudeEnabled is not set on its own: it is on when altitude_m has a value\. altitudeEnabled=false contradicts the rest of this edit, so nothing was changed\./);
  const on = await ok("modify_task", { ...at, params: { altitude_m: 3000 } });
  assert.equal(on.after.params.altitudeEnabled, true);
  assert.equal(on.after.params.altitude, 3000);
  assert.equal(on.after.params.altitudeEdited, undefined, "no mark where the file held none");
  assert.equal(on.after.params.weaponType, stored.weaponType, "the target did not change, nor does the weapon");
  assert.deepEqual(on.warnings, []);

  // Moved to another armour group, the attack keeps the weapon the editor's box offers against it.
  const more = await ok("add_vehicle_group", { mission_id: id, coalition: "red", country: "Russia",
    vehicle_type: "T-72B", name: "Armor-2", position: { x: -281000, y: 641000 }, count: 2 });
  const moved = await ok("modify_task", { ...at, params: { group_id: more.group_id } });
  assert.equal(moved.after.params.groupId, more.group_id);
  assert.equal(moved.after.params.weaponType, stored.weaponType);
  assert.deepEqual(moved.after.params, { ...on.after.params, groupId: more.group_id });

  // The file's names of the settings are read as the builder's names.
  const byFile = await ok("modify_task", { ...at, params: { groupAttack: false, altitude: 2500 } });
  assert.deepEqual(byFile.after.params, { ...moved.after.params, groupAttack: false, altitude: 2500 });
});

test("a Follow's LAST WPT box and its mark move together", async (t) => {
  if (!existsSync(install)) return t.skip("no shared game install");
  const id = (await ok("new_miz", { terrain: "Caucasus" })).mission_id;
  const flight = (name) => ok("create_cap_flight_v2", { mission_id: id, name, aircraft_type: "F-16C_50",
    coalition: "blue", country: "USA", airdrome_id: BATUMI, count: 2 });
  const lead = (await flight("Lead")).group_id, wing = (await flight("Wing")).group_id;
  for (const g of [lead, wing])
    for (const x of [-290000, -295000])
      await ok("add_waypoint", { mission_id: id, group_id: g, position: { x, y: 630000 }, altitude_m: 3000 });
  const added = await ok("add_task", { mission_id: id, group_id: wing, waypoint_index: 1, task_type: "Follow",
    params: { group_id: lead, last_waypoint: 2 } });
  const at = { mission_id: id, group_id: wing, waypoint_index: 1, task_index: added.task_index };
  const stored = added.added_task.params;

  const off = await ok("modify_task", { ...at, params: { lastWptIndexFlag: false } });
  assert.deepEqual(off.after.params, { ...stored, lastWptIndexFlag: false, lastWptIndexFlagChangedManually: false });
  const moved = await ok("modify_task", { ...at, params: { ahead_m: 100 } });
  assert.deepEqual(moved.after.params, { ...off.after.params, pos: { ...stored.pos, x: 100 } }, "the box stays off");
  const on = await ok("modify_task", { ...at, params: { last_waypoint: 3 } });
  assert.deepEqual(on.after.params, { ...moved.after.params, lastWptIndex: 3, lastWptIndexFlag: true,
    lastWptIndexFlagChangedManually: true });
  for (const r of [off, moved, on]) assert.deepEqual(r.warnings, []);
});

test("bad edits are refused and change nothing", async (t) => {
  if (!existsSync(install)) return t.skip("no shared game install: a new flight's waypoint 0 has no editor actions to edit");
  const id = (await ok("new_miz", { terrain: "Caucasus" })).mission_id;
  const flight = await ok("create_cap_flight_v2", { mission_id: id, name: "Viper", aircraft_type: "F-16C_50",
    coalition: "blue", country: "USA", airdrome_id: BATUMI, count: 2 });
  const gid = flight.group_id;
  const start = await ok("get_route", { mission_id: id, group_id: gid });
  const n = start.waypoints[0].tasks.length;
  const at = (extra) => ({ mission_id: id, group_id: gid, waypoint_index: 0, task_index: 0, ...extra });
  await refused("modify_task", at({}), /^modify_task needs params, enabled, or both -- it was asked to change nothing\. Nothing was changed\.$/);
  await refused("modify_task", at({ params: { priority: null } }),
    /^modify_task needs params, enabled, or both -- .* was null \(priority\), and a null means 'not named'/);
  await refused("modify_task", at({ task_index: n }), new RegExp(`^task_index ${n} is out of range for waypoint 0, which has ${n} tasks: 0=`));
  await refused("modify_task", at({ waypoint_index: 5 }), /^waypoint_index 5 out of range \(group has 1 waypoints, indices 0-0\)\. Nothing was changed\.$/);
  await refused("modify_task", at({ group_id: 9999 }), /^group_id 9999 is not a group in this mission/);
  await refused("modify_task", at({ task_index: -1 }), /out of range/);
  if (existsSync(install)) {
    await refused("modify_task", at({ params: { bogus: 1 } }), /does not support \['bogus'\]/);
    await refused("modify_task", at({ params: { priority: "high" } }), /priority.*Nothing was changed\.$/);
  }
  await refused("modify_task", at({ params: 5 }), /params/);
  assert.deepEqual(await ok("get_route", { mission_id: id, group_id: gid }), start);
});
