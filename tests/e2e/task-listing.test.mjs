// End-to-end: get_route's per-waypoint task list with and without the game's action table, and the action
// catalogue on add_task's description, through the official MCP client.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { existsSync } from "node:fs";
import { join } from "node:path";
import { sharedFixtures, makeScratch, serverEnv, connectClient, closeAll, textOf, replyOf, refused } from "./support.mjs";

const fixture = join(sharedFixtures, "miz", "Mission_with_required_modules.miz");
const install = join(sharedFixtures, "dcs-install");
const haveInstall = existsSync(join(install, "MissionEditor", "modules", "me_action_db.lua"));
const HEADER = "EVERY ACTION THE MISSION EDITOR OFFERS -- generated from DCS's own";

let scratch, bare, installed, readOnly;

before(async () => {
  scratch = makeScratch("wendral-e2e-task-listing-");
  bare = await connectClient({ name: "listing-bare",
    env: serverEnv(join(scratch, "a"), { DCS_INSTALL_PATH: join(scratch, "no-install") }) });
  if (haveInstall) {
    installed = await connectClient({ name: "listing-installed",
      env: serverEnv(join(scratch, "b"), { DCS_INSTALL_PATH: install }) });
    readOnly = await connectClient({ name: "listing-read-only", args: ["--read-only"],
      env: serverEnv(join(scratch, "c"), { DCS_INSTALL_PATH: install }) });
  }
});

after(() => closeAll([bare, installed, readOnly], scratch));

async function ok(client, name, args) {
  const r = await client.callTool({ name, arguments: args });
  assert.ok(!r.isError, `${name}: ${textOf(r)}`);
  return replyOf(r);
}

const KEYS = ["index", "task_type", "enabled", "auto"];
const OPTION_KEYS = [...KEYS, "option_id", "option_name", "ed_action_id"];

// Every waypoint's task list: indexes 0..n-1, keys in their order, nothing more.
function checkListing(route) {
  const options = [];
  for (const wp of route.waypoints) {
    wp.tasks.forEach((t, k) => {
      assert.equal(t.index, k);
      assert.deepEqual(Object.keys(t), t.task_type === "Option" ? OPTION_KEYS : KEYS, JSON.stringify(t));
      assert.equal(typeof t.enabled, "boolean");
      assert.equal(typeof t.auto, "boolean");
      if (t.task_type === "Option") options.push(t);
    });
  }
  return options;
}

test("get_route lists every task with the editor's option names only when the game's table is read", async (t) => {
  if (!existsSync(fixture)) return t.skip("no shared fixture missions");
  const id = (await ok(bare, "open_miz", { path: fixture })).mission_id;
  const route = await ok(bare, "get_route", { mission_id: id, group_id: 1 });
  const options = checkListing(route);
  assert.ok(options.length > 0, "the fixture's flight carries options");
  for (const o of options) {
    assert.ok(Number.isInteger(o.option_id), JSON.stringify(o));
    assert.equal(o.option_name, null);
    assert.equal(o.ed_action_id, null);
  }
  if (!haveInstall) return;
  const id2 = (await ok(installed, "open_miz", { path: fixture })).mission_id;
  const named = checkListing(await ok(installed, "get_route", { mission_id: id2, group_id: 1 }));
  assert.equal(named.length, options.length);
  for (const o of named) {
    assert.match(o.option_name, /^[A-Z_]+$/, JSON.stringify(o));
    assert.equal(o.ed_action_id, o.option_name);
  }
  // ROE is option 0 in the editor's table.
  const roe = named.find((o) => o.option_id === 0);
  if (roe) assert.equal(roe.option_name, "ROE");
});

test("the listing follows tasks added, switched off and removed, and a save and reopen", async (t) => {
  if (!existsSync(fixture) || !haveInstall) return t.skip("no shared fixture missions or install");
  const id = (await ok(installed, "open_miz", { path: fixture })).mission_id;
  const at = { mission_id: id, group_id: 1, waypoint_index: 0 };
  const tasks = async (mission_id = id) =>
    (await ok(installed, "get_route", { mission_id, group_id: 1 })).waypoints[0].tasks;
  const before = await tasks();
  const n = before.length;
  for (const [task_type, params] of [["OptRadarUsing", { value: 0 }], ["SetInvisible", { value: true }],
    ["Orbit", {}]])
    await ok(installed, "add_task", { ...at, task_type, params });
  await ok(installed, "set_task_enabled", { ...at, task_index: 1, enabled: false });
  const added = await tasks();
  checkListing({ waypoints: [{ tasks: added }] });
  assert.deepEqual(added.slice(n).map((e) => [e.index, e.task_type, e.auto, e.option_name ?? null]),
    [[n, "Option", false, "RADAR_USING"], [n + 1, "SetInvisible", false, null], [n + 2, "Orbit", false, null]]);
  assert.deepEqual([added[1].enabled, added[1].auto], [false, before[1].auto]);

  await ok(installed, "remove_task", { ...at, task_index: n });
  const after = await tasks();
  assert.deepEqual(after.slice(0, n), added.slice(0, n), "entries before the removed one keep their index");
  assert.deepEqual(after.slice(n).map((e) => [e.index, e.task_type]), [[n, "SetInvisible"], [n + 1, "Orbit"]]);
  // Out of range stays out of range: the listing's index is the address.
  assert.match(await refused(installed, "remove_task", { ...at, task_index: n + 2 }), new RegExp(`^task_index ${n + 2} is out of range for waypoint 0, which has ${n + 2} tasks: `));

  const target = join(scratch, "listed.miz");
  await ok(installed, "save_miz", { mission_id: id, path: target });
  const reopened = (await ok(installed, "open_miz", { path: target })).mission_id;
  assert.deepEqual(await tasks(reopened), after);
});

test("get_route's bad input is refused and a new group's tasks are listed", async () => {
  const id = (await ok(bare, "new_miz", { terrain: "Caucasus" })).mission_id;
  assert.match(await refused(bare, "get_route", { mission_id: id, group_id: 424242 }),
    /^group_id 424242 is not a group in this mission; list_groups lists them\.$/);
  assert.match(await refused(bare, "get_route", { mission_id: id, group_id: "one" }), /group_id/);
  assert.match(await refused(bare, "get_route", { mission_id: "nope", group_id: 1 }), /is not an open mission/);
  const made = await ok(bare, "add_vehicle_group", { mission_id: id, coalition: "blue", country: "USA",
    vehicle_type: "M-1 Abrams", name: "Armor", position: { x: -15000, y: 20000 } });
  const route = await ok(bare, "get_route", { mission_id: id, group_id: made.group_id });
  checkListing(route);
  assert.ok(route.waypoints.length > 0 && route.waypoints.every((w) => Array.isArray(w.tasks)));
});

test("add_task's description ends with the catalogue of the installed editor's actions", async (t) => {
  const tools = async (client) => (await client.listTools()).tools;
  const bareAdd = (await tools(bare)).find((x) => x.name === "add_task");
  if (!bareAdd) return t.skip("add_task is not registered yet");
  assert.ok(!bareAdd.description.includes(HEADER), "no install, no catalogue");
  if (!haveInstall) return;
  const add = (await tools(installed)).find((x) => x.name === "add_task");
  const d = add.description;
  assert.equal(d.split(HEADER).length, 2, "exactly one catalogue");
  assert.ok(d.startsWith(bareAdd.description.trimEnd() + "\n\n" + HEADER), "the catalogue follows the text");
  const catalogue = d.slice(d.indexOf(HEADER));
  // Described and dedicated-builder actions by name; others with their parameters, targets starred.
  assert.match(catalogue, /^  Orbit$/m);
  assert.match(catalogue, /^  OptRadarUsing$/m);
  assert.match(catalogue, /^  \w+ -- [a-z_]+\*/m);
  const headings = [...d.matchAll(/^(PERFORM TASK|START ENROUTE TASK|PERFORM COMMAND|SET OPTION) \((\d+)\):$/gm)];
  assert.deepEqual(headings.map((m) => m[1]), ["PERFORM TASK", "START ENROUTE TASK", "PERFORM COMMAND", "SET OPTION"]);
  for (const m of headings) assert.ok(Number(m[2]) > 0, m[0]);
  assert.ok(!/SwitchAction|Edited|ChangedManually|_edited\b/.test(d.slice(d.indexOf(HEADER))));
  assert.ok(!d.endsWith("\n"));
  // The description is rewritten for mission_id after the catalogue is on it.
  assert.ok(!/session_id/.test(d.slice(d.indexOf(HEADER))));
  assert.ok(!(await tools(readOnly)).some((x) => x.name === "add_task"));
});
