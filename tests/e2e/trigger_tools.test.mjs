// End-to-end: add_trigger, modify_trigger and delete_trigger through the MCP client on an editor-saved
// mission, saved, reopened and read back; bad requests change nothing.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { existsSync } from "node:fs";
import { join } from "node:path";
import { sharedFixtures, makeScratch, serverEnv, connectClient, closeAll, textOf, refused } from "./support.mjs";

const shared = sharedFixtures;
const luna = join(shared, "miz", "LUNA.miz");
const install = join(shared, "dcs-install");
const haveShared = existsSync(luna) && existsSync(join(install, "MissionEditor", "modules", "me_trigrules.lua"));

let scratch;
const clients = [];

async function connect(dcsInstall) {
  const c = await connectClient({ name: "wendral-e2e-trigger-tools", env: serverEnv(scratch, { DCS_INSTALL_PATH: dcsInstall }) });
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
  scratch = makeScratch("wendral-e2e-trigger-tools-");
});

after(() => closeAll(clients, scratch));

test("the three trigger tools are registered in their order", async () => {
  const client = await connect(install);
  const names = (await client.listTools()).tools.map((t) => t.name);
  const at = ["add_trigger", "delete_trigger", "modify_trigger"].map((n) => names.indexOf(n));
  assert.ok(at[0] >= 0 && at[0] < at[1] && at[1] < at[2], at.join(","));
  const add = (await client.listTools()).tools.find((t) => t.name === "add_trigger");
  for (const type of ["TimeAfter", "CockpitParamInRange", "RadioTransmission", "ZoneIncrementResize"])
    assert.match(add.description, new RegExp(`"type": "${type}"`));
});

test("a trigger added, changed and another deleted comes back from the saved file", { skip: !haveShared }, async () => {
  const client = await connect(install);
  const { mission_id } = await call(client, "open_miz", { path: luna });
  const start = count(await call(client, "get_raw_lua", { mission_id, path: "trigrules" }));
  const counter = await call(client, "get_raw_lua", { mission_id, path: "maxDictId" });

  const added = await call(client, "add_trigger", {
    mission_id,
    trigger_type: "Once",
    comment: "tool-built",
    conditions: [
      { type: "time_after", params: { seconds: 90 } },
      { type: "GroupInZone", params: { group: 17, zone_id: "BAZA", unknown_but_null: null } },
    ],
    actions: [
      { type: "MessageToAll", params: { text: "Launch!", seconds: 5 } },
      { type: "SetFlag", params: { flag: 42 } },
    ],
  });
  assert.equal(added.trigger_index, start);
  assert.equal(added.trigger_type, "triggerOnce");
  assert.equal(added.condition_count, 2);
  assert.deepEqual(added.actions, [{ predicate: "a_out_text_delay" }, { predicate: "a_set_flag" }]);
  assert.deepEqual(added.null_params_ignored, ["conditions[1].unknown_but_null"]);
  const afterAdd = await call(client, "get_raw_lua", { mission_id, path: "maxDictId" });
  assert.equal(JSON.stringify(afterAdd), JSON.stringify(counter).replace(/\d+/, (d) => String(Number(d) + 1)));
  const text = (await call(client, "get_raw_lua", { mission_id, path: "trigrules" }))[String(start + 1)].actions["1"].text;
  assert.match(text, new RegExp(`DictKey_ActionText_${JSON.stringify(afterAdd).match(/\d+/)[0]}`));

  const changed = await call(client, "modify_trigger", {
    mission_id,
    trigger_index: start,
    trigger_type: "continuous",
    actions: [{ type: "DoScript", params: { script: "trigger.action.setUserFlag('42', true)" } }],
  });
  assert.equal(changed.trigger_type, "triggerContinious");
  assert.equal(changed.condition_count, 2);
  assert.deepEqual(changed.actions, [{ predicate: "a_do_script", script_chars: 38 }]);
  assert.equal(changed.trigger_index, start);

  const deleted = await call(client, "delete_trigger", { mission_id, trigger_index: 0 });
  assert.equal(deleted.renumbered, true);
  assert.equal(deleted.remaining_trigger_count, start);

  const target = join(scratch, "triggers-added.miz");
  await call(client, "save_miz", { mission_id, path: target });
  const reopened = (await call(client, "open_miz", { path: target })).mission_id;
  const rules = await call(client, "get_raw_lua", { mission_id: reopened, path: "trigrules" });
  assert.equal(count(rules), start);
  const mine = rules[String(start)];
  assert.equal(mine.comment, "tool-built");
  assert.equal(mine.predicate, "triggerContinious");
  assert.equal(mine.rules["1"].predicate, "c_time_after");
  assert.equal(mine.rules["1"].seconds, 90);
  assert.equal(mine.rules["2"].predicate, "c_part_of_group_in_zone");
  assert.equal(mine.rules["2"].zone, 168);
  assert.equal(mine.actions["1"].text, "trigger.action.setUserFlag('42', true)");
  const trig = await call(client, "get_raw_lua", { mission_id: reopened, path: "trig" });
  assert.match(trig.conditions[String(start)], /^return\(c_time_after\(90\) and c_part_of_group_in_zone\(17, /);
  assert.match(trig.actions[String(start)], /^a_do_script\("trigger\.action\.setUserFlag\('42', true\)"\);/);
});

test("bad requests are refused and change nothing", { skip: !haveShared }, async () => {
  const client = await connect(install);
  const { mission_id } = await call(client, "open_miz", { path: luna });
  const state = async () => ({
    rules: await call(client, "get_raw_lua", { mission_id, path: "trigrules" }),
    counter: await call(client, "get_raw_lua", { mission_id, path: "maxDictId" }),
  });
  const before = await state();
  const n = count(before.rules);
  const cases = [
    [{ trigger_type: "triggerFront" }, /^Unknown trigger_type 'triggerFront'\. Use 'once', 'continuous', or 'start'\. Nothing was changed\.$/],
    [{ trigger_type: "once", conditions: [{ type: "Time After" }] }, /^Unknown condition type 'Time After'\. Supported: TimeAfter,/],
    [{ trigger_type: "once", actions: [{ type: "Smoke" }] }, /^Unknown action type 'Smoke'\./],
    [{ trigger_type: "once", conditions: [{ type: "TimeAfter", params: { second: 5 } }] }, /^TimeAfter: unrecognised parameter 'second'\. Parameters it read: seconds\. Nothing was changed\.$/],
    [{ trigger_type: "once", conditions: [{ type: "GroupDead", params: { group_id: 9999 } }] }, /group_id 9999 not found in this mission/],
    [{ trigger_type: "once", conditions: [{ type: "UnitDead", params: { unit_name: "nobody" } }] }, /no unit named 'nobody'/],
    [{ trigger_type: "once", conditions: [{ type: "UnitInZone", params: { unit_id: 1, zone_id: "nowhere" } }] }, /zone 'nowhere' not found in mission\. Available zone names: \['0PPM', '10KM', '1PPM'/],
    [{ trigger_type: "once", conditions: [{ type: "AllOfCoalitionInZone", params: { coalitionlist: "Blues", zone_id: 168 } }] }, /coalitionlist must be 'red', 'blue', 'neutral'/],
    [{ trigger_type: "once", actions: [{ type: "RadioTransmission", params: { resource_key: "x", zone_id: 168, squelch_effects: false } }] }, /squelch_effects=false cannot be written/],
    [{ trigger_type: "once", actions: [{ type: "MessageToAll", params: { text: "kept?" } }, { type: "MarkToAll", params: { zone_id: 168, comment: "c" } }, { type: "ActivateGroup", params: { group_id: "17" } }] }, /ActivateGroup: group_id must be a group's integer id; got '17'\. Use list_groups\./],
  ];
  for (const [args, pattern] of cases) assert.match(await refused(client, "add_trigger", { mission_id, ...args }), pattern);
  assert.match(await refused(client, "modify_trigger", { mission_id, trigger_index: n }), new RegExp(`^Trigger index ${n} does not exist\\. Mission has ${n} trigger\\(s\\) \\(indices 0 to ${n - 1}\\)\\. Nothing was changed\\.$`));
  assert.match(await refused(client, "delete_trigger", { mission_id, trigger_index: -1 }), /^Trigger index -1 does not exist/);
  assert.match(await refused(client, "modify_trigger", { mission_id, trigger_index: 0, actions: [{ type: "MessageToAll", params: { text: "x" } }, { type: "Explosion", params: {} }] }), /^Explosion requires 'zone' param\. Nothing was changed\.$/);
  assert.match(await refused(client, "add_trigger", { mission_id: "nope", trigger_type: "once" }), /^mission_id 'nope' is not an open mission/);
  assert.deepEqual(await state(), before);
  const info = await call(client, "modify_trigger", { mission_id, trigger_index: 0 });
  assert.equal(info.trigger_index, 0);
  assert.deepEqual(await state(), before);
});

test("without the game's trigger definitions a trigger with entries is refused", async () => {
  const client = await connect(join(scratch, "no-install"));
  const { mission_id } = await call(client, "new_miz", { terrain: "Caucasus" });
  const bare = await call(client, "add_trigger", { mission_id, trigger_type: "start" });
  assert.equal(bare.trigger_index, 0);
  assert.equal(bare.condition_count, 0);
  const text = await refused(client, "add_trigger", { mission_id, trigger_type: "once", actions: [{ type: "SetFlag" }] });
  assert.match(text, /^I need DCS's trigger definitions \(MissionEditor\/modules\/me_trigrules\.lua\) for this\./);
  assert.equal((await call(client, "add_trigger", { mission_id, trigger_type: "start" })).trigger_index, 1);
  const cleared = await call(client, "modify_trigger", { mission_id, trigger_index: 1, conditions: [], comment: "" });
  assert.equal(cleared.condition_count, 0);
  assert.equal(cleared.trigger_type, "triggerStart");
  // Triggers without entries compile without the vocabulary: the mission saves and reopens.
  const file = join(scratch, "bare-triggers.miz");
  await call(client, "save_miz", { mission_id, path: file });
  const again = (await call(client, "open_miz", { path: file })).mission_id;
  const trig = await call(client, "get_raw_lua", { mission_id: again, path: "trig" });
  assert.equal(count(trig.conditions), 2);
  assert.equal(trig.actions["1"], "");
});

test("replacing a file trigger's conditions keeps its actions as the file compiled them", { skip: !haveShared }, async () => {
  const client = await connect(install);
  const { mission_id } = await call(client, "open_miz", { path: luna });
  const before = await call(client, "get_raw_lua", { mission_id, path: "trig" });
  const changed = await call(client, "modify_trigger", {
    mission_id,
    trigger_index: 1,
    conditions: [{ type: "TimeAfter", params: { seconds: 30 } }],
    comment: "renamed",
  });
  assert.equal(changed.condition_count, 1);
  assert.equal(changed.comment, "renamed");
  const target = join(scratch, "trigger-modified.miz");
  await call(client, "save_miz", { mission_id, path: target });
  const reopened = (await call(client, "open_miz", { path: target })).mission_id;
  const after = await call(client, "get_raw_lua", { mission_id: reopened, path: "trig" });
  assert.equal(after.conditions["2"], "return(c_time_after(30) )");
  assert.equal(after.actions["2"], before.actions["2"]);
  assert.equal(after.conditions["3"], before.conditions["3"]);
});
