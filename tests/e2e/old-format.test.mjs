// End-to-end: a mission whose file stores its names as dictionary keys (below version 19) is saved in that
// format; the tools answer with the names' texts, and refuse on texts.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { copyFileSync, existsSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { sharedFixtures, makeScratch, serverEnv, connectClient, closeAll, textOf, zip, unzipped } from "./support.mjs";

let client;
let scratch;

before(async () => {
  scratch = makeScratch("wendral-old-format-");
  client = await connectClient({ name: "wendral-old-format", env: serverEnv(scratch, { DCS_INSTALL_PATH: join(scratch, "no-install") }) });
});

after(() => closeAll([client], scratch));

const call = (name, args) => client.callTool({ name, arguments: args });
async function ok(name, args) {
  const r = await call(name, args);
  assert.ok(!r.isError, `${name} refused: ${textOf(r)}`);
  return r.structuredContent?.result ?? r.structuredContent;
}

// The members of a saved mission file, name to text.
const members = (path) => Object.fromEntries(unzipped(path));

const NAME_KEY = /^DictKey_(GroupName|UnitName|WptName)_\d+$/;
// Every `name` a mission text stores, in order.
const namesIn = (mission) => [...mission.matchAll(/\["name"\] ?= ?"((?:[^"\\]|\\.)*)"/g)].map((m) => m[1]);
// The name keys of a dictionary text, key to text.
const nameEntries = (dictionary) =>
  Object.fromEntries([...dictionary.matchAll(/\["(DictKey_(?:GroupName|UnitName|WptName)_\d+)"\] ?= ?"((?:[^"\\]|\\.)*)"/g)].map((m) => [m[1], m[2]]));
const maxDictId = (mission) => Number(mission.match(/\["maxDictId"\] ?= ?(\d+)/)[1]);

const MISSION = `mission = {
  ["version"] = 16, ["theatre"] = "Caucasus", ["currentKey"] = 1, ["start_time"] = 28800, ["maxDictId"] = 30,
  ["descriptionText"] = "DictKey_descriptionText_1", ["descriptionNeutralsTask"] = "DictKey_descriptionNeutralsTask_2",
  ["date"] = { ["Year"] = 2016, ["Month"] = 6, ["Day"] = 21 }, ["failures"] = {}, ["forcedOptions"] = {},
  ["map"] = { ["centerX"] = 0, ["centerY"] = 0, ["zoom"] = 1000000 }, ["weather"] = { ["atmosphere_type"] = 0 },
  ["coalitions"] = { ["blue"] = { [1] = 2 }, ["red"] = { [1] = 0 }, ["neutrals"] = {} },
  ["coalition"] = {
    ["blue"] = { ["name"] = "blue", ["bullseye"] = { ["x"] = 5, ["y"] = 6 },
      ["country"] = { [1] = { ["id"] = 2, ["name"] = "USA",
        ["vehicle"] = { ["group"] = {
          [1] = { ["groupId"] = 1, ["name"] = "DictKey_GroupName_3", ["task"] = "Ground Nothing", ["x"] = -290000, ["y"] = 630000,
            ["units"] = { [1] = { ["unitId"] = 1, ["name"] = "DictKey_UnitName_4", ["type"] = "M-1 Abrams", ["skill"] = "Average",
                                  ["x"] = -290000, ["y"] = 630000, ["heading"] = 0 } },
            ["route"] = { ["points"] = { [1] = { ["x"] = -290000, ["y"] = 630000, ["alt"] = 0, ["type"] = "Turning Point",
                                                 ["action"] = "Off Road", ["speed"] = 0, ["name"] = "DictKey_WptName_5" } } } },
          [2] = { ["groupId"] = 2, ["name"] = "DictKey_GroupName_6", ["task"] = "Ground Nothing", ["x"] = -291000, ["y"] = 630000,
            ["units"] = { [1] = { ["unitId"] = 2, ["name"] = "DictKey_UnitName_7", ["type"] = "M-1 Abrams", ["skill"] = "Average",
                                  ["x"] = -291000, ["y"] = 630000, ["heading"] = 0 } },
            ["route"] = { ["points"] = { [1] = { ["x"] = -291000, ["y"] = 630000, ["alt"] = 0, ["type"] = "Turning Point",
                                                 ["action"] = "Off Road", ["speed"] = 0, ["name"] = "DictKey_WptName_8" } } } } } } } } },
    ["red"] = { ["name"] = "red", ["bullseye"] = { ["x"] = 1, ["y"] = 1 }, ["country"] = { [1] = { ["id"] = 0, ["name"] = "Russia" } } },
  },
}
`;
const DICTIONARY = `dictionary = { ["DictKey_descriptionText_1"] = "Briefing", ["DictKey_descriptionNeutralsTask_2"] = "",
  ["DictKey_GroupName_3"] = "Alpha", ["DictKey_UnitName_4"] = "Alpha-1", ["DictKey_WptName_5"] = "",
  ["DictKey_GroupName_6"] = "Bravo", ["DictKey_UnitName_7"] = "Bravo-1", ["DictKey_WptName_8"] = "Hold" }
`;

function writeMission(name) {
  const path = join(scratch, name);
  writeFileSync(path, zip([
    ["mission", MISSION],
    ["warehouses", 'warehouses = { ["airports"] = {}, ["warehouses"] = {} }\n'],
    ["l10n/DEFAULT/dictionary", DICTIONARY],
    ["theatre", "Caucasus"],
  ]));
  return path;
}

test("an old file opened, edited and saved keeps its names as keys; the tools show and check the texts", async () => {
  const opened = await ok("open_miz", { path: writeMission("v16.miz") });
  assert.ok(!opened.editor_open_changes.some((c) => c.step === "old_names"), JSON.stringify(opened.editor_open_changes));
  const id = opened.mission_id;
  const listed = (await ok("list_groups", { mission_id: id })).map((g) => g.name);
  assert.deepEqual(listed, ["Alpha", "Bravo"]);
  assert.deepEqual((await ok("find_groups_by_name", { mission_id: id, name_substring: "Bra" })).map((g) => g.name), ["Bravo"]);
  assert.equal((await ok("get_group", { mission_id: id, group_id: 2 })).name, "Bravo");

  // A name another group holds is refused on its text, and nothing changes; a key is no name a group holds.
  const before = await ok("get_raw_lua", { mission_id: id, path: "coalition" });
  const taken = await call("modify_group", { mission_id: id, group_id: 1, name: "Bravo" });
  assert.ok(taken.isError);
  assert.match(textOf(taken), /'Bravo'/);
  assert.doesNotMatch(textOf(taken), /DictKey_/);
  assert.deepEqual(await ok("get_raw_lua", { mission_id: id, path: "coalition" }), before);
  await ok("modify_group", { mission_id: id, group_id: 1, name: "DictKey_GroupName_6" });
  await ok("modify_group", { mission_id: id, group_id: 1, name: "Charlie" });
  const added = await ok("add_vehicle_group", { mission_id: id, coalition: "blue", country: "USA", vehicle_type: "M-1 Abrams",
                                                name: "Delta", position: { x: -292000, y: 630000 } });
  await ok("add_waypoint", { mission_id: id, group_id: 2, position: { x: -291500, y: 630500 } });
  assert.deepEqual((await ok("list_groups", { mission_id: id })).map((g) => g.name), ["Charlie", "Bravo", "Delta"]);

  const path = join(scratch, "v16-saved.miz");
  const saved = await ok("save_miz", { mission_id: id, path });
  for (const step of saved.editor_save_changes ?? [])
    for (const sentence of step.changes) assert.doesNotMatch(sentence, /DictKey_(GroupName|UnitName|WptName)/, step.step);
  const file = members(path);
  assert.match(file.mission, /\["version"\] ?= ?16\b/);
  // The raw table of the saved file is the file's: every group, unit and waypoint named by a key.
  const again = await ok("open_miz", { path });
  const stored = Object.values(await ok("get_raw_lua", { mission_id: again.mission_id, path: "coalition.blue.country[1].vehicle.group" }));
  const names = stored.flatMap((g) => [g.name, ...Object.values(g.units).map((u) => u.name), ...Object.values(g.route.points).map((p) => p.name)]);
  assert.equal(names.length, 10);
  for (const n of names) assert.match(n, NAME_KEY);
  const dictionary = nameEntries(file["l10n/DEFAULT/dictionary"]);
  // The file's keys with their texts (the renamed one with its new text), then the new ones from the counter.
  assert.equal(dictionary.DictKey_GroupName_3, "Charlie");
  assert.equal(dictionary.DictKey_UnitName_4, "Alpha-1");
  assert.equal(dictionary.DictKey_GroupName_6, "Bravo");
  assert.equal(dictionary.DictKey_WptName_8, "Hold");
  const newKeys = Object.keys(dictionary).filter((k) => Number(k.split("_").pop()) > 30);
  const newOf = (label, text) => newKeys.filter((k) => k.startsWith(`DictKey_${label}_`) && dictionary[k] === text);
  assert.equal(newOf("GroupName", "Delta").length, 1, JSON.stringify(dictionary));
  assert.equal(newOf("UnitName", "Delta-1").length, 1, JSON.stringify(dictionary));
  assert.equal(maxDictId(file.mission), 30 + newKeys.length);
  assert.ok(newKeys.some((k) => k.startsWith("DictKey_WptName_") && dictionary[k] === ""), JSON.stringify(dictionary));
  assert.deepEqual(names.filter((n) => !(n in dictionary)), []);
  assert.deepEqual(Object.keys(dictionary).filter((k) => !names.includes(k)), [], "no key is left that nothing names");

  // The saved file opens with its texts, and a deleted group's keys leave the dictionary.
  assert.deepEqual((await ok("list_groups", { mission_id: again.mission_id })).map((g) => g.name), ["Charlie", "Bravo", "Delta"]);
  await ok("delete_group", { mission_id: again.mission_id, group_id: 2 });
  const second = join(scratch, "v16-deleted.miz");
  await ok("save_miz", { mission_id: again.mission_id, path: second });
  const left = members(second);
  const keys = nameEntries(left["l10n/DEFAULT/dictionary"]);
  for (const gone of ["DictKey_GroupName_6", "DictKey_UnitName_7", "DictKey_WptName_8"]) assert.ok(!(gone in keys), gone);
  assert.equal(maxDictId(left.mission), maxDictId(file.mission));
});

test("bad input to the renaming tool on an old file changes nothing", async () => {
  const opened = await ok("open_miz", { path: writeMission("v16-bad.miz") });
  const id = opened.mission_id;
  const before = await ok("get_raw_lua", { mission_id: id, path: "coalition" });
  for (const args of [{ group_id: 99, name: "X" }, { group_id: 1, name: 7 }, { group_id: 1, name: "Bravo" }]) {
    const r = await call("modify_group", { mission_id: id, ...args });
    assert.ok(r.isError, JSON.stringify(args));
  }
  assert.deepEqual(await ok("get_raw_lua", { mission_id: id, path: "coalition" }), before);
});

const FIXTURES = join(sharedFixtures, "miz");
test("a shared mission below version 19 saved with no edit holds the file's names and name entries", { skip: !existsSync(FIXTURES) && "no shared missions" }, async () => {
  const source = join(FIXTURES, "LUNA.miz");
  const copy = join(scratch, "LUNA.miz");
  copyFileSync(source, copy);
  const opened = await ok("open_miz", { path: copy });
  assert.ok(!opened.editor_open_changes.some((c) => c.step === "old_names"));
  const saved = join(scratch, "LUNA-saved.miz");
  await ok("save_miz", { mission_id: opened.mission_id, path: saved });
  const file = members(source), written = members(saved);
  assert.deepEqual(namesIn(written.mission).sort(), namesIn(file.mission).sort());
  assert.deepEqual(nameEntries(written["l10n/DEFAULT/dictionary"]), nameEntries(file["l10n/DEFAULT/dictionary"]));
  assert.equal(maxDictId(written.mission), maxDictId(file.mission));
});
