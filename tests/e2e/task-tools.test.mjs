// End-to-end: waypoint tasks and triggered actions added, listed, disabled and removed on a flight of a new
// Caucasus mission through the official MCP client, saved, reopened and read back; the refusals that leave the
// mission as it was; and the offer check without the game's action table.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { existsSync } from "node:fs";
import { join } from "node:path";
import { sharedFixtures, makeScratch, serverEnv, connectClient, closeAll, textOf, replyOf, session, missionSections } from "./support.mjs";

const install = join(sharedFixtures, "dcs-install");
const BATUMI = 22;

let scratch;
const clients = {};

before(async () => {
  scratch = makeScratch("wendral-e2e-task-tools-");
  const start = (name, path) =>
    connectClient({ name: `wendral-e2e-task-tools-${name}`, env: serverEnv(scratch, { DCS_INSTALL_PATH: path }) });
  clients.bare = await start("bare", join(scratch, "no-install"));
  if (existsSync(install)) clients.game = await start("game", install);
});

after(() => closeAll(Object.values(clients), scratch));

// A new mission with a two-ship F-16 CAP flight from Batumi and two more waypoints; its id and the group's.
async function flight(client) {
  const { ok } = session(client);
  const id = (await ok("new_miz", { terrain: "Caucasus" })).mission_id;
  const made = await ok("create_cap_flight_v2", {
    mission_id: id, name: "Viper", aircraft_type: "F-16C_50", coalition: "blue", country: "USA",
    airdrome_id: BATUMI, count: 2,
  });
  const gid = made.group_id;
  for (const x of [-300000, -250000])
    await ok("add_waypoint", { mission_id: id, group_id: gid, position: { x, y: 640000 }, altitude_m: 6000, speed_kmh: 800 });
  return { id, gid };
}

test("the five task tools are listed between set_route and modify_waypoint, in their order", async () => {
  const tools = (await clients.bare.listTools()).tools;
  const names = tools.map((t) => t.name);
  const order = ["set_route", "add_task", "remove_task", "set_task_enabled", "add_triggered_action", "modify_waypoint"];
  const at = order.map((n) => names.indexOf(n));
  assert.ok(at.every((i) => i >= 0), `missing: ${order.filter((n, k) => at[k] < 0)}`);
  assert.deepEqual([...at].sort((a, b) => a - b), at, names.join(","));
  const add = tools.find((t) => t.name === "add_task");
  assert.deepEqual(Object.keys(add.inputSchema.properties),
    ["mission_id", "group_id", "waypoint_index", "task_type", "params", "enabled"]);
  assert.match(add.description, /\n {2}"Orbit" -- /);
  assert.match(add.description, /\n {4}pattern: one of 'Race-Track', 'Circle', 'Anchored'/);
});

test("tasks are added, listed, switched and removed, and the saved file keeps them", async (t) => {
  if (!clients.game) return t.skip("no shared game install");
  const { ok, refused } = session(clients.game);
  const { id, gid } = await flight(clients.game);
  const wp = 2;
  const orbit = await ok("add_task", { mission_id: id, group_id: gid, waypoint_index: wp, task_type: "Orbit",
    params: { altitude_m: 7000, speed_kmh: null } });
  assert.equal(orbit.task_index, 0);
  assert.equal(orbit.task_count, 1);
  assert.equal(orbit.added_task.id, "Orbit");
  assert.deepEqual(orbit.null_params_ignored, ["speed_kmh"]);
  assert.equal(orbit.orbit_pattern.value, "Circle");
  assert.deepEqual(orbit.warnings, []);
  const engage = await ok("add_task", { mission_id: id, group_id: gid, waypoint_index: wp, task_type: "EngageTargets",
    enabled: false });
  assert.deepEqual([engage.task_index, engage.task_count, engage.enabled], [1, 2, false]);

  // Refusals change nothing: a second Orbit, a wrong kind, a task index past the end, a negative waypoint.
  const before = JSON.stringify(await ok("get_route", { mission_id: id, group_id: gid }));
  await refused("add_task", { mission_id: id, group_id: gid, waypoint_index: wp, task_type: "Orbit" },
    /^waypoint 2 of group \d+ already carries an enabled Orbit task \(task_index 0\), and nothing was added\./);
  await refused("add_task", { mission_id: id, group_id: gid, waypoint_index: wp, task_type: "Orbit",
    params: { altitude_m: "high" } }, /altitude_m/);
  await refused("add_task", { mission_id: id, group_id: gid, waypoint_index: wp, task_type: "Orbit",
    params: { no_such: 1 } }, /^Orbit does not support \['no_such'\] -- .*so the task was not added\./);
  await refused("add_task", { mission_id: id, group_id: gid, waypoint_index: wp, task_type: "Hold" },
    /does not offer 'Hold' on a plane group whose task is 'CAP'\..* REFUSED: this server does not write an action/);
  await refused("remove_task", { mission_id: id, group_id: gid, waypoint_index: wp, task_index: 2 },
    /^task_index 2 is out of range for waypoint 2, which has 2 tasks: 0=Orbit, 1=EngageTargets\. /);
  await refused("set_task_enabled", { mission_id: id, group_id: gid, waypoint_index: -1, task_index: 0, enabled: true },
    /^waypoint_index -1 out of range \(group has 3 waypoints, indices 0-2\)\. Nothing was changed\.$/);
  await refused("set_task_enabled", { mission_id: id, group_id: gid, waypoint_index: 1, task_index: 0, enabled: true },
    /^Waypoint 1 of group \d+ has no tasks\. Nothing was changed\.$/);
  await refused("add_task", { mission_id: id, group_id: gid, waypoint_index: wp, task_type: "RunScript",
    params: { script: "if then" } }, /^RunScript: the Lua does not compile -- /);
  await refused("add_task", { mission_id: id, group_id: gid, waypoint_index: "two", task_type: "Orbit" }, /waypoint_index/);
  await refused("add_triggered_action", { mission_id: id, group_id: 999, task_type: "SetInvisible" },
    /^group_id 999 is not a group in this mission/);
  assert.equal(JSON.stringify(await ok("get_route", { mission_id: id, group_id: gid })), before);

  // Listed where get_route shows it; switched on; the Orbit removed.
  const listed = (await ok("get_route", { mission_id: id, group_id: gid })).waypoints[wp].tasks;
  assert.deepEqual(listed.map((x) => [x.index, x.task_type, x.enabled]), [[0, "Orbit", true], [1, "EngageTargets", false]]);
  const on = await ok("set_task_enabled", { mission_id: id, group_id: gid, waypoint_index: wp, task_index: 1, enabled: true });
  assert.deepEqual([on.task_type, on.was_enabled, on.enabled, on.changed], ["EngageTargets", false, true, true]);
  const gone = await ok("remove_task", { mission_id: id, group_id: gid, waypoint_index: wp, task_index: 0 });
  assert.equal(gone.removed.id, "Orbit");
  assert.equal(gone.task_count, 1);
  assert.equal(gone.was_auto, false);
  assert.match(gone.note, /^Durable in the saved file\./);

  // A triggered action, numbered from 1.
  const invisible = await ok("add_triggered_action", { mission_id: id, group_id: gid, task_type: "SetInvisible",
    params: { value: true } });
  assert.equal(invisible.task_index, invisible.task_count);
  assert.equal(invisible.added_task.params.action.id, "SetInvisible");

  // Saved and reopened, the waypoint holds the EngageTargets alone, numbered 1 and switched on.
  const target = join(scratch, "tasks.miz");
  await ok("save_miz", { mission_id: id, path: target });
  const again = (await ok("open_miz", { path: target })).mission_id;
  const reread = (await ok("get_route", { mission_id: again, group_id: gid })).waypoints[wp];
  assert.deepEqual(reread.tasks.map((x) => [x.index, x.task_type, x.enabled]), [[0, "EngageTargets", true]]);
  assert.deepEqual(Object.values(reread.task.params.tasks).map((x) => [x.id, x.number, x.enabled]),
    [["EngageTargets", 1, true]]);
});

test("an Orbit on a helicopter is written at half its top speed, and a speed above that top is refused", async (t) => {
  if (!clients.game) return t.skip("no shared game install");
  const { ok, refused } = session(clients.game);
  const id = (await ok("new_miz", { terrain: "Caucasus" })).mission_id;
  for (const [type, top] of [["UH-1H", 200], ["Mi-8MT", 250]]) {
    const gid = (await ok("create_untasked_flight", { mission_id: id, name: type, aircraft_type: type, coalition: "blue",
      country: "USA", spawn_position: { x: -290000, y: 630000 }, spawn_altitude_m: 300, count: 1 })).group_id;
    await ok("add_waypoint", { mission_id: id, group_id: gid, position: { x: -295000, y: 630000 }, altitude_m: 300 });
    const before = JSON.stringify(await ok("get_route", { mission_id: id, group_id: gid }));
    await refused("add_task", { mission_id: id, group_id: gid, waypoint_index: 1, task_type: "Orbit",
      params: { speed_kmh: top + 300 } },
    new RegExp(`^speed_kmh must be from 0 to ${top} km/h, the Mission Editor's range for the ${type}, not ${top + 300}\\. Nothing was added\\.$`));
    assert.equal(JSON.stringify(await ok("get_route", { mission_id: id, group_id: gid })), before);
    const orbit = await ok("add_task", { mission_id: id, group_id: gid, waypoint_index: 1, task_type: "Orbit" });
    assert.equal(orbit.added_task.params.speed, top / 2 / 3.6, type);
    assert.equal(orbit.added_task.params.speedEdited, undefined, type);
  }
});

test("without the game's action table an action is refused, naming what is missing, and an option in the same words", async () => {
  const { ok, refused, call } = session(clients.bare);
  const id = (await ok("new_miz", { terrain: "Caucasus" })).mission_id;
  const made = await ok("add_vehicle_group", {
    mission_id: id, coalition: "blue", country: "USA", vehicle_type: "M-1 Abrams", name: "Armor",
    position: { x: -355000, y: 617000 }, terrain_check: false,
  });
  const before = await missionSections(call, id, ["coalition"]);
  const hold = await refused("add_task", { mission_id: id, group_id: made.group_id, waypoint_index: 0, task_type: "Hold" },
    /^I need DCS's permitted action table \(MissionEditor\/modules\/me_action_db\.lua\) for this\./);
  // An option's value is held to the editor's declaration of it, which only the table gives.
  assert.equal(await refused("add_triggered_action", { mission_id: id, group_id: made.group_id, task_type: "OptROE",
    params: { value: 2 } }), hold);
  assert.deepEqual(await missionSections(call, id, ["coalition"]), before);
  await refused("add_task", { mission_id: id, group_id: made.group_id, waypoint_index: 5, task_type: "Hold" },
    /^waypoint_index 5 out of range \(group has 1 waypoints, indices 0-0\)\. Nothing was added\.$/);
  const route = await ok("get_route", { mission_id: id, group_id: made.group_id });
  assert.deepEqual(route.waypoints[0].tasks.filter((x) => x.task_type === "Hold"), []);
});
