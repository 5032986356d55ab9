// End-to-end: the bounds a request and the files the server reads are held to, through the official MCP client:
// a template of 20,000 units placed at once with the editor's names, template files past what one may hold
// refused naming the limit, a listing past the reply bound cut with its count, and empty, runaway or overlong
// names, types, trains and pylon numbers refused with the mission left as it was. The large files are written at
// test time.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { existsSync, mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { performance } from "node:perf_hooks";
import { makeScratch, serverEnv, connectClient, closeAll, session, sharedFixtures, textOf, savedMission, unzipped,
  zip } from "./support.mjs";

const MAX_REPLY = 4 * 1024 * 1024;
const install = join(sharedFixtures, "dcs-install");
const haveInstall = existsSync(join(install, "CoreMods", "aircraft"));

// A user's template of `count` vehicles in a square 20 m apart, as the editor writes one.
function template(name, count, type = "BTR-80") {
  const side = Math.ceil(Math.sqrt(count));
  const units = [];
  for (let i = 0; i < count; i++)
    units.push(`[${i + 1}] = { name = "${type}", dx = ${20 * Math.floor(i / side)}, dy = ${20 * (i % side)}, heading = 0 }`);
  return `[${JSON.stringify(name)}] = { type = "vehicle", country = 0, units = {\n${units.join(",\n")} } }`;
}
const templatesFile = (entries) => `templates = {\n${entries.join(",\n")}\n}\n`;

let scratch;
const clients = [];

// A server reading `file` as the user's templates and `profile` as the Saved Games folder, and the shared
// install when `withInstall`.
async function serve(name, { file, profile, withInstall = false } = {}) {
  const client = await connectClient({
    name,
    env: serverEnv(scratch, {
      DCS_INSTALL_PATH: withInstall ? install : join(scratch, "no-install"),
      DCS_TEMPLATES_FILE: undefined,
      DCS_USER_TEMPLATES_FILE: file,
      WENDRAL_MOD_EXPORT: undefined,
      ...(profile ? { DCS_SAVED_GAMES: profile } : {}),
    }),
  });
  clients.push(client);
  return session(client);
}

before(() => {
  scratch = makeScratch("wendral-e2e-bounds-");
});
after(() => closeAll(clients, scratch));

// The mission as the raw reads show it, to compare before and after a refusal.
const SECTIONS = ["coalition", "triggers", "trig", "drawings", "maxDictId"];
async function wholeMission(call, id) {
  const out = {};
  for (const path of SECTIONS) {
    const r = await call("get_raw_lua", { mission_id: id, path });
    assert.ok(!r.isError, textOf(r));
    out[path] = textOf(r);
  }
  return out;
}

test("a template of 20,000 units is placed at once, its units named as the editor names them, and saved", async () => {
  const file = join(scratch, "block.lua");
  writeFileSync(file, templatesFile([template("Block", 20000), template("Over", 20001), template("Pair", 2)]));
  const { call, ok, refused } = await serve("bounds-block", { file });
  const { mission_id: id } = await ok("new_miz", { terrain: "Caucasus" });
  // A unit elsewhere already named like the group's third unit: the names skip it, as the editor's do.
  const other = await ok("add_vehicle_group", {
    mission_id: id, coalition: "red", country: "Russia", vehicle_type: "BTR-80", name: "Other",
    position: { x: -250000, y: 640000 }, terrain_check: false });
  await ok("modify_unit", { mission_id: id, unit_id: other.unit_ids[0], name: "Block-3" });
  const t0 = performance.now();
  const placed = await ok("add_template_group", {
    mission_id: id, template: "Block", coalition: "red", country: "Russia", name: "Block",
    position: { x: -280000, y: 640000 }, terrain_check: false });
  const seconds = (performance.now() - t0) / 1000;
  assert.equal(placed.unit_count, 20000);
  assert.ok(seconds < 10, `20,000 units took ${seconds.toFixed(1)} s`);
  const expected = [];
  for (let n = 1; expected.length < 20000; n++) if (n !== 3) expected.push(`Block-${n}`);
  assert.deepEqual(placed.unit_names, expected);
  const ids = placed.unit_ids;
  assert.equal(new Set(ids).size, 20000);
  for (let i = 1; i < ids.length; i++) assert.equal(ids[i], ids[i - 1] + 1);
  await ok("save_miz", { mission_id: id, path: join(scratch, "block.miz") });

  // A template past the bound of units is refused by name, naming the bound; the mission stays as it was (a
  // mission of its own: the one above is past what one reply of its raw tables may hold).
  const { mission_id: small } = await ok("new_miz", { terrain: "Caucasus" });
  await ok("add_template_group", { mission_id: small, template: "Pair", coalition: "red", country: "Russia",
    name: "Pair", position: { x: -290000, y: 640000 }, terrain_check: false });
  const before = await wholeMission(call, small);
  await refused("add_template_group", {
    mission_id: small, template: "Over", coalition: "red", country: "Russia", name: "Over",
    position: { x: -290000, y: 640000 }, terrain_check: false },
  /^The template 'Over' holds 20001 units, more than the 20000 a template may hold, so it was not loaded\. Nothing was built\.$/);
  assert.deepEqual(await wholeMission(call, small), before);
  const listed = await ok("list_templates", {});
  assert.deepEqual(listed.templates.map((t) => t.name).sort(), ["Block", "Pair"]);
  assert.deepEqual(listed.refused, ["The template 'Over' holds 20001 units, more than the 20000 a template may hold, so it was not loaded"]);
});

test("a template file past the templates or units a file may hold is not read, and says so", async () => {
  const cases = [
    ["many", Array.from({ length: 10001 }, (_, i) => template(`T${i}`, 1)),
      /^templates-many\.lua \(user\) holds 10001 templates, more than the 10000 a template file may hold, so none of it was read$/],
    ["units", Array.from({ length: 6 }, (_, i) => template(`U${i}`, 20000)),
      /^templates-units\.lua \(user\) holds 120000 template units, more than the 100000 a template file may hold, so none of it was read$/],
  ];
  for (const [label, entries, pattern] of cases) {
    const file = join(scratch, `templates-${label}.lua`);
    writeFileSync(file, templatesFile(entries));
    const { ok, refused } = await serve(`bounds-${label}`, { file });
    const listed = await ok("list_templates", {});
    assert.equal(listed.count, 0, label);
    assert.equal(listed.refused.length, 1, label);
    assert.match(listed.refused[0], pattern);
    assert.match(listed.reason, pattern);
    const { mission_id: id } = await ok("new_miz", { terrain: "Caucasus" });
    const text = await refused("add_template_group", {
      mission_id: id, template: "T1", coalition: "red", country: "Russia", name: "G", position: { x: -280000, y: 640000 } });
    assert.ok(text.includes(listed.refused[0]), text);
  }
});

test("a listing past the reply bound is cut to fit, keeping its count and saying how to narrow it", async () => {
  const file = join(scratch, "templates-long.lua");
  const entries = Array.from({ length: 9000 }, (_, i) => template(`${"Long name ".repeat(30)}${i}`, 1));
  writeFileSync(file, templatesFile(entries));
  const { call, ok } = await serve("bounds-long", { file });
  const r = await call("list_templates", {});
  assert.ok(!r.isError, textOf(r));
  assert.ok(JSON.stringify(r).length <= MAX_REPLY, `reply of ${JSON.stringify(r).length} bytes`);
  const listed = r.structuredContent;
  assert.equal(listed.count, 9000);
  assert.equal(listed.truncated.count, 9000);
  assert.ok(listed.truncated.returned > 1000 && listed.truncated.returned < 9000, String(listed.truncated.returned));
  assert.equal(listed.templates.length, listed.truncated.returned);
  assert.match(listed.truncated.note,
    /^list_templates lists 9000 templates, and only the first \d+ fit in the 4 MiB a reply may hold\. Narrow the request with kind or country to list the rest\.$/);
  assert.equal(r.content.at(-1).text, listed.truncated.note);
  // A narrower request under the bound is answered whole, as before.
  const ships = await ok("list_templates", { kind: "ship" });
  assert.deepEqual(Object.keys(ships), ["templates", "count", "shipped_count", "yours_count", "files", "skipped_unknown_units"]);
  assert.equal(ships.count, 0);
});

test("a beacon table past the reply bound gives a listing cut to fit, and a small one is listed whole", async () => {
  const beacon = (i) => `\t{\n\t\tdisplay_name = _('${"Beacon ".repeat(8)}${i}');\n\t\tbeaconId = 'b${i}';\n` +
    `\t\ttype = BEACON_TYPE_TACAN;\n\t\tcallsign = 'B${i % 1000}';\n\t\tfrequency = 977000000.000000;\n` +
    `\t\tchannel = ${1 + (i % 126)};\n\t\tposition = { 0, 0, 0 };\n\t};\n`;
  const table = (count) => `beaconsTableFormat = 2\nbeacons = {\n${Array.from({ length: count }, (_, i) => beacon(i)).join("")}}\n`;
  for (const [label, count, cut] of [["small", 3, false], ["large", 60000, true]]) {
    const root = join(scratch, `install-${label}`);
    mkdirSync(join(root, "CoreMods", "aircraft"), { recursive: true });
    mkdirSync(join(root, "Mods", "terrains", "Caucasus"), { recursive: true });
    writeFileSync(join(root, "Mods", "terrains", "Caucasus", "Beacons.lua"), table(count));
    const client = await connectClient({ name: `bounds-beacons-${label}`,
      env: serverEnv(scratch, { DCS_INSTALL_PATH: root, WENDRAL_MOD_EXPORT: undefined }) });
    clients.push(client);
    const { call, ok } = session(client);
    const { mission_id: id } = await ok("new_miz", { terrain: "Caucasus" });
    const r = await call("list_tacan_beacons", { mission_id: id });
    assert.ok(!r.isError, textOf(r));
    assert.ok(JSON.stringify(r).length <= MAX_REPLY, label);
    const listed = r.structuredContent;
    assert.equal(listed.available, true, label);
    if (!cut) {
      assert.deepEqual(Object.keys(listed), ["available", "theater", "beacons", "reason"]);
      assert.equal(listed.beacons.length, 3);
      continue;
    }
    assert.equal(listed.truncated.count, count);
    assert.equal(listed.beacons.length, listed.truncated.returned);
    assert.match(listed.truncated.note, /^list_tacan_beacons lists 60000 beacons, and only the first \d+ fit in the 4 MiB a reply may hold\. It takes no filter, so the rest cannot be listed by it\.$/);
  }
});

test("empty or runaway names and types, and pylons an airframe lacks, are refused and change nothing", async () => {
  const profile = join(scratch, "profile");
  mkdirSync(join(profile, "MissionEditor", "UnitPayloads"), { recursive: true });
  writeFileSync(join(profile, "MissionEditor", "UnitPayloads", "F-16C_50.lua"), `local unitPayloads = {
  ["name"] = "F-16C_50",
  ["payloads"] = {
    [1] = { ["name"] = "Bad CAP", ["pylons"] = {
      [1] = { ["CLSID"] = "{C8E06185-7CD6-4C90-959F-044679E90751}", ["num"] = -1 },
      [2] = { ["CLSID"] = "{C8E06185-7CD6-4C90-959F-044679E90751}", ["num"] = 1 } }, ["tasks"] = { [1] = 11 } },
  },
  ["unitType"] = "F-16C_50",
}
return unitPayloads
`);
  const file = join(scratch, "pair.lua");
  writeFileSync(file, templatesFile([template("Pair", 2)]));
  const { call, ok, refused } = await serve("bounds-names", { file, profile, withInstall: haveInstall });
  const { mission_id: id } = await ok("new_miz", { terrain: "Caucasus" });
  const zone = await ok("add_zone", { mission_id: id, name: "Zone A", position: { x: -280000, y: 640000 }, radius_m: 500 });
  const here = { x: -281000, y: 641000 };
  const square = [{ x: -1000, y: -1000 }, { x: -1000, y: 1000 }, { x: 1000, y: 1000 }, { x: 1000, y: -1000 }]
    .map((v) => ({ x: here.x + v.x, y: here.y + v.y }));
  const staticBase = { mission_id: id, country: "USA", position: here, terrain_check: false };
  const cases = [
    ["add_static", { ...staticBase, static_type: "" },
      /^static_type is empty\. Use list_unit_types\(category='static'\) to find valid ids\. Nothing was added\.$/],
    ["add_static", { ...staticBase, static_type: "x".repeat(100000) },
      /^static_type is 100000 characters long, longer than any DCS type id \(at most \d+\)\. Use list_unit_types/],
    ["add_zone", { mission_id: id, name: "", position: here, radius_m: 500 }, /^name must not be empty: .*Nothing was changed\.$/],
    ["add_polygon_zone", { mission_id: id, name: "", vertices: square }, /^name must not be empty: .*Nothing was changed\.$/],
    ["modify_zone", { mission_id: id, zone_id: zone.id, name: "" }, /^name must not be empty: .*Nothing was changed\.$/],
    ["add_template_group", { mission_id: id, template: "Pair", coalition: "red", country: "Russia", name: "",
      position: here, terrain_check: false }, /^name must not be empty: .*Nothing was built\.$/],
  ];
  // The loadout library needs the game's aircraft: the flight is built on the shared install.
  if (haveInstall) {
    const flight = await ok("create_cap_flight_v2", {
      mission_id: id, name: "Viper", aircraft_type: "F-16C_50", coalition: "blue", country: "USA", count: 1,
      spawn_position: { x: -10000, y: -50000 } });
    cases.push(["apply_loadout_from_library",
      { mission_id: id, unit_id: flight.unit_ids[0], role: "CAP", loadout_name_contains: "Bad CAP" },
      /^The CAP loadout 'Bad CAP' for F-16C_50 cannot be applied: pylon -1 is not a pylon of F-16C_50\. Nothing was written\./]);
  }
  for (const [tool, args, pattern] of cases) {
    const before = await wholeMission(call, id);
    await refused(tool, args, pattern);
    assert.deepEqual(await wholeMission(call, id), before, tool);
  }
  // A real-looking type the catalogues lack is refused, naming the closest that is one, and the mission saves.
  const before = await wholeMission(call, id);
  await refused("add_static", { ...staticBase, static_type: "Bunker_Not_In_Any_Catalogue" },
    /^Unknown static type 'Bunker_Not_In_Any_Catalogue': no catalogue of the game holds it, so the game cannot place it\. The closest is '[^']+'\./);
  assert.deepEqual(await wholeMission(call, id), before);
  await ok("save_miz", { mission_id: id, path: join(scratch, "names.miz") });
});

test("names past 1000 characters and trains past 200 cars are refused before anything is built", async () => {
  const file = join(scratch, "pair-long-names.lua");
  writeFileSync(file, templatesFile([template("Pair", 2)]));
  const { call, ok, refused } = await serve("bounds-long-names", { file, withInstall: haveInstall });
  const { mission_id: id } = await ok("new_miz", { terrain: "Caucasus" });
  const here = { x: -281000, y: 641000 };
  const blue = { mission_id: id, coalition: "blue", country: "USA", terrain_check: false };
  const group = await ok("add_vehicle_group", { ...blue, name: "Armor", vehicle_type: "M-113", position: here });
  const mib = "n".repeat(1 << 20);
  const threeMB = "m".repeat(3000000);
  const past = (n) => new RegExp(`^A name may hold at most 1000 characters, and this one holds ${n}\\. Nothing was changed\\.$`);
  const cases = [
    ["create_farp", { ...blue, name: mib, position: here }, past(1 << 20)],
    ["create_sa2_site", { ...blue, coalition: "red", country: "Russia", name: mib, position: here }, past(1 << 20)],
    ["add_template_group", { ...blue, coalition: "red", country: "Russia", template: "Pair", name: mib, position: here },
      past(1 << 20)],
    ["add_vehicle_group", { ...blue, name: threeMB, vehicle_type: "M-113", position: here }, past(3000000)],
    ["add_zone", { mission_id: id, name: threeMB, position: here, radius_m: 500 }, past(3000000)],
    ["add_static", { mission_id: id, country: "USA", static_type: "FARP Ammo Dump Coating", name: mib, position: here,
      terrain_check: false }, past(1 << 20)],
    ["modify_group", { mission_id: id, group_id: group.group_id, name: "g".repeat(1001) }, past(1001)],
    ["clone_group", { mission_id: id, group_id: group.group_id, new_name: "c".repeat(1001) }, past(1001)],
    ["add_vehicle_group", { ...blue, name: "Freight", vehicle_type: "Train", wagons: Array(100000).fill("Coach a passenger"),
      position: here }, /^A train may have at most 200 cars in wagons, and 100000 were given\. Nothing was built\.$/],
  ];
  for (const [tool, args, pattern] of cases) {
    const before = await wholeMission(call, id);
    await refused(tool, args, pattern);
    assert.deepEqual(await wholeMission(call, id), before, tool);
  }
  // At the tops themselves the calls build: a thousand characters (of two bytes each) and 200 cars.
  const zone = await ok("add_zone", { mission_id: id, name: "\u00e9".repeat(1000), position: here, radius_m: 500 });
  assert.equal(zone.name, "\u00e9".repeat(1000));
  const train = await ok("add_vehicle_group", { ...blue, name: "Freight", vehicle_type: "Train",
    wagons: ["Locomotive", ...Array(199).fill("Coach a passenger")], position: here });
  assert.equal(train.train.wagons.length, 200);
  // The tops are in the schemas a client reads.
  const { tools } = await clients.at(-1).listTools();
  for (const [tool, field] of [["create_farp", "name"], ["add_zone", "name"], ["add_template_group", "name"]])
    assert.equal(tools.find((t) => t.name === tool).inputSchema.properties[field].maxLength, 1000, tool);
});

test("names holding a NUL, an empty FARP name and an empty new name are refused and change nothing; an empty static name is the editor's", async () => {
  const { call, ok, refused } = await serve("bounds-nul-names");
  const { mission_id: id } = await ok("new_miz", { terrain: "Caucasus" });
  const here = { x: -281000, y: 641000 };
  const group = await ok("add_vehicle_group", { mission_id: id, name: "Armor", coalition: "blue", country: "USA",
    vehicle_type: "M-113", position: here, terrain_check: false });
  await ok("add_zone", { mission_id: id, name: "Zone A", position: here, radius_m: 500 });
  const nul = "a\u0000b";
  const held = /must not hold a NUL character: the game and the Mission Editor read a name only up to it, so 'a\\x00b' would read as 'a'\./;
  const farp = { mission_id: id, coalition: "blue", country: "USA", position: here, terrain_check: false };
  const statics = { mission_id: id, country: "USA", static_type: "FARP Ammo Dump Coating", position: here, terrain_check: false };
  const cases = [
    ["create_farp", { ...farp, name: "" }, /^name must not be empty: .*Give the FARP a name\. Nothing was built\.$/],
    ["create_farp", { ...farp, name: nul }, /^name must not hold a NUL character: .*Nothing was built\.$/],
    ["add_static", { ...statics, name: nul }, /^name must not hold .*Nothing was added\.$/],
    ["add_vehicle_group", { mission_id: id, name: nul, coalition: "blue", country: "USA", vehicle_type: "M-113",
      position: here, terrain_check: false }, /^name must not hold .*Nothing was changed\.$/],
    ["modify_group", { mission_id: id, group_id: group.group_id, name: nul }, /^name must not hold .*Nothing was changed\.$/],
    ["modify_unit", { mission_id: id, unit_id: group.unit_ids[0], name: nul }, /^name must not hold .*Nothing was changed\.$/],
    ["add_unit_to_group", { mission_id: id, group_id: group.group_id, name: nul }, /^name must not hold .*Nothing was changed\.$/],
    ["clone_group", { mission_id: id, group_id: group.group_id, new_name: nul }, /^new_name must not hold .*Nothing was cloned\.$/],
    ["add_zone", { mission_id: id, name: nul, position: here, radius_m: 500 }, /^name must not hold .*Nothing was changed\.$/],
    // A renaming tool refuses an empty name as the adding tools do.
    ["modify_group", { mission_id: id, group_id: group.group_id, name: "" },
      /^name must not be empty: a group is found by its name .*Give the group a name\. Nothing was changed\.$/],
    ["modify_unit", { mission_id: id, unit_id: group.unit_ids[0], name: "" },
      /^name must not be empty: a unit is found by its name .*Give the unit a name\. Nothing was changed\.$/],
    ["clone_group", { mission_id: id, group_id: group.group_id, new_name: "" },
      /^new_name must not be empty: a group is found by its name .*Give the group a name\. Nothing was cloned\.$/],
  ];
  for (const [tool, args, pattern] of cases) {
    const before = await wholeMission(call, id);
    const text = await refused(tool, args, pattern);
    if ((tool !== "create_farp" || args.name) && (args.name ?? args.new_name) !== "") assert.match(text, held, tool);
    assert.deepEqual(await wholeMission(call, id), before, tool);
  }
  // An empty static name takes the editor's name for the type; it is saved and read back.
  const placed = await ok("add_static", { ...statics, name: "" });
  assert.match(placed.name, /^FARP Ammo Dump Coating-\d+$/);
  const file = join(scratch, "names-nul.miz");
  await ok("save_miz", { mission_id: id, path: file });
  const reopened = await ok("open_miz", { path: file });
  const groups = (await ok("list_groups", { mission_id: reopened.mission_id })).result;
  assert.ok(groups.some((g) => g.name === placed.name), JSON.stringify(groups));
});

test("a waypoint, drawing, trigger or goal name holding a NUL is refused as every other name is, and changes nothing", async () => {
  const { call, ok } = await serve("bounds-nul-other-names", { withInstall: haveInstall });
  const { mission_id: id } = await ok("new_miz", { terrain: "Caucasus" });
  const here = { x: -281000, y: 641000 };
  const group = await ok("add_vehicle_group", { mission_id: id, name: "Armor", coalition: "blue", country: "USA",
    vehicle_type: "M-113", position: here, terrain_check: false });
  const zone = await ok("add_zone", { mission_id: id, name: "Zone A", position: here, radius_m: 500 });
  const nul = "a\u0000b";
  const held = (label, end) => new RegExp(`^${label.replace(/[[\]]/g, "\\$&")} must not hold a NUL character: the game and the ` +
    `Mission Editor read a name only up to it, so 'a\\\\x00b' would read as 'a'\\. ${end}$`);
  const drawing = { mission_id: id, layer: "Author", name: nul };
  const cases = [
    ["add_waypoint", { mission_id: id, group_id: group.group_id, position: here, name: nul }, "name"],
    ["set_route", { mission_id: id, group_id: group.group_id, waypoints: [{ position: here }, { position: here, name: nul }] },
      "waypoints[1].name"],
    ["modify_waypoint", { mission_id: id, group_id: group.group_id, waypoint_index: 0, name: nul }, "name"],
    ["add_drawing_line_segment", { ...drawing, start: here, end: { x: here.x + 1000, y: here.y } }, "name"],
    ["add_drawing_circle", { ...drawing, center: here, radius_m: 500 }, "name"],
    ["add_drawing_text_box", { ...drawing, position: here, text: "T" }, "name"],
  ];
  if (haveInstall) {
    await ok("add_trigger", { mission_id: id, trigger_type: "once", comment: "T" });
    await ok("add_goal", { mission_id: id, side: "blue", rules: [{ type: "FlagIsTrue", params: { flag: 1 } }] });
    cases.push(
      ["add_trigger", { mission_id: id, trigger_type: "once", comment: nul }, "comment", "Nothing was added."],
      ["modify_trigger", { mission_id: id, trigger_index: 0, comment: nul }, "comment"],
      ["add_goal", { mission_id: id, side: "blue", rules: [{ type: "FlagIsTrue", params: { flag: 1 } }], comment: nul },
        "comment", "Nothing was added."],
      ["modify_goal", { mission_id: id, side: "blue", goal_index: 0, comment: nul }, "comment"],
      ["add_coalition_attrition_goal", { mission_id: id, side: "blue", percent: 50, group_ids: [group.group_id], comment: nul },
        "comment", "Nothing was added."],
      ["clear_scene_objects_in_zone", { mission_id: id, zone_id: zone.id, comment: nul }, "comment",
        "Nothing was added."],
    );
  }
  const whole = () => savedMission(call, id, scratch);
  for (const [tool, args, label, end = "Nothing was changed."] of cases) {
    const before = await whole();
    const r = await call(tool, args);
    assert.equal(r.isError, true, `${tool} kept the name: ${textOf(r)}`);
    assert.match(textOf(r).replace(/^Error executing tool \S+: /, ""), held(label, end), tool);
    assert.deepEqual(await whole(), before, tool);
  }
});

// The control characters a name may not hold, each with the code its refusal names.
const CONTROLS = [["\u0001", "U+0001"], ["\t", "U+0009"], ["\n", "U+000A"], ["\u001f", "U+001F"], ["\u007f", "U+007F"]];
// The invisible characters past ASCII a name may not hold: a C1 control, the zero-width space, the line separator, a
// right-to-left override and an isolate's end.
const INVISIBLE = [["\u0085", "U+0085"], ["\u200b", "U+200B"], ["\u2028", "U+2028"], ["\u202e", "U+202E"],
  ["\u2069", "U+2069"]];

test("a name holding a control character or an invisible one is refused by every writing tool that takes one, and changes nothing", async () => {
  const file = join(scratch, "control-names.lua");
  writeFileSync(file, templatesFile([template("Pair", 2)]));
  const { call, ok } = await serve("bounds-control-names", { file, withInstall: haveInstall });
  const { mission_id: id } = await ok("new_miz", { terrain: "Caucasus" });
  const here = { x: -281000, y: 641000 };
  const group = await ok("add_vehicle_group", { mission_id: id, name: "Armor", coalition: "blue", country: "USA",
    vehicle_type: "M-113", position: here, terrain_check: false });
  const zone = await ok("add_zone", { mission_id: id, name: "Zone A", position: here, radius_m: 500 });
  const square = [{ x: 0, y: 0 }, { x: 100, y: 0 }, { x: 100, y: 100 }, { x: 0, y: 100 }];
  const drawing = { mission_id: id, layer: "Author" };
  const site = { mission_id: id, coalition: "red", country: "Russia", position: here, terrain_check: false };
  // Each tool with the argument that names something (`bad` in its place), the label its refusal names and the
  // refusal's last sentence.
  const cases = [
    ["add_zone", (bad) => ({ mission_id: id, name: bad, position: here, radius_m: 500 }), "name"],
    ["add_polygon_zone", (bad) => ({ mission_id: id, name: bad, vertices: square }), "name"],
    ["modify_zone", (bad) => ({ mission_id: id, zone_id: zone.id, name: bad }), "name"],
    ["add_vehicle_group", (bad) => ({ mission_id: id, name: bad, coalition: "blue", country: "USA",
      vehicle_type: "M-113", position: here, terrain_check: false }), "name"],
    ["add_ship_group", (bad) => ({ mission_id: id, name: bad, coalition: "blue", country: "USA",
      ship_type: "CVN_71", position: { x: -300000, y: 560000 } }), "name"],
    ["modify_group", (bad) => ({ mission_id: id, group_id: group.group_id, name: bad }), "name"],
    ["clone_group", (bad) => ({ mission_id: id, group_id: group.group_id, new_name: bad }), "new_name",
      "Nothing was cloned."],
    ["add_unit_to_group", (bad) => ({ mission_id: id, group_id: group.group_id, name: bad }), "name"],
    ["modify_unit", (bad) => ({ mission_id: id, unit_id: group.unit_ids[0], name: bad }), "name"],
    ["add_static", (bad) => ({ mission_id: id, country: "USA", static_type: "FARP Ammo Dump Coating", name: bad,
      position: here, terrain_check: false }), "name", "Nothing was added."],
    ["create_farp", (bad) => ({ ...site, coalition: "blue", country: "USA", name: bad }), "name", "Nothing was built."],
    ["create_sa2_site", (bad) => ({ ...site, name: bad }), "name", "Nothing was built."],
    ["create_ewr", (bad) => ({ ...site, name: bad }), "name", "Nothing was built."],
    ["add_template_group", (bad) => ({ mission_id: id, template: "Pair", coalition: "red", country: "Russia",
      name: bad, position: here, terrain_check: false }), "name", "Nothing was built."],
    ["add_waypoint", (bad) => ({ mission_id: id, group_id: group.group_id, position: here, name: bad }), "name"],
    ["set_route", (bad) => ({ mission_id: id, group_id: group.group_id,
      waypoints: [{ position: here }, { position: here, name: bad }] }), "waypoints[1].name"],
    ["modify_waypoint", (bad) => ({ mission_id: id, group_id: group.group_id, waypoint_index: 0, name: bad }), "name"],
    ["add_drawing_line_segment", (bad) => ({ ...drawing, name: bad, start: here, end: { x: -280000, y: 641000 } }), "name"],
    ["add_drawing_line_segments", (bad) => ({ ...drawing, name: bad, anchor: here, points: [{ x: -280000, y: 641000 }] }),
      "name"],
    ["add_drawing_line_freeform", (bad) => ({ ...drawing, name: bad, anchor: here, points: [{ x: -280000, y: 641000 }] }),
      "name"],
    ["add_drawing_circle", (bad) => ({ ...drawing, name: bad, center: here, radius_m: 500 }), "name"],
    ["add_drawing_oval", (bad) => ({ ...drawing, name: bad, center: here, radius_a_m: 500, radius_b_m: 300 }), "name"],
    ["add_drawing_rectangle", (bad) => ({ ...drawing, name: bad, center: here, width_m: 500, height_m: 300 }), "name"],
    ["add_drawing_freeform_polygon", (bad) => ({ ...drawing, name: bad, anchor: square[0], points: square.slice(1) }),
      "name"],
    ["add_drawing_arrow", (bad) => ({ ...drawing, name: bad, tail: here, angle_deg: 90, length_m: 500 }), "name"],
    ["add_drawing_oblong", (bad) => ({ ...drawing, name: bad, p1: here, p2: { x: -280000, y: 641000 }, radius_m: 50 }),
      "name"],
    ["add_drawing_icon", (bad) => ({ ...drawing, name: bad, position: here, icon: "Armor" }), "name"],
    ["add_drawing_text_box", (bad) => ({ ...drawing, name: bad, position: here, text: "T" }), "name"],
  ];
  if (haveInstall) {
    // A trigger with an action: one without is left out of what a save writes, and of the session with it.
    await ok("add_trigger", { mission_id: id, trigger_type: "once", comment: "T",
      actions: [{ type: "set_flag", params: { flag: 1 } }] });
    await ok("add_goal", { mission_id: id, side: "blue", rules: [{ type: "FlagIsTrue", params: { flag: 1 } }] });
    const flight = { mission_id: id, aircraft_type: "F-16C_50", coalition: "blue", country: "USA",
      spawn_position: { x: -250000, y: 600000 } };
    const plane = await ok("create_untasked_flight", { ...flight, name: "Tail" });
    cases.push(
      ["modify_unit", (bad) => ({ mission_id: id, unit_id: plane.unit_ids[0], onboard_num: bad }), "onboard_num"],
      ["create_untasked_flight", (bad) => ({ ...flight, name: bad }), "name"],
      ["create_cap_flight_v2", (bad) => ({ ...flight, name: bad }), "name"],
      ["add_trigger", (bad) => ({ mission_id: id, trigger_type: "once", comment: bad }), "comment", "Nothing was added."],
      ["modify_trigger", (bad) => ({ mission_id: id, trigger_index: 0, comment: bad }), "comment"],
      ["add_goal", (bad) => ({ mission_id: id, side: "blue", rules: [{ type: "FlagIsTrue", params: { flag: 1 } }],
        comment: bad }), "comment", "Nothing was added."],
      ["modify_goal", (bad) => ({ mission_id: id, side: "blue", goal_index: 0, comment: bad }), "comment"],
      ["add_coalition_attrition_goal", (bad) => ({ mission_id: id, side: "blue", percent: 50,
        group_ids: [group.group_id], comment: bad }), "comment", "Nothing was added."],
      ["clear_scene_objects_in_zone", (bad) => ({ mission_id: id, zone_id: zone.id, comment: bad }), "comment",
        "Nothing was added."],
      // A flag named by text.
      ["add_trigger", (bad) => ({ mission_id: id, trigger_type: "once", comment: "Flagged",
        conditions: [{ type: "flag_is_true", params: { flag: bad } }] }), "FlagIsTrue: flag", "Nothing was changed."],
      ["add_trigger", (bad) => ({ mission_id: id, trigger_type: "once", comment: "Flagged",
        actions: [{ type: "set_flag", params: { flag: bad } }] }), "SetFlag: flag", "Nothing was changed."],
      ["modify_trigger", (bad) => ({ mission_id: id, trigger_index: 0,
        actions: [{ type: "set_flag_value", params: { flag: bad, value: 2 } }] }), "SetFlagValue: flag", "Nothing was changed."],
      ["add_goal", (bad) => ({ mission_id: id, side: "red", rules: [{ type: "FlagIsTrue", params: { flag: bad } }] }),
        "FlagIsTrue: flag", "Nothing was changed."],
    );
  }
  const escape = (s) => s.replace(/[[\]().+*?^$|\\]/g, "\\$&");
  const whole = () => savedMission(call, id, scratch);
  const wrong = [];
  const invisible = "an invisible control or layout character \\(U\\+0080 to U\\+009F, U\\+200B, U\\+200E, U\\+200F, " +
    "U\\+2028, U\\+2029, U\\+202A to U\\+202E, or U\\+2066 to U\\+2069: the C1 controls, the zero-width space, the line " +
    "and paragraph separators and the marks, embeddings, overrides and isolates that set a text's direction\\)";
  const control = "a control character \\(U\\+000[01] to U\\+001F, or U\\+007F; a tab and a line feed are among them\\)";
  for (const [tool, args, label, end = "Nothing was changed."] of cases)
    for (const [ch, code] of [...CONTROLS, ...INVISIBLE]) {
      const before = await whole();
      const r = await call(tool, args(`Zone ${ch}42`));
      const text = textOf(r).replace(/^Error executing tool \S+: /, "");
      const held = new RegExp(`^${escape(label)} must not hold ${code < "U+0080" ? control : invisible}: no ` +
        `(flag's )?name the Mission Editor writes holds one, and '.*' holds ${escape(code)}\\.` +
        `${end ? " " + escape(end) : ""}$`, "s");
      if (!r.isError || !held.test(text)) wrong.push(`${tool} ${code}: ${r.isError ? "" : "accepted: "}${text.slice(0, 300)}`);
      else if (JSON.stringify(await whole()) !== JSON.stringify(before)) wrong.push(`${tool} ${code}: changed the mission`);
    }
  assert.deepEqual(wrong, []);
  // Free texts keep their line feeds and tabs.
  await ok("add_drawing_text_box", { ...drawing, position: here, text: "Line one\nLine\ttwo" });
  await ok("set_briefing", { mission_id: id, description: "Task:\n\tHold the bridge." });
});

test("a file whose names already hold control characters opens, is edited and saves them as they were", async () => {
  const { call, ok } = await serve("bounds-control-file");
  const { mission_id: made } = await ok("new_miz", { terrain: "Caucasus" });
  const here = { x: -281000, y: 641000 };
  await ok("add_vehicle_group", { mission_id: made, name: "Armor", coalition: "blue", country: "USA",
    vehicle_type: "M-113", position: here, terrain_check: false });
  await ok("add_zone", { mission_id: made, name: "Zone A", position: here, radius_m: 500 });
  await ok("add_drawing_circle", { mission_id: made, layer: "Blue", name: "Ring", center: here, radius_m: 500 });
  await ok("add_static", { mission_id: made, country: "USA", static_type: "FARP Ammo Dump Coating", name: "Dump",
    position: { x: -281100, y: 641000 }, terrain_check: false });
  const plain = join(scratch, "control-plain.miz");
  await ok("save_miz", { mission_id: made, path: plain });
  // The same file with the names written as a file may hold them, in Lua's escapes.
  const renamed = { '"Armor"': '"Ar\\tmor"', '"Armor-1"': '"Armor\\n1"', '"Zone A"': '"Zone\\1A\u202e\u2028"', '"Ring"': '"Ri\\127ng"',
    '"Dump"': '"Du\\31mp"' };
  const members = unzipped(plain).map(([name, text]) => {
    if (name !== "mission") return [name, text];
    for (const [from, to] of Object.entries(renamed)) {
      assert.ok(text.includes(from), from);
      text = text.split(from).join(to);
    }
    return [name, text];
  });
  const path = join(scratch, "control-names.miz");
  writeFileSync(path, zip(members));
  const { mission_id: id } = await ok("open_miz", { path });
  const names = async (mission_id) => {
    const groups = (await ok("list_groups", { mission_id })).result;
    const armor = groups.find((g) => g.name.startsWith("Ar"));
    const unit = Object.values((await ok("get_group", { mission_id, group_id: armor.group_id })).units)[0];
    return { groups: groups.map((g) => g.name).sort(), unit: unit.name,
      zones: (await ok("list_zones", { mission_id })).result.map((z) => z.name),
      drawings: (await ok("list_drawings", { mission_id, layer: "Blue" })).layers.Blue.map((d) => d.name) };
  };
  const read = await names(id);
  assert.deepEqual(read, { groups: ["Ar\tmor", "Du\u001fmp"], unit: "Armor\n1", zones: ["Zone\u0001A\u202e\u2028"],
    drawings: ["Ri\u007fng"] });
  // Saved untouched, it reads back the same.
  const again = join(scratch, "control-again.miz");
  await ok("save_miz", { mission_id: id, path: again });
  const reread = (await ok("open_miz", { path: again })).mission_id;
  assert.deepEqual(await names(reread), read);
  assert.deepEqual(await wholeMission(call, reread), await wholeMission(call, id));
  // Edits that give no name leave the names as they were.
  const armor = (await ok("list_groups", { mission_id: id })).result.find((g) => g.name === "Ar\tmor");
  await ok("modify_group", { mission_id: id, group_id: armor.group_id, hidden: true });
  const unit = Object.values((await ok("get_group", { mission_id: id, group_id: armor.group_id })).units)[0];
  await ok("modify_unit", { mission_id: id, unit_id: unit.unitId, heading: 90 });
  await ok("modify_zone", { mission_id: id, zone_id: (await ok("list_zones", { mission_id: id })).result[0].id, radius: 800 });
  await ok("clone_group", { mission_id: id, group_id: armor.group_id, offset_position: { x: -281500, y: 641500 } });
  const edited = join(scratch, "control-edited.miz");
  await ok("save_miz", { mission_id: id, path: edited });
  const back = await names((await ok("open_miz", { path: edited })).mission_id);
  assert.deepEqual(back.zones, read.zones);
  assert.deepEqual(back.drawings, read.drawings);
  assert.equal(back.groups.length, 3, JSON.stringify(back.groups));
  assert.ok(back.groups.includes("Ar\tmor"), JSON.stringify(back.groups));
});

test("a mod export row without a type is passed over, not registered", async () => {
  const profile = join(scratch, "mod-profile");
  mkdirSync(join(profile, "wendral"), { recursive: true });
  const row = (type) => ({ type, display: "Mod Tank", category: "vehicle", ed_category: "Armor", origin: "MyTankMod",
    TACAN: false, enablePlayerCanDrive: true, canSwim: null, isPutToWater: null, subCategory: null,
    gates: { Name: type, DisplayName: "Mod Tank", category: "Armor", attribute: ["Tanks"] } });
  writeFileSync(join(profile, "wendral", "mod-export.json"), JSON.stringify({
    format: 1, script_rev: 6, dcs_version: "2.9.30.28536", written_utc: "2026-12-19T08:00:00Z", writedir: profile + "\\",
    plugins: [{ key: "MyTankMod", fields: { id: "MyTankMod", version: "1.2", type: "tech", displayName: "My Tank",
      dirName: join(profile, "Mods", "tech", "MyTank") }, table_fields: [] }],
    aircraft: [],
    units: [row(""), row("x".repeat(5000)), row("ModTank")],
    countries: [{ name: "USA", id: 2, unit_types: ["", "ModTank"] }],
    weapons: {},
  }));
  const { ok, refused } = await serve("bounds-mods", { profile });
  const { mission_id: id } = await ok("new_miz", { terrain: "Caucasus" });
  const group = { mission_id: id, coalition: "blue", country: "USA", position: { x: -280000, y: 650000 }, terrain_check: false };
  await ok("add_vehicle_group", { ...group, vehicle_type: "ModTank", name: "Mods" });
  for (const type of ["", "x".repeat(5000)]) await refused("add_vehicle_group", { ...group, vehicle_type: type, name: "Bad" });
  const listed = await ok("list_unit_types", { category: "vehicle" });
  assert.ok(!JSON.stringify(listed).includes('"type":""'));
  await ok("save_miz", { mission_id: id, path: join(scratch, "mods.miz") });
});
