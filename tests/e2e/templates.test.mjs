// End-to-end: Mission Editor templates placed as groups through the official MCP client: the game's own air
// defence templates for the countries that field them, a ship template the user saved, refusals that change
// nothing, and the groups read back after save and reopen.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { existsSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { sharedFixtures, makeScratch, serverEnv, connectClient, closeAll, session } from "./support.mjs";

const install = join(sharedFixtures, "dcs-install");
const haveInstall = existsSync(join(install, "MissionEditor", "data", "scripts", "templates.lua"));

const USER_TEMPLATES = `templates = {
  ["Frigate Screen"] = { type = "ship", country = 2, units = {
    [1] = { name = "PERRY", dx = 0, dy = 0, heading = 0, skill = "Excellent" },
    [2] = { name = "PERRY", dx = -1000, dy = 500, heading = 0 } } },
  ["Viper Pair"] = { type = "plane", country = 2, units = { [1] = { name = "F-16C_50", dx = 0, dy = 0 } } },
}
`;

let client;
let scratch;
const { call, ok, refused } = session(() => client);

before(async () => {
  scratch = makeScratch("wendral-e2e-templates-");
  const userFile = join(scratch, "templates.lua");
  writeFileSync(userFile, USER_TEMPLATES);
  client = await connectClient({
    name: "wendral-e2e-templates",
    env: serverEnv(scratch, {
      DCS_INSTALL_PATH: haveInstall ? install : join(scratch, "no-install"),
      DCS_TEMPLATES_FILE: undefined,
      DCS_USER_TEMPLATES_FILE: userFile,
    }),
  });
});

after(() => closeAll([client], scratch));

const SECTIONS = ["coalition", "triggers", "trig", "drawings", "maxDictId"];
async function wholeMission(id) {
  const out = {};
  for (const path of SECTIONS) {
    const r = await call("get_raw_lua", { mission_id: id, path });
    out[path] = r.isError ? null : JSON.stringify(r.content);
  }
  return out;
}

async function saveAndReopen(id, file) {
  const target = join(scratch, file);
  await ok("save_miz", { mission_id: id, path: target });
  return (await ok("open_miz", { path: target })).mission_id;
}

test("the game's own air-defence templates become groups for the countries that field them", async (t) => {
  if (!haveInstall) return t.skip("no shared install fixture");
  const { mission_id: id } = await ok("new_miz", { terrain: "Caucasus" });
  const listed = await ok("list_templates", { kind: "vehicle" });
  const sams = listed.templates.filter((tpl) => /SAM|Patriot|NASAMS|Hawk|Rapier/.test(tpl.name) && tpl.country);
  assert.ok(sams.length >= 15, `only ${sams.length} SAM templates listed`);
  const placed = [];
  const unfielded = [];
  for (const [n, tpl] of sams.entries()) {
    await ok("set_country_coalition", { mission_id: id, country: tpl.country, coalition: "blue" });
    const r = await call("add_template_group", {
      mission_id: id, template: tpl.name, coalition: "blue", name: `Site ${n}`,
      position: { x: -100000 + 3000 * n, y: 600000 },
    });
    const text = r.content.map((b) => b.text).join("");
    if (r.isError) {
      assert.match(text, / does not field /, `${tpl.name}: ${text}`);
      unfielded.push(tpl.name);
      continue;
    }
    const reply = JSON.parse(text);
    assert.equal(reply.template.source, "shipped");
    assert.equal(reply.country, tpl.country);
    assert.equal(reply.country_note, null);
    assert.equal(reply.unit_count, tpl.unit_count);
    assert.ok("tree_clear" in reply);
    placed.push(reply);
  }
  assert.ok(unfielded.includes("Patriot site Israel"), "Israel does not field the M978 HEMTT Tanker");
  assert.ok(placed.length >= 12, `only ${placed.length} placed`);
  const again = await saveAndReopen(id, "sams.miz");
  for (const reply of placed) {
    const g = await ok("get_group", { mission_id: again, group_id: reply.group_id });
    assert.equal(g.name, reply.name);
    assert.equal(Object.keys(g.units).length, reply.unit_count, reply.name);
  }
});

test("a ship template the user saved is one ship group that survives save and reopen", async () => {
  const { mission_id: id } = await ok("new_miz", { terrain: "Caucasus" });
  const reply = await ok("add_template_group", {
    mission_id: id, template: "Frigate Screen", coalition: "blue", name: "Screen",
    position: { x: -200000, y: 200000 }, heading: 45,
  });
  assert.equal(reply.category, "ship");
  assert.equal(reply.template.source, "yours");
  assert.deepEqual(reply.unit_names, ["Screen-1", "Screen-2"]);
  assert.equal(reply.waypoint0.built_from, "ED autoActions[ship][Default]");
  assert.ok(!("tree_clear" in reply));
  const again = await saveAndReopen(id, "ships.miz");
  const g = await ok("get_group", { mission_id: again, group_id: reply.group_id });
  assert.equal(Object.keys(g.units).length, 2);
});

test("refusals name the fault and change nothing", async () => {
  const { mission_id: id } = await ok("new_miz", { terrain: "Caucasus" });
  const base = { mission_id: id, template: "Frigate Screen", coalition: "blue", name: "Screen", position: { x: -200000, y: 200000 } };
  await ok("add_template_group", base);
  const before = await wholeMission(id);
  const cases = [
    [{ template: "frigate screen" }, /^No Mission Editor template named 'frigate screen'\. \d+ are loaded \(\d+ shipped, 2 your own\)/],
    [{ template: "Viper Pair", name: "Screen" }, /^'Viper Pair' is a template of a plane group, .* Nothing was built\. The create_\*_flight tools build a flight\.$/],
    [{}, /^A group named 'Screen' already exists \(id \d+\)\. Delete it first or use a different name\. Nothing was changed\.$/],
    [{ name: "Other", coalition: "neutral" }, /^Neutral countries cannot own units, so /],
    [{ name: "Other", clear_trees: true }, /^clear_trees is for a template of ground vehicles; a ship template clears none\. Nothing was built\. Omit clear_trees\.$/],
    [{ name: "Other", skill: "Veteran" }, /^Unknown skill 'Veteran'\. Must be one of: 'average', 'excellent', 'good', 'high', 'random'\. Nothing was changed\.$/],
    [{ name: "Other", position: { lat: 95, lon: 40 } }, /lat/],
    [{ name: "Other", heading: 400 }, /heading/],
    [{ name: "Other", position: {} }, /position/i],
  ];
  for (const [change, pattern] of cases) await refused("add_template_group", { ...base, ...change }, pattern);
  assert.deepEqual(await wholeMission(id), before);
  const info = await ok("get_mission_info", { mission_id: id });
  assert.ok(JSON.stringify(info).length > 0);
});
