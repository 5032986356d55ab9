// End-to-end: the catalogue tools through the official MCP client, with the game's real files, with a small
// fixture install and profile, and without any installation.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { existsSync, mkdirSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { sharedFixtures, here, makeScratch, serverEnv, connectClient, closeAll, textOf } from "./support.mjs";

const shared = sharedFixtures;
const realInstall = join(shared, "dcs-install");
const haveInstall = existsSync(join(realInstall, "Mods", "terrains", "Caucasus", "Beacons.lua"));
const normandyMiz = join(shared, "miz", "Mission_with_required_modules.miz");
const fixtures = join(here, "..", "fixtures");
const CATALOGUE = ["list_theaters", "list_unit_types", "list_weapons", "list_weapon_settings", "list_templates",
  "list_liveries", "list_airfields", "list_tacan_beacons", "list_parking_spots", "list_runways", "list_helipads"];

let scratch;
const clients = {};

async function start(name, install, extra = {}) {
  return connectClient({ name: `wendral-e2e-catalog-${name}`,
    env: serverEnv(join(scratch, name), { DCS_INSTALL_PATH: install, WENDRAL_MOD_EXPORT: "off", ...extra }) });
}

before(async () => {
  scratch = makeScratch("wendral-e2e-catalog-");
  clients.bare = await start("bare", join(scratch, "no-install"));
  clients.fixture = await start("fixture", join(fixtures, "catalog-install"),
    { DCS_SAVED_GAMES: join(fixtures, "catalog-profile") });
  if (haveInstall) clients.game = await start("game", realInstall);
});

after(() => closeAll(Object.values(clients), scratch));

const call = (client, name, args) => client.callTool({ name, arguments: args });
const listOf = (result) => {
  assert.ok(!result.isError, textOf(result));
  return result.structuredContent?.result ?? result.content.map((b) => JSON.parse(b.text));
};
async function caucasus(client) {
  const made = await call(client, "new_miz", { terrain: "Caucasus" });
  assert.ok(!made.isError, textOf(made));
  return made.structuredContent.mission_id;
}

test("the catalogue tools are listed in their order, also in read-only mode", async () => {
  const names = (await clients.bare.listTools()).tools.map((t) => t.name);
  const ours = names.filter((n) => CATALOGUE.includes(n));
  assert.deepEqual(ours, CATALOGUE);
  const first = names.indexOf("list_theaters");
  assert.deepEqual(names.slice(first, first + CATALOGUE.length), CATALOGUE, "one block");
  assert.ok(first > names.indexOf("list_groups"));
  const ro = await connectClient({ name: "wendral-e2e-catalog-ro", args: ["--read-only"], env: { ...process.env, LOCALAPPDATA: scratch, APPDATA: scratch } });
  const roNames = (await ro.listTools()).tools.map((t) => t.name);
  const roTypes = await call(ro, "list_unit_types", { category: "ship" });
  const roMission = await call(ro, "new_miz", { terrain: "Caucasus" });
  const roRunways = await call(ro, "list_runways", { mission_id: roMission.structuredContent?.mission_id, airdrome_id: 12 });
  await ro.close();
  assert.deepEqual(roNames.filter((n) => CATALOGUE.includes(n)), CATALOGUE);
  assert.ok(listOf(roTypes).length > 0);
  if (!roMission.isError) assert.deepEqual(listOf(roRunways).map((r) => r.name), ["22-04"]);
});

test("the catalogue without a mission: theatres, unit types, weapons, settings, templates and liveries", async () => {
  const theatres = listOf(await call(clients.bare, "list_theaters", {}));
  assert.equal(theatres.length, 14);
  assert.deepEqual(theatres[0], { name: "Afghanistan", terrain_data_installed: false });
  assert.deepEqual(theatres.map((t) => t.name), [...theatres.map((t) => t.name)].sort());

  const planes = listOf(await call(clients.bare, "list_unit_types", { category: "Plane" }));
  const viper = planes.find((p) => p.id === "F-16C_50");
  assert.deepEqual(Object.keys(viper), ["id", "name", "default_task", "human_cockpit"]);
  assert.equal(viper.name, "F-16C_50");
  assert.equal(viper.human_cockpit, true);
  assert.ok(!planes.some((p) => ["F-14A", "F-4E"].includes(p.id)));
  const helos = listOf(await call(clients.bare, "list_unit_types", { category: "helicopter" }));
  assert.ok(!helos.some((p) => p.id === "SH-3W"));
  const ships = listOf(await call(clients.bare, "list_unit_types", { category: "ship" }));
  assert.ok(ships.every((s) => Object.keys(s).join() === "id,name"));
  const train = listOf(await call(clients.bare, "list_unit_types", { category: "TRAIN" }));
  assert.ok(train.length > 0 && train.every((c) => Object.keys(c).join() === "id,name,kind"));
  const vehicles = listOf(await call(clients.bare, "list_unit_types", { category: "vehicle" }));
  assert.ok(!vehicles.some((v) => train.some((c) => c.id === v.id)), "railway cars are trains' only");
  const statics = listOf(await call(clients.bare, "list_unit_types", { category: "static" }));
  assert.ok(statics.some((s) => s.id === "big_smoke"));

  const weapons = (await call(clients.bare, "list_weapons", { unit_type: "F-16C_50" })).structuredContent;
  const pylons = Object.keys(weapons);
  assert.deepEqual(pylons, pylons.map(Number).sort((a, b) => a - b).map(String));
  assert.ok(pylons.includes("10") && pylons.indexOf("10") > pylons.indexOf("9"));
  const aim9 = weapons["1"].find((w) => w.clsid === "{AIM-9L}");
  assert.equal(aim9.settings, true);
  const settings = (await call(clients.bare, "list_weapon_settings", { clsid: "{AIM-9L}" })).structuredContent;
  assert.equal(settings.clsid, "{AIM-9L}");
  assert.equal(settings.known, true);
  assert.deepEqual((await call(clients.bare, "list_weapon_settings", { clsid: "{NOT-A-STORE}" })).structuredContent,
    { clsid: "{NOT-A-STORE}", known: false, settings: [] });

  const templates = (await call(clients.bare, "list_templates", {})).structuredContent;
  assert.deepEqual(templates, { templates: [], count: 0, shipped_count: 0, yours_count: 0,
    files: { shipped: null, yours: null }, skipped_unknown_units: 0,
    reason: `DCS_INSTALL_PATH is set to '${join(scratch, "no-install")}', but no CoreMods/aircraft directory exists ` +
      "there. Point it at the DCS World install root." });
  assert.deepEqual(listOf(await call(clients.bare, "list_liveries", { unit_type: "F-16C_50" })), []);
});

test("a fixture install and profile: liveries by name then id, templates merged as the editor merges them", async () => {
  assert.deepEqual(listOf(await call(clients.fixture, "list_liveries", { unit_type: "F-16C_50" })),
    [{ name: "Twin", id: "twin_a" }, { name: "Twin", id: "twin_b" }, { name: "Zeta", id: "zeta" },
      { name: "alpha", id: "alpha" }]);
  const all = (await call(clients.fixture, "list_templates", {})).structuredContent;
  assert.deepEqual(all.templates.map((t) => `${t.name}:${t.source}`), ["Frigate Pair:shipped", "My Convoy:yours",
    "Nobody's Column:shipped", "SA-6 SAM Battery:shipped", "SA-6 SAM Battery-copy:yours", "Viper Pair:shipped"]);
  assert.equal(all.skipped_unknown_units, 1);
  assert.equal(all.count, all.shipped_count + all.yours_count);
  assert.deepEqual(all.files, { shipped: join(fixtures, "catalog-install", "MissionEditor", "data", "scripts", "templates.lua"),
    yours: join(fixtures, "catalog-profile", "MissionEditor", "templates.lua") });
  const sa6 = all.templates[3];
  assert.deepEqual(sa6, { name: "SA-6 SAM Battery", kind: "vehicle", placeable: true, source: "shipped",
    country: "Russia", unit_count: 4, units: [{ type: "Kub 1S91 str", count: 2 }, { type: "Kub 2P25 ln", count: 2 }] });
  const russian = (await call(clients.fixture, "list_templates", { kind: "vehicle", country: " RUSSIA" })).structuredContent;
  assert.deepEqual(russian.templates.map((t) => t.name), ["SA-6 SAM Battery", "SA-6 SAM Battery-copy"]);
  const helos = (await call(clients.fixture, "list_templates", { kind: "helicopter" })).structuredContent;
  assert.deepEqual(helos.templates, []);
  assert.ok(!("reason" in helos));
});

test("a community mod's type is listed with its mod while the user's export names it", async () => {
  const profile = join(scratch, "mods", "DCS");
  mkdirSync(join(profile, "Config"), { recursive: true });
  mkdirSync(join(profile, "Mods", "tech", "MyTank"), { recursive: true });
  writeFileSync(join(profile, "Mods", "tech", "MyTank", "entry.lua"), "-- entry");
  const client = await start("mods", join(scratch, "no-install"), { DCS_SAVED_GAMES: profile, WENDRAL_MOD_EXPORT: undefined });
  try {
    mkdirSync(join(profile, "wendral"), { recursive: true });
    writeFileSync(join(profile, "wendral", "mod-export.json"), JSON.stringify({
      format: 1, script_rev: 6, dcs_version: "2.9.30.28536", written_utc: "2026-12-19T08:00:00Z", writedir: profile + "\\",
      plugins: [{ key: "MyTankMod", fields: { id: "MyTankMod", version: "1.2", type: "tech", displayName: "My Tank",
        dirName: join(profile, "Mods", "tech", "MyTank") }, table_fields: [] }],
      aircraft: [],
      units: [{ type: "ModTank", display: "Mod Tank", category: "vehicle", ed_category: "Armor", origin: "MyTankMod",
        TACAN: false, enablePlayerCanDrive: true, canSwim: null, isPutToWater: null, subCategory: null,
        gates: { Name: "ModTank", DisplayName: "Mod Tank", category: "Armor", attribute: ["Tanks"] } }],
      countries: [{ name: "USA", id: 2, unit_types: ["ModTank"] }],
      weapons: {},
    }));
    const vehicles = listOf(await call(client, "list_unit_types", { category: "vehicle" }));
    assert.deepEqual(vehicles.find((v) => v.id === "ModTank"),
      { id: "ModTank", name: "ModTank", mod: "MyTankMod", mod_version: "1.2" });
    assert.ok(vehicles.filter((v) => v.mod).length === 1, "stock types carry no mod");
    rmSync(join(profile, "wendral", "mod-export.json"));
    const after = listOf(await call(client, "list_unit_types", { category: "vehicle" }));
    assert.ok(!after.some((v) => v.id === "ModTank"), "the export gone, the type with it");
  } finally {
    await client.close();
  }
});

test("list_airfields without an installation: what the map carries, and unknown for the rest", async () => {
  const id = await caucasus(clients.bare);
  const fields = listOf(await call(clients.bare, "list_airfields", { mission_id: id }));
  assert.equal(fields.length, 21);
  assert.deepEqual(fields.map((f) => f.name), [...fields.map((f) => f.name)].sort());
  const anapa = fields.find((f) => f.id === 12);
  assert.deepEqual(Object.keys(anapa), ["id", "name", "coalition", "lat", "lon", "parking_total", "runways", "atc",
    "atc_status", "tacan", "tacan_status"]);
  assert.equal(anapa.name, "Anapa-Vityazevo");
  assert.equal(anapa.parking_total, 92);
  assert.deepEqual(anapa.runways, ["22-04"]);
  assert.deepEqual(anapa.atc, { hf: 3750000, vhf_low: 38400000, vhf_high: 121000000, uhf: 250000000 });
  assert.equal(anapa.atc_status, "available");
  assert.equal(anapa.tacan, null);
  assert.equal(anapa.tacan_status, "unknown", "no installation is no answer, never none_in_dcs");
  // The map description carries Batumi's TACAN itself.
  assert.deepEqual(fields.find((f) => f.name === "Batumi").tacan, { channel: 16, callsign: "BTM" });

  // A map whose catalogue holds no airports lists none.
  const wwii = await call(clients.bare, "new_miz", { terrain: "MarianaIslandsWWII" });
  assert.deepEqual(listOf(await call(clients.bare, "list_airfields", { mission_id: wwii.structuredContent.mission_id })),
    []);

  const beacons = (await call(clients.bare, "list_tacan_beacons", { mission_id: id })).structuredContent;
  assert.deepEqual(beacons, { available: false, theater: "Caucasus", beacons: [], reason:
    `DCS_INSTALL_PATH is set to '${join(scratch, "no-install")}', but no CoreMods/aircraft directory exists there. ` +
    "Point it at the DCS World install root." });
});

test("list_airfields and list_tacan_beacons with the game's Caucasus files", async (t) => {
  if (!haveInstall) return t.skip("no shared game install");
  const templates = (await call(clients.game, "list_templates", {})).structuredContent;
  assert.equal(templates.count, 45);
  assert.equal(templates.shipped_count, 45);
  const liveries = listOf(await call(clients.game, "list_liveries", { unit_type: "F-16C_50" }));
  assert.ok(liveries.length > 10);
  const order = liveries.map((l) => [l.name, l.id]);
  assert.deepEqual(order, [...order].sort((a, b) => (a[0] < b[0] ? -1 : a[0] > b[0] ? 1 : a[1] < b[1] ? -1 : 1)));
  const id = await caucasus(clients.game);
  const fields = listOf(await call(clients.game, "list_airfields", { mission_id: id }));
  const anapa = fields.find((f) => f.id === 12);
  assert.equal(anapa.tacan_status, "none_in_dcs");
  assert.equal(fields.filter((f) => f.tacan_status === "available").length, 6);
  assert.ok(fields.every((f) => f.atc_status === "available"));

  const listed = (await call(clients.game, "list_tacan_beacons", { mission_id: id })).structuredContent;
  assert.equal(listed.available, true);
  assert.equal(listed.reason, null);
  assert.deepEqual(listed.beacons.map((b) => `${b.channel}${b.mode}`), ["16X", "22X", "25X", "31X", "44X", "67X"]);
  assert.deepEqual(listed.beacons[0], { channel: 16, mode: "X", callsign: "BTM", name: "Batumi" });

  // Another map of the same install has no terrain folder there.
  const other = await call(clients.game, "new_miz", { terrain: "Nevada" });
  const none = (await call(clients.game, "list_tacan_beacons", { mission_id: other.structuredContent.mission_id }))
    .structuredContent;
  assert.equal(none.available, false);
  assert.match(none.reason, /has no terrain folder for 'Nevada'/);
  const nevada = listOf(await call(clients.game, "list_airfields", { mission_id: other.structuredContent.mission_id }));
  assert.ok(nevada.every((f) => f.tacan_status !== "none_in_dcs" || f.tacan === null));
  assert.ok(nevada.some((f) => f.tacan_status === "unknown"));
});

test("list_runways and list_helipads of an airfield", async () => {
  const id = await caucasus(clients.bare);
  const runways = listOf(await call(clients.bare, "list_runways", { mission_id: id, airdrome_id: 12 }));
  assert.equal(runways.length, 1);
  assert.deepEqual(Object.keys(runways[0]), ["name", "heading", "id", "main"]);
  assert.equal(runways[0].name, "22-04");
  assert.deepEqual(runways[0].main, { name: runways[0].main.name, heading: runways[0].heading, beacons: [] });
  const fields = listOf(await call(clients.bare, "list_airfields", { mission_id: id }));
  let seen = 0;
  for (const f of fields) {
    const pads = listOf(await call(clients.bare, "list_helipads", { mission_id: id, airdrome_id: f.id }));
    const stands = listOf(await call(clients.bare, "list_parking_spots", { mission_id: id, airdrome_id: f.id }));
    assert.deepEqual(pads.map((p) => p.parking_id), stands.filter((s) => s.helicopter).map((s) => s.parking_id), f.name);
    for (const p of pads) assert.deepEqual(Object.keys(p), ["parking_id", "slot_name", "free", "large", "lat", "lon"]);
    seen += pads.length;
  }
  assert.ok(seen > 0);
});

test("the three tools answer on every map, unknown never passing for none_in_dcs", async () => {
  const maps = ["Caucasus", "Syria", "PersianGulf", "Nevada", "MarianaIslands", "Falklands", "Sinai", "Kola",
    "GermanyCW", "Iraq", "Afghanistan", "Normandy", "TheChannel", "MarianaIslandsWWII"];
  for (const map of maps) {
    const made = await call(clients.bare, "new_miz", { terrain: map });
    assert.ok(!made.isError, `${map}: ${textOf(made)}`);
    const id = made.structuredContent.mission_id;
    const fields = listOf(await call(clients.bare, "list_airfields", { mission_id: id }));
    for (const f of fields) {
      assert.equal(f.atc === null, f.atc_status !== "available", `${map} ${f.name}`);
      assert.equal(f.tacan === null, f.tacan_status !== "available", `${map} ${f.name}`);
      // Without the game's files only the map's own flag can say the game has none.
      assert.notEqual(f.tacan_status, "none_in_dcs", `${map} ${f.name}`);
      if (f.atc) assert.ok(Object.values(f.atc).every((hz) => Number.isInteger(hz) && hz > 0), `${map} ${f.name}`);
    }
    const beacons = (await call(clients.bare, "list_tacan_beacons", { mission_id: id })).structuredContent;
    assert.equal(beacons.available, false, map);
    if (fields.length) {
      const stands = listOf(await call(clients.bare, "list_parking_spots", { mission_id: id, airdrome_id: fields[0].id }));
      assert.equal(stands.length, fields[0].parking_total, map);
    }
  }
});

test("list_parking_spots: a static's stand is never free nor offered", async (t) => {
  if (!existsSync(normandyMiz)) return t.skip("no shared fixture missions");
  const opened = await call(clients.bare, "open_miz", { path: normandyMiz });
  const id = opened.structuredContent.mission_id;
  const all = listOf(await call(clients.bare, "list_parking_spots", { mission_id: id, airdrome_id: 7 }));
  assert.equal(all.length, 73);
  const stand = all.find((s) => s.parking_id === 29);
  assert.deepEqual(Object.keys(stand), ["parking_id", "slot_name", "free", "airplanes", "helicopter", "large",
    "shelter", "length_m", "width_m", "height_m", "lat", "lon"]);
  assert.equal(stand.slot_name, "12");
  assert.equal(stand.free, false, "the Willys_MB static stands on it");
  const fits = listOf(await call(clients.bare, "list_parking_spots",
    { mission_id: id, airdrome_id: 7, aircraft_type: "P-51D" }));
  assert.ok(fits.length > 0);
  assert.ok(fits.every((s) => s.free && s.airplanes));
  assert.ok(!fits.some((s) => s.parking_id === 29));
  // The marks are the mission's own: another mission on the same map has the stand free.
  const fresh = await call(clients.bare, "new_miz", { terrain: "Normandy" });
  const other = listOf(await call(clients.bare, "list_parking_spots",
    { mission_id: fresh.structuredContent.mission_id, airdrome_id: 7 }));
  assert.equal(other.find((s) => s.parking_id === 29).free, true);
  const heli = listOf(await call(clients.bare, "list_parking_spots",
    { mission_id: id, airdrome_id: 7, aircraft_type: "UH-1H" }));
  assert.ok(heli.every((s) => s.helicopter));
});

test("the catalogue tools refuse bad input in their own sentences and change nothing", async () => {
  const id = await caucasus(clients.bare);
  const before = textOf(await call(clients.bare, "get_raw_lua", { mission_id: id, path: "coalition" }));
  const cases = [
    ["list_parking_spots", { mission_id: id, airdrome_id: 999 },
      "Error executing tool list_parking_spots: No airfield with id 999. Use list_airfields to find valid ids."],
    ["list_parking_spots", { mission_id: id, airdrome_id: 12, aircraft_type: "T-72B" },
      "Error executing tool list_parking_spots: Unknown aircraft type 'T-72B'. Use list_unit_types to find valid ids."],
    ["list_airfields", { mission_id: "nope" },
      "Error executing tool list_airfields: mission_id 'nope' is not an open mission: open_miz or new_miz opens one, " +
      "and list_sessions lists those open."],
    ["list_tacan_beacons", { mission_id: "nope" },
      "Error executing tool list_tacan_beacons: mission_id 'nope' is not an open mission: open_miz or new_miz opens " +
      "one, and list_sessions lists those open."],
    ["list_unit_types", { category: " plane" },
      "Error executing tool list_unit_types: Unknown category ' plane'. Must be one of: plane, helicopter, vehicle, " +
      "ship, static, train."],
    ["list_weapons", { unit_type: "T-72B" },
      "Error executing tool list_weapons: Unknown aircraft type 'T-72B'. Use list_unit_types with category='plane' " +
      "or 'helicopter'."],
    ["list_liveries", { unit_type: "PERRY" },
      "Error executing tool list_liveries: Unknown aircraft type 'PERRY'. Use list_unit_types with category='plane' " +
      "or 'helicopter'."],
    ["list_templates", { kind: "tank", country: "Atlantis" },
      "Error executing tool list_templates: Unknown kind 'tank'. Must be one of: 'vehicle', 'ship', 'plane', " +
      "'helicopter'."],
    ["list_templates", { country: "Atlantis" },
      "Error executing tool list_templates: Unknown country 'Atlantis': DCS has no country of that name."],
    ["list_runways", { mission_id: id, airdrome_id: 999 }, "Error executing tool list_runways: No airfield with id 999."],
    ["list_helipads", { mission_id: id, airdrome_id: 999 }, "Error executing tool list_helipads: No airfield with id 999."],
  ];
  for (const [tool, args, text] of cases) {
    const r = await call(clients.bare, tool, args);
    assert.equal(r.isError, true, tool);
    assert.equal(textOf(r), text);
  }
  for (const args of [{ mission_id: id, airdrome_id: "12" }, { mission_id: id }, { mission_id: id, airdrome_id: 1.5 },
    { mission_id: id, airdrome_id: 12, aircraft_type: 5 }]) {
    const r = await call(clients.bare, "list_parking_spots", args);
    assert.equal(r.isError, true, JSON.stringify(args));
  }
  for (const [tool, args] of [["list_unit_types", { category: 5 }], ["list_unit_types", {}], ["list_weapons", {}],
    ["list_weapon_settings", { clsid: null }], ["list_templates", { kind: 3 }], ["list_runways", { mission_id: id }],
    ["list_helipads", { mission_id: id, airdrome_id: "1" }]]) {
    const r = await call(clients.bare, tool, args);
    assert.equal(r.isError, true, `${tool} ${JSON.stringify(args)}`);
  }
  assert.equal(textOf(await call(clients.bare, "get_raw_lua", { mission_id: id, path: "coalition" })), before);
});
