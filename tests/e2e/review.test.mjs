// End-to-end: names shown as the editor shows them, raw writes held to their sections, references that point
// at nothing, country lists, start-day clamping, geometry and airbase texts, list results and the Missions listing.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { existsSync, mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import {
  sharedFixtures, makeScratch, serverEnv, connectClient, closeAll, textOf, savedMission, unzipped, zip,
} from "./support.mjs";

const fixtures = join(sharedFixtures, "miz");
const fixture = (name) => join(fixtures, name + ".miz");
const haveFixtures = existsSync(fixtures);

let client;
let scratch;

before(async () => {
  scratch = makeScratch("wendral-review-");
  client = await connectClient({ name: "wendral-review", env: serverEnv(scratch) });
});

after(() => closeAll([client], scratch));

const call = (name, args) => client.callTool({ name, arguments: args });

async function ok(name, args) {
  const r = await call(name, args);
  assert.ok(!r.isError, `${name} refused: ${textOf(r)}`);
  return r.structuredContent?.result ?? r.structuredContent;
}

const openFixture = async (name) => (await ok("open_miz", { path: fixture(name) })).mission_id;
const newMission = async (terrain = "Caucasus") => (await ok("new_miz", { terrain })).mission_id;
const raw = (mission_id, path) => ok("get_raw_lua", { mission_id, path });
const dirty = async (mission_id) => (await ok("get_mission_info", { mission_id })).dirty;

test("names stored as dictionary keys are listed, searched and named by their text", { skip: !haveFixtures }, async () => {
  for (const name of ["LUNA", "TTI_GC_SC_1.68a", "SierraHotel_Training_Mission_04"]) {
    const id = await openFixture(name);
    const groups = await ok("list_groups", { mission_id: id });
    assert.ok(groups.length > 0, name);
    assert.deepEqual(groups.filter((g) => g.name.startsWith("DictKey_")), [], name);
    const v = await ok("validate", { mission_id: id });
    assert.doesNotMatch(JSON.stringify(v), /DictKey_/, name);
    const first = await ok("get_group", { mission_id: id, group_id: groups[0].group_id });
    assert.equal(first.name, groups[0].name, name);
    assert.doesNotMatch(JSON.stringify(first), /DictKey_(Group|Unit|Wpt)Name_/, name);
    // The raw table read shows what the save writes: an old file's names as the dictionary keys it stores them as.
    const side = groups[0].coalition === "neutral" ? "neutrals" : groups[0].coalition;
    assert.match(JSON.stringify(await raw(id, `coalition.${side}`)), /DictKey_(Group|Unit)Name_/, name);
  }
  const id = await openFixture("SierraHotel_Training_Mission_04");
  const found = await ok("find_groups_by_name", { mission_id: id, name_substring: "MiG-29S" });
  assert.deepEqual(found.map((g) => g.name).sort(), ["MiG-29S MinVody", "MiG-29S Senaki-Kolkhi"]);
});

test("set_raw_lua refuses what a section's model cannot hold and leaves the mission unchanged", { skip: !haveFixtures }, async () => {
  const cases = [
    ["weather.season.temperature", "hot", /weather\.season\.temperature must be a number, got string 'hot'/],
    ["weather.wind.atGround.speed", "abc", /weather\.wind\.atGround\.speed must be a number, got string 'abc'/],
    ["weather.clouds.density", { a: 1 }, /weather\.clouds\.density must be a number, got table/],
    ["weather.visibility.distance", -1, /weather\.visibility\.distance must be at least 0, got -1/],
    ["weather.enable_fog", 3, /weather\.enable_fog must be a boolean, got integer 3/],
    ["weather..clouds", 5, /weather\.clouds must be a table of its own keys, got integer 5/],
    ["weather.nonexistentkey", 1, /does not keep that path/],
    ["weather.clouds", { density: 3, foo: 1 }, /does not keep 'weather\.clouds\.foo'/],
    ["forcedOptions.labels", "x", /forcedOptions\.labels must be a number or a boolean, got string 'x'/],
    ["forcedOptions.noSuchOption", true, /does not keep that path/],
    ["groundControl.isPilotControlVehicles", "yes", /must be a boolean, got string 'yes'/],
    ["triggers.zones[1].radius", "big", /triggers\.zones\[1\]\.radius must be a number of at least 0/],
    ["triggers.zones[1].type", 2, /triggers\.zones\[1\] is a four-point zone \(type 2\) and needs verticies/],
    ["triggers.zones[1].type", 5, /triggers\.zones\[1\]\.type must be 0 \(a circle\) or 2 \(four points\)/],
  ];
  const id = await openFixture("LUNA");
  const sections = ["weather", "forcedOptions", "groundControl", "triggers"];
  const before = {};
  for (const s of sections) before[s] = await raw(id, s);
  for (const [path, value, want] of cases) {
    const r = await call("set_raw_lua", { mission_id: id, path, value });
    assert.equal(r.isError, true, `${path} = ${JSON.stringify(value)} was written`);
    assert.match(textOf(r), want, path);
    assert.match(textOf(r), /The section is unchanged\./, path);
    assert.equal(await dirty(id), false, path);
  }
  for (const s of sections) assert.deepEqual(await raw(id, s), before[s], s);
  // Values of the model's kinds are written; a real distance, a known option, a circle's radius.
  for (const [path, value] of [["weather.visibility.distance", 5000], ["forcedOptions.labels", 2],
                               ["triggers.zones[1].radius", 750.5], ["weather.season.temperature", 12.5]]) {
    const r = await ok("set_raw_lua", { mission_id: id, path, value });
    assert.equal(r.warning, undefined, path);
  }
});

test("null where kestrix cannot hold nil gives its own sentence, and the description names both places", { skip: !haveFixtures }, async () => {
  const id = await openFixture("g-effect-sim");
  await ok("set_raw_lua", { mission_id: id, path: "forcedOptions.labels", value: 1 });
  const cases = [
    ["weather.halo.preset",
     "set_raw_lua did not write 'weather.halo.preset': kestrix cannot hold 'weather.halo.preset' as nil -- it " +
       "would be saved as the text 'None'. Write one of its values instead. weather.halo.preset 'off' is no halo. " +
       "The section is unchanged."],
    ["forcedOptions.labels",
     "set_raw_lua did not write 'forcedOptions.labels': kestrix cannot hold it as nil (the enforced options keep " +
       "their labels as a value: 0 is no labels), so null cannot remove it. Write one of its values instead. The " +
       "section is unchanged."],
  ];
  for (const [path, want] of cases) {
    const r = await call("set_raw_lua", { mission_id: id, path, value: null });
    assert.equal(r.isError, true, path);
    assert.equal(textOf(r), "Error executing tool set_raw_lua: " + want);
  }
  const { tools } = await client.listTools();
  const doc = tools.find((t) => t.name === "set_raw_lua").description;
  assert.match(doc, /weather\.halo\.preset and forcedOptions\.labels cannot be held as nil/);
});

test("removing zones that triggers still name is read back as a removal and warned of", { skip: !haveFixtures }, async () => {
  const id = await openFixture("LUNA");
  const zones = await raw(id, "triggers.zones");
  const count = Object.keys(zones).length;
  assert.equal(count, 9);
  assert.deepEqual((await ok("validate", { mission_id: id })).warnings, []);

  // One zone removed: the list shifts, and the write still took effect.
  const one = await ok("set_raw_lua", { mission_id: id, path: "triggers.zones[1]", value: null });
  assert.doesNotMatch(one.warning ?? "", /did not take effect/);
  assert.equal(Object.keys(await raw(id, "triggers.zones")).length, count - 1);
  const firstId = zones["1"].zoneId;
  const named = (await ok("validate", { mission_id: id })).errors.filter((w) => w.includes(`names zone ${firstId},`));
  assert.ok(named.length > 0, "validate names what still names the removed zone");
  assert.match(one.warning, new RegExp(`names zone ${firstId}, which is not in the mission`));

  // Every zone removed: each reference left is listed, after the read-back's own sentence.
  const all = await ok("set_raw_lua", { mission_id: id, path: "triggers.zones", value: null });
  assert.match(all.warning, /^Write did not take effect: read-back shows \{\} instead of null\. After this write, these name what is not in the mission: Trigger \d+ /);
  const v = await ok("validate", { mission_id: id });
  // A rule naming a zone the mission lacks is an error of validate, as it is of the report.
  assert.equal(v.ok, false);
  assert.ok(v.errors.filter((w) => /names zone \d+, which is not in the mission\.$/.test(w)).length >= 11);
});

test("two zones with one id are an error of validate, and a raw write that would make them is refused", { skip: !haveFixtures }, async () => {
  const opened = await openFixture("LUNA");
  const zones = await raw(opened, "triggers.zones");
  assert.equal((await ok("validate", { mission_id: opened })).errors.length, 0);
  const whole = await savedMission(call, opened, scratch);
  const refusal = await call("set_raw_lua", { mission_id: opened, path: "triggers.zones[2].zoneId", value: zones["1"].zoneId });
  assert.equal(refusal.isError, true);
  assert.match(textOf(refusal), new RegExp(`triggers\\.zones\\[2\\]\\.zoneId ${zones["1"].zoneId} is zone '${zones["1"].name}''s id`));
  assert.deepEqual(await savedMission(call, opened, scratch), whole);
  // A file that holds two zones of one id.
  const members = unzipped(fixture("LUNA"), { bytes: true }).map(([name, bytes]) =>
    name === "mission"
      ? [name, Buffer.from(bytes.toString("utf8").replace(`["zoneId"] = ${zones["2"].zoneId},`, `["zoneId"] = ${zones["1"].zoneId},`))]
      : [name, bytes]);
  const path = join(scratch, "two-zone-ids.miz");
  writeFileSync(path, zip(members));
  const id = (await ok("open_miz", { path })).mission_id;
  const v = await ok("validate", { mission_id: id });
  assert.equal(v.ok, false);
  // Beside it, each rule naming the zone id that is gone.
  assert.equal(v.errors[0],
    `Duplicate zone id ${zones["1"].zoneId}: '${zones["1"].name}' and '${zones["2"].name}'. What names the zone by ` +
      "its id finds only one of them; give each zone its own id.");
  const gone = new RegExp(`names zone ${zones["2"].zoneId}, which is not in the mission\\.$`);
  assert.ok(v.errors.length > 1);
  assert.deepEqual(v.errors.slice(1).filter((e) => !gone.test(e)), []);
});

test("a country listed on two sides stays on the side of its units, once, and moves whole", { skip: !haveFixtures }, async () => {
  const opened = await ok("open_miz", { path: fixture("SierraHotel_Training_Mission_04") });
  const id = opened.mission_id;
  assert.deepEqual(opened.repaired.filter((r) => r.what === "country_list").map((r) => [r.side, r.value]), [["red", 1]]);
  const listed = async (side) => Object.values(await raw(id, `coalitions.${side}`)).filter((v) => v === 1).length;
  assert.deepEqual([await listed("blue"), await listed("red")], [1, 0]);
  const moved = await ok("set_country_coalition", { mission_id: id, country: "Ukraine", coalition: "red" });
  assert.equal(moved.units_moved, 13);
  assert.deepEqual([await listed("blue"), await listed("red")], [0, 1]);
});

test("a file's neutrals listed without a neutral side table are neutral, and a move to neutral joins them", { skip: !haveFixtures }, async () => {
  // LUNA has no neutral side table, though its lists of ids name 67 countries under neutrals: those are neutral.
  const id = await openFixture("LUNA");
  const info = async () => (await ok("get_mission_info", { mission_id: id })).mission;
  const listed = async (side) => Object.values(await raw(id, `coalitions.${side}`));
  const before = await info();
  const neutrals = await listed("neutrals");
  assert.equal(neutrals.length, 67);
  assert.deepEqual(Object.keys(before.country_roster), ["blue", "red", "neutral", "assignable"]);
  assert.equal(before.country_roster.neutral.length, 67);
  assert.ok(before.country_roster.neutral.includes("Ukraine"));
  assert.ok(!before.country_roster.assignable.includes("Ukraine"));
  assert.ok(before.country_roster.blue.includes("Georgia"));

  const moved = await ok("set_country_coalition", { mission_id: id, country: "Georgia", coalition: "neutral" });
  assert.deepEqual([moved.previous_coalition, moved.moved], ["blue", true]);
  const after = await info();
  assert.ok(after.country_roster.neutral.includes("Georgia") && after.country_roster.neutral.includes("Ukraine"));
  // The side's country list is the table the file holds, keyed from 1.
  assert.deepEqual(Object.entries(await raw(id, "coalition.neutrals.country")).map(([k, c]) => [k, c.name]),
    [["1", "Georgia"]]);
  assert.deepEqual(await listed("neutrals"), [...neutrals, 16]);
  assert.ok(!after.country_roster.blue.includes("Georgia"));
  assert.ok(!(await listed("blue")).includes(16));

  // A country the lists name under neutrals is moved from there, and is listed on its new side only.
  const ukraine = await ok("set_country_coalition", { mission_id: id, country: "Ukraine", coalition: "red" });
  assert.deepEqual([ukraine.added_to_mission, ukraine.previous_coalition, ukraine.moved], [false, "neutral", true]);
  const all = [...(await listed("blue")), ...(await listed("red")), ...(await listed("neutrals"))];
  assert.equal(all.filter((v) => v === 1).length, 1);
  assert.ok((await info()).country_roster.red.includes("Ukraine"));
});

test("set_start_time names the day it moved to", async () => {
  const id = await newMission();
  const cases = [
    [{ year: 2024, month: 1, day: 31 }, {}, "2024-01-31", undefined],
    [{ month: 2 }, {}, "2024-02-29", "The day moved from 31 to 29 February 2024, the last day of that month, because February 2024 has no day 31. Pass day to set another."],
    [{ year: 1900 }, {}, "1900-02-28", "The day moved from 29 to 28 February 1900, the last day of that month, because February 1900 has no day 29. Pass day to set another."],
    [{ month: 3, day: 31 }, {}, "1900-03-31", undefined],
  ];
  for (const [args, , date, note] of cases) {
    const r = await ok("set_start_time", { mission_id: id, hour: 9, ...args });
    assert.equal(r.start_time.slice(0, 10), date, JSON.stringify(args));
    const notes = r.notes ?? [];
    assert.deepEqual(notes.filter((n) => n.startsWith("The day moved")), note ? [note] : [], JSON.stringify(args));
  }
});

test("geometry descriptions say grid north and planar distance, and headings outside 0-360 are refused", async () => {
  const { tools } = await client.listTools();
  const doc = (name) => tools.find((t) => t.name === name).description;
  for (const name of ["heading_between", "distance_between", "point_from_heading", "bearing_distance_from"]) {
    assert.match(doc(name), /grid north/, name);
    assert.match(doc(name), /up to about 1% across a map/, name);
    assert.doesNotMatch(doc(name), /under a metre|normalised into/, name);
  }
  const id = await newMission();
  const origin = { x: 0, y: 0 };
  for (const [heading, refused] of [[-90, true], [720.5, true], [360, false], [0, false], [359.5, false]]) {
    const r = await call("point_from_heading", { mission_id: id, origin, heading_deg: heading, distance_m: 1000 });
    assert.equal(r.isError === true, refused, `heading ${heading}: ${textOf(r)}`);
  }
});

test("an airbase refusal never lists nothing", async () => {
  for (const terrain of ["Caucasus", "Syria", "Kola", "Iraq", "MarianaIslandsWWII"]) {
    const id = await newMission(terrain);
    const r = await call("set_airbase_coalition", { mission_id: id, airdrome_id: 99999, coalition: "blue" });
    assert.equal(r.isError, true);
    const text = textOf(r);
    assert.doesNotMatch(text, /Available: \./, terrain);
    if (!text.includes("Available: "))
      assert.match(text, /the shipped airfield catalogue holds no airfields for this map/, terrain);
  }
});

test("a list result is sent whole as structuredContent, and an empty one as the block []", async () => {
  const empty = await newMission();
  const none = await call("list_groups", { mission_id: empty });
  assert.deepEqual(none.content, [{ type: "text", text: "[]" }]);
  assert.deepEqual(none.structuredContent, { result: [] });
  const found = await call("find_groups_by_name", { mission_id: empty, name_substring: "x" });
  assert.deepEqual(found.content, [{ type: "text", text: "[]" }]);
  if (!haveFixtures) return;
  const id = await openFixture("LUNA");
  const some = await call("list_groups", { mission_id: id });
  assert.equal(some.content.length, some.structuredContent.result.length);
  assert.deepEqual(JSON.parse(some.content[0].text), some.structuredContent.result[0]);
});

test("validate, open_miz and save_miz describe what this build does", async () => {
  const { tools } = await client.listTools();
  const doc = (name) => tools.find((t) => t.name === name).description;
  const validate = doc("validate");
  for (const point of [/naming a trigger zone, group, unit or resource that is not in the mission .* is an error/,
                       /a trigger zone attached to a unit that is gone are in warnings/, /conditions end in OR/,
                       /A goal holding an OR rule/, /Trigger zones sharing a name/])
    assert.match(validate, point);
  for (const name of ["open_miz", "save_miz"]) assert.doesNotMatch(doc(name), /removes each|repaired lists each/, name);
});

test("the Missions folder listing takes *.miz in any letter case and leaves out dot names", async () => {
  const missions = join(scratch, "DCS", "Missions");
  mkdirSync(missions, { recursive: true });
  const cases = [
    [[], "It contains no .miz files. Ask the user for the path."],
    [["STRIKE.MIZ", ".hidden.miz", "notes.txt", ".miz"], "It contains: STRIKE.MIZ. Ask the user which one, or pass one of these by name."],
    [["alpha.miz", "Bravo.Miz"], "It contains: Bravo.Miz, STRIKE.MIZ, alpha.miz. Ask the user which one, or pass one of these by name."],
  ];
  for (const [files, want] of cases) {
    for (const f of files) writeFileSync(join(missions, f), "x");
    const r = await call("open_miz", { path: "nope.miz" });
    assert.equal(r.isError, true);
    assert.ok(textOf(r).endsWith(` The DCS Missions folder is ${missions}. ${want}`), textOf(r));
  }
});
