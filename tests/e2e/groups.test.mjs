// End-to-end: ground and ship groups added through the official MCP client, saved, reopened and read back.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { existsSync } from "node:fs";
import { join } from "node:path";
import { sharedFixtures, makeScratch, serverEnv, connectClient, closeAll, textOf, replyOf } from "./support.mjs";

const fixture = join(sharedFixtures, "miz", "Mission_with_required_modules.miz");

let client;
let scratch;

before(async () => {
  scratch = makeScratch("wendral-e2e-groups-");
  client = await connectClient({ name: "wendral-e2e-groups", env: serverEnv(scratch, { DCS_INSTALL_PATH: join(scratch, "no-install") }) });
});

after(() => closeAll([client], scratch));

const call = (name, args) => client.callTool({ name, arguments: args });

// Every section of the mission table that a save writes, read through get_raw_lua.
const SECTIONS = ["coalition", "coalitions", "triggers", "trig", "goals", "weather", "date", "start_time",
  "maxDictId", "groundControl", "result", "map", "version", "requiredModules", "failures", "forcedOptions"];
async function wholeMission(id) {
  const out = {};
  for (const path of SECTIONS) {
    const r = await call("get_raw_lua", { mission_id: id, path });
    out[path] = r.isError ? null : textOf(r);
  }
  out.info = textOf(await call("get_mission_info", { mission_id: id }));
  return out;
}

test("a ground group added to an editor-saved mission survives save and reopen", async (t) => {
  if (!existsSync(fixture)) return t.skip("no shared fixture missions");
  const opened = await call("open_miz", { path: fixture });
  const id = replyOf(opened).mission_id;
  const added = await call("add_vehicle_group", {
    mission_id: id, coalition: "blue", country: "USA", vehicle_type: "M-1 Abrams", name: "Ground-4",
    position: { x: -15000, y: -54000 },
  });
  assert.equal(added.isError, true, "the fixture already holds a group named Ground-4");
  assert.match(textOf(added), /A group named 'Ground-4' already exists \(id 63\)\./);

  const made = await call("add_vehicle_group", {
    mission_id: id, coalition: "blue", country: "USA", vehicle_type: "M-1 Abrams", name: "Armor",
    position: { x: -15000, y: -54000 }, count: 3, heading: 90, late_activation: true,
  });
  assert.ok(!made.isError, textOf(made));
  const group = replyOf(made);
  assert.deepEqual(group.unit_names, ["Armor-1", "Armor-2", "Armor-3"]);
  assert.deepEqual(group.flags_applied, ["late_activation"]);

  const ships = await call("add_ship_group", {
    mission_id: id, coalition: "blue", country: "USA", ship_type: "CVN_71", name: "Carrier",
    position: { x: 60000, y: -90000 }, count: 2,
  });
  assert.ok(!ships.isError, textOf(ships));
  const grown = await call("add_unit_to_group", { mission_id: id, group_id: group.group_id });
  assert.ok(!grown.isError, textOf(grown));
  assert.deepEqual(replyOf(grown).added_unit_names, ["Armor-4"]);

  const target = join(scratch, "groups.miz");
  const saved = await call("save_miz", { mission_id: id, path: target });
  assert.ok(!saved.isError, textOf(saved));
  const again = replyOf(await call("open_miz", { path: target })).mission_id;
  const read = await call("get_group", { mission_id: again, group_id: group.group_id });
  assert.ok(!read.isError, textOf(read));
  const text = textOf(read);
  for (const want of ["Armor-1", "Armor-4", "M-1 Abrams", "Off Road", "lateActivation"]) assert.ok(text.includes(want), want);
  const carrier = await call("get_group", { mission_id: again, group_id: replyOf(ships).group_id });
  assert.ok(textOf(carrier).includes("Carrier-2"));
});

test("refused group calls leave the whole mission as it was", async (t) => {
  if (!existsSync(fixture)) return t.skip("no shared fixture missions");
  const id = replyOf(await call("open_miz", { path: fixture })).mission_id;
  const before = await wholeMission(id);
  assert.ok(before.coalition && before.triggers && before.weather, "the sections are read");
  // A point of Normandy's land (the map's (0, 0) is in the Channel).
  const LAND = { x: -15000, y: -54000 };
  const refusals = [
    ["add_vehicle_group", { coalition: "blue", country: "USA", vehicle_type: "T-1000", name: "X", position: LAND },
      /^Error executing tool add_vehicle_group: Unknown vehicle type 'T-1000'\./],
    ["add_vehicle_group", { coalition: "red", country: "USA", vehicle_type: "M-1 Abrams", name: "X", position: LAND },
      /USA/],
    ["add_vehicle_group", { coalition: "blue", country: "USA", vehicle_type: "M-1 Abrams", name: "X", position: LAND,
      formation: "circle" }, /Unknown formation 'circle'/],
    ["add_vehicle_group", { coalition: "blue", country: "USA", vehicle_type: "M-1 Abrams", name: "X", position: LAND,
      count: 0 }, /count/],
    ["add_ship_group", { coalition: "blue", country: "USA", ship_type: "CVN_71", name: "X", position: { x: 0, y: 0 },
      skill: "veteran" }, /Unknown skill 'veteran'/],
    ["add_unit_to_group", { group_id: 63, name: "Ground-11-1" }, /A unit named 'Ground-11-1' already exists/],
    ["add_unit_to_group", { group_id: 99999 }, /group_id 99999 is not a group in this mission/],
  ];
  for (const [tool, args, pattern] of refusals) {
    const r = await call(tool, { mission_id: id, ...args });
    assert.equal(r.isError, true, `${tool} ${JSON.stringify(args)}`);
    assert.match(textOf(r), pattern);
  }
  assert.deepEqual(await wholeMission(id), before);
});
