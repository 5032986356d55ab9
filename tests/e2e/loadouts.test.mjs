// End-to-end: the loadout library tools through the official MCP client, on the shared partial install with
// the small fixture profile as the user's; an applied loadout saved and reopened, refusals changing nothing.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { existsSync } from "node:fs";
import { join } from "node:path";
import { here, sharedFixtures, makeScratch, connectClient, closeAll, textOf, replyOf } from "./support.mjs";

const shared = sharedFixtures;
const install = join(shared, "dcs-install");
const profile = join(here, "..", "fixtures", "loadouts-profile");
const luna = join(shared, "miz", "LUNA.miz");
const draw = join(shared, "miz", "Draw_tool_test.miz");
const GBU12 = "{DB769D48-67D7-42ED-A2BE-108D566C8B1E}";

let scratch;
const clients = [];

async function connect(env, args = []) {
  const client = await connectClient({ name: "wendral-e2e-loadouts", args,
    env: { ...process.env, LOCALAPPDATA: scratch, APPDATA: scratch, ...env } });
  clients.push(client);
  return (name, args) => client.callTool({ name, arguments: args });
}

let call;
before(async () => {
  scratch = makeScratch("wendral-e2e-loadouts-");
  call = await connect({ DCS_INSTALL_PATH: install, DCS_SAVED_GAMES: profile });
});

after(() => closeAll(clients, scratch));

test("list_role_loadouts lists the merged library with no mission open, and refuses bad input", async (t) => {
  if (!existsSync(install)) return t.skip("no shared install fixture");
  const sead = await call("list_role_loadouts", { aircraft_type: "F-16C_50", role: "Sead" });
  assert.ok(!sead.isError, textOf(sead));
  const r = replyOf(sead);
  assert.deepEqual(Object.keys(r), ["aircraft_type", "source_files", "role_filter", "loadouts"]);
  assert.equal(r.role_filter, "SEAD");
  assert.equal(r.source_files.length, 2);
  assert.equal(r.loadouts.length, 7);
  assert.deepEqual(Object.keys(r.loadouts[0]), ["displayName", "name", "role", "role_numeric", "task_ids", "pylons"]);
  assert.equal(r.loadouts.at(-1).name, "My SEAD");
  assert.equal(r.loadouts.at(-1).pylons["1"], "<CLEAN>");

  const byId = replyOf(await call("list_role_loadouts", { aircraft_type: "FA-18C_hornet", role: 30 }));
  assert.equal(byId.role_filter, "AntishipStrike");
  const hornet = replyOf(await call("list_role_loadouts", { aircraft_type: "F/A-18C" }));
  assert.match(hornet.source_files[0], /FA-18C\.lua$/);
  assert.ok(hornet.loadouts.length > 0);

  const refusals = [
    [{ aircraft_type: "F-16X", role: "Tanker" }, /^Error executing tool list_role_loadouts: Unknown aircraft_type 'F-16X'\./],
    [{ aircraft_type: "F-16C_50", role: "Tanker" }, /Unknown role 'Tanker'\. Valid roles: AFAC, AWACS/],
    [{ aircraft_type: "F-16C_50", role: 12 }, /Unknown role task id 12\. Valid task ids: 10=Intercept/],
    [{ aircraft_type: "F-16C_50", role: true }, /role/],
    [{ aircraft_type: "KC130" }, /No UnitPayloads file found for aircraft type 'KC130'\..*Arm it with set_payload/s],
  ];
  for (const [args, pattern] of refusals) {
    const got = await call("list_role_loadouts", args);
    assert.equal(got.isError, true, JSON.stringify(args));
    assert.match(textOf(got), pattern);
  }
});

test("without an install the library is refused with the capability's sentence", async () => {
  const bare = await connect({ DCS_INSTALL_PATH: join(scratch, "no-install"), DCS_SAVED_GAMES: profile });
  const got = await bare("list_role_loadouts", { aircraft_type: "F-16C_50" });
  assert.equal(got.isError, true);
  assert.match(textOf(got), /CoreMods\/aircraft/);
});

test("apply_loadout_from_library arms a unit, the file keeps it, refusals change nothing", async (t) => {
  if (!existsSync(install) || !existsSync(draw) || !existsSync(luna)) return t.skip("no shared fixtures");
  const id = replyOf(await call("open_miz", { path: draw })).mission_id;
  const applied = await call("apply_loadout_from_library",
    { mission_id: id, unit_id: 1, role: "SEAD", loadout_name_contains: "my sead" });
  assert.ok(!applied.isError, textOf(applied));
  const a = replyOf(applied);
  assert.equal(a.applied_loadout, "My SEAD");
  assert.equal(a.settings_validated, false);
  assert.deepEqual(a.coverage.filled, [1, 3, 7, 10]);
  assert.equal(a.not_offered[0].failure, "clsid_not_on_this_pylon");
  const target = join(scratch, "armed.miz");
  assert.ok(!(await call("save_miz", { mission_id: id, path: target })).isError);
  const again = replyOf(await call("open_miz", { path: target })).mission_id;
  const pylons = replyOf(await call("get_unit", { mission_id: again, unit_id: 1 })).payload.pylons;
  assert.deepEqual(Object.keys(pylons).sort(), ["1", "10", "3", "7"]);
  assert.deepEqual(pylons["1"], { CLSID: "<CLEAN>" });
  assert.deepEqual(pylons["3"].settings, { NFP_fuze_type_tail: "FMU152AB_LD", laser_code: 1511 });
  assert.equal(pylons["7"].CLSID, GBU12);

  const lunaId = replyOf(await call("open_miz", { path: luna })).mission_id;
  const before = textOf(await call("get_unit", { mission_id: lunaId, unit_id: 64 }));
  const refusals = [
    [{ unit_id: 64, role: "CAS", loadout_name_contains: "H-L-H: Mk-82SEx6, GAU-12" },
      /^Error executing tool apply_loadout_from_library: 2 CAS loadouts for AV8BNA match .*Nothing was written\..*separate entries under ONE name/],
    [{ unit_id: 64, role: "CAS" }, /CAS loadouts for AV8BNA match: .*Nothing was written\./],
    [{ unit_id: 64, role: "Refuelling" }, /Unknown role 'Refuelling'\. Did you mean: Refueling\?/],
    [{ unit_id: 64, role: "CAS", loadout_name_contains: "zzz" }, /No CAS loadout found for AV8BNA with displayName or name containing 'zzz'/],
    [{ unit_id: 4242, role: "CAS" }, /Unit 4242 not found in the mission\./],
  ];
  for (const [args, pattern] of refusals) {
    const got = await call("apply_loadout_from_library", { mission_id: lunaId, ...args });
    assert.equal(got.isError, true, JSON.stringify(args));
    assert.match(textOf(got), pattern);
  }
  const closed = await call("apply_loadout_from_library", { mission_id: "0badf00d", unit_id: 64, role: "CAS" });
  assert.match(textOf(closed), /mission_id '0badf00d' is not an open mission/);
  const badRoleClosed = await call("apply_loadout_from_library", { mission_id: "0badf00d", unit_id: 64, role: "Tanker" });
  assert.match(textOf(badRoleClosed), /Unknown role 'Tanker'/);
  assert.equal(textOf(await call("get_unit", { mission_id: lunaId, unit_id: 64 })), before);
});

test("a read-only server offers neither loadout tool", async () => {
  const reader = await connectClient({ name: "wendral-e2e", args: ["--read-only"], env: { ...process.env } });
  const names = (await reader.listTools()).tools.map((t) => t.name);
  await reader.close();
  for (const name of ["list_role_loadouts", "apply_loadout_from_library"]) assert.ok(!names.includes(name), name);
});
