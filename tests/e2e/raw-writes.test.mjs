// End-to-end: set_raw_lua writes what the saved file holds. A list written is the table the file keeps, keyed from
// 1, so an index names the same entry before a save and after it; a zone's properties stay a table. So is every list
// a typed tool writes.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { existsSync } from "node:fs";
import { join } from "node:path";
import { makeScratch, serverEnv, connectClient, closeAll, session, savedMission, sharedFixtures } from "./support.mjs";

const install = join(sharedFixtures, "dcs-install");
const haveInstall = existsSync(join(install, "CoreMods", "aircraft"));

let scratch, client, installed;

before(async () => {
  scratch = makeScratch("wendral-e2e-raw-writes-");
  client = await connectClient({ name: "wendral-e2e-raw-writes", env: serverEnv(scratch) });
  if (haveInstall)
    installed = await connectClient({ name: "wendral-e2e-raw-writes-install",
      env: serverEnv(scratch, { DCS_INSTALL_PATH: install }) });
});

after(() => closeAll([client, installed].filter(Boolean), scratch));

const { call, ok, refused } = session(() => client);

test("a list written by set_raw_lua is indexed from 1 before the save as after it, and index 0 of it is refused", async () => {
  const mission_id = (await ok("new_miz", { terrain: "Caucasus" })).mission_id;
  await ok("add_zone", { mission_id, name: "Z", position: { x: -281000, y: 641000 }, radius_m: 500 });
  const properties = [{ key: "a", value: "1" }, { key: "b", value: "2" }, { key: "c", value: "3" }];
  const written = await ok("set_raw_lua", { mission_id, path: "triggers.zones[1].properties", value: properties });
  assert.deepEqual(written.new_value, properties);
  assert.equal(written.warning, undefined);
  const read = async (id, path) => (await ok("get_raw_lua", { mission_id: id, path })).result;
  const reads = async (id) => {
    assert.deepEqual(await read(id, "triggers.zones[1].properties"),
      { 1: { key: "a", value: "1" }, 2: { key: "b", value: "2" }, 3: { key: "c", value: "3" } });
    assert.equal(await read(id, "triggers.zones[1].properties[1].key"), "a");
    assert.equal(await read(id, "triggers.zones[1].properties[3].key"), "c");
    assert.deepEqual((await ok("list_zones", { mission_id: id })).result[0].properties, { a: "1", b: "2", c: "3" });
  };
  await reads(mission_id);
  // Bad input: index 0, and properties that are no table, each refused with the mission as it was.
  const before = await savedMission(call, mission_id, scratch);
  assert.equal(await refused("set_raw_lua", { mission_id, path: "triggers.zones[1].properties[0]", value: { key: "z", value: "0" } }),
    "set_raw_lua failed on path 'triggers.zones[1].properties[0]': index [0] not found in 1-indexed table (available " +
    "integer keys: [1, 2, 3]) (failure at zones[1].properties). Hint: DCS Lua tables (zones, triggers, units, etc.) " +
    "are 1-indexed; the lowest valid index is 1, not 0. Nothing was changed.");
  for (const [value, kind] of [[15896.3, "number"], ["hello", "string"], [true, "boolean"]])
    assert.match(await refused("set_raw_lua", { mission_id, path: "triggers.zones[1].properties", value }), new RegExp(
      "^set_raw_lua did not write 'triggers\\.zones\\[1\\]\\.properties': kestrix rejected the resulting 'triggers' " +
      "section on reload: ValueError: triggers\\.zones\\[1\\]\\.properties must be a table of the zone's properties, " +
      `each a table of key and value; got ${kind}\\. The section is unchanged\\.`));
  assert.deepEqual(await savedMission(call, mission_id, scratch), before);
  // Saved and opened again, every index reads the same entry, and edits it.
  const path = join(scratch, "listed.miz");
  await ok("save_miz", { mission_id, path });
  const again = (await ok("open_miz", { path })).mission_id;
  await reads(again);
  for (const id of [mission_id, again]) {
    const edited = await ok("set_raw_lua", { mission_id: id, path: "triggers.zones[1].properties[2]", value: { key: "B", value: "2" } });
    assert.deepEqual(edited.old_value, { key: "b", value: "2" });
    assert.deepEqual((await ok("list_zones", { mission_id: id })).result[0].properties, { a: "1", B: "2", c: "3" });
  }
  const saved = join(scratch, "listed-again.miz");
  await ok("save_miz", { mission_id: again, path: saved });
  const third = (await ok("open_miz", { path: saved })).mission_id;
  assert.equal(await read(third, "triggers.zones[1].properties[2].key"), "B");
});

test("every list a typed tool writes is keyed from 1 at once, so an index names the same entry before a save and after it",
  { skip: !haveInstall && "no shared install" }, async () => {
  const { ok, call: callInstalled } = session(() => installed);
  const mission_id = (await ok("new_miz", { terrain: "Caucasus" })).mission_id;
  const flight = await ok("create_cap_flight_v2", { mission_id, name: "Viper", aircraft_type: "F-16C_50",
    coalition: "blue", country: "USA", count: 1, spawn_position: { x: -250000, y: 600000 } });
  const unit = "coalition.blue.country[1].plane.group[1].units[1]";
  const tasks = "coalition.blue.country[1].plane.group[1].route.points[1].task.params.tasks";
  // The writers: a payload's restricted stores, a task's target lists edited, an airfield's aircraft given.
  await ok("set_payload", { mission_id, unit_id: flight.unit_ids[0], pylons: {},
    restricted: { 1: ["{AAA}", "{BBB}", "{CCC}"] } });
  await ok("modify_task", { mission_id, group_id: flight.group_id, waypoint_index: 0, task_index: 0,
    params: { target_types: ["Fighters", "Bombers"] } });
  await ok("set_warehouse_inventory", { mission_id, airdrome_id: 12, others_amount: 0,
    aircrafts: { planes: { "F-16C_50": { initialAmount: 4 } } } });
  const read = async (id, path) => (await ok("get_raw_lua", { mission_id: id, path })).result;
  // Each list: the path of its first entry and of its last, and what they hold.
  const rows = [
    [`${unit}.payload.restricted[1]`, 1, "{AAA}", 3, "{CCC}"],
    [`${tasks}[1].params.targetTypes`, 1, "Fighters", 2, "Bombers"],
    [`${tasks}[1].params.noTargetTypes`, 1, "Multirole fighters", 9, "SA Missiles"],
  ];
  const reads = async (id) => {
    for (const [path, first, head, last, tail] of rows) {
      assert.equal(await read(id, `${path}[${first}]`), head, path);
      assert.equal(await read(id, `${path}[${last}]`), tail, path);
      assert.equal((await callInstalled("get_raw_lua", { mission_id: id, path: `${path}[0]` })).isError, true, path);
    }
    const planes = (await ok("get_warehouse", { mission_id: id, airdrome_id: 12 })).warehouse.aircrafts.planes;
    assert.deepEqual(planes["F-16C_50"].wsType, { 1: 1, 2: 1, 3: 1, 4: 275 });
  };
  await reads(mission_id);
  const path = join(scratch, "tool-lists.miz");
  await ok("save_miz", { mission_id, path });
  await reads((await ok("open_miz", { path })).mission_id);
});

test("a raw write of a wind takes the editor's own directions and holds speed and direction each to its own range; " +
     "a raw write of an option is held to set_mission_options' values; many unknown names answer briefly", async () => {
  const mission_id = (await ok("new_miz", { terrain: "Caucasus" })).mission_id;
  const warnings = async () => (await ok("validate", { mission_id })).warnings ?? [];
  const written = await ok("set_raw_lua", { mission_id, path: "weather.wind.at2000.dir", value: 358.99996309649998 });
  assert.equal(written.warning, undefined);
  assert.ok(!JSON.stringify(await warnings()).includes("weather.wind.at2000.dir"));
  const before = await savedMission(call, mission_id, scratch);
  assert.equal(await refused("set_raw_lua", { mission_id, path: "weather.wind.at2000.speed", value: 300 }),
    "weather.wind.at2000.speed must be from 0 to 50 m/s, the Mission Editor's range for it, not 300. Nothing was changed.");
  assert.equal(await refused("set_raw_lua", { mission_id, path: "weather.wind.at8000.dir", value: 358.5 }),
    "weather.wind.at8000.dir must be a whole number, not 358.5. Nothing was changed.");
  assert.equal(await refused("set_raw_lua", { mission_id, path: "forcedOptions.birds", value: 1e308 }),
    "forcedOptions.birds: birds is a whole number from 0 to 1000. 1e+308 is not one. Nothing was changed.");
  const many = {};
  for (let i = 0; i < 15000; i++) many[`extra_${i}`] = i;
  const text = await refused("set_raw_lua", { mission_id, path: "weather.clouds.preset", value: "Preset3", ...many });
  assert.ok(text.length < 4096, `${text.length} characters`);
  assert.match(text, /^15000 names are not parameters of this tool: extra_0, extra_1, extra_2, extra_3, extra_4 and 14995 more\. Nothing was changed\.$/);
  assert.deepEqual(await savedMission(call, mission_id, scratch), before);
});
