// End-to-end: the trigger zone tools, the scene-clearing trigger, add_static and the automatic tree clearing through
// the MCP client; saved, reopened and read back; bad requests change nothing.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { existsSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { here, sharedFixtures, makeScratch, serverEnv, connectClient, closeAll, session, savedMission, unzipped, zip, emptyPoints } from "./support.mjs";

const vocabulary = join(here, "..", "fixtures", "zones-install");
const luna = join(sharedFixtures, "miz", "LUNA.miz");
const linked = join(sharedFixtures, "miz", "linked-trigger-zone.miz");
const install = join(sharedFixtures, "dcs-install");
const haveShared = existsSync(luna) && existsSync(join(install, "MissionEditor", "modules", "me_trigrules.lua"));

let scratch;
const clients = [];

async function connect(dcsInstall, args = []) {
  const c = await connectClient({ name: "wendral-e2e-zones", env: serverEnv(scratch, { DCS_INSTALL_PATH: dcsInstall }), args });
  clients.push(c);
  return session(c);
}

const listOf = (reply) => reply.result ?? reply;

before(() => {
  scratch = makeScratch("wendral-e2e-zones-");
});

after(() => closeAll(clients, scratch));

test("the zone, static and scene tools sit among the trigger tools, in the writing set only", async () => {
  const { call } = await connect(vocabulary);
  const c = clients.at(-1);
  const names = (await c.listTools()).tools.map((t) => t.name);
  const order = ["list_zones", "add_zone", "add_polygon_zone", "modify_zone", "delete_zone", "add_static", "add_trigger",
                 "delete_trigger", "clear_scene_objects_in_zone", "modify_trigger"];
  const at = order.map((n) => names.indexOf(n));
  assert.ok(at.every((i, k) => i >= 0 && (k === 0 || i > at[k - 1])), at.join(","));
  void call;
  await connect(vocabulary, ["--read-only"]);
  const ro = (await clients.at(-1).listTools()).tools.map((t) => t.name);
  for (const n of order) assert.ok(!ro.includes(n), n);
});

test("zones made, changed, cleared at mission start and deleted come back from the saved file", async () => {
  const { ok, refused } = await connect(vocabulary);
  const { mission_id } = await ok("new_miz", { terrain: "Caucasus" });
  const circle = await ok("add_zone", { mission_id, name: "Glade", position: { xy: { x: -300000, y: 700000 } }, radius_m: 400 });
  const quad = await ok("add_polygon_zone", {
    mission_id, name: "Box", properties: { level: 3, note: "x" },
    vertices: [{ x: 0, y: 0 }, { x: 100, y: 0 }, { x: 100, y: 100 }, { x: 0, y: 100 }],
  });
  assert.deepEqual(quad.centroid.x, 50);
  const cleared = await ok("clear_scene_objects_in_zone", { mission_id, zone_id: circle.id, objects_mask: "ALL" });
  assert.equal(cleared.comment, "clear_all_Glade");
  assert.equal(cleared.objects_mask_value, 0);

  const zonesBefore = await ok("get_raw_lua", { mission_id, path: "triggers" });
  const rulesBefore = await ok("get_raw_lua", { mission_id, path: "trigrules" });
  for (const [tool, args, pattern] of [
    ["add_zone", { name: "Glade", position: { x: 0, y: 0 } }, /^name 'Glade' is taken: zone 1 has it\./],
    ["add_zone", { name: "C", position: { x: 0, y: 0 }, color: { 1: 1, 2: 1, 3: 1, 4: 1, zz: 0 } }, /\['zz'\] is not one of those keys/],
    ["add_polygon_zone", { name: "T", vertices: [{ x: 0, y: 0 }, { x: 1, y: 1 }, { x: 2, y: 2 }] }, /exactly 4 vertices; got 3\./],
    ["add_polygon_zone", { name: "T", vertices: [{ x: 0, y: 0 }, { x: 10, y: 10 }, { x: 10, y: 0 }, { x: 0, y: 10 }] }, /bowtie/],
    ["add_polygon_zone", { name: "T", properties: { k: [1] }, vertices: [{ x: 0, y: 0 }, { x: 9, y: 0 }, { x: 9, y: 9 }, { x: 0, y: 9 }] }, /^properties\.k must be text/],
    ["modify_zone", { zone_id: quad.id, radius: 50 }, /is a polygon; radius cannot be set/],
    ["modify_zone", { zone_id: circle.id, vertices: [{ x: 0, y: 0 }, { x: 9, y: 0 }, { x: 9, y: 9 }, { x: 0, y: 9 }] }, /is a circle; vertices cannot be set/],
    ["modify_zone", { zone_id: 77 }, /^No zone with id 77 in this mission\. Available zone ids: \[1, 2\]\./],
    ["delete_zone", { zone_id: circle.id }, /^Cannot delete zone 1 \('Glade'\): 1 reference\(s\) would be orphaned\.[^]*\n  trigger_index=0 action_index=0 \(RemoveSceneObjects, ref_form=id\)\. Nothing was changed\.$/],
    ["clear_scene_objects_in_zone", { zone_id: 9 }, /^Zone id 9 not found in mission\. Available zone ids: \[1, 2\]\./],
    ["clear_scene_objects_in_zone", { zone_id: 1, objects_mask: "trees" }, /^objects_mask must be 'trees_only', 'objects_only', or 'all'; got 'trees'\. Nothing was changed\.$/],
  ]) await refused(tool, { mission_id, ...args }, pattern);
  assert.deepEqual(await ok("get_raw_lua", { mission_id, path: "triggers" }), zonesBefore);
  assert.deepEqual(await ok("get_raw_lua", { mission_id, path: "trigrules" }), rulesBefore);

  const renamed = await ok("modify_zone", { mission_id, zone_id: circle.id, name: "Clearing", color: { 1: 0, 2: 0.5, 3: 1, 4: 0.3 } });
  assert.equal(renamed.name, "Clearing");
  const path = join(scratch, "zones.miz");
  await ok("save_miz", { mission_id, path });
  const again = (await ok("open_miz", { path })).mission_id;
  const zones = listOf(await ok("list_zones", { mission_id: again }));
  assert.deepEqual(zones.map((z) => [z.id, z.name, z.shape]), [[1, "Clearing", "circle"], [2, "Box", "polygon"]]);
  assert.deepEqual(zones[0].color, { 1: 0, 2: 0.5, 3: 1, 4: 0.3 });
  assert.deepEqual(zones[1].properties, { level: "3", note: "x" });
  const trig = await ok("get_raw_lua", { mission_id: again, path: "trig.actions" });
  assert.match(JSON.stringify(trig), /a_remove_scene_objects\(1, 0\)/, "the compiled action names the zone id, then the mask");
  const forced = await ok("delete_zone", { mission_id: again, zone_id: 1, force: true });
  assert.equal(forced.references_orphaned.length, 1);
  assert.equal((await ok("add_zone", { mission_id: again, name: "New", position: { x: 0, y: 0 } })).id, 3);
});

test("statics: a FARP with its radio and warehouse, names, the country rule", async () => {
  const { ok, refused } = await connect(vocabulary);
  const { mission_id } = await ok("new_miz", { terrain: "Caucasus" });
  const position = { x: -300000, y: 700000 };
  const farp = await ok("add_static", { mission_id, country: "USA", static_type: "FARP", position, heading: 45.9 });
  assert.equal(farp.name, "FARP-1");
  assert.equal(farp.heading, 45.9);
  assert.deepEqual(farp.radio, {
    frequency_mhz: 127.5, callsign_id: 1, modulation: "AM", assigned_automatically: ["frequency_mhz", "callsign_id"],
    note: "frequency 127.5 MHz AM and callsign 1 assigned automatically, unique in this mission -- tell me if you want specific values.",
  });
  const pad = await ok("add_static", { mission_id, country: "USA", static_type: "SingleHeliPad", position, name: "Pad" });
  assert.equal(pad.type, "SINGLE_HELIPAD");
  assert.equal(pad.radio.frequency_mhz, 127.55);
  const units = await ok("get_raw_lua", { mission_id, path: "coalition.blue.country" });
  assert.match(JSON.stringify(units), /"name":"Pad","category":"Heliports"/);
  const before = await ok("get_raw_lua", { mission_id, path: "coalition" });
  await refused("add_static", { mission_id, country: "usa", static_type: "FARP", position }, /^Country 'usa' not found in mission\. Available: \['Abkhazia'/);
  await refused("add_static", { mission_id, country: "USA", static_type: "FARP", position, name: "Pad" }, /^A group named 'Pad' already exists \(id 2\)\./);
  await refused("add_static", { mission_id, country: "USA", static_type: "FARP", position, type_name: "FARP" });
  assert.deepEqual(await ok("get_raw_lua", { mission_id, path: "coalition" }), before);
  await refused("add_static", { mission_id, country: "Russia", static_type: "NoSuchThing", position },
    /^Unknown static type 'NoSuchThing': no catalogue of the game holds it, so the game cannot place it\./);
  assert.deepEqual(await ok("get_raw_lua", { mission_id, path: "coalition" }), before);
  const path = join(scratch, "statics.miz");
  await ok("save_miz", { mission_id, path });
  const again = (await ok("open_miz", { path })).mission_id;
  const wh = await ok("get_raw_lua", { mission_id: again, path: "coalition.blue.country" });
  assert.match(JSON.stringify(wh), /"heliport_frequency":127.55/);
});

test("air defence placed or cloned clears the trees under it through one shared trigger", async () => {
  const { ok, refused } = await connect(vocabulary);
  const { mission_id } = await ok("new_miz", { terrain: "Caucasus" });
  const base = { mission_id, coalition: "red", country: "Russia", position: { x: -300000, y: 700000 } };
  const sam = await ok("add_vehicle_group", { ...base, name: "SAM", vehicle_type: "Tor 9A331", count: 2 });
  assert.deepEqual(sam.tree_clear, { zone_id: 1, zone_name: "treeclear_SAM", radius: 15, trigger_index: 0 });
  assert.equal((await ok("add_vehicle_group", { ...base, name: "Trucks", vehicle_type: "Ural-375" })).tree_clear, null);
  await refused("add_vehicle_group", { ...base, name: "Hidden", vehicle_type: "Tor 9A331", clear_trees: false }, /^clear_trees=false is refused/);
  const copy = await ok("clone_group", { mission_id, group_id: sam.group_id });
  assert.equal(copy.tree_clear.zone_name, `treeclear_${copy.name}`);
  assert.equal(copy.tree_clear.trigger_index, 0);
  const gone = await ok("delete_zone", { mission_id, zone_id: copy.tree_clear.zone_id });
  assert.deepEqual(gone.tree_clear_trigger_removed, { trigger_index: 0, trigger_removed: false, renumbered: false });
  const rules = listOf(await ok("get_raw_lua", { mission_id, path: "trigrules" }));
  assert.equal(Object.keys(rules["1"].actions).length, 1);

  const bare = await connect(join(scratch, "no-install"));
  const m2 = (await bare.ok("new_miz", { terrain: "Caucasus" })).mission_id;
  await bare.refused("add_vehicle_group", { ...base, mission_id: m2, name: "SAM", vehicle_type: "Tor 9A331" }, /trigger definitions/);
  assert.deepEqual(listOf(await bare.ok("list_groups", { mission_id: m2 })), []);
});

test("a group's tree-clearing zone is the one made for it, never a user's zone of its name", async () => {
  const { ok, refused, call } = await connect(vocabulary);
  const zoneNames = async (mission_id) => listOf(await ok("list_zones", { mission_id })).map((z) => z.name).sort();
  const base = { coalition: "red", country: "Russia", vehicle_type: "Strela-1 9P31", position: { x: -300000, y: 700000 } };
  const { mission_id } = await ok("new_miz", { terrain: "Caucasus" });
  await ok("add_zone", { mission_id, name: "treeclear_Osa", position: { xy: { x: -290000, y: 700000 } }, radius_m: 300 });
  const osa = await ok("add_vehicle_group", { ...base, mission_id, name: "Osa" });
  assert.equal(osa.tree_clear.zone_name, "treeclear_Osa#2");
  await ok("modify_group", { mission_id, group_id: osa.group_id, name: "Gecko" });
  assert.deepEqual(await zoneNames(mission_id), ["treeclear_Gecko#2", "treeclear_Osa"]);
  const moved = await ok("move_group", { mission_id, group_id: osa.group_id, position: { x: -301000, y: 700000 } });
  assert.deepEqual(moved.tree_clear_moved, { zone_id: osa.tree_clear.zone_id, zone_name: "treeclear_Gecko#2" });
  const whole = await savedMission(call, mission_id, scratch);
  await refused("delete_group", { mission_id, group_id: 999 });
  assert.deepEqual(await savedMission(call, mission_id, scratch), whole);
  const gone = await ok("delete_group", { mission_id, group_id: osa.group_id });
  assert.deepEqual(gone.tree_clear, { zone_id: osa.tree_clear.zone_id, zone_name: "treeclear_Gecko#2", trigger_index: 0,
                                      trigger_removed: true });
  assert.deepEqual(await zoneNames(mission_id), ["treeclear_Osa"]);
  assert.deepEqual(listOf(await ok("get_raw_lua", { mission_id, path: "trigrules" })), {});

  // A file whose group was renamed in the editor, its zone keeping the old name, and a new group under that name.
  const first = (await ok("new_miz", { terrain: "Caucasus" })).mission_id;
  await ok("add_vehicle_group", { ...base, mission_id: first, name: "Osa" });
  const saved = join(scratch, "before-the-editor.miz");
  await ok("save_miz", { mission_id: first, path: saved });
  const path = join(scratch, "renamed-in-editor.miz");
  writeFileSync(path, zip(unzipped(saved).map(([name, text]) =>
    [name, name === "mission" ? text.replace('["name"]="Osa",', '["name"]="Renamed",') : text])));
  const file = (await ok("open_miz", { path })).mission_id;
  const renamed = listOf(await ok("list_groups", { mission_id: file })).find((g) => g.name === "Renamed");
  const again = await ok("add_vehicle_group", { ...base, mission_id: file, name: "Osa", position: { x: -310000, y: 700000 } });
  assert.equal(again.tree_clear.zone_name, "treeclear_Osa#2");
  await ok("modify_group", { mission_id: file, group_id: again.group_id, name: "Newer" });
  assert.deepEqual(await zoneNames(file), ["treeclear_Newer#2", "treeclear_Osa"]);
  assert.equal((await ok("delete_group", { mission_id: file, group_id: again.group_id })).tree_clear.zone_name, "treeclear_Newer#2");
  assert.deepEqual(await zoneNames(file), ["treeclear_Osa"]);
  // The renamed group's own zone is found by nothing of its new name, and stays with its clearing action.
  assert.equal((await ok("delete_group", { mission_id: file, group_id: renamed.group_id ?? renamed.id })).tree_clear, null);
  assert.deepEqual(await zoneNames(file), ["treeclear_Osa"]);
  assert.equal(Object.keys(listOf(await ok("get_raw_lua", { mission_id: file, path: "trigrules" }))["1"].actions).length, 1);
});

test("editor-saved missions: references by kind, stale zone keys and unknown zone keys", { skip: !haveShared }, async () => {
  const { ok, refused } = await connect(install);
  const { mission_id } = await ok("open_miz", { path: luna });
  const text = await refused("delete_zone", { mission_id, zone_id: 168 });
  assert.match(text, /^Cannot delete zone 168 \('BAZA'\): \d+ reference\(s\) would be orphaned/);
  assert.doesNotMatch(text, /SetFlag|SoundToAll/, "stale zone keys on actions that declare no zone are no references");
  assert.equal((await ok("modify_zone", { mission_id, zone_id: 168, name: "BASE" })).name, "BASE");
  if (existsSync(linked)) {
    const other = (await ok("open_miz", { path: linked })).mission_id;
    const zone = listOf(await ok("list_zones", { mission_id: other }))[0];
    await ok("modify_zone", { mission_id: other, zone_id: zone.id, hidden: true });
    const raw = await ok("get_raw_lua", { mission_id: other, path: "triggers.zones" });
    assert.match(JSON.stringify(raw), /linkUnit/, "keys no tool reads are kept");
  }
});

test("a group's tree-clearing zone goes with the group wherever a route tool moves it whole, and the reply names it", async () => {
  const { ok } = await connect(vocabulary);
  const at = { x: -300000, y: 700000 };
  const build = async (name, vehicle_type) => {
    const { mission_id } = await ok("new_miz", { terrain: "Caucasus" });
    const made = await ok("add_vehicle_group", { mission_id, coalition: "red", country: "Russia", name, vehicle_type,
      count: 2, position: at });
    return { mission_id, made };
  };
  const sendNorth = (mission_id, group_id) => ok("set_route", { mission_id, group_id,
    waypoints: [{ position: { x: at.x + 10000, y: at.y } }, { position: { x: at.x + 20000, y: at.y } }] });
  // [what, the call that moves the group 10 km north: the mission it moved in and the reply]
  const cases = [
    ["set_route moving waypoint 0", async (mission_id, group_id) => ({ mission_id, r: await sendNorth(mission_id, group_id) })],
    // Saved with its route emptied, as scripted files can hold routes, and opened again: its zone is found by name.
    ["add_waypoint on an emptied route", async (mission_id, group_id) => {
      const saved = join(scratch, "osa-routed.miz"), path = join(scratch, "osa-emptied.miz");
      await ok("save_miz", { mission_id, path: saved });
      writeFileSync(path, zip(unzipped(saved).map(([name, text]) => [name, name === "mission" ? emptyPoints(text) : text])));
      const file = (await ok("open_miz", { path })).mission_id;
      return { mission_id: file, r: await ok("add_waypoint", { mission_id: file, group_id, position: { x: at.x + 10000, y: at.y } }) };
    }],
  ];
  const zoneOf = async (mission_id) => listOf(await ok("get_raw_lua", { mission_id, path: "triggers.zones" }))["1"];
  for (const [what, move] of cases) {
    const { mission_id, made } = await build("Osa", "Strela-1 9P31");
    const before = await zoneOf(mission_id);
    const { mission_id: moved, r } = await move(mission_id, made.group_id);
    assert.ok(r.warnings.some((w) => w.code === "units_moved_with_waypoint0"), `${what}: ${JSON.stringify(r.warnings)}`);
    assert.deepEqual(r.tree_clear_moved, { zone_id: made.tree_clear.zone_id, zone_name: "treeclear_Osa" }, what);
    const after = await zoneOf(moved);
    assert.deepEqual([after.x - before.x, after.y - before.y, after.radius], [10000, 0, before.radius], what);
  }
  // A group without a zone moved the same way names none.
  const { mission_id, made } = await build("Trucks", "Ural-375");
  assert.equal((await sendNorth(mission_id, made.group_id)).tree_clear_moved, undefined);
});

test("a renamed group's zone takes the next free name when another zone holds its new one, and the reply names it", async () => {
  const { ok } = await connect(vocabulary);
  const { mission_id } = await ok("new_miz", { terrain: "Caucasus" });
  const zoneNames = async () => listOf(await ok("list_zones", { mission_id })).map((z) => z.name);
  await ok("add_zone", { mission_id, name: "treeclear_SAMX", position: { xy: { x: -290000, y: 700000 } }, radius_m: 300 });
  const sam = await ok("add_vehicle_group", { mission_id, coalition: "red", country: "Russia", name: "SAM",
    vehicle_type: "Strela-1 9P31", position: { x: -300000, y: 700000 } });
  assert.equal(sam.tree_clear.zone_name, "treeclear_SAM");
  const renamed = await ok("modify_group", { mission_id, group_id: sam.group_id, name: "SAMX" });
  assert.deepEqual(await zoneNames(), ["treeclear_SAMX", "treeclear_SAMX#2"]);
  assert.deepEqual(renamed.tree_clear_renamed, { zone_id: sam.tree_clear.zone_id, zone_name: "treeclear_SAMX#2" });
  // Its next name is free with the suffix it holds, which it keeps.
  const again = await ok("modify_group", { mission_id, group_id: sam.group_id, name: "Gecko" });
  assert.deepEqual(again.tree_clear_renamed, { zone_id: sam.tree_clear.zone_id, zone_name: "treeclear_Gecko#2" });
  // Moved and deleted, it is found under the name it took.
  const moved = await ok("move_group", { mission_id, group_id: sam.group_id, position: { x: -301000, y: 700000 } });
  assert.equal(moved.tree_clear_moved.zone_name, "treeclear_Gecko#2");
  // A group without a zone renamed names none.
  const trucks = await ok("add_vehicle_group", { mission_id, coalition: "red", country: "Russia", name: "Trucks",
    vehicle_type: "Ural-375", position: { x: -310000, y: 700000 } });
  assert.equal((await ok("modify_group", { mission_id, group_id: trucks.group_id, name: "Lorries" })).tree_clear_renamed, null);
  assert.equal((await ok("delete_group", { mission_id, group_id: sam.group_id })).tree_clear.zone_name, "treeclear_Gecko#2");
  assert.deepEqual(await zoneNames(), ["treeclear_SAMX"]);
});
