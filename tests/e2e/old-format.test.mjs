// End-to-end: a mission whose file stores its names as dictionary keys (below version 19) is saved in that
// format; the tools answer with the names' texts, and refuse on texts.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { copyFileSync, existsSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { sharedFixtures, makeScratch, serverEnv, connectClient, closeAll, textOf, zip, unzipped, missionSections } from "./support.mjs";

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
                                                 ["action"] = "Off Road", ["speed"] = 0, ["ETA_locked"] = true,
                                                 ["name"] = "DictKey_WptName_5" } } } },
          [2] = { ["groupId"] = 2, ["name"] = "DictKey_GroupName_6", ["task"] = "Ground Nothing", ["x"] = -291000, ["y"] = 630000,
            ["units"] = { [1] = { ["unitId"] = 2, ["name"] = "DictKey_UnitName_7", ["type"] = "M-1 Abrams", ["skill"] = "Average",
                                  ["x"] = -291000, ["y"] = 630000, ["heading"] = 0 } },
            ["route"] = { ["points"] = { [1] = { ["x"] = -291000, ["y"] = 630000, ["alt"] = 0, ["type"] = "Turning Point",
                                                 ["action"] = "Off Road", ["speed"] = 0, ["ETA_locked"] = true,
                                                 ["name"] = "DictKey_WptName_8" } } } } } } } } },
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

// ---- keys through edits: statics' shared key, names in DEFAULT, the counter, clones' waypoints ----

// The small file with changes: the counter, the neutral side's task left out (the open then adds one), a name key
// moved from DEFAULT into a Russian dictionary only.
function writeVariant(name, { counter, noNeutralsTask = false, onlyRussian } = {}) {
  let mission = MISSION, dictionary = DICTIONARY;
  if (counter !== undefined) mission = mission.replace('["maxDictId"] = 30', `["maxDictId"] = ${counter}`);
  if (noNeutralsTask) {
    mission = mission.replace(' ["descriptionNeutralsTask"] = "DictKey_descriptionNeutralsTask_2",', "");
    dictionary = dictionary.replace(' ["DictKey_descriptionNeutralsTask_2"] = "",', "");
  }
  const members = [["mission", mission], ["warehouses", 'warehouses = { ["airports"] = {}, ["warehouses"] = {} }\n']];
  if (onlyRussian) {
    const entry = new RegExp(`\\s*\\["${onlyRussian}"\\] = "([^"]*)",?`);
    const text = dictionary.match(entry)[1];
    dictionary = dictionary.replace(entry, " ");
    members.push(["l10n/RU/dictionary", `dictionary = { ["${onlyRussian}"] = "${text}" }\n`]);
  }
  members.push(["l10n/DEFAULT/dictionary", dictionary], ["theatre", "Caucasus"]);
  const path = join(scratch, name);
  writeFileSync(path, zip(members));
  return path;
}

// Every group of a raw coalition table, with its units and route points.
const rawGroups = (coalition) =>
  Object.values(coalition).flatMap((side) => Object.values(side.country ?? {})).flatMap((country) =>
    ["plane", "helicopter", "vehicle", "ship", "static"].flatMap((category) =>
      Object.values(country[category]?.group ?? {}).map((g) => ({ category, group: g }))));

// A saved old file's keys are sound: every group and unit named by a key DEFAULT holds with the text the tools
// list (the reopened file lists the same groups), no number names two keys, and the counter is at or above
// every key. Answers the saved members, the DEFAULT name entries and the reopened session's raw groups.
async function expectSoundKeys(path, listed) {
  const file = members(path);
  const defaults = nameEntries(file["l10n/DEFAULT/dictionary"]);
  const numbers = new Map();
  for (const [name, text] of Object.entries(file)) {
    if (name !== "mission" && !/^l10n\/[^/]+\/(dictionary|mapResource)$/.test(name)) continue;
    for (const m of text.matchAll(/"((?:DictKey|ResKey)_[^"]*_(\d+))"/g)) {
      const keys = numbers.get(m[2]) ?? new Set();
      numbers.set(m[2], keys.add(m[1]));
    }
  }
  for (const [n, keys] of numbers) assert.equal(keys.size, 1, `${n} names ${[...keys].join(", ")}`);
  const highest = Math.max(...[...numbers.keys()].map(Number));
  assert.ok(BigInt(file.mission.match(/\["maxDictId"\] ?= ?(\d+)/)[1]) >= BigInt(highest), `the counter is below ${highest}`);
  const again = await ok("open_miz", { path });
  const relisted = await ok("list_groups", { mission_id: again.mission_id });
  assert.deepEqual(relisted.map((g) => [g.group_id, g.name]), listed.map((g) => [g.group_id, g.name]));
  const shown = Object.fromEntries(relisted.map((g) => [g.group_id, g.name]));
  const groups = rawGroups(await ok("get_raw_lua", { mission_id: again.mission_id, path: "coalition" }));
  for (const { group } of groups) {
    assert.match(group.name, NAME_KEY);
    assert.equal(defaults[group.name], shown[group.groupId], group.name);
    for (const unit of Object.values(group.units)) assert.ok(unit.name in defaults, `${unit.name} is not in DEFAULT`);
  }
  return { file, defaults, groups };
}

test("old file: a static shares its group's key through every rename, a clone's waypoints keep keys of their own, a counter below the keys is raised at open", async () => {
  const opened = await ok("open_miz", { path: writeVariant("v16-keys.miz", { counter: 4, noNeutralsTask: true }) });
  const id = opened.mission_id;
  assert.match(JSON.stringify(opened.editor_open_changes), /maxDictId 4 was raised to 8/);
  const placed = await ok("add_static", { mission_id: id, country: "USA", static_type: "FARP Tent", name: "Bunker",
                                          position: { x: -291500, y: 631500 }, terrain_check: false });
  const unit = placed.unit_id;
  await ok("modify_unit", { mission_id: id, unit_id: unit, name: "Store" });
  assert.equal((await ok("get_group", { mission_id: id, group_id: placed.group_id })).name, "Store");
  await ok("modify_group", { mission_id: id, group_id: placed.group_id, name: "Shed" });
  const clone = await ok("clone_group", { mission_id: id, group_id: 1, new_name: "Alpha copy" });
  await ok("delete_group", { mission_id: id, group_id: 1 });
  const listed = await ok("list_groups", { mission_id: id });
  const path = join(scratch, "v16-keys-saved.miz");
  await ok("save_miz", { mission_id: id, path });
  const { file, defaults, groups } = await expectSoundKeys(path, listed);
  // The open's own repair took the number after the file's highest key.
  assert.match(file.mission, /\["descriptionNeutralsTask"\] ?= ?"DictKey_descriptionNeutralsTask_9"/);
  const shed = groups.find((g) => g.group.groupId === placed.group_id).group;
  assert.equal(shed.units[1].name, shed.name);
  assert.equal(defaults[shed.name], "Shed");
  const copy = groups.find((g) => g.group.groupId === clone.group_id).group;
  assert.notEqual(copy.route.points[1].name, "DictKey_WptName_5");
  for (const gone of ["DictKey_GroupName_3", "DictKey_UnitName_4", "DictKey_WptName_5"])
    for (const [name, text] of Object.entries(file))
      if (name.startsWith("l10n/")) assert.ok(!text.includes(`"${gone}"`), `${name} holds ${gone}`);
});

test("old file: a name only another language held is renamed in DEFAULT too", async () => {
  const opened = await ok("open_miz", { path: writeVariant("v16-russian.miz", { onlyRussian: "DictKey_GroupName_6" }) });
  await ok("modify_group", { mission_id: opened.mission_id, group_id: 2, name: "Bravo two" });
  const listed = await ok("list_groups", { mission_id: opened.mission_id });
  const path = join(scratch, "v16-russian-saved.miz");
  await ok("save_miz", { mission_id: opened.mission_id, path });
  const { file, defaults } = await expectSoundKeys(path, listed);
  assert.equal(defaults.DictKey_GroupName_6, "Bravo two");
  assert.equal(nameEntries(file["l10n/RU/dictionary"]).DictKey_GroupName_6, "Bravo two");
});

test("old file: a counter near the top refuses at the call what it cannot number, and a static's shared name is checked among groups and units", async () => {
  const opened = await ok("open_miz", { path: writeVariant("v16-top.miz", { counter: "9223372036854775803" }) });
  const id = opened.mission_id;
  // Four numbers are left: the static's one key and the vehicle group's three (group, unit, waypoint).
  const placed = await ok("add_static", { mission_id: id, country: "USA", static_type: "FARP Tent", name: "Bunker",
                                          position: { x: -291500, y: 631500 }, terrain_check: false });
  const delta = (await ok("add_vehicle_group", { mission_id: id, coalition: "blue", country: "USA", vehicle_type: "M-1 Abrams", name: "Delta",
                                  position: { x: -292000, y: 630000 } })).group_id;
  const sections = ["coalition", "maxDictId", "descriptionBlueTask", "warehouses", "triggers", "trig", "drawings"];
  const before = await missionSections(call, id, sections);
  const past = (nothing) => new RegExp(`^The mission's key counter maxDictId is 9223372036854775803: 4 more keys can be ` +
    `numbered before the largest number it can hold \\(9223372036854775807\\), and this needs \\d+\\. ${nothing}`);
  for (const [tool, args, said] of [
    ["modify_unit", { unit_id: placed.unit_id, name: "Bravo" }, /'Bravo'/],
    ["modify_group", { group_id: placed.group_id, name: "Alpha-1" }, /'Alpha-1'/],
    ["add_static", { country: "USA", static_type: "FARP Tent", name: "Delta-1", position: { x: -291600, y: 631600 }, terrain_check: false }, /'Delta-1'/],
    ["add_static", { country: "USA", static_type: "FARP Tent", name: "Echo", position: { x: -291600, y: 631600 }, terrain_check: false },
     /^The mission's key counter maxDictId is 9223372036854775803: 4 more keys can be numbered before the largest number it can hold \(9223372036854775807\), and this needs 5\. Nothing was added\.$/],
    ["set_briefing", { blue_task: "Strike" }, /maxDictId is 9223372036854775803: .* this needs 5\. Nothing was changed\.$/],
    // A new route names new waypoints too: it is refused at the call.
    ["set_route", { group_id: delta, waypoints: [{ position: { x: -292000, y: 630000 } }, { position: { x: -291000, y: 630500 } }] },
     past("Nothing was changed\\.")],
  ]) {
    const r = await call(tool, { mission_id: id, ...args });
    assert.ok(r.isError, `${tool} ${JSON.stringify(args)}`);
    assert.match(textOf(r).replace(/^Error executing tool \S+: /, ""), said);
    assert.deepEqual(await missionSections(call, id, sections), before, `${tool} changed the mission`);
  }
  // The save numbers the four keys, up to the largest number.
  const path = join(scratch, "v16-top-saved.miz");
  await ok("save_miz", { mission_id: id, path });
  const file = members(path);
  assert.equal(BigInt(file.mission.match(/\["maxDictId"\] ?= ?(\d+)/)[1]), 9223372036854775807n);
  assert.match(file["l10n/DEFAULT/dictionary"], /\["DictKey_(GroupName|UnitName|WptName)_9223372036854775807"\]/);
});

const INSTALL = join(sharedFixtures, "dcs-install");
test("LUNA: a static renamed and placed shares its key, a clone's waypoints keep keys of their own after the source goes", { skip: !(existsSync(join(FIXTURES, "LUNA.miz")) && existsSync(INSTALL)) && "no LUNA.miz or partial install" }, async () => {
  // Cloning and deleting a group read the trigger definitions of the partial install: this test's calls go to a
  // server that has it.
  const plain = client;
  client = await connectClient({ name: "wendral-old-format-luna", env: serverEnv(scratch, { DCS_INSTALL_PATH: INSTALL }) });
  try {
    await lunaKeys();
  } finally {
    await client.close();
    client = plain;
  }
});

async function lunaKeys() {
  const copy = join(scratch, "LUNA-keys.miz");
  copyFileSync(join(FIXTURES, "LUNA.miz"), copy);
  const opened = await ok("open_miz", { path: copy });
  const id = opened.mission_id;
  const all = await ok("list_groups", { mission_id: id });
  const depot = all.find((g) => g.category === "static");
  await ok("modify_group", { mission_id: id, group_id: depot.group_id, name: "Renamed depot" });
  const placed = await ok("add_static", { mission_id: id, country: depot.country, static_type: "FARP Tent", name: "Placed tent",
                                          position: { x: -350800, y: 621800 }, terrain_check: false });
  const source = 19;  // its waypoints are DictKey_WptName_105..107
  const clone = await ok("clone_group", { mission_id: id, group_id: source });
  await ok("delete_group", { mission_id: id, group_id: source });
  const listed = await ok("list_groups", { mission_id: id });
  const path = join(scratch, "LUNA-keys-saved.miz");
  await ok("save_miz", { mission_id: id, path });
  const { defaults, groups } = await expectSoundKeys(path, listed);
  for (const [gid, text] of [[depot.group_id, "Renamed depot"], [placed.group_id, "Placed tent"]]) {
    const g = groups.find((x) => x.group.groupId === gid).group;
    assert.equal(g.units[1].name, g.name, text);
    assert.equal(defaults[g.name], text);
  }
  const copied = groups.find((x) => x.group.groupId === clone.group_id).group;
  for (const p of Object.values(copied.route.points)) assert.doesNotMatch(p.name, /^DictKey_WptName_10[5-7]$/);
}
