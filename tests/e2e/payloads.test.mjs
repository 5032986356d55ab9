// End-to-end: an F-16C_50 given an air-to-ground loadout through the payload tools, saved, reopened and read back.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { existsSync } from "node:fs";
import { join } from "node:path";
import { sharedFixtures, makeScratch, connectClient, closeAll } from "./support.mjs";

const fixture = join(sharedFixtures, "miz", "Draw_tool_test.miz");
const GBU12 = "{DB769D48-67D7-42ED-A2BE-108D566C8B1E}";
const TANK = "{8A0BE8AE-58D4-4572-9263-3144C0D06364}";
const AIM9X = "{5CE2FF2A-645A-4197-B48D-8720AC69394F}";

let client;
let scratch;

async function call(name, args) {
  return client.callTool({ name, arguments: args });
}

before(async () => {
  scratch = makeScratch("wendral-e2e-payload-");
  client = await connectClient({ name: "wendral-e2e", env: { ...process.env, LOCALAPPDATA: scratch, APPDATA: scratch } });
});

after(() => closeAll([client], scratch));

test("an F-16C_50's air-to-ground loadout is saved in the editor's form and read back", { skip: !existsSync(fixture) }, async () => {
  const opened = await call("open_miz", { path: fixture });
  const id = opened.structuredContent.mission_id;
  const gbuSettings = { NFP_fuze_type_tail: "FMU152AB_LD", "01_prfx_arm_delay_ctrl_FMU152AB_LD": 6, laser_code: 1511 };

  const bad = await call("set_payload", {
    mission_id: id, unit_id: 1,
    pylons: { "3": { CLSID: GBU12, settings: { laser_code: 1799 } }, "10": GBU12, "99": TANK },
  });
  assert.equal(bad.isError, true);
  assert.match(bad.content[0].text, /-- 3 invalid assignment\(s\)\. Pass force=true to write anyway:\n  - /);
  assert.match(bad.content[0].text, /laser_code is a whole number of 4 digits/);
  const untouched = await call("get_unit", { mission_id: id, unit_id: 1 });
  assert.deepEqual(untouched.structuredContent.payload.pylons, {});

  const malformed = await call("set_payload", { mission_id: id, unit_id: 1, pylons: { "3": { clsid: GBU12 } } });
  assert.equal(malformed.isError, true);
  assert.match(malformed.content[0].text, /\['clsid'\] is not one of them/);
  const badRestricted = await call("set_payload", { mission_id: id, unit_id: 1, pylons: {}, restricted: { "2": GBU12 } });
  assert.equal(badRestricted.isError, true);
  const noSuchUnit = await call("clear_payload", { mission_id: id, unit_id: 4242 });
  assert.match(noSuchUnit.content[0].text, /Unit 4242 not found in the mission\./);

  const set = await call("set_payload", {
    mission_id: id, unit_id: 1,
    pylons: { "1": AIM9X, "3": { CLSID: GBU12, settings: gbuSettings }, "7": GBU12, "5": TANK, "9": AIM9X },
  });
  assert.ok(!set.isError, set.content?.[0]?.text);
  const reply = set.structuredContent;
  assert.equal(reply.type, "F-16C_50");
  assert.deepEqual(reply.coverage.filled, [1, 3, 5, 7, 9]);
  assert.deepEqual(reply.settings_written["3"], ["01_prfx_arm_delay_ctrl_FMU152AB_LD", "NFP_fuze_type_tail", "laser_code"]);
  assert.equal(reply.pylons["7"].settings.laser_code, 1688);
  assert.equal(reply.settings_validated, true);
  assert.deepEqual(reply.editor_rules, []);

  const target = join(scratch, "armed.miz");
  const saved = await call("save_miz", { mission_id: id, path: target });
  assert.ok(!saved.isError, saved.content?.[0]?.text);
  const reopened = await call("open_miz", { path: target });
  const again = reopened.structuredContent.mission_id;
  const unit = (await call("get_unit", { mission_id: again, unit_id: 1 })).structuredContent;
  const pylons = unit.payload.pylons;
  assert.deepEqual(Object.keys(pylons).sort(), ["1", "3", "5", "7", "9"]);
  assert.deepEqual(pylons["3"], { CLSID: GBU12, settings: gbuSettings });
  assert.equal(pylons["7"].CLSID, GBU12);
  assert.equal(pylons["7"].settings.NFP_fuze_type_tail, "FMU139CB_LD");
  assert.deepEqual(pylons["5"], { CLSID: TANK });
  assert.equal(unit.payload.fuel, 3249);

  const cleared = await call("clear_payload", { mission_id: again, unit_id: 1 });
  assert.deepEqual(cleared.structuredContent.cleared, [1, 3, 5, 7, 9]);
  assert.deepEqual(cleared.structuredContent.forced_pylons, {});
  const replaced = await call("replace_payload", { mission_id: again, unit_id: 1, pylons: { "4": GBU12 } });
  assert.deepEqual(replaced.structuredContent.replaced, []);
  assert.deepEqual(replaced.structuredContent.coverage.filled, [4]);
});

test("the payload tools are not offered read-only", async () => {
  const reader = await connectClient({ name: "wendral-e2e", args: ["--read-only"], env: { ...process.env } });
  const names = (await reader.listTools()).tools.map((t) => t.name);
  await reader.close();
  for (const name of ["set_payload", "replace_payload", "clear_payload"]) assert.ok(!names.includes(name), name);
});
