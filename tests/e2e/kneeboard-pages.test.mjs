// End-to-end: a flight's kneeboard pages made, listed, saved, reopened, made again and refused, through the MCP
// TypeScript SDK client.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { existsSync, copyFileSync } from "node:fs";
import { join } from "node:path";
import { makeScratch, serverEnv, connectClient, closeAll, session, savedMission, sharedFixtures, unzipped } from "./support.mjs";

const BATUMI = 22;
let client;
let scratch;
const { call, ok, refused } = session(() => client);

before(async () => {
  scratch = makeScratch("wendral-e2e-kneeboard-");
  client = await connectClient({ name: "wendral-e2e-kneeboard", env: serverEnv(scratch) });
});

after(() => closeAll([client], scratch));

const PNG_SIGNATURE = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);

test("a flight's pages are made, saved, reopened and listed; made again they stay as many", async () => {
  const { mission_id } = await ok("new_miz", { terrain: "Caucasus" });
  const made = await ok("create_untasked_flight", { mission_id, name: "Viper", aircraft_type: "F-16C_50",
    coalition: "blue", country: "USA", airdrome_id: BATUMI, count: 2 });
  await ok("add_waypoint", { mission_id, group_id: made.group_id, position: { x: -330000, y: 640000 }, altitude_m: 6000 });
  const pages = await ok("add_flight_kneeboard", { mission_id, group_id: made.group_id });
  const flight = pages.flights[0];
  assert.deepEqual(flight.pages.map((p) => p.kind), ["card", "map"]);
  assert.ok(flight.pages.every((p) => p.zip_path.startsWith("KNEEBOARD/F-16C_50/IMAGES/Viper_")), JSON.stringify(flight.pages));
  const route = flight.card.sections.find((s) => s.title === "Route");
  assert.equal(route.rows.length, 2);
  assert.equal(route.rows[0][0], "0");

  const listed = await ok("list_kneeboards", { mission_id });
  assert.equal(listed.kneeboard_count, 2);
  const target = join(scratch, "pages.miz");
  assert.ok(!(await call("save_miz", { mission_id, path: target })).isError);
  const files = new Map(unzipped(target, { bytes: true }));
  for (const p of flight.pages) {
    const bytes = files.get(p.zip_path);
    assert.ok(bytes, `${p.zip_path} saved`);
    assert.deepEqual(bytes.subarray(0, 8), PNG_SIGNATURE);
  }
  const reopened = await ok("open_miz", { path: target });
  const again = await ok("list_kneeboards", { mission_id: reopened.mission_id });
  assert.deepEqual(again.per_airframe.map((p) => p.zip_path).sort(), flight.pages.map((p) => p.zip_path).sort());

  const second = await ok("add_flight_kneeboard", { mission_id: reopened.mission_id, group_name: "Viper" });
  assert.equal(second.flights[0].replaced.length, 2);
  assert.equal((await ok("list_kneeboards", { mission_id: reopened.mission_id })).kneeboard_count, 2);
});

test("bad requests are refused and leave the whole mission as it was", async () => {
  const { mission_id } = await ok("new_miz", { terrain: "Caucasus" });
  const tanks = await ok("add_vehicle_group", { mission_id, coalition: "blue", country: "USA", vehicle_type: "M-1 Abrams",
    name: "Tanks", position: { x: -300000, y: 630000 } });
  const before = await savedMission(call, mission_id, scratch);
  await refused("add_flight_kneeboard", { mission_id, group_id: tanks.group_id }, /vehicle group/);
  await refused("add_flight_kneeboard", { mission_id, all_player_flights: true }, /no flight with a Client or Player/);
  await refused("add_flight_kneeboard", { mission_id, group_name: "Nobody" }, /not a group in this mission/);
  // A name close to a group's gets that group's name as a hint, as an unknown argument gets the close parameters.
  await refused("add_flight_kneeboard", { mission_id, group_name: "tank" },
    /^group_name 'tank' is not a group in this mission; list_groups lists them\. Did you mean: 'Tanks'\?/);
  await refused("add_flight_kneeboard", { mission_id, group_id: tanks.group_id, units: "furlongs" }, /units must be/);
  await refused("add_flight_kneeboard", { mission_id, group_id: tanks.group_id, pages: ["chart"] }, /pages may hold/);
  assert.deepEqual(await savedMission(call, mission_id, scratch), before);
});

test("the player flights of a shared mission get their pages, once asked to share them with the other side", async (t) => {
  const source = join(sharedFixtures, "miz", "SierraHotel_Training_Mission_04.miz");
  if (!existsSync(source)) return t.skip("no shared fixtures");
  const copy = join(scratch, "sierra.miz");
  copyFileSync(source, copy);
  const { mission_id } = await ok("open_miz", { path: copy });
  // Red flies its Mi-8s too: the pages would be shown to red's pilots, so none is stored unless shared.
  const before = await savedMission(call, mission_id, scratch);
  await refused("add_flight_kneeboard", { mission_id, all_player_flights: true, pages: ["card"] },
    /of red .* fly it too: .* No page was stored\. Give share_with_other_sides=true/);
  assert.deepEqual(await savedMission(call, mission_id, scratch), before);
  const made = await ok("add_flight_kneeboard", { mission_id, all_player_flights: true, pages: ["card"],
    share_with_other_sides: true });
  assert.ok(made.flights.length > 0);
  assert.equal(made.page_count, made.flights.reduce((n, f) => n + f.pages.length, 0));
  const listed = await ok("list_kneeboards", { mission_id });
  assert.ok(listed.kneeboard_count >= made.page_count);
});

// A new Caucasus mission with Belgium on red, a blue Client F-16C 'Viper' whose pages are stored unshared and a red AI
// F-16C 'RedAI' under Belgium, both at Beslan's side of the map: each call that brings red's pilots of the type to the
// pages names them and red; validate names them afterwards.
test("each call that brings red's pilots to a blue flight's unshared pages names them", async () => {
  const BESLAN = 32;
  const scenario = async () => {
    const { mission_id } = await ok("new_miz", { terrain: "Caucasus" });
    await ok("set_country_coalition", { mission_id, country: "Belgium", coalition: "red" });
    await ok("set_airbase_coalition", { mission_id, airdrome_id: BESLAN, coalition: "red" });
    const viper = await ok("create_untasked_flight", { mission_id, name: "Viper", aircraft_type: "F-16C_50",
      coalition: "blue", country: "USA", airdrome_id: BATUMI, skill: "Client" });
    await ok("add_waypoint", { mission_id, group_id: viper.group_id, position: { x: -330000, y: 640000 }, altitude_m: 6000 });
    const red = await ok("create_untasked_flight", { mission_id, name: "RedAI", aircraft_type: "F-16C_50",
      coalition: "red", country: "Belgium", airdrome_id: BESLAN });
    const stored = await ok("add_flight_kneeboard", { mission_id, group_id: viper.group_id });
    assert.deepEqual(stored.flights[0].ai_flights_of_type.map((f) => f.group_name), ["RedAI"]);
    return { mission_id, red, pages: stored.flights[0].pages.map((p) => p.zip_path) };
  };
  const calls = [
    ["modify_unit", (s) => ({ unit_id: s.red.unit_ids[0], skill: "Client" })],
    ["add_unit_to_group", (s) => ({ group_id: s.red.group_id, skill: "Client" })],
    ["set_warehouse_properties", () => ({ airdrome_id: BESLAN, dynamic_spawn: true })],
  ];
  for (const [tool, args] of calls) {
    const s = await scenario();
    const said = ((await ok(tool, { mission_id: s.mission_id, ...args(s) })).warnings ?? []).map((w) => w.message ?? w);
    const named = said.filter((w) => /now see/.test(w));
    assert.equal(named.length, 1, `${tool}: ${JSON.stringify(said)}`);
    assert.ok(named[0].includes(` of red now see ${s.pages.length} kneeboard pages stored for another side's flight and not ` +
      "shared"), `${tool}: ${named[0]}`);
    for (const page of s.pages) assert.ok(named[0].includes(`'${page}' (group `), `${tool}: ${named[0]}`);
    const validated = (await ok("validate", { mission_id: s.mission_id })).warnings;
    assert.equal(validated.filter((w) => /was not stored to be shared/.test(w)).length, s.pages.length, tool);
  }
});

// Pages asked to be shared are stored shared while no other side flies the type: a red Client F-16C made later draws
// no warning from the tool or validate.
test("pages stored shared with no other side's pilot stay shared for the pilots who come later", async () => {
  const { mission_id } = await ok("new_miz", { terrain: "Caucasus" });
  const viper = await ok("create_untasked_flight", { mission_id, name: "Viper", aircraft_type: "F-16C_50",
    coalition: "blue", country: "USA", airdrome_id: BATUMI, skill: "Client" });
  await ok("add_waypoint", { mission_id, group_id: viper.group_id, position: { x: -330000, y: 640000 }, altitude_m: 6000 });
  const stored = await ok("add_flight_kneeboard", { mission_id, group_id: viper.group_id, share_with_other_sides: true });
  assert.deepEqual(stored.flights[0].card.sections.map((s) => s.title).includes("Bullseye"), false);
  const red = await ok("create_untasked_flight", { mission_id, name: "Red Viper", aircraft_type: "F-16C_50",
    coalition: "red", country: "Russia", airdrome_id: BATUMI, skill: "Client" });
  assert.deepEqual(red.warnings.filter((w) => /kneeboard page/.test(w.message ?? w)), []);
  assert.deepEqual((await ok("validate", { mission_id })).warnings.filter((w) => /kneeboard page/.test(w)), []);
});
