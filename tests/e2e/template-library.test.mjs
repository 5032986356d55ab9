// End-to-end: the template library that list_templates lists is the one the save's custom formations and the
// Hold task's template check read; layouts whose units would stand at no finite place, or far off the map, are
// refused before anything is built; and a mission holding a number that is not finite names it in validate and
// in the save's refusal.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { existsSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { here, sharedFixtures, makeScratch, serverEnv, connectClient, closeAll, session, writeMissionFile } from "./support.mjs";

const install = join(sharedFixtures, "dcs-install");
const haveInstall = existsSync(join(install, "MissionEditor", "data", "scripts", "templates.lua"));
// The editor's trigger definitions, which the tree clearing of an air-defence group needs.
const triggersOnly = join(here, "..", "fixtures", "zones-install");

// Hawk units (fielded by the USA): a battery with raw offsets and headings as the editor writes them, one whose
// heading has no finite value in degrees, and three whose offsets put a unit far off the map or past any number.
const TEMPLATES = `templates = {
  ["Tiny Battery"] = { type = "vehicle", country = 2, units = {
    [1] = { name = "Hawk ln", dx = 0, dy = 0, heading = 0.5, skill = "High" },
    [2] = { name = "Hawk ln", dx = 40, dy = -25.5, heading = 1 },
    [3] = { name = "Hawk sr", dx = -30, dy = 12 } } },
  ["Spinning Battery"] = { type = "vehicle", country = 2, units = {
    [1] = { name = "Hawk ln", dx = 0, dy = 0, heading = 1e307 } } },
  ["Far Battery"] = { type = "vehicle", country = 2, units = {
    [1] = { name = "Hawk ln", dx = 0, dy = 0 }, [2] = { name = "Hawk sr", dx = 1e20, dy = 0 } } },
  ["Remote Battery"] = { type = "vehicle", country = 2, units = {
    [1] = { name = "Hawk ln", dx = 0, dy = 0 }, [2] = { name = "Hawk sr", dx = 1e300, dy = 1e300 } } },
  ["Overflow Battery"] = { type = "vehicle", country = 2, units = {
    [1] = { name = "Hawk ln", dx = 0, dy = 0 }, [2] = { name = "Hawk sr", dx = 1.7e308, dy = -1.7e308 } } },
}
`;

// A mission whose vehicle group uses two templates at its waypoints; the file embeds its own copies of both and
// of one nothing uses. `unitX` is the unit's x as the file writes it.
function missionText({ first = "Tiny Battery", second = "Own Formation", unitX = "-10000" } = {}) {
  return `mission = {
  ["version"] = 23, ["theatre"] = "Caucasus", ["currentKey"] = 1, ["start_time"] = 28800,
  ["date"] = { ["Year"] = 2016, ["Month"] = 6, ["Day"] = 21 }, ["failures"] = {}, ["forcedOptions"] = {},
  ["map"] = { ["centerX"] = 0, ["centerY"] = 0, ["zoom"] = 1000000 },
  ["weather"] = { ["atmosphere_type"] = 0 },
  ["coalitions"] = { ["blue"] = { [1] = 2 }, ["red"] = { [1] = 0 }, ["neutrals"] = {} },
  ["coalition"] = {
    ["blue"] = { ["name"] = "blue", ["bullseye"] = { ["x"] = 5, ["y"] = 6 },
      ["country"] = { [1] = { ["id"] = 2, ["name"] = "USA",
        ["vehicle"] = { ["group"] = { [1] = { ["groupId"] = 1, ["name"] = "Battery", ["x"] = -10000, ["y"] = 300000,
          ["units"] = { [1] = { ["unitId"] = 1, ["name"] = "Battery-1", ["type"] = "Hawk ln", ["skill"] = "High",
            ["x"] = ${unitX}, ["y"] = 300000, ["heading"] = 0 } },
          ["route"] = { ["points"] = {
            [1] = { ["x"] = -10000, ["y"] = 300000, ["type"] = "Turning Point", ["action"] = "Off Road",
              ["speed"] = 0, ["formation_template"] = "${first}" },
            [2] = { ["x"] = -11000, ["y"] = 300000, ["type"] = "Turning Point", ["action"] = "Off Road",
              ["speed"] = 5, ["formation_template"] = "${second}" } } } } } } } } },
    ["red"] = { ["name"] = "red", ["country"] = { [1] = { ["id"] = 0, ["name"] = "Russia" } } },
  },
  ["customFormations"] = {
    [1] = { ["name"] = "Unused", ["positions"] = { [1] = { ["x"] = 1, ["y"] = 2, ["heading"] = 0 } } },
    [2] = { ["name"] = "Own Formation", ["positions"] = {
      [1] = { ["x"] = 5, ["y"] = 6, ["heading"] = 0.25 }, [2] = { ["x"] = -5, ["y"] = 7 } } },
    [3] = { ["name"] = "${first}", ["positions"] = { [1] = { ["x"] = 99, ["y"] = 99 } } },
  },
}
`;
}

let scratch;
const clients = {};

const writeMission = (name, text) => writeMissionFile(join(scratch, name), text);

before(async () => {
  scratch = makeScratch("wendral-e2e-template-library-");
  const file = join(scratch, "templates.lua");
  writeFileSync(file, TEMPLATES);
  const connect = (name, extra) => connectClient({ name, env: serverEnv(scratch, { DCS_USER_TEMPLATES_FILE: undefined, ...extra }) });
  clients.written = await connect("wendral-e2e-library-written", { DCS_INSTALL_PATH: triggersOnly, DCS_TEMPLATES_FILE: file });
  clients.bare = await connect("wendral-e2e-library-bare", {
    DCS_INSTALL_PATH: join(scratch, "no-install"), DCS_TEMPLATES_FILE: undefined,
  });
  if (haveInstall) clients.install = await connect("wendral-e2e-library-install", { DCS_INSTALL_PATH: install, DCS_TEMPLATES_FILE: undefined });
});

after(() => closeAll(Object.values(clients), scratch));

const asList = (v) => (Array.isArray(v) ? v : Object.values(v ?? {}));
// The custom formations as save_miz would write them: name to positions.
async function formations(ok, id) {
  const read = await ok("get_raw_lua", { mission_id: id, path: "customFormations" });
  return Object.fromEntries(asList(read?.result ?? read).map((e) => [e.name, asList(e.positions)]));
}

const SECTIONS = ["coalition", "triggers", "trigrules", "drawings", "maxDictId"];
async function wholeMission(call, id) {
  const out = {};
  for (const path of SECTIONS) {
    const r = await call("get_raw_lua", { mission_id: id, path });
    out[path] = r.isError ? null : JSON.stringify(r.content);
  }
  return out;
}

const TINY = [{ heading: 0.5, x: 0, y: 0 }, { heading: 1, x: 40, y: -25.5 }, { x: -30, y: 12 }];
const OWN = [{ heading: 0.25, x: 5, y: 6 }, { x: -5, y: 7 }];

test("the save writes a used template's positions from the library list_templates lists, else the file's own", async () => {
  const path = writeMission("formations.miz", missionText());
  const written = session(clients.written);
  const listed = await written.ok("list_templates", {});
  assert.ok(listed.templates.some((t) => t.name === "Tiny Battery"));
  const id = (await written.ok("open_miz", { path })).mission_id;
  assert.deepEqual(await formations(written.ok, id), { "Tiny Battery": TINY, "Own Formation": OWN },
    "the library's positions win; the file's own where the library lacks the name; the unused one goes");
  const saved = join(scratch, "formations-saved.miz");
  await written.ok("save_miz", { mission_id: id, path: saved });

  // A server without a library reads back exactly what was saved, and keeps the file's own templates as before.
  const bare = session(clients.bare);
  const again = (await bare.ok("open_miz", { path: saved })).mission_id;
  assert.deepEqual(await formations(bare.ok, again), { "Tiny Battery": TINY, "Own Formation": OWN });
  const original = (await bare.ok("open_miz", { path })).mission_id;
  assert.deepEqual(await formations(bare.ok, original), { "Tiny Battery": [{ x: 99, y: 99 }], "Own Formation": OWN });
});

test("a template of the installed game that the file does not embed is saved with its units", async (t) => {
  if (!haveInstall) return t.skip("no shared install fixture");
  const { ok } = session(clients.install);
  const path = writeMission("iran.miz", missionText({ first: "SA-10 SAM Battery Iran", second: "Not A Template" }));
  const id = (await ok("open_miz", { path })).mission_id;
  const forms = await formations(ok, id);
  assert.deepEqual(Object.keys(forms), ["SA-10 SAM Battery Iran"], "a name neither holds is left out");
  assert.equal(forms["SA-10 SAM Battery Iran"].length, 18);
  assert.ok(forms["SA-10 SAM Battery Iran"].every((p) => typeof p.x === "number" && typeof p.y === "number"));
});

test("add_task Hold takes a template the library or the file holds and refuses any other name", async (t) => {
  if (!haveInstall) return t.skip("no shared install fixture");
  const { call, ok, refused } = session(clients.install);
  const id = (await ok("open_miz", { path: writeMission("hold.miz", missionText()) })).mission_id;
  const hold = (template_id) => ({ mission_id: id, group_id: 1, waypoint_index: 1, task_type: "Hold", params: { template_id } });
  const before = await wholeMission(call, id);
  for (const name of ["Nope", "sa-10 sam battery iran", "Own Formation "])
    await refused("add_task", hold(name), new RegExp(`^Hold: template_id '${name}' is not one the Mission Editor's Hold ` +
      "panel offers\\. Use list_templates to see them, or 'default'\\. Nothing was added\\.$"));
  assert.deepEqual(await wholeMission(call, id), before);
  // The library's name, the file's own formations, the panel's default and no template at all are taken.
  for (const name of ["Own Formation", "Tiny Battery", "default", "", "SA-10 SAM Battery Iran"]) {
    const added = await ok("add_task", hold(name));
    assert.equal(added.added_task.params.templateId, name);
    if (name !== "SA-10 SAM Battery Iran")
      await ok("remove_task", { mission_id: id, group_id: 1, waypoint_index: 1, task_index: added.task_index });
  }
  await ok("save_miz", { mission_id: id, path: join(scratch, "hold-saved.miz") });
  assert.deepEqual(Object.keys(await formations(ok, id)), ["Tiny Battery", "Own Formation", "SA-10 SAM Battery Iran"]);
});

test("a layout whose units stand at no finite place or far off the map is refused, naming the unit and the map", async () => {
  const { call, ok, refused } = session(clients.written);
  const id = (await ok("new_miz", { terrain: "Caucasus" })).mission_id;
  const listed = (await ok("list_templates", {})).templates.map((t) => t.name);
  assert.ok(!listed.includes("Spinning Battery"), "a heading with no finite value in degrees passes the template over");
  assert.ok(listed.includes("Far Battery"));
  await refused("add_template_group", { mission_id: id, template: "Spinning Battery", coalition: "blue", name: "Spin",
    position: { x: -10000, y: 300000 } }, /^No Mission Editor template named 'Spinning Battery'\./);

  const at = { x: -10000, y: 300000 };
  const group = (template, extra = {}) => ["add_template_group",
    { mission_id: id, template, coalition: "blue", name: "Placed", position: at, terrain_check: false, ...extra }];
  const site = (tool, extra) => [tool, { mission_id: id, name: "Site", coalition: "red", country: "Russia",
    position: at, terrain_check: false, ...extra }];
  const beyond = (unit, name, type, km, x, y) => new RegExp(`^Unit ${unit} of '${name}', a '${type}', would stand ` +
    `${km} km outside the map at \\(x=${x}, y=${y}\\): beyond the Mission Editor's area for Caucasus, where ED's own ` +
    "missions go no more than 28 km past it\\. .* Nothing was built\\.$");
  const notFinite = (unit, name) => new RegExp(`^Unit ${unit} of '${name}', a '[^']+', would stand at \\(x=.*\\) facing ` +
    ".* degrees: a position or heading that is not a finite number, which no mission file can hold\\. .* Nothing was built\\.$");
  const cases = [
    [group("Far Battery"), beyond(2, "Placed", "Hawk sr", "9\\.9+6e\\+16", "9\\.9+8e\\+19", 300000)],
    [group("Remote Battery"), beyond(2, "Placed", "Hawk sr", "1e\\+297", "1e\\+300", "1e\\+300")],
    [group("Overflow Battery", { heading: 45 }), notFinite(2, "Placed")],
    [group("Tiny Battery", { position: { x: 5e6, y: 300000 } }), /^Unit 1 of 'Placed', a 'Hawk ln', would stand \d+ km outside the map at \(x=5000000, y=300000\)/],
    [site("create_sa2_site", { spacing_factor: 1e308 }), notFinite("\\d+", "Site")],
    [site("create_sa2_site", { spacing_factor: 1e200 }), /^Unit \d+ of 'Site', a '[^']+', would stand [\d.e+]+ km outside the map at .*Caucasus/],
    [site("create_hawk_site", { country: "USA", coalition: "blue", template: "Far Battery" }), beyond(2, "Site", "Hawk sr", "9\\.9+6e\\+16", "9\\.9+8e\\+19", 300000)],
    [["create_farp", { mission_id: id, name: "Pad", coalition: "blue", country: "USA", position: { x: 1.4e7, y: 0 },
      terrain_check: false }], /^Unit 1 of 'Pad', a '[^']+', would stand 1\d{4} km outside the map at \(x=14000000, y=0\)/],
  ];
  const before = await wholeMission(call, id);
  for (const [[tool, args], pattern] of cases) await refused(tool, args, pattern);
  assert.deepEqual(await wholeMission(call, id), before);

  // Accepted calls leave a mission that saves.
  for (const [tool, args] of [group("Tiny Battery"), site("create_sa2_site", { spacing_factor: 3 }),
    ["create_farp", { mission_id: id, name: "Pad", coalition: "blue", country: "USA", position: { x: -20000, y: 300000 }, terrain_check: false }]]) {
    await ok(tool, args);
    await ok("save_miz", { mission_id: id, path: join(scratch, `${tool}.miz`) });
  }
  assert.equal((await ok("validate", { mission_id: id })).ok, true);
});

test("a number that is not finite is named by validate and by the save's refusal", async () => {
  const { call, ok, refused } = session(clients.bare);
  const id = (await ok("open_miz", { path: writeMission("inf.miz", missionText({ unitX: "1e400" })) })).mission_id;
  const checked = await ok("validate", { mission_id: id });
  assert.equal(checked.ok, false);
  assert.ok(checked.errors.includes("A number that is not finite: the unit 'Battery-1' of the group 'Battery' holds " +
    "x = inf. No mission file can hold it, so save_miz refuses the mission until that unit is moved or deleted."),
    JSON.stringify(checked.errors));
  const before = await wholeMission(call, id);
  const target = join(scratch, "inf-saved.miz");
  await refused("save_miz", { mission_id: id, path: target },
    /^The mission cannot be saved: the unit 'Battery-1' of the group 'Battery' holds x = inf, a number that is not finite, .* Nothing was saved\.$/);
  assert.equal(existsSync(target), false);
  assert.deepEqual(await wholeMission(call, id), before);
});
