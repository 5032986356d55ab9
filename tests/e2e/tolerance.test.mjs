// End-to-end: a mission holding what the server does not know opens, says so in open_miz's answer, and saves
// it back as stored; the tools still refuse to build what they cannot resolve.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { existsSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { sharedFixtures, makeScratch, serverEnv, connectClient, closeAll, textOf, writeMissionFile } from "./support.mjs";

const fixtures = join(sharedFixtures, "miz");
const haveFixtures = existsSync(fixtures);

let client;
let scratch;

before(async () => {
  scratch = makeScratch("wendral-tolerance-");
  client = await connectClient({ name: "wendral-tolerance", env: serverEnv(scratch, { DCS_INSTALL_PATH: join(scratch, "no-install") }) });
});

after(() => closeAll([client], scratch));

const call = (name, args) => client.callTool({ name, arguments: args });
async function ok(name, args) {
  const r = await call(name, args);
  assert.ok(!r.isError, `${name} refused: ${textOf(r)}`);
  return r.structuredContent?.result ?? r.structuredContent;
}

const MISSION = `mission = {
  ["version"] = 23, ["theatre"] = "Caucasus", ["currentKey"] = 1, ["start_time"] = 28800,
  ["date"] = { ["Year"] = 2016, ["Month"] = 6, ["Day"] = 21 }, ["failures"] = {}, ["forcedOptions"] = {},
  ["map"] = { ["centerX"] = 0, ["centerY"] = 0, ["zoom"] = 1000000 },
  ["weather"] = { ["atmosphere_type"] = 0, ["clouds"] = { ["preset"] = "Preset99", ["iprecptns"] = 7 } },
  ["coalitions"] = { ["blue"] = { [1] = 2 }, ["red"] = { [1] = 0 }, ["neutrals"] = {} },
  ["coalition"] = {
    ["blue"] = { ["name"] = "blue", ["bullseye"] = { ["x"] = 5, ["y"] = 6 },
      ["country"] = { [1] = { ["id"] = 2, ["name"] = "USA",
        ["plane"] = { ["group"] = { [1] = { ["groupId"] = 1, ["name"] = "Mods", ["x"] = 0, ["y"] = 0,
          ["units"] = {
            [1] = { ["unitId"] = 1, ["name"] = "Mods-1", ["type"] = "Mod-Jet", ["skill"] = "Legendary", ["x"] = 0, ["y"] = 0 },
            [2] = { ["unitId"] = 2, ["name"] = "Mods-2", ["type"] = "Mod-Jet", ["skill"] = "High", ["x"] = 0, ["y"] = 0 } },
          ["route"] = { ["points"] = { [1] = { ["x"] = 0, ["y"] = 0, ["action"] = "Teleport", ["task"] = {
            ["id"] = "ComboTask", ["params"] = { ["tasks"] = {
              [1] = { ["id"] = "NewTask", ["number"] = 1, ["params"] = { ["secret"] = 42 } } } } } } } } } } } } } },
    ["red"] = { ["name"] = "red", ["country"] = { [1] = { ["id"] = 0, ["name"] = "Russia" } } },
  },
}
`;

const writeMission = (name, text = MISSION) => writeMissionFile(join(scratch, name), text);

test("open_miz reports what it did not know, and a save keeps it as stored", async () => {
  const path = writeMission("unknown.miz");
  const opened = await ok("open_miz", { path });
  assert.deepEqual(opened.skipped_content.map((e) => [e.construct, e.code, e.task_id, e.task_number]),
                   [["task", "NewTask", "NewTask", 1]]);
  assert.match(opened.skipped_content[0].message, /^Unknown task id 'NewTask'; preserved verbatim/);
  assert.deepEqual(opened.unknown_types.map((e) => [e.category, e.type]), [
    ["plane", "Mod-Jet"], ["skill", "Legendary"], ["waypoint_action", "Teleport"], ["precipitation", 7],
    ["cloud_preset", "Preset99"],
  ]);
  assert.match(opened.unknown_types[0].message, /unknown to wendral \(likely a community mod\)\.$/);
  assert.match(opened.unknown_types[4].message, /ED's own limits could not be read either/);
  assert.deepEqual(opened.repaired.map((e) => [e.what, e.side]), [["bullseye", "red"]]);

  // Saved as stored; the new file reports the same again, and nothing of the first.
  const saved = join(scratch, "saved.miz");
  await ok("save_miz", { mission_id: opened.mission_id, path: saved });
  const again = await ok("open_miz", { path: saved });
  assert.deepEqual(again.skipped_content, opened.skipped_content);
  assert.deepEqual(again.unknown_types, opened.unknown_types);
  assert.deepEqual(again.repaired, [], "the bullseye given at the first open was saved");
  const task = await ok("get_raw_lua", { mission_id: again.mission_id,
                                         path: "coalition.blue.country[1].plane.group[1].route.points[1].task.params.tasks[1]" });
  assert.deepEqual(task, { id: "NewTask", number: 1, params: { secret: 42 } });
  const unit = await ok("get_raw_lua", { mission_id: again.mission_id,
                                         path: "coalition.blue.country[1].plane.group[1].units[1]" });
  assert.equal(unit.type, "Mod-Jet");
  assert.equal(unit.skill, "Legendary");

  // A type the opened file holds is no type a tool resolves for the user.
  const page = join(scratch, "page.png");
  writeFileSync(page, Buffer.from("89504e470d0a1a0a", "hex"));
  const refused = await call("add_aircraft_kneeboard", { mission_id: again.mission_id, aircraft_type: "Mod-Jet",
                                                         filepath: page });
  assert.ok(refused.isError);
  assert.match(textOf(refused), /Aircraft type 'Mod-Jet' is not in the mission model's plane and helicopter catalogue/);
});

test("a mission with nothing unknown opens with three empty reports; a file that fails leaves none", async () => {
  const known = MISSION.replace('"Preset99", ["iprecptns"] = 7', '"Preset3", ["iprecptns"] = 1')
    .replace(/\["type"\] = "Mod-Jet"/g, '["type"] = "F-16C_50"').replace('"Legendary"', '"Good"')
    .replace('"Teleport"', '"Turning Point"').replace('"NewTask"', '"Orbit"')
    .replace('["red"] = { ["name"] = "red",', '["red"] = { ["name"] = "red", ["bullseye"] = { ["x"] = 1, ["y"] = 1 },');
  const opened = await ok("open_miz", { path: writeMission("known.miz", known) });
  assert.deepEqual([opened.skipped_content, opened.unknown_types, opened.repaired], [[], [], []]);

  const broken = await call("open_miz", { path: writeMission("broken.miz", MISSION.replace('["map"]', '["nomap"]')) });
  assert.ok(broken.isError);
  assert.match(textOf(broken), /failed to parse the mission file 'broken\.miz'/);
  const next = await ok("open_miz", { path: writeMission("known2.miz", known) });
  assert.deepEqual([next.skipped_content, next.unknown_types, next.repaired], [[], [], []]);
});

test("editor-saved missions open with no unknown types", { skip: !haveFixtures }, async () => {
  for (const name of ["LUNA", "big-formation", "Draw_tool_test"]) {
    const opened = await ok("open_miz", { path: join(fixtures, name + ".miz") });
    assert.deepEqual(opened.unknown_types, [], name);
    assert.deepEqual(opened.skipped_content, [], name);
  }
});

test("a new vehicle carries the editor's default ammunition; one of a type with none carries no ammo key", async () => {
  const { mission_id } = await ok("new_miz", { terrain: "Caucasus" });
  const place = (vehicle_type, name) => ok("add_vehicle_group", { mission_id, coalition: "blue", country: "USA",
    vehicle_type, name, position: { x: -10000.0, y: 300000.0 } });
  await place("2B11 mortar", "Mortars");
  await place("Hummer", "Cars");
  const saved = join(scratch, "vehicles.miz");
  await ok("save_miz", { mission_id, path: saved });
  const again = await ok("open_miz", { path: saved });
  const vehicles = await ok("get_raw_lua", { mission_id: again.mission_id, path: "coalition.blue.country[1].vehicle.group" });
  const units = Object.values(vehicles).map((g) => g.units["1"] ?? g.units[0]);
  const mortar = units.find((u) => u.type === "2B11 mortar"), car = units.find((u) => u.type === "Hummer");
  assert.deepEqual(mortar.ammo, { WS: { 1: { LN: { 1: { PL: { 1: { ammo_capacity: 20, name: "2A60_120", virtualStwID: 1 } } } } } } });
  assert.equal(car.ammo, undefined);

  const bad = await call("add_vehicle_group", { mission_id, coalition: "blue", country: "USA", vehicle_type: "Hover Tank",
                                                name: "Nope", position: { x: -10000.0, y: 300000.0 } });
  assert.ok(bad.isError);
  assert.match(textOf(bad), /Nothing was changed\.|Unknown vehicle type/);
});
