// End-to-end: a community mod's vehicle from a hand-written export is placed, saved with its requiredModules,
// and refused with the mod hint once the export is gone.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { makeScratch, serverEnv, connectClient, closeAll, textOf } from "./support.mjs";

let client;
let scratch;
let profile;

before(async () => {
  scratch = makeScratch("wendral-e2e-mods-");
  profile = join(scratch, "DCS");
  mkdirSync(join(profile, "Config"), { recursive: true });
  mkdirSync(join(profile, "Mods", "tech", "MyTank"), { recursive: true });
  writeFileSync(join(profile, "Mods", "tech", "MyTank", "entry.lua"), "-- entry");
  const env = serverEnv(scratch, { DCS_SAVED_GAMES: profile, DCS_INSTALL_PATH: join(scratch, "no-install"),
    WENDRAL_MOD_EXPORT: undefined });
  client = await connectClient({ name: "wendral-e2e-mods", env });
});

after(() => closeAll([client], scratch));

const call = (name, args) => client.callTool({ name, arguments: args });

function writeExport() {
  mkdirSync(join(profile, "wendral"), { recursive: true });
  const exp = {
    format: 1, script_rev: 6, dcs_version: "2.9.30.28536", written_utc: "2026-12-19T08:00:00Z", writedir: profile + "\\",
    plugins: [{ key: "MyTankMod", fields: { id: "MyTankMod", version: "1.2", type: "tech", displayName: "My Tank",
      dirName: join(profile, "Mods", "tech", "MyTank") }, table_fields: [] }],
    aircraft: [],
    units: [{ type: "ModTank", display: "Mod Tank", category: "vehicle", ed_category: "Armor", origin: "MyTankMod",
      TACAN: false, enablePlayerCanDrive: true, canSwim: null, isPutToWater: null, subCategory: null,
      gates: { Name: "ModTank", DisplayName: "Mod Tank", category: "Armor", attribute: ["Tanks"] } }],
    countries: [{ name: "USA", id: 2, unit_types: ["ModTank"] }],
    weapons: {},
  };
  writeFileSync(join(profile, "wendral", "mod-export.json"), JSON.stringify(exp, null, 2));
}

test("a mod vehicle is placed, saved with its module, and refused with the hint once the export goes", async () => {
  const made = await call("new_miz", { terrain: "Caucasus" });
  assert.ok(!made.isError, textOf(made));
  const id = made.structuredContent.mission_id;
  const group = { mission_id: id, coalition: "blue", country: "USA", vehicle_type: "ModTank",
    position: { x: -280000, y: 650000 } };

  // No export yet: the refusal points at the export.
  const before = await call("add_vehicle_group", { ...group, name: "Early" });
  assert.equal(before.isError, true);
  assert.match(textOf(before), /Unknown vehicle type 'ModTank'.*wendral learns mods from an export DCS makes -- run install_mod_export, then start DCS once\. Nothing was changed\.$/);

  writeExport();
  const added = await call("add_vehicle_group", { ...group, name: "Mods" });
  assert.ok(!added.isError, textOf(added));
  const target = join(scratch, "mods.miz");
  const saved = await call("save_miz", { mission_id: id, path: target });
  assert.ok(!saved.isError, textOf(saved));
  const reopened = await call("open_miz", { path: target });
  assert.ok(!reopened.isError, textOf(reopened));
  const raw = await call("get_raw_lua", { mission_id: reopened.structuredContent.mission_id, path: "requiredModules" });
  assert.ok(!raw.isError, textOf(raw));
  assert.deepEqual(JSON.parse(textOf(raw)), { MyTankMod: "MyTankMod" });

  // The export goes: the type with it.
  rmSync(join(profile, "wendral", "mod-export.json"));
  const after = await call("add_vehicle_group", { ...group, name: "Late" });
  assert.equal(after.isError, true);
  assert.match(textOf(after), /Unknown vehicle type 'ModTank'.*run install_mod_export, then start DCS once\. Nothing was changed\.$/);
  // A bad type name is refused the same way and builds nothing.
  const bad = await call("add_vehicle_group", { ...group, name: "Bad", vehicle_type: "" });
  assert.equal(bad.isError, true);
});
