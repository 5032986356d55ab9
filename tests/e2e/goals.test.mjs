// End-to-end: the scored goal tools and the coalition attrition goal through the MCP client on an editor-saved
// mission, saved, reopened and read back; bad requests change nothing.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { existsSync } from "node:fs";
import { join } from "node:path";
import { here, sharedFixtures, makeScratch, serverEnv, connectClient, closeAll, textOf, refused } from "./support.mjs";

const shared = sharedFixtures;
const luna = join(shared, "miz", "LUNA.miz");
const install = join(shared, "dcs-install");
const haveShared = existsSync(luna) && existsSync(join(install, "MissionEditor", "modules", "me_trigrules.lua"));
const noFlagMore = join(here, "..", "fixtures", "goals-install-no-flag-more");

let scratch;
const clients = [];

async function connect(dcsInstall, args = []) {
  const c = await connectClient({ name: "wendral-e2e-goals", env: serverEnv(scratch, { DCS_INSTALL_PATH: dcsInstall }), args });
  clients.push(c);
  return c;
}

async function call(client, name, args) {
  const r = await client.callTool({ name, arguments: args });
  assert.notEqual(r.isError, true, textOf(r));
  return r.structuredContent.result ?? r.structuredContent;
}

const count = (table) => Object.keys(table ?? {}).length;

before(() => {
  scratch = makeScratch("wendral-e2e-goals-");
});

after(() => closeAll(clients, scratch));

test("the goal tools register in their order, and only in the writing set", async () => {
  const names = (await (await connect(install)).listTools()).tools.map((t) => t.name);
  const at = ["add_goal", "list_goals", "get_goal", "delete_goal", "modify_goal"].map((n) => names.indexOf(n));
  assert.ok(at[0] >= 0 && at.every((v, i) => i === 0 || v === at[i - 1] + 1), at.join(","));
  assert.ok(names.includes("add_coalition_attrition_goal"));
  const ro = (await (await connect(install, ["--read-only"])).listTools()).tools.map((t) => t.name);
  for (const n of ["add_goal", "list_goals", "get_goal", "delete_goal", "modify_goal", "add_coalition_attrition_goal"])
    assert.ok(!ro.includes(n), n);
});

test("an attrition goal and a goal with rules come back from the saved file", { skip: !haveShared }, async () => {
  const client = await connect(install);
  const { mission_id } = await call(client, "open_miz", { path: luna });
  const start = count(await call(client, "get_raw_lua", { mission_id, path: "trigrules" }));

  // Flags 1 to 6 are in use by LUNA's own triggers: the counter takes 7.
  const set = await call(client, "add_coalition_attrition_goal", {
    mission_id, side: "Blue", percent: 50, group_ids: [9, 6, 9], count_by: "group",
  });
  assert.equal(set.counter_flag, 7);
  assert.equal(set.goal_index, 0);
  assert.equal(set.side, "blue");
  assert.equal(set.threshold_groups, 1);
  assert.deepEqual(set.target_groups.map((g) => g.group_id), [9, 6]);
  assert.deepEqual(set.trigger_indices, [start, start + 1]);

  const goal = await call(client, "add_goal", {
    mission_id, side: "OFFLINE", score: -20, comment: "time out",
    rules: [{ type: "TimeAfter", params: { seconds: 600 } }, { type: "FlagIsTrue", params: { flag: 7, ignored: null } }],
  });
  assert.deepEqual(goal.null_params_ignored, ["rules[1].ignored"]);
  assert.deepEqual(goal.rules, [
    { predicate: "c_time_after", params_summary: "seconds=600" },
    { predicate: "c_flag_is_true", params_summary: "flag=7" },
  ]);

  const target = join(scratch, "goals-added.miz");
  await call(client, "save_miz", { mission_id, path: target });
  const again = (await call(client, "open_miz", { path: target })).mission_id;
  const rules = await call(client, "get_raw_lua", { mission_id: again, path: "trigrules" });
  assert.equal(count(rules), start + 2);
  assert.equal(rules[String(start + 1)].comment, "attrition[7]: Наземная группа #003 dead");
  assert.equal(rules[String(start + 2)].comment, "attrition[7]: pvo dead");
  const trig = await call(client, "get_raw_lua", { mission_id: again, path: "trig" });
  assert.match(trig.conditions[String(start + 1)], /^return\(c_group_dead\(9\) \)$/);
  assert.match(trig.actions[String(start + 2)], /^a_inc_flag\("7", 1\);/);
  const result = await call(client, "get_raw_lua", { mission_id: again, path: "result" });
  assert.equal(result.blue.actions["1"], "a_set_mission_result(100)");
  assert.equal(result.blue.conditions["1"], 'return(c_flag_more("7", 0) )');
  assert.equal(result.offline.actions["2"], "a_set_mission_result(-20)");
  assert.match(result.offline.conditions["2"], /^return\(c_time_after\(600\) and c_flag_is_true\("7"\) \)$/);

  const listed = await call(client, "list_goals", { mission_id: again });
  assert.deepEqual(listed.sides.offline, [{ index: 0, score: -20, comment: "time out", rule_count: 2 }]);
  assert.equal(listed.sides.blue[0].comment, "Destroy 50% of selected groups (1/2 groups)");
  assert.equal(listed.total_goal_count, 2);
  // A second set on the reopened mission sees flag 7 in use.
  const second = await call(client, "add_coalition_attrition_goal", { mission_id: again, side: "red", percent: 100, group_ids: [6] });
  assert.equal(second.counter_flag, 8);
  assert.equal(second.threshold_units, 7);
});

test("bad goal and attrition requests are refused and change nothing", { skip: !haveShared }, async () => {
  const client = await connect(install);
  const { mission_id } = await call(client, "open_miz", { path: luna });
  const state = async () => ({
    rules: await call(client, "get_raw_lua", { mission_id, path: "trigrules" }),
    goals: await call(client, "list_goals", { mission_id }),
  });
  const before = await state();
  const cases = [
    ["add_goal", { side: "green", rules: [] }, /^Unknown side 'green'\. Valid values: 'red', 'blue', 'offline'\. Nothing was changed\.$/],
    ["add_goal", { side: "red", rules: [], score: 101 }, /^score must be from -100 to 100, the Mission Editor's range for it, not 101\. Nothing was added\.$/],
    ["add_goal", { side: "red", rules: [], score: 1.5 }, /score/],
    ["add_goal", { side: "red", rules: [{ type: "Or", params: {} }] }, /^A goal cannot hold Or: /],
    ["add_goal", { side: "red", rules: [{ type: "UnitDead", params: { unit_name: "nobody" } }] }, /no unit named 'nobody'/],
    ["get_goal", { side: "red", goal_index: 0 }, /^goal_index 0 out of range for side 'red'\. Valid indices: none \(side is empty\) \(0 goals\)\./],
    ["delete_goal", { side: "blue", goal_index: -1 }, /^goal_index -1 out of range for side 'blue'/],
    ["modify_goal", { side: "red", goal_index: 0, score: 200 }, /Nothing was changed\.$/],
    ["add_coalition_attrition_goal", { side: "red", percent: 0, target_coalition: "blue" }, /^percent must be /],
    ["add_coalition_attrition_goal", { side: "red", percent: 150, target_coalition: "blue" }, /^percent must be /],
    ["add_coalition_attrition_goal", { side: "green", percent: 50, target_coalition: "blue" }, /^Unknown side 'green'\. Valid scored sides: 'red', 'blue', 'offline'\. Nothing was changed\.$/],
    ["add_coalition_attrition_goal", { side: "red", percent: 50, target_coalition: "blue", count_by: "Unit" }, /^Unknown count_by 'Unit'/],
    ["add_coalition_attrition_goal", { side: "red", percent: 50, target_coalition: "blue", group_ids: [6] }, /^Set exactly one target mode/],
    ["add_coalition_attrition_goal", { side: "red", percent: 50 }, /^No target groups specified/],
    ["add_coalition_attrition_goal", { side: "red", percent: 50, group_ids: [6], categories: ["vehicle"] }, /^categories is an enumerate-mode filter/],
    ["add_coalition_attrition_goal", { side: "red", percent: 50, target_coalition: "green" }, /^Unknown target_coalition 'green'/],
    ["add_coalition_attrition_goal", { side: "red", percent: 50, target_coalition: "blue", categories: ["tank"] }, /^Unknown categories \['tank'\]/],
    ["add_coalition_attrition_goal", { side: "red", percent: 50, group_ids: [] }, /^group_ids must be a non-empty list in explicit mode\. Nothing was changed\.$/],
    ["add_coalition_attrition_goal", { side: "red", percent: 50, group_ids: [99999, 6] }, /^Explicit group_id\(s\) not found in mission: \[99999\]\. Nothing was changed\.$/],
    ["add_coalition_attrition_goal", { side: "red", percent: 50, group_ids: [6], counter_flag: 3 }, /^counter_flag 3 is already referenced \(trigger\[0\] action a_add_radio_item; /],
  ];
  for (const [tool, args, pattern] of cases) assert.match(await refused(client, tool, { mission_id, ...args }), pattern, `${tool} ${JSON.stringify(args)}`);
  assert.deepEqual(await state(), before);
});

test("an editor without FlagIsMore refuses the attrition goal before any trigger", { skip: !haveShared }, async () => {
  const client = await connect(noFlagMore);
  const { mission_id } = await call(client, "open_miz", { path: luna });
  const rules = await call(client, "get_raw_lua", { mission_id, path: "trigrules" });
  assert.match(
    await refused(client, "add_coalition_attrition_goal", { mission_id, side: "blue", percent: 50, group_ids: [6], count_by: "group" }),
    /^'c_flag_more' is not a trigger condition this DCS install's Mission Editor defines, and the attrition goal needs it\. Nothing was added\.$/,
  );
  assert.deepEqual(await call(client, "get_raw_lua", { mission_id, path: "trigrules" }), rules);
  assert.equal((await call(client, "list_goals", { mission_id })).total_goal_count, 0);
});
