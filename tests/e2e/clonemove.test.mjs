// End-to-end: clone_group and move_group through the official MCP client on an editor-saved mission.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { existsSync } from "node:fs";
import { join } from "node:path";
import { sharedFixtures, makeScratch, serverEnv, connectClient, closeAll, textOf, replyOf } from "./support.mjs";

const fixture = join(sharedFixtures, "miz", "TTI_GC_SC_1.68a.miz");

let client;
let scratch;

before(async () => {
  scratch = makeScratch("wendral-e2e-clonemove-");
  client = await connectClient({ name: "wendral-e2e-clonemove", env: serverEnv(scratch, { DCS_INSTALL_PATH: join(scratch, "no-install") }) });
});

after(() => closeAll([client], scratch));

const call = (name, args) => client.callTool({ name, arguments: args });
const groupsOf = async (id) => replyOf(await call("list_groups", { mission_id: id })).result;

test("a clone of one group of each category saves and reopens with unique ids and names", async (t) => {
  if (!existsSync(fixture)) return t.skip("no shared fixture missions");
  const id = replyOf(await call("open_miz", { path: fixture })).mission_id;
  const groups = await groupsOf(id);
  const first = {};
  for (const g of groups) first[g.category] ??= g;
  assert.deepEqual(Object.keys(first).sort(), ["helicopter", "plane", "ship", "static", "vehicle"]);
  const sources = {};
  const clones = {};
  for (const [category, g] of Object.entries(first)) {
    sources[category] = replyOf(await call("get_group", { mission_id: id, group_id: g.group_id }));
    const r = await call("clone_group", { mission_id: id, group_id: g.group_id });
    assert.ok(!r.isError, `${category}: ${textOf(r)}`);
    const made = replyOf(r);
    assert.equal(made.category, category);
    assert.notEqual(made.name, g.name);
    assert.equal(made.unit_ids.length, g.unit_count);
    if (category === "vehicle" || category === "static") {
      assert.ok(Array.isArray(made.warnings));
      assert.ok("structures" in made);
    } else {
      assert.ok(!("structures" in made));
    }
    clones[category] = made;
  }
  const target = join(scratch, "clones.miz");
  const saved = await call("save_miz", { mission_id: id, path: target });
  assert.ok(!saved.isError, textOf(saved));
  const again = replyOf(await call("open_miz", { path: target })).mission_id;
  const reread = await groupsOf(again);
  assert.equal(reread.length, groups.length + 5);
  assert.equal(new Set(reread.map((g) => g.group_id)).size, reread.length);
  assert.equal(new Set(reread.map((g) => g.name)).size, reread.length);
  const units = [];
  for (const g of reread) {
    const r = replyOf(await call("get_group", { mission_id: again, group_id: g.group_id }));
    for (const u of Object.values(r.units ?? {})) units.push(u);
  }
  assert.equal(new Set(units.map((u) => u.unitId)).size, units.length);
  for (const [category, made] of Object.entries(clones)) {
    const g = reread.find((x) => x.group_id === made.group_id);
    assert.equal(g?.name, made.name, category);
    const source = replyOf(await call("get_group", { mission_id: again, group_id: first[category].group_id }));
    assert.deepEqual(source, sources[category], `${category} source unchanged`);
  }
});

test("a parked flight is cloned onto free stands and a moved ground group takes its waypoint 0", async (t) => {
  if (!existsSync(fixture)) return t.skip("no shared fixture missions");
  const id = replyOf(await call("open_miz", { path: fixture })).mission_id;
  const groups = await groupsOf(id);
  const parked = groups.find((g) => g.name === "[CAP] M-2000C");
  const r = await call("clone_group", { mission_id: id, group_id: parked.group_id, new_name: "Mirage Two" });
  assert.ok(!r.isError, textOf(r));
  const made = replyOf(r);
  assert.equal(made.name, "Mirage Two");
  assert.equal(made.start, "parking");
  assert.equal(made.parking.length, 1);
  assert.equal(made.parking[0].unit_id, made.unit_ids[0]);

  const vehicle = groups.find((g) => g.category === "vehicle");
  const moved = await call("move_group", {
    mission_id: id, group_id: vehicle.group_id, position: { lat: 44.9, lon: 42.3 }, rotate_to_heading: 45,
  });
  assert.ok(!moved.isError, textOf(moved));
  const m = replyOf(moved);
  assert.deepEqual(Object.keys(m), ["group_id", "new_position", "rotated_to", "route_kept", "linked_flights_moved",
    "moved_with_farp", "tree_clear_moved", "structures", "warnings"]);
  assert.equal(m.rotated_to, 45);
  assert.ok(Math.abs(m.new_position.lat - 44.9) < 1e-5 && Math.abs(m.new_position.lon - 42.3) < 1e-5);
  assert.equal(m.linked_flights_moved, 0);

  // The carrier takes the flight that starts on its deck: the aircraft move by the carrier's offset.
  const deck = groups.find((g) => g.name === "[CAP] Su-33");
  const unitOf = async (gid) => Object.values(replyOf(await call("get_group", { mission_id: id, group_id: gid })).units)[0];
  const aircraft = await unitOf(deck.group_id);
  const ship = await unitOf(23);
  assert.equal(ship.unitId, 35, "the fixture's carrier is unit 35");
  const sailed = await call("move_group", { mission_id: id, group_id: 23, position: { x: ship.x + 2000, y: ship.y } });
  assert.ok(!sailed.isError, textOf(sailed));
  assert.ok(replyOf(sailed).linked_flights_moved >= 1);
  assert.ok(!("structures" in replyOf(sailed)));
  const after = await unitOf(deck.group_id);
  assert.ok(Math.abs(after.x - (aircraft.x + 2000)) < 1e-6 && Math.abs(after.y - aircraft.y) < 1e-6);
});

test("bad clone and move requests are refused and change nothing", async (t) => {
  if (!existsSync(fixture)) return t.skip("no shared fixture missions");
  const id = replyOf(await call("open_miz", { path: fixture })).mission_id;
  const groups = await groupsOf(id);
  const parked = groups.find((g) => g.name === "[CAP] M-2000C");
  const deck = groups.find((g) => g.name === "[CAP] Su-33");
  const vehicle = groups.find((g) => g.category === "vehicle");
  const before = JSON.stringify(await groupsOf(id));
  const raw = async () => textOf(await call("get_raw_lua", { mission_id: id, path: "coalition" }));
  const rawBefore = await raw();
  const refusals = [
    ["clone_group", { group_id: 99999 }, /group_id 99999 is not a group in this mission; list_groups lists them\./],
    ["clone_group", { group_id: vehicle.group_id, new_name: parked.name },
      /A group named '\[CAP\] M-2000C' already exists\. Nothing was cloned\./],
    ["clone_group", { group_id: parked.group_id, offset_position: { lat: 43, lon: 41 } },
      /starts on stands at its airfield, so its clone starts there too and cannot be given offset_position/],
    ["clone_group", { group_id: vehicle.group_id, offset_position: { lat: 120, lon: 41 } }, /latitude/],
    ["clone_group", { group_id: vehicle.group_id, offset_position: {} }, /A position needs one of/],
    ["clone_group", { group_id: "one" }, /group_id/],
    ["move_group", { group_id: parked.group_id, position: { lat: 43, lon: 41 } },
      /'\[CAP\] M-2000C' starts on parking stands at Gudauta, so its position is its stand/],
    ["move_group", { group_id: deck.group_id, position: { lat: 43, lon: 41 } }, /starts on a ship or FARP pad/],
    ["move_group", { group_id: vehicle.group_id, position: { lat: 43, lon: 41 }, rotate_to_heading: 361 },
      /rotate_to_heading must be from 0 to 360 degrees/],
    ["move_group", { group_id: vehicle.group_id, position: { lat: 43, lon: 41 }, rotate_to_heading: "east" },
      /rotate_to_heading must be a number/],
    ["move_group", { group_id: vehicle.group_id }, /position/],
    ["move_group", { group_id: 99999, position: { lat: 43, lon: 41 } }, /group_id 99999 is not a group/],
  ];
  for (const [tool, args, pattern] of refusals) {
    const r = await call(tool, { mission_id: id, ...args });
    assert.equal(r.isError, true, `${tool} ${JSON.stringify(args)}`);
    assert.match(textOf(r), pattern);
  }
  assert.equal(JSON.stringify(await groupsOf(id)), before);
  assert.equal(await raw(), rawBefore);
  const info = replyOf(await call("list_sessions", {}));
  assert.ok(JSON.stringify(info).length > 0);
});
