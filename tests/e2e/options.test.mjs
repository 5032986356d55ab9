// End-to-end: the mission options tools and the weather presets, through the MCP client.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { existsSync } from "node:fs";
import { join } from "node:path";
import { sharedFixtures, makeScratch, serverEnv, connectClient, closeAll, textOf } from "./support.mjs";

const shared = sharedFixtures;
const install = join(shared, "dcs-install");
const fixtures = join(shared, "miz");

let scratch;
const clients = [];

async function connect({ args = [], dcs } = {}) {
  const c = await connectClient({ name: "wendral-e2e-options", args, env: serverEnv(scratch, { DCS_INSTALL_PATH: dcs || undefined }) });
  clients.push(c);
  return c;
}

async function ok(client, name, args) {
  const result = await client.callTool({ name, arguments: args });
  assert.notEqual(result.isError, true, `${name}: ${textOf(result)}`);
  return result.structuredContent;
}

async function refused(client, name, args) {
  const result = await client.callTool({ name, arguments: args });
  assert.equal(result.isError, true, `${name} was not refused: ${textOf(result)}`);
  return textOf(result);
}

const NAMES =
  "crash_auto_recovery, external_views, f10_view, labels, spotting_dots, simplified_flight_model, immortal, " +
  "unlimited_fuel, unlimited_weapons, easy_communication, radio_assists, unrestricted_satnav, padlock, " +
  "wake_turbulence, g_effects, random_system_failures, g_warm_up_in_the_air, mini_hud, cockpit_visual_recon_mode, " +
  "f10_map_user_marks, civ_traffic, birds, cockpit_status_bar, battle_damage_assessment, supercarrier_deck_crew, " +
  "supercarrier_1mc";

before(() => {
  scratch = makeScratch("wendral-e2e-options-");
});

after(() => closeAll(clients, scratch));

test("the options tools sit in their places, and a read-only server offers only the reading one", async () => {
  const client = await connect();
  const names = (await client.listTools()).tools.map((t) => t.name);
  assert.ok(names.indexOf("get_mission_options") < names.indexOf("set_briefing"));
  // The writing registry ends with set_group_callsign; the options tool comes right after it.
  assert.equal(names.indexOf("set_mission_options"), names.indexOf("set_group_callsign") + 1);
  const ro = await connect({ args: ["--read-only"] });
  const roNames = (await ro.listTools()).tools.map((t) => t.name);
  assert.ok(roNames.includes("get_mission_options"));
  assert.ok(!roNames.includes("set_mission_options"));
});

test("options are enforced, released and refused as the panel has them", async () => {
  const client = await connect();
  const { mission_id } = await ok(client, "new_miz", { terrain: "caucasus" });
  const fresh = await ok(client, "get_mission_options", { mission_id });
  assert.deepEqual(fresh.enforced, {});
  assert.equal(fresh.left_to_the_player.join(", "), NAMES);

  const set = await ok(client, "set_mission_options", {
    mission_id,
    options: { birds: 10.0, unlimited_fuel: false, labels: "symbol only", f10_view: "fog of war", spotting_dots: "1PIXEL" },
  });
  // changed lists the names in the options' own order, whatever order the call gave.
  assert.deepEqual(set.changed, ["f10_view", "labels", "spotting_dots", "unlimited_fuel", "birds"]);
  assert.deepEqual(set.enforced.labels, { value: 3, choice: "SYMBOL ONLY" });
  assert.deepEqual(set.enforced.f10_view, { value: "optview_allies", choice: "Fog of War" });
  assert.deepEqual(set.enforced.unlimited_fuel, { value: false });
  assert.deepEqual(set.enforced.birds, { value: 10 });

  const again = await ok(client, "set_mission_options", { mission_id, options: { birds: 10, unlimited_fuel: null } });
  assert.deepEqual(again.changed, ["unlimited_fuel"]);
  assert.ok(again.left_to_the_player.includes("unlimited_fuel"));

  const cases = [
    [{}, `set_mission_options takes options as {option: value}, with at least one option. The options are: ${NAMES}.`],
    [
      { options: { zeta: 1, alpha: 2, birds: 3 } },
      `set_mission_options changed nothing. Not Mission Options: alpha, zeta. The options are: ${NAMES}.`,
    ],
    [
      { options: { unlimited_fuel: 1 } },
      "set_mission_options changed nothing. unlimited_fuel is on or off: give true or false (or null to stop " +
        "enforcing it). 1 is neither.",
    ],
    [
      { options: { birds: 1005 } },
      "set_mission_options changed nothing. birds is 0 to 1000 in steps of 10, as the Mission Editor's slider " +
        "moves. 1005 is not one of those.",
    ],
    [
      { options: { birds: "50" } },
      "set_mission_options changed nothing. birds is a whole number from 0 to 1000. '50' is not one.",
    ],
    [
      { options: { f10_view: "everything" } },
      "set_mission_options changed nothing. f10_view is one of 'Map Only', 'My A/C', 'Fog of War', 'Allies Only', " +
        "'All', 'Extended'. 'everything' is not one of them.",
    ],
    [
      { f10_view_roles: { pilot: { view: "All" } } },
      "set_mission_options changed nothing. f10_view_roles sets the roles of the Extended F10 view, and this " +
        'mission\'s F10 view is not Extended. Give options={"f10_view": "Extended"} in the same call.',
    ],
  ];
  for (const [args, text] of cases) {
    assert.equal(await refused(client, "set_mission_options", { mission_id, ...args }), "Error executing tool set_mission_options: " + text);
  }
  const after = await ok(client, "get_mission_options", { mission_id });
  assert.deepEqual(after.enforced, again.enforced);
});

test("the Extended view starts from the editor's preset and its roles are set role by role", async () => {
  const client = await connect();
  const { mission_id } = await ok(client, "new_miz", { terrain: "caucasus" });
  const chosen = await ok(client, "set_mission_options", { mission_id, options: { f10_view: "Extended" } });
  assert.deepEqual(chosen.changed, ["f10_view"]);
  assert.equal(chosen.f10_view_is_extended, true);
  assert.deepEqual(Object.keys(chosen.f10_view_roles), [
    "spectator", "pilot", "airboss_lso", "jtac_operator", "tactical_cmdr", "observer",
  ]);
  assert.equal(chosen.other_keys_in_the_file, undefined);
  const roles = await ok(client, "set_mission_options", {
    mission_id,
    f10_view_roles: { PILOT: { view: "Fog of War", layers: { planes: { enemies: false }, Helicopters: { ENEMIES: false } } } },
  });
  assert.deepEqual(roles.changed, ["f10_view_roles"]);
  const pilot = roles.f10_view_roles.pilot;
  assert.equal(pilot.view, "Fog of War");
  assert.equal(pilot.layers.planes.enemies, false);
  assert.equal(pilot.layers.helicopters.enemies, false);
  assert.equal(pilot.layers.planes.allies, true);
  assert.equal(roles.f10_view_roles.observer.view, "All");
  const bad = await refused(client, "set_mission_options", {
    mission_id,
    f10_view_roles: { pilot: { view: "All", colour: "red" } },
  });
  assert.match(bad, /pilot: a role takes `view`, `layers`, or both; \['colour'\] is not one of them\.$/);
  // Another view drops the roles; choosing Extended again starts from the preset.
  await ok(client, "set_mission_options", { mission_id, options: { f10_view: "All" } });
  const back = await ok(client, "set_mission_options", { mission_id, options: { f10_view: "extended" } });
  assert.equal(back.f10_view_roles.pilot.view, "All");
});

test("reading a file's options changes nothing", async (t) => {
  if (!existsSync(fixtures)) return t.skip("shared fixtures are absent");
  const client = await connect();
  const opened = await ok(client, "open_miz", { path: join(fixtures, "g-effect-game.miz") });
  const id = opened.mission_id;
  const read = await ok(client, "get_mission_options", { mission_id: id });
  assert.deepEqual(read.enforced, { g_effects: { value: "reduced", choice: "REDUCED" } });
  const info = await ok(client, "get_mission_info", { mission_id: id });
  assert.equal(info.dirty, false);
  // Setting what the file already enforces changes nothing and leaves the mission clean.
  const same = await ok(client, "set_mission_options", { mission_id: id, options: { g_effects: "REDUCED" } });
  assert.deepEqual(same.changed, []);
  assert.equal((await ok(client, "get_mission_info", { mission_id: id })).dirty, false);
});

test("with the game's presets every preset applies by name, and a new mission starts from DEFAULT WEATHER", async (t) => {
  if (!existsSync(join(install, "MissionEditor", "data", "scripts", "weather"))) return t.skip("shared install absent");
  const client = await connect({ dcs: install });
  const { mission_id } = await ok(client, "new_miz", { terrain: "caucasus" });
  const name = await ok(client, "get_raw_lua", { mission_id, path: "weather.name" });
  assert.equal(JSON.stringify(name).includes("Winter, clean sky"), true, JSON.stringify(name));
  // DEFAULT WEATHER's base of 2520 m stands on the slider at 2500 m.
  const plain = await ok(client, "set_weather", { mission_id });
  assert.equal(plain.clouds_base_m, 2500);
  assert.equal(plain.fog, false);

  const listing = await refused(client, "set_weather", { mission_id, preset: "summer. rain" });
  const listed = listing.slice(listing.indexOf("The presets are: '") + 18, listing.indexOf("'. Or set the fields"));
  const presets = listed.split("', '");
  assert.equal(presets[0], "DEFAULT WEATHER");
  assert.ok(presets.length >= 15, listing);
  for (const preset of presets) {
    const applied = await ok(client, "set_weather", { mission_id, preset });
    assert.equal(applied.preset_applied.preset, preset);
    assert.equal(applied.clouds_base_m % 100, 0);
  }
  const summary = await ok(client, "summarize_mission", { mission_id });
  const shown = await ok(client, "set_weather", { mission_id });
  assert.equal(summary.weather.fog, shown.fog);
});

test("without an installation a preset is refused with what is missing, and nothing changes", async () => {
  const client = await connect({ dcs: join(scratch, "no-install") });
  const { mission_id } = await ok(client, "new_miz", { terrain: "caucasus" });
  const text = await refused(client, "set_weather", { mission_id, preset: "DEFAULT WEATHER", visibility_m: 900 });
  assert.match(text, /^Error executing tool set_weather: I need DCS's weather preset catalogue \(MissionEditor\/data\/scripts\/weather\)/);
  const after = await ok(client, "set_weather", { mission_id });
  assert.equal(after.visibility_m, 80000);
});
