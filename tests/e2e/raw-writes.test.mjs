// End-to-end: set_raw_lua writes what the saved file holds. A list written is the table the file keeps, keyed from
// 1, so an index names the same entry before a save and after it; a zone's properties stay a table.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { join } from "node:path";
import { makeScratch, serverEnv, connectClient, closeAll, session, savedMission } from "./support.mjs";

let scratch, client;

before(async () => {
  scratch = makeScratch("wendral-e2e-raw-writes-");
  client = await connectClient({ name: "wendral-e2e-raw-writes", env: serverEnv(scratch) });
});

after(() => closeAll([client], scratch));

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
    "are 1-indexed; the lowest valid index is 1, not 0.");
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
