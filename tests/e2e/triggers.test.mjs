// End-to-end: the trigger section through the MCP client, with the shared game install and without one.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { existsSync } from "node:fs";
import { join } from "node:path";
import { sharedFixtures, makeScratch, serverEnv, connectClient, closeAll, textOf } from "./support.mjs";

const shared = sharedFixtures;
const luna = join(shared, "miz", "LUNA.miz");
const install = join(shared, "dcs-install");

let scratch;
const clients = [];

async function connect(dcsInstall) {
  const c = await connectClient({ name: "wendral-e2e-triggers", env: serverEnv(scratch, { DCS_INSTALL_PATH: dcsInstall }) });
  clients.push(c);
  return c;
}

async function call(client, name, args) {
  const r = await client.callTool({ name, arguments: args });
  assert.notEqual(r.isError, true, textOf(r));
  return r.structuredContent.result ?? r.structuredContent;
}

before(() => {
  scratch = makeScratch("wendral-e2e-triggers-");
});

after(() => closeAll(clients, scratch));

async function openSaveReopen(client, name) {
  const opened = await call(client, "open_miz", { path: luna });
  const before = await call(client, "get_raw_lua", { mission_id: opened.mission_id, path: "trig" });
  const target = join(scratch, name);
  await call(client, "save_miz", { mission_id: opened.mission_id, path: target });
  const reopened = await call(client, "open_miz", { path: target });
  const after = await call(client, "get_raw_lua", { mission_id: reopened.mission_id, path: "trig" });
  return { opened, before, after };
}

test("without an installation a mission's triggers are saved as the file had them", async (t) => {
  if (!existsSync(luna)) return t.skip("no shared missions");
  const client = await connect(join(scratch, "no-install"));
  const { before, after } = await openSaveReopen(client, "plain.miz");
  assert.deepEqual(after, before);
  assert.equal(
    before.actions["2"],
    'a_group_on(6);a_signal_flare(166, 5, "1", 90);a_signal_flare(167, 5, "1", 90);' +
      'a_out_sound(getValueResourceByKey("ResKey_Action_196"));' +
      'a_out_text_delay(getValueDictByKey("DictKey_ActionText_197"), 30, false); mission.trig.func[2]=nil;',
  );
});

test("with the installed game every trigger is compiled as the editor's save compiles it", async (t) => {
  if (!existsSync(luna) || !existsSync(join(install, "MissionEditor", "modules", "me_trigrules.lua")))
    return t.skip("no shared missions or install");
  const client = await connect(install);
  const { opened, before, after } = await openSaveReopen(client, "compiled.miz");
  assert.deepEqual(after, before);
  // The older file's sound and text actions gain the start delay the current editor writes.
  assert.equal(
    before.actions["2"],
    'a_group_on(6);a_signal_flare(166, 5, "1", 90);a_signal_flare(167, 5, "1", 90);' +
      'a_out_sound(getValueResourceByKey("ResKey_Action_196"), 0);' +
      'a_out_text_delay(getValueDictByKey("DictKey_ActionText_197"), 30, false, 0); mission.trig.func[2]=nil;',
  );
  // Nothing in this file lacks a definition, so the read carries no warnings.
  const rules = await call(client, "get_raw_lua", { mission_id: opened.mission_id, path: "trigrules[1].predicate" });
  assert.equal(rules, "triggerStart");
  // Bad input: a path beyond the triggers, and a trigger key the raw writer does not take.
  const beyond = await client.callTool({ name: "get_raw_lua", arguments: { mission_id: opened.mission_id, path: "trig.conditions[999]" } });
  assert.equal(beyond.isError, true);
  const write = await client.callTool({
    name: "set_raw_lua",
    arguments: { mission_id: opened.mission_id, path: "trig.conditions[1]", value: "return(false)" },
  });
  assert.equal(write.isError, true);
  assert.match(textOf(write), /Section 'trig' is not supported by set_raw_lua/);
  const goal = await client.callTool({
    name: "set_raw_lua",
    arguments: { mission_id: opened.mission_id, path: "goals[1].side", value: "RED" },
  });
  assert.equal(goal.isError, true);
});
