// End-to-end: the Mission Editor's opening changes on a hand-made old mission, each listed in open_miz's answer,
// and its save steps, each listed in save_miz's answer, with the preservation block.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { makeScratch, serverEnv, connectClient, closeAll, textOf, zip } from "./support.mjs";

let client;
let scratch;

before(async () => {
  scratch = makeScratch("wendral-emulation-");
  client = await connectClient({ name: "wendral-emulation", env: serverEnv(scratch, { DCS_INSTALL_PATH: join(scratch, "no-install") }) });
});

after(() => closeAll([client], scratch));

const call = (name, args) => client.callTool({ name, arguments: args });
async function ok(name, args) {
  const r = await call(name, args);
  assert.ok(!r.isError, `${name} refused: ${textOf(r)}`);
  return r.structuredContent?.result ?? r.structuredContent;
}

const FORMATION = (fi, vi, value) => `{ ["id"] = "WrappedAction", ["number"] = 1, ["auto"] = false, ["enabled"] = true,
  ["params"] = { ["action"] = { ["id"] = "Option", ["params"] = { ["name"] = 5, ["value"] = ${value},
  ["formationIndex"] = ${fi}, ["variantIndex"] = ${vi} } } } }`;

// A version 18 file: names as dictionary keys, a radio transmission without a text, no neutral task text,
// an F-16C_50 two-ship with a radio table and no datalinks, a formation option with its index keys, needModules.
const MISSION = `mission = {
  ["version"] = 18, ["theatre"] = "Caucasus", ["currentKey"] = 1, ["start_time"] = 28800, ["maxDictId"] = 40,
  ["descriptionText"] = "DictKey_descriptionText_1",
  ["needModules"] = { ["F-16C"] = "F-16C" },
  ["date"] = { ["Year"] = 2016, ["Month"] = 6, ["Day"] = 21 }, ["failures"] = {}, ["forcedOptions"] = {},
  ["map"] = { ["centerX"] = 0, ["centerY"] = 0, ["zoom"] = 1000000 },
  ["weather"] = { ["atmosphere_type"] = 0, ["clouds"] = { ["preset"] = "Preset3", ["iprecptns"] = 0 } },
  ["trigrules"] = { [1] = { ["comment"] = "Call", ["predicate"] = "triggerOnce", ["eventlist"] = "",
    ["rules"] = {}, ["actions"] = { [1] = { ["predicate"] = "a_radio_transmission", ["file"] = "", ["zone"] = 1,
      ["loop"] = false, ["power"] = 10, ["modulation"] = 0, ["frequency"] = 124 } } } },
  ["trig"] = { ["actions"] = { [1] = "a_out_text_delay(\\"x\\", 10);" }, ["conditions"] = { [1] = "return(true)" },
    ["flag"] = { [1] = true }, ["func"] = {}, ["funcStartup"] = {}, ["events"] = {}, ["custom"] = {}, ["customStartup"] = {} },
  ["coalitions"] = { ["blue"] = { [1] = 2 }, ["red"] = { [1] = 0 }, ["neutrals"] = {} },
  ["coalition"] = {
    ["blue"] = { ["name"] = "blue", ["bullseye"] = { ["x"] = 5, ["y"] = 6 },
      ["country"] = { [1] = { ["id"] = 2, ["name"] = "USA",
        ["plane"] = { ["group"] = { [1] = { ["groupId"] = 1, ["name"] = "DictKey_GroupName_2", ["x"] = 0, ["y"] = 0,
          ["tasks"] = { [1] = ${FORMATION(4, 2, 4)} },
          ["units"] = {
            [1] = { ["unitId"] = 1, ["name"] = "DictKey_UnitName_3", ["type"] = "F-16C_50", ["skill"] = "High",
                    ["x"] = 0, ["y"] = 0, ["callsign"] = { [1] = 1, [2] = 1, [3] = 1, ["name"] = "Enfield11" }, ["dataCartridge"] = { ["GroupsPoints"] = {} },
                    ["Radio"] = { [1] = { ["channels"] = { [1] = 305 } } } },
            [2] = { ["unitId"] = 2, ["name"] = "DictKey_UnitName_4", ["type"] = "F-16C_50", ["skill"] = "High",
                    ["x"] = 0, ["y"] = 0, ["callsign"] = { [1] = 1, [2] = 1, [3] = 2, ["name"] = "Enfield12" }, ["dataCartridge"] = { ["GroupsPoints"] = {} } } },
          ["route"] = { ["points"] = { [1] = { ["x"] = 0, ["y"] = 0, ["name"] = "DictKey_WptName_5",
            ["type"] = "Turning Point", ["action"] = "Turning Point", ["alt"] = 2000, ["speed"] = 200 } } } } } } } } },
    ["red"] = { ["name"] = "red", ["bullseye"] = { ["x"] = 1, ["y"] = 1 }, ["country"] = { [1] = { ["id"] = 0, ["name"] = "Russia" } } },
  },
}
`;

const DICTIONARY = `dictionary = { ["DictKey_descriptionText_1"] = "Briefing", ["DictKey_GroupName_2"] = "Viper",
  ["DictKey_UnitName_3"] = "Viper-1", ["DictKey_UnitName_4"] = "Viper-2", ["DictKey_WptName_5"] = "Start" }
`;

function writeMission(name, text = MISSION, dictionary = DICTIONARY) {
  const path = join(scratch, name);
  writeFileSync(path, zip([
    ["mission", text],
    ["options", "options = {}\n"],
    ["warehouses", 'warehouses = { ["airports"] = {}, ["warehouses"] = {} }\n'],
    ["l10n/DEFAULT/dictionary", dictionary],
    ["theatre", "Caucasus"],
  ]));
  return path;
}

const stepsOf = (changes) => changes.map((c) => c.step);
const raw = (mission_id, path) => ok("get_raw_lua", { mission_id, path });
const FLIGHT = "coalition.blue.country[1].plane.group[1]";

test("an old file opens with the editor's opening changes, each step listing what it changed", async () => {
  const opened = await ok("open_miz", { path: writeMission("old.miz") });
  const changes = opened.editor_open_changes;
  // The names stay the dictionary keys the file stores them as: no opening change of the file's.
  assert.deepEqual(stepsOf(changes), ["radio_texts", "neutrals_task", "radios", "property_defaults", "datalinks"]);
  assert.equal(opened.editor_open_failures, undefined, "no step failed");
  const byStep = Object.fromEntries(changes.map((c) => [c.step, c.changes]));
  assert.deepEqual(byStep.radio_texts, ["trigger 1 'Call': a radio transmission without a text took the empty text key 'DictKey_ActionText_41'"]);
  assert.deepEqual(byStep.neutrals_task, ["the neutral side's task took the empty text key 'DictKey_descriptionNeutralsTask_42'"]);
  assert.equal(byStep.datalinks.filter((s) => /took the editor's datalink tables/.test(s)).length, 2);

  // The survey names the keys no tool reads, each path once with its occurrences; the save writes them back.
  const survey = opened.unmodelled_keys;
  assert.equal(survey.available, true);
  assert.deepEqual(survey.not_modelled, [{ path: "coalition.blue.country.#.plane.group.#.units.#.dataCartridge", occurrences: 2 }]);
  assert.equal(survey.not_modelled_occurrences, 2);
  assert.match(survey.note, /^WHAT WAS FOUND ON LOAD, NOT WHAT WILL BE LOST\. .*ALL OF THEM ARE WRITTEN BACK ON SAVE/);

  const id = opened.mission_id;
  // The raw table is the saved one, names as keys; the group tools show their texts.
  const flight = await raw(id, FLIGHT);
  assert.equal(flight.name, "DictKey_GroupName_2");
  assert.deepEqual(Object.values(flight.units).map((u) => u.name), ["DictKey_UnitName_3", "DictKey_UnitName_4"]);
  assert.equal(Object.values(flight.route.points)[0].name, "DictKey_WptName_5");
  const shown = await ok("get_group", { mission_id: id, group_id: 1 });
  assert.equal(shown.name, "Viper");
  assert.deepEqual(Object.values(shown.units).map((u) => u.name), ["Viper-1", "Viper-2"]);
  assert.equal(Object.values(shown.route.points)[0].name, "Start");
  const [lead, wing] = Object.values(flight.units);
  // Radio 1 keeps the file's channel 1 and takes the panel's other channels.
  assert.equal(lead.Radio["1"].channels["1"], 305);
  assert.ok(Object.keys(lead.Radio["1"].channels).length > 1);
  assert.equal(wing.Radio, undefined, "a unit without a radio table gets none");
  // Link16 teams: each unit lists the flight once, in order, with TDOA for the F-16C_50.
  for (const u of [lead, wing])
    assert.deepEqual(Object.values(u.datalinks.Link16.network.teamMembers), [{ missionUnitId: 1, TDOA: true }, { missionUnitId: 2, TDOA: true }]);
  assert.equal(lead.AddPropAircraft.STN_L16.length <= 5, true);
  assert.equal(lead.AddPropAircraft.VoiceCallsignLabel, "ED");

  const saved = join(scratch, "old-saved.miz");
  const answer = await ok("save_miz", { mission_id: id, path: saved });
  assert.deepEqual(stepsOf(answer.editor_save_changes).filter((s) => ["need_modules", "formation_values"].includes(s)),
                   ["need_modules", "formation_values"]);
  const formation = answer.editor_save_changes.find((c) => c.step === "formation_values").changes;
  assert.equal(answer.editor_save_changes.find((c) => c.step === "formation_values").count, 1);
  assert.deepEqual(formation, ["group 1 (plane) tasks: formation option value 4 became 262146; formationIndex and variantIndex left out"]);
  const pres = answer.preservation;
  assert.equal(pres.restored_values, 0);
  assert.ok(pres.not_restored_paths.includes("needModules"), JSON.stringify(pres));
  assert.match(pres.note, /restored_values is 0 by construction/);
  // The note names the reply's own fields.
  for (const field of pres.note.match(/\b[a-z]+(?:_[a-z]+)+\b/g) ?? [])
    if (/restored|save_changes/.test(field)) assert.ok(field in pres || field in answer, `${field}: ${pres.note}`);
  assert.equal(pres.surveyed_on_load_occurrences, 2);

  // The saved file holds the changes; its second open changes nothing more.
  const again = await ok("open_miz", { path: saved });
  assert.deepEqual(again.editor_open_changes, []);
  assert.deepEqual(await raw(again.mission_id, FLIGHT + ".units[1].dataCartridge"), { GroupsPoints: {} });
  const top = await raw(again.mission_id, "maxDictId");
  assert.equal(top, 42);
  const option = await raw(again.mission_id, FLIGHT + ".tasks[1].params.action.params");
  assert.deepEqual(option, { name: 5, value: 262146 });
  const action = await raw(again.mission_id, "trigrules[1].actions[1]");
  assert.equal(action.text, "DictKey_ActionText_41");
  assert.equal(action.KeyDict_text, "DictKey_ActionText_41");
  const second = await ok("save_miz", { mission_id: again.mission_id, path: join(scratch, "old-saved-2.miz") });
  assert.equal(second.editor_save_changes?.find((c) => c.step === "formation_values"), undefined);
});

test("a file of version 19 keeps its name keys; the other opening changes still run", async () => {
  const opened = await ok("open_miz", { path: writeMission("v19.miz", MISSION.replace('["version"] = 18', '["version"] = 19')) });
  assert.ok(!stepsOf(opened.editor_open_changes).includes("old_names"));
  const flight = await raw(opened.mission_id, FLIGHT);
  assert.equal(flight.name, "DictKey_GroupName_2");
});

test("bad input: an unknown session, a save to a path that is no .miz, a file that is no mission", async () => {
  const unknown = await call("save_miz", { mission_id: "nope", path: join(scratch, "x.miz") });
  assert.ok(unknown.isError);
  const opened = await ok("open_miz", { path: writeMission("bad-input.miz") });
  const wrong = await call("save_miz", { mission_id: opened.mission_id, path: join(scratch, "x.txt") });
  assert.ok(wrong.isError);
  assert.match(textOf(wrong), /Nothing was saved\.$/);
  const notZip = join(scratch, "plain.miz");
  writeFileSync(notZip, "mission = {}");
  const refused = await call("open_miz", { path: notZip });
  assert.ok(refused.isError);
  assert.match(textOf(refused), /not a zip archive/);
});
