// End-to-end: an airfield has one side whichever tool sets it, no tool builds a group for a neutral country, and a
// file that lists its neutral countries without a neutral side table keeps them neutral.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { existsSync, copyFileSync } from "node:fs";
import { join } from "node:path";
import { sharedFixtures, makeScratch, serverEnv, connectClient, closeAll, session, savedMission, missionSections } from "./support.mjs";

const install = join(sharedFixtures, "dcs-install");
const haveInstall = existsSync(join(install, "MissionEditor", "data", "scripts", "templates.lua"));
const forestry = join(sharedFixtures, "miz", "Forestry_Operations.miz");

let client;
let scratch;

before(async () => {
  scratch = makeScratch("wendral-e2e-sides-");
  client = await connectClient({
    name: "wendral-e2e-sides",
    env: serverEnv(scratch, { DCS_INSTALL_PATH: haveInstall ? install : join(scratch, "no-install") }),
  });
});

after(() => closeAll([client], scratch));

const { call, ok, refused } = session(() => client);
const listed = (reply) => reply.result ?? reply;
const newMission = async () => (await ok("new_miz", { terrain: "Caucasus" })).mission_id;
let saves = 0;
const saveAndReopen = async (mission_id) => {
  const path = join(scratch, `sides-${++saves}.miz`);
  await ok("save_miz", { mission_id, path });
  return (await ok("open_miz", { path })).mission_id;
};

test("an airfield's side set through its warehouse is the side every tool sees and the save writes", async () => {
  let id = await newMission();
  const senaki = listed(await ok("list_airfields", { mission_id: id })).find((a) => a.name.startsWith("Senaki"));
  assert.ok(senaki, "Senaki is on the Caucasus map");
  const side = async () => listed(await ok("list_airfields", { mission_id: id })).find((a) => a.id === senaki.id).coalition;
  const stored = async () => (await ok("get_warehouse", { mission_id: id, airdrome_id: senaki.id })).warehouse.coalition;
  assert.equal(await side(), "neutral");

  // Refused sides change nothing, neither the warehouse nor the airfield.
  const before = await savedMission(call, id, scratch);
  for (const coalition of ["neutrals", "purple", ""])
    await refused("set_warehouse_properties", { mission_id: id, airdrome_id: senaki.id, coalition },
      /^coalition must be 'red', 'blue', or 'neutral'; got '.*'\. Nothing was changed\.$/);
  await refused("set_warehouse_properties", { mission_id: id, airdrome_id: senaki.id, coalition: 2 }, /coalition/);
  assert.deepEqual(await savedMission(call, id, scratch), before);
  assert.equal(await side(), "neutral");

  const red = await ok("set_warehouse_properties", { mission_id: id, airdrome_id: senaki.id, coalition: "red" });
  assert.deepEqual(red.changed_fields, ["coalition"]);
  assert.equal(await side(), "red");
  const again = await ok("set_airbase_coalition", { mission_id: id, airdrome_id: senaki.id, coalition: "red" });
  assert.deepEqual([again.previous_coalition, again.changed], ["red", false]);
  const viper = await ok("create_untasked_flight", {
    mission_id: id, name: "Viper", aircraft_type: "F-16C_50", coalition: "blue", country: "USA", airdrome_id: senaki.id,
  });
  assert.equal(viper.airbase_claimed, null);
  id = await saveAndReopen(id);
  assert.deepEqual([await side(), await stored()], ["red", "RED"]);

  // Made neutral again through its warehouse, the next flight based there claims it for its side.
  await ok("set_warehouse_properties", { mission_id: id, airdrome_id: senaki.id, coalition: "Neutral" });
  const cobra = await ok("create_untasked_flight", {
    mission_id: id, name: "Cobra", aircraft_type: "F-16C_50", coalition: "blue", country: "USA", airdrome_id: senaki.id,
  });
  assert.deepEqual([cobra.airbase_claimed.previous_coalition, cobra.airbase_claimed.coalition], ["neutral", "blue"]);
  id = await saveAndReopen(id);
  assert.deepEqual([await side(), await stored()], ["blue", "BLUE"]);
});

test("no tool builds a group for a neutral country, on the neutral side or on another", async () => {
  const id = await newMission();
  const roster = (await ok("get_mission_info", { mission_id: id })).mission.country_roster;
  assert.ok(roster.neutral.includes("Switzerland"));
  const at = { x: -281000, y: 646000 };
  const escorted = (await ok("create_untasked_flight", {
    mission_id: id, name: "Package", aircraft_type: "F-16C_50", coalition: "blue", country: "USA", airdrome_id: 30,
  })).group_id;
  const templates = listed(await ok("list_templates", {}));
  const template = (templates.templates ?? templates).find((t) => t.placeable && t.kind === "vehicle");

  const flight = { name: "Viper", aircraft_type: "F-16C_50", airdrome_id: 30 };
  const site = { name: "Battery", position: at, terrain_check: false };
  const args = {
    add_vehicle_group: { name: "Armour", vehicle_type: "M-1 Abrams", position: at, terrain_check: false },
    add_ship_group: { name: "Fleet", ship_type: "PERRY", position: at, terrain_check: false },
    add_static: { static_type: "Warehouse", position: at, terrain_check: false },
    create_farp: site,
    add_template_group: template ? { template: template.name, ...site } : undefined,
    create_escort_flight_v2: { ...flight, escorted_group_id: escorted },
    create_awacs_flight_v2: { ...flight, aircraft_type: "E-3A" },
    create_refuel_flight_v2: { ...flight, aircraft_type: "KC-135" },
    create_transport_flight: { ...flight, aircraft_type: "C-130" },
  };
  // Every tool that takes a country, apart from the reading tools and the one that moves countries between sides.
  const tools = (await client.listTools()).tools
    .filter((t) => "country" in (t.inputSchema.properties ?? {}))
    .map((t) => t.name)
    .filter((name) => !["list_groups", "list_templates", "set_country_coalition"].includes(name));
  const table = tools.map((tool) => [tool, tool in args ? args[tool] : tool.startsWith("create_") && tool.includes("flight") ? flight : site]);
  table.push(["add_vehicle_group", { name: "Freight", vehicle_type: "Train", wagons: ["Locomotive", "Coach cargo"], position: at }]);
  assert.ok(tools.length >= 32, tools.join(", "));

  const before = await savedMission(call, id, scratch);
  const answered = [];
  for (const [tool, given] of table) {
    if (!given) continue;  // no placeable template in this install
    const base = { mission_id: id, ...given, country: "Switzerland" };
    // A FARP's own refusal of the neutral side comes first: it has no service roster for that side.
    await refused(tool, { ...base, ...(tool === "add_static" ? {} : { coalition: "neutral" }) }, tool === "create_farp"
      ? /^A FARP is built for 'blue' or 'red' -- the coalition selects the service roster, and there is none for 'neutral'\. A neutral country owns no units\. Nothing was changed\.$/
      : /^Neutral countries cannot own units, so 'Switzerland' cannot have groups placed for it while it is neutral -- .*Move it onto a side first with set_country_coalition\(country='Switzerland', coalition='blue'\|'red'\)/);
    if (tool !== "add_static")
      await refused(tool, { ...base, coalition: "blue" },
        /^Country 'Switzerland' is on the 'neutral' coalition, not 'blue', .*set_country_coalition\(country='Switzerland', coalition='blue'\)/);
    answered.push(tool);
  }
  assert.deepEqual(await savedMission(call, id, scratch), before);
  assert.ok(answered.includes("add_static") && answered.includes("add_ship_group") && answered.includes("create_sa2_site"));

  // Moved onto a side, the same country is given its group.
  await ok("set_country_coalition", { mission_id: id, country: "switzerland", coalition: "blue" });
  const placed = await ok("add_static", { mission_id: id, country: "Switzerland", ...args.add_static });
  assert.ok(placed.group_id > 0);
});

test("a file's neutral countries listed without a neutral side table stay neutral, and a country made neutral joins them", async (t) => {
  if (!existsSync(forestry)) return t.skip("no shared fixture missions");
  const copy = join(scratch, "Forestry_Operations.miz");
  copyFileSync(forestry, copy);
  const id = (await ok("open_miz", { path: copy })).mission_id;
  const raw = async (path, mission_id = id) => listed(await ok("get_raw_lua", { mission_id, path }));
  const lists = Object.values(await raw("coalitions.neutrals"));
  assert.deepEqual(lists, [30, 33, 36, 39]);
  await refused("get_raw_lua", { mission_id: id, path: "coalition.neutrals" }, /./);
  const info = async (mission_id = id) => (await ok("get_mission_info", { mission_id })).mission.country_roster;
  const neutral = (await info()).neutral;
  assert.deepEqual(neutral, ["Finland", "India", "Japan", "Pakistan"]);
  for (const name of neutral) assert.ok(!(await info()).assignable.includes(name), name);

  // Saved untouched, the lists and the sides are the file's.
  const untouched = await saveAndReopen(id);
  assert.deepEqual(Object.values(await raw("coalitions.neutrals", untouched)), [30, 33, 36, 39]);
  await refused("get_raw_lua", { mission_id: untouched, path: "coalition.neutrals" }, /./);

  // A listed neutral is already neutral; asked for on a side it is refused as the neutral side's.
  const before = await savedMission(call, id, scratch);
  const stays = await ok("set_country_coalition", { mission_id: id, country: "india", coalition: "neutral" });
  assert.deepEqual([stays.country, stays.previous_coalition, stays.added_to_mission, stays.moved], ["India", "neutral", false, false]);
  await refused("add_vehicle_group", { mission_id: id, coalition: "red", country: "India", vehicle_type: "T-72B", name: "Armour",
    position: { x: -281000, y: 646000 }, terrain_check: false }, /^Country 'India' is on the 'neutral' coalition, not 'red'/);
  await refused("set_country_coalition", { mission_id: id, country: "Atlantis", coalition: "neutral" }, /^Country 'Atlantis' is not a DCS country\./);
  await refused("set_country_coalition", { mission_id: id, country: "India", coalition: "green" }, /^Unknown coalition 'green'\. Valid values: 'blue', 'red', 'neutral'\. Nothing was changed\.$/);
  assert.deepEqual(await savedMission(call, id, scratch), before);

  // Chile, on no side in this file, made neutral joins the file's list; the four stay there.
  const chile = await ok("set_country_coalition", { mission_id: id, country: "Chile", coalition: "neutral" });
  assert.deepEqual([chile.previous_coalition, chile.added_to_mission], [null, true]);
  assert.deepEqual((await info()).neutral, ["Chile", "Finland", "India", "Japan", "Pakistan"]);
  const saved = await saveAndReopen(id);
  assert.deepEqual(Object.values(await raw("coalitions.neutrals", saved)), [30, 33, 36, 39, 63]);
  assert.deepEqual((await info(saved)).neutral, ["Chile", "Finland", "India", "Japan", "Pakistan"]);

  // Moved onto a side, a listed neutral leaves the list and says where it came from.
  const japan = await ok("set_country_coalition", { mission_id: saved, country: "Japan", coalition: "blue" });
  assert.deepEqual([japan.previous_coalition, japan.added_to_mission, japan.moved], ["neutral", false, true]);
  assert.ok(!Object.values(await raw("coalitions.neutrals", saved)).includes(36));
  assert.ok((await info(saved)).blue.includes("Japan"));
});

test("set_route starting a flight at a neutral airfield claims it, and making a field neutral names the flights based there", { skip: !haveInstall && "no shared game install" }, async () => {
  let id = await newMission();
  const fields = Object.fromEntries(listed(await ok("list_airfields", { mission_id: id })).map((a) => [a.name, a]));
  const side = async (field) => listed(await ok("list_airfields", { mission_id: id })).find((a) => a.id === field.id).coalition;
  const flight = async (name, start) => (await ok("create_cap_flight_v2", { mission_id: id, name, aircraft_type: "F-15C",
    coalition: "blue", country: "USA", count: 4, ...start })).group_id;
  const away = { position: { x: -300000, y: 600000 }, altitude_m: 3000 };
  const senaki = fields["Senaki-Kolkhi"], kobuleti = fields.Kobuleti, vaziani = fields.Vaziani;
  await ok("set_airbase_coalition", { mission_id: id, airdrome_id: vaziani.id, coalition: "red" });
  const claimed = (field) => ` ${field.name} was neutral and is now blue, as a first placement there makes it.`;
  // [what, the flight's start, waypoint 0's type, the airfield, the start note's sentence, whether it is claimed]
  const cases = [
    ["a parked four-ship sent to a neutral field's runway", { airdrome_id: 22 }, "TakeOff", senaki,
      `waypoint 0 became a runway start at ${senaki.name}, so every unit's parking slot was released -- a runway start ` +
      "occupies none. The Mission Editor does the same.", true],
    ["a four-ship in the air parked at a neutral field", { airdrome_id: null, spawn_position: { x: -250000, y: 600000 } },
      "TakeOffParking", kobuleti, `waypoint 0 became a parking start, so every unit was given a fresh slot at ${kobuleti.name}. ` +
      "The Mission Editor reassigns the same way (attractToAirfield).", true],
    ["a parked four-ship sent to the other side's runway", { airdrome_id: 22 }, "TakeOff", vaziani,
      `waypoint 0 became a runway start at ${vaziani.name}, so every unit's parking slot was released -- a runway start ` +
      "occupies none. The Mission Editor does the same.", false],
  ];
  const based = {};
  for (const [what, start, type, field, said, claims] of cases) {
    const gid = await flight(`F${Object.keys(based).length + 1}`, start);
    const r = await ok("set_route", { mission_id: id, group_id: gid, waypoints: [
      { position: { lat: field.lat, lon: field.lon }, type, airdrome_id: field.id }, away] });
    const claim = { airdrome_id: field.id, name: field.name, previous_coalition: "neutral", coalition: "blue" };
    assert.deepEqual(r.warnings.filter((w) => w.code === "spawn_relinked"), [claims
      ? { code: "spawn_relinked", airbase_claimed: claim, message: said + claimed(field) }
      : { code: "spawn_relinked", message: said }], what);
    assert.deepEqual(r.airbases_claimed, claims ? [claim] : [], what);
    assert.equal(await side(field), claims ? "blue" : "red", what);
    based[field.name] = [...(based[field.name] ?? []), gid];
  }
  id = await saveAndReopen(id);
  assert.deepEqual([await side(senaki), await side(kobuleti), await side(vaziani)], ["blue", "blue", "red"]);

  // Made neutral, an airfield keeps the flights based there, and the reply names them; one with none says nothing.
  const units = async (group_id) => (await ok("get_group", { mission_id: id, group_id })).units;
  const held = await units(based[senaki.name][0]);
  const made = await ok("set_airbase_coalition", { mission_id: id, airdrome_id: senaki.id, coalition: "neutral" });
  assert.deepEqual([made.changed, made.previous_coalition, await side(senaki)], [true, "blue", "neutral"]);
  assert.deepEqual(made.warnings, [{ code: "flights_at_neutral_airfield", message: `${senaki.name} is now neutral, and 1 ` +
    `flight starts there: 'F1' (group ${based[senaki.name][0]}). It stays there, as this tool moves no aircraft; but the ` +
    "Mission Editor makes a neutral airfield the side of the first flight based there, and none of its missions starts a " +
    "flight at a neutral one. Give the airfield a side with set_airbase_coalition, or start the flight elsewhere: " +
    "modify_waypoint waypoint 0 with airdrome_id." }]);
  assert.deepEqual(await units(based[senaki.name][0]), held);
  const f4 = await flight("F4", { airdrome_id: kobuleti.id });
  const two = await ok("set_airbase_coalition", { mission_id: id, airdrome_id: kobuleti.id, coalition: "neutral" });
  assert.match(two.warnings[0]?.message ?? "", /^Kobuleti is now neutral, and 2 flights start there: 'F2' \(group \d+\), 'F4' \(group \d+\)\. They stay there, .* or start the flights elsewhere: /);
  assert.deepEqual((await ok("set_airbase_coalition", { mission_id: id, airdrome_id: fields["Sukhumi-Babushara"].id,
    coalition: "red" })).warnings, []);
  const none = await ok("set_airbase_coalition", { mission_id: id, airdrome_id: fields["Sukhumi-Babushara"].id,
    coalition: "neutral" });
  assert.deepEqual([none.changed, none.warnings], [true, []]);
  // The flights go, as no editor file starts one at a neutral airfield; the fields stay neutral through a save.
  for (const group_id of [...based[senaki.name], ...based[kobuleti.name], f4]) await ok("delete_group", { mission_id: id, group_id });
  id = await saveAndReopen(id);
  assert.deepEqual([await side(senaki), await side(kobuleti)], ["neutral", "neutral"]);
});

test("a tool that puts aircraft on a neutral airfield claims it, and one that leaves a start at a neutral one names the flight", { skip: !haveInstall && "no shared game install" }, async () => {
  const id = await newMission();
  const fields = Object.fromEntries(listed(await ok("list_airfields", { mission_id: id })).map((a) => [a.name, a]));
  const batumi = fields.Batumi;
  const side = async () => listed(await ok("list_airfields", { mission_id: id })).find((a) => a.id === batumi.id).coalition;
  const neutral = () => ok("set_airbase_coalition", { mission_id: id, airdrome_id: batumi.id, coalition: "neutral" });
  const made = await ok("create_cap_flight_v2", { mission_id: id, name: "Maker", aircraft_type: "F-15C",
    coalition: "blue", country: "USA", count: 2, airdrome_id: batumi.id });
  const maker = made.group_id;
  const claim = { airdrome_id: batumi.id, name: batumi.name, previous_coalition: "neutral", coalition: "blue" };
  const named = (flights, now) => ({ code: "flights_at_neutral_airfield", message: `${batumi.name} is ${now ? "now " : ""}` +
    `neutral, and ${flights.length} flight${flights.length === 1 ? " starts" : "s start"} there: ${flights.join(", ")}. ` +
    `${flights.length === 1 ? "It stays" : "They stay"} there${now ? ", as this tool moves no aircraft;" : ";"} but the ` +
    "Mission Editor makes a neutral airfield the side of the first flight based there, and none of its missions starts a " +
    `flight at a neutral one. Give the airfield a side with set_airbase_coalition, or start the ${flights.length === 1 ?
      "flight" : "flights"} elsewhere: modify_waypoint waypoint 0 with airdrome_id.` });
  const neutralWarnings = (reply) => (reply.warnings ?? []).filter((w) => w.code === "flights_at_neutral_airfield");

  // New aircraft on the neutral field claim it, as the flight makers' do.
  await neutral();
  const clone = await ok("clone_group", { mission_id: id, group_id: maker });
  assert.deepEqual([clone.airbase_claimed, await side()], [claim, "blue"], "clone_group");
  await neutral();
  const added = await ok("add_unit_to_group", { mission_id: id, group_id: maker });
  assert.deepEqual([added.airbase_claimed, await side()], [claim, "blue"], "add_unit_to_group");

  // A refusal after the claim is planned writes none: the whole mission stays as it was.
  await neutral();
  // (A mission with a flight at a neutral airfield is not saved here: the shape check refuses it, as no editor file
  // holds one; its groups, its airfields' sides and Batumi's warehouse are what a refusal must leave.)
  const whole = async () => [await missionSections(call, id, ["coalition"]),
    listed(await ok("list_airfields", { mission_id: id })), await ok("get_warehouse", { mission_id: id, airdrome_id: batumi.id })];
  const held = await whole();
  await refused("add_unit_to_group", { mission_id: id, group_id: maker, parking_ids: [Number(made.spawn.allocated_parking[0])] },
    /already occupied/);
  await refused("clone_group", { mission_id: id, group_id: maker, new_name: "Maker" }, /already exists\. Nothing was cloned\./);
  assert.deepEqual([await whole(), await side()], [held, "neutral"]);

  // A start left where it is at a neutral field is named.
  const flights = [`'Maker' (group ${maker})`, `'${clone.name}' (group ${clone.group_id})`];
  const back = await ok("set_route", { mission_id: id, group_id: maker, waypoints: [
    { position: { lat: batumi.lat, lon: batumi.lon }, type: "TakeOffParking", airdrome_id: batumi.id },
    { position: { x: -300000, y: 600000 }, altitude_m: 3000 }] });
  assert.deepEqual([back.airbases_claimed, neutralWarnings(back)], [[], [named([flights[0]])]], "set_route");
  const hot = await ok("modify_waypoint", { mission_id: id, group_id: maker, waypoint_index: 0, type: "TakeOffParkingHot" });
  assert.deepEqual([hot.airbase_claimed, neutralWarnings(hot)], [null, [named([flights[0]])]], "modify_waypoint");
  assert.equal(await side(), "neutral");
  const checked = await ok("validate", { mission_id: id });
  assert.deepEqual(checked.warnings.filter((w) => w.startsWith(`${batumi.name} is neutral`)), [named(flights).message]);

  // Made neutral through its warehouse, the field names its flights as set_airbase_coalition does.
  await ok("set_airbase_coalition", { mission_id: id, airdrome_id: batumi.id, coalition: "blue" });
  const madeNeutral = await ok("set_warehouse_properties", { mission_id: id, airdrome_id: batumi.id, coalition: "neutral" });
  assert.deepEqual(madeNeutral.warnings, [named(flights, true)]);
  const again = await ok("set_warehouse_properties", { mission_id: id, airdrome_id: batumi.id, coalition: "neutral" });
  assert.deepEqual(again.warnings, []);
});
