// End-to-end: every tool a text names is a tool the server registers. The descriptions and schemas of
// tools/list, in the full and the read-only mode, and the refusals of the task tools are walked for tool
// names, and each named tool must be listed in that mode.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { join } from "node:path";
import { makeScratch, serverEnv, connectClient, closeAll, textOf } from "./support.mjs";

// Tools other work is building now; a text may name them until they are registered. Trim as they land.
const TOOLS_BEING_BUILT = new Set([]);

// Writing tools the reading tools' descriptions point to; the read-only server does not register them, and
// those descriptions do not yet have a read-only wording.
const WRITE_TOOLS_NAMED_IN_READ_ONLY = new Set(["modify_unit", "add_waypoint", "set_airbase_coalition", "add_task",
  "modify_task", "set_mission_options", "set_payload", "replace_payload", "add_vehicle_group", "add_template_group",
  "set_livery", "clear_scene_objects_in_zone", "add_polygon_zone", "list_zones", "add_trigger", "modify_trigger",
  "delete_trigger", "set_weather", "add_goal"]);

// Snake-case words that read like a tool's name but are reply or setting fields.
const FIELDS = new Set(["sample_count", "distance_km", "distance_nm", "distance_to_center_m", "point_count",
  "random_system_failures", "is_client_or_player", "terrain_data_installed", "dcs_install", "dcs_install_error",
  "dcs_version", "dcs_version_error", "terrain_packs", "terrain_packs_installed", "terrain_packs_error",
  "dcs_mission_editor", "terrain_height_m", "terrain_pack"]);

// The words that start a tool's name.
const VERB = /^(list|get|add|set|remove|delete|modify|create|clear|find|open|save|close|new|clone|move|replace|reset|apply|make|is|sample|check|point|install|forget|summarize|num|terrain|distance|heading|midpoint|lerp|random|bearing|validate|dcs|mission|scenery|viewshed|connect|register)_/;

// Each tool-like name in a text, with where it was found, that is neither listed nor a parameter nor a field.
function dangling(texts, listed, params) {
  const out = [];
  for (const [where, text] of texts)
    for (const m of text.matchAll(/\b[a-z][a-z0-9]*(?:_[a-z0-9]+)+\b/g)) {
      const name = m[0];
      if (!VERB.test(name) || listed.has(name) || params.has(name) || FIELDS.has(name) || TOOLS_BEING_BUILT.has(name))
        continue;
      out.push(`${name} (in ${where})`);
    }
  return [...new Set(out)];
}

let scratch;
let full;
let readOnly;

before(async () => {
  scratch = makeScratch("wendral-e2e-tool-names-");
  const env = serverEnv(scratch, { DCS_INSTALL_PATH: join(scratch, "no-install") });
  full = await connectClient({ name: "wendral-e2e-tool-names", env });
  readOnly = await connectClient({ name: "wendral-e2e-tool-names-ro", env, args: ["--read-only"] });
});

after(() => closeAll([full, readOnly], scratch));

for (const mode of ["full", "read-only"]) {
  test(`every tool a description names is registered in the ${mode} mode`, async () => {
    const tools = (await (mode === "full" ? full : readOnly).listTools()).tools;
    const listed = new Set(tools.map((t) => t.name));
    if (mode === "read-only") for (const n of WRITE_TOOLS_NAMED_IN_READ_ONLY) listed.add(n);
    const params = new Set(tools.flatMap((t) => Object.keys(t.inputSchema.properties ?? {})));
    const texts = tools.map((t) => [t.name, `${t.description} ${JSON.stringify(t.inputSchema)}`]);
    assert.deepEqual(dangling(texts, listed, params), []);
  });
}

test("every tool the task tools' refusals name is registered", async () => {
  const call = (name, args) => full.callTool({ name, arguments: args });
  const id = JSON.parse(textOf(await call("new_miz", { terrain: "Caucasus" }))).mission_id;
  const group = JSON.parse(textOf(await call("add_vehicle_group", { mission_id: id, coalition: "blue", country: "USA",
    vehicle_type: "M-109", name: "Guns", position: { x: -280000, y: 640000 } }))).group_id;
  const refusals = [];
  for (const [name, args] of [
    ["add_task", { group_id: group, waypoint_index: 0, task_type: "FireAtPoint", params: {} }],
    ["add_task", { group_id: 999, waypoint_index: 0, task_type: "Hold" }],
    ["add_task", { group_id: group, waypoint_index: 7, task_type: "Hold" }],
    ["modify_task", { group_id: group, waypoint_index: 0, task_index: 9, params: {} }],
    ["remove_task", { group_id: group, waypoint_index: 0, task_index: 9 }],
    ["set_task_enabled", { group_id: group, waypoint_index: 0, task_index: 9, enabled: false }],
    ["add_triggered_action", { group_id: 999, task_type: "Hold" }],
  ]) {
    const r = await call(name, { mission_id: id, ...args });
    assert.equal(r.isError, true, `${name} ${JSON.stringify(args)}: ${textOf(r)}`);
    assert.match(textOf(r), /Nothing was \w+\./, `${name} ${JSON.stringify(args)}`);
    refusals.push([name, textOf(r)]);
  }
  const tools = (await full.listTools()).tools;
  const params = new Set(tools.flatMap((t) => Object.keys(t.inputSchema.properties ?? {})));
  assert.deepEqual(dangling(refusals, new Set(tools.map((t) => t.name)), params), []);
});
