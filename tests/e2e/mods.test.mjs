// End-to-end: a community mod's vehicle from a hand-written export is placed, saved with its requiredModules,
// and refused with the mod hint once the export is gone.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, dirname } from "node:path";
import { fileURLToPath } from "node:url";
import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StdioClientTransport } from "@modelcontextprotocol/sdk/client/stdio.js";

const here = dirname(fileURLToPath(import.meta.url));
const binary = process.env.WENDRAL_BINARY ?? join(here, "..", "..", "build", "wendral");

let client;
let scratch;
let profile;

before(async () => {
  scratch = mkdtempSync(join(tmpdir(), "wendral-e2e-mods-"));
  profile = join(scratch, "DCS");
  mkdirSync(join(profile, "Config"), { recursive: true });
  mkdirSync(join(profile, "Mods", "tech", "MyTank"), { recursive: true });
  writeFileSync(join(profile, "Mods", "tech", "MyTank", "entry.lua"), "-- entry");
  const env = { ...process.env, LOCALAPPDATA: scratch, APPDATA: scratch, DCS_SAVED_GAMES: profile,
    DCS_INSTALL_PATH: join(scratch, "no-install") };
  delete env.WENDRAL_MOD_EXPORT;
  const transport = new StdioClientTransport({ command: binary, env, stderr: "pipe" });
  client = new Client({ name: "wendral-e2e-mods", version: "1.0.0" });
  await client.connect(transport);
});

after(async () => {
  await client?.close();
  rmSync(scratch, { recursive: true, force: true });
});

const call = (name, args) => client.callTool({ name, arguments: args });
const textOf = (result) => result.content.filter((b) => b.type === "text").map((b) => b.text).join("");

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
  assert.match(textOf(before), /Unknown vehicle type 'ModTank'.*wendral learns mods from an export DCS makes -- run install_mod_export, then start DCS once\.$/);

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
  assert.match(textOf(after), /Unknown vehicle type 'ModTank'.*run install_mod_export, then start DCS once\.$/);
  // A bad type name is refused the same way and builds nothing.
  const bad = await call("add_vehicle_group", { ...group, name: "Bad", vehicle_type: "" });
  assert.equal(bad.isError, true);
});
