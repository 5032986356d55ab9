// End-to-end: the flight tools through the official MCP client on a new Caucasus mission, with and without the
// game's action tables, saved, reopened and read back; and the refusals that leave the mission as it was.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { existsSync } from "node:fs";
import { join } from "node:path";
import { sharedFixtures, makeScratch, serverEnv, connectClient, closeAll, textOf, replyOf, session, savedMission } from "./support.mjs";

const install = join(sharedFixtures, "dcs-install");

let scratch;
const clients = {};

async function start(name, installPath) {
  return connectClient({ name: `wendral-e2e-flights-${name}`, env: serverEnv(scratch, { DCS_INSTALL_PATH: installPath }) });
}

before(async () => {
  scratch = makeScratch("wendral-e2e-flights-");
  clients.bare = await start("bare", join(scratch, "no-install"));
  if (existsSync(install)) clients.game = await start("game", install);
});

after(() => closeAll(Object.values(clients), scratch));

const BATUMI = 22;

async function newMission(client) {
  const { ok } = session(client);
  return (await ok("new_miz", { terrain: "Caucasus" })).mission_id;
}

test("a CAP flight at Batumi saves and reopens with the editor's waypoint 0 and stands", async (t) => {
  for (const [label, client] of Object.entries(clients)) {
    await t.test(label, async () => {
      const { ok } = session(client);
      const id = await newMission(client);
      const made = await ok("create_cap_flight_v2", {
        mission_id: id, name: "Viper", aircraft_type: "F-16C_50", coalition: "blue", country: "USA",
        airdrome_id: BATUMI, count: 2,
      });
      assert.equal(made.group_task, "CAP");
      assert.deepEqual(made.unit_names, ["Viper-1", "Viper-2"]);
      assert.equal(made.spawn.surface, "airfield");
      assert.equal(made.spawn.allocated_parking.length, 2);
      assert.equal(made.armament.armed, false);
      assert.equal(made.airbase_claimed.coalition, "blue");
      assert.equal(made.next_step.call_next.tool, "add_waypoint");
      assert.equal(made.fuel.kg_each, made.fuel.internal_kg * made.fuel.share);
      const attached = made.waypoint0.attached.map((a) => a.action_id);
      if (label === "game") {
        assert.ok(attached.includes("CAP") && attached.includes("EPLRS"), attached.join(","));
        assert.ok(made.next_step.routing_must_validate_against.permitted_enroute_tasks.includes("CAP"));
      } else {
        assert.deepEqual(attached, [], "without the game's tables nothing is attached");
      }

      const target = join(scratch, `cap-${label}.miz`);
      await ok("save_miz", { mission_id: id, path: target });
      const again = (await ok("open_miz", { path: target })).mission_id;
      const group = textOf(await client.callTool({ name: "get_group", arguments: { mission_id: again, group_id: made.group_id } }));
      for (const want of ["TakeOffParking", "From Parking Area", "Viper-2", "F-16C_50"]) assert.ok(group.includes(want), want);
      const raw = textOf(await client.callTool({ name: "get_raw_lua", arguments: { mission_id: again, path: "coalition" } }));
      assert.match(raw, /"airdromeId": 22,/);
      for (const stand of made.spawn.allocated_parking) assert.ok(raw.includes(`"parking": "${stand}"`), `stand ${stand}`);
      if (label === "game") assert.match(raw, /"key": "CAP"/);

      // A stand the flight holds is refused to the next one, naming the holder.
      const stand = made.spawn.allocated_parking[0];
      const taken = await client.callTool({ name: "create_cas_flight", arguments: {
        mission_id: id, name: "Hog", aircraft_type: "A-10C_2", coalition: "blue", country: "USA",
        airdrome_id: BATUMI, parking_ids: [stand] } });
      assert.equal(taken.isError, true);
      assert.match(textOf(taken), new RegExp(`parking_ids stand ${stand} at Batumi is held by 'Viper-1' \\('Viper'\\)\\. Nothing was built\\.`));
    });
  }
});

test("each flight tool builds its flight once, and an air start staggers and takes the editor's speed", async (t) => {
  if (!clients.game) return t.skip("no shared game install");
  const client = clients.game;
  const { ok } = session(client);
  const id = await newMission(client);
  const escorted = await ok("create_cap_flight_v2", {
    mission_id: id, name: "Package", aircraft_type: "F-16C_50", coalition: "blue", country: "USA",
    spawn_position: { x: -300000, y: 600000 }, count: 4,
  });
  // Each air start at a point of its own, 1 km east of the one before.
  let east = 0;
  const air = () => ({ spawn_position: { x: -280000, y: 620000 + 1000 * east++ } });
  const cases = [
    ["create_cas_flight", "A-10C_2", { airdrome_id: BATUMI }],
    ["create_escort_flight_v2", "FA-18C_hornet", { ...air(), escorted_group_id: escorted.group_id }],
    ["create_sead_flight_v2", "F-16C_50", { airdrome_id: BATUMI, start_type: "hot" }],
    ["create_awacs_flight_v2", "E-3A", air()],
    ["create_refuel_flight_v2", "KC-135", air()],
    ["create_afac_flight_v2", "F-16C_50", { airdrome_id: BATUMI, start_type: "WARM" }],
    ["create_antiship_flight_v2", "FA-18C_hornet", { airdrome_id: BATUMI }],
    ["create_fighter_sweep_flight_v2", "F-16C_50", { airdrome_id: BATUMI, start_type: "runway" }],
    ["create_ground_attack_flight_v2", "AH-64D_BLK_II", { airdrome_id: BATUMI }],
    ["create_pinpoint_strike_flight_v2", "F-16C_50", { airdrome_id: BATUMI }],
    ["create_recon_flight_v2", "F-16C_50", air()],
    ["create_runway_attack_flight_v2", "F-16C_50", { airdrome_id: BATUMI }],
    ["create_untasked_flight", "Su-27", { airdrome_id: BATUMI, country: "CJTF Blue" }],
    ["create_intercept_flight_v2", "Su-27", { airdrome_id: BATUMI, country: "CJTF Blue" }],
    ["create_transport_flight", "UH-1H", { airdrome_id: BATUMI }],
  ];
  let n = 0;
  const made_groups = [];
  for (const [tool, type, args] of cases) {
    n += 1;
    const made = await ok(tool, { mission_id: id, name: `F${n}`, aircraft_type: type, coalition: "blue", country: "USA", ...args });
    made_groups.push([made.group_id, `F${n}`, type, made.spawn.allocated_parking]);
    assert.equal(made.route.waypoints, 1, tool);
    assert.equal(made.loadout.pylons, 0, tool);
    if (tool === "create_escort_flight_v2") {
      assert.equal(made.escort_task.escorted_group_id, escorted.group_id);
      assert.equal(made.constants.escort_cutoff.value, null);
    }
    if (tool === "create_transport_flight") assert.match(made.waypoint_actions.troop_lift, /^available/);
    if (tool === "create_untasked_flight") assert.equal(made.group_task_layer1.carried_by_this_airframe, false);
    if (tool === "create_fighter_sweep_flight_v2") assert.deepEqual(made.spawn.allocated_parking, []);
  }
  // No two flights were given one stand: a hot start's stands are taken for the cold starts after it.
  const stands = made_groups.flatMap(([, , , given]) => given.map(String));
  assert.ok(made_groups[2][3].length > 0, "the hot start stands at Batumi");
  assert.equal(new Set(stands).size, stands.length, stands.join(","));
  // Saved and reopened, every flight reads back with its units on the stands it was given.
  const target = join(scratch, "every-tool.miz");
  await ok("save_miz", { mission_id: id, path: target });
  const again = (await ok("open_miz", { path: target })).mission_id;
  for (const [gid, name, type, stands] of made_groups) {
    const group = textOf(await client.callTool({ name: "get_group", arguments: { mission_id: again, group_id: gid } }));
    assert.ok(group.includes(`${name}-1`) && group.includes(type), `${name} ${type}`);
    for (const stand of stands) assert.ok(group.includes(String(stand)), `${name} stand ${stand}`);
  }
  assert.equal(escorted.spawn.cruise_speed.speed_kmh > 0, true, "the editor's cruise speed applies");
  assert.equal(escorted.waypoint0.fields.alt_m, 2000);
  const raw = textOf(await client.callTool({ name: "get_group", arguments: { mission_id: id, group_id: escorted.group_id } }));
  assert.ok(raw.includes("Package-4"));
  const listed = await client.listTools();
  const flightTools = listed.tools.filter((t) => t.name.startsWith("create_") && t.name.includes("flight"));
  assert.equal(flightTools.length, 16);
  for (const t of flightTools) {
    assert.ok(t.description.includes("THIS IS ONE OF THREE ACTS AND IT IS THE FIRST."), t.name);
    assert.ok(t.description.endsWith("offered as the right answer.\n"), t.name);
  }
});

test("refused flight requests leave the mission as it was", async () => {
  const client = clients.game ?? clients.bare;
  const { ok, call } = session(client);
  const id = await newMission(client);
  const boat = await ok("add_vehicle_group", {
    mission_id: id, coalition: "blue", country: "USA", vehicle_type: "M-1 Abrams", name: "Armor",
    position: { x: -355000, y: 617000 }, terrain_check: false,
  });
  const enemy = await ok("add_ship_group", {
    mission_id: id, coalition: "red", country: "Russia", ship_type: "KUZNECOW", name: "Kuznetsov",
    position: { x: -380000, y: 500000 }, terrain_check: false,
  });
  const base = { name: "X", aircraft_type: "F-16C_50", coalition: "blue", country: "USA", airdrome_id: BATUMI };
  const snapshot = async () => textOf(await call("get_raw_lua", { mission_id: id, path: "coalition" }));
  const before = await snapshot();
  const refusals = [
    ["create_cap_flight_v2", { aircraft_type: "F-99" }, /F-99/],
    ["create_cas_flight", { aircraft_type: "E-3A" }, /^Error executing tool create_cas_flight: DCS does not offer the group task CAS for E-3A\. Nothing was built\. That airframe carries: .*because the task is what it is for\.$/],
    ["create_sead_flight_v2", { aircraft_type: "Ka-50" }, /No helicopter carries SEAD/],
    ["create_awacs_flight_v2", {}, /AWACS is rare: only \d+ airframes carry it, and they are .*E-3A/],
    ["create_cap_flight_v2", { count: 5 }, /count must be from 1 to 4, the Mission Editor's range for it, not 5\. Nothing was changed\./],
    ["create_cap_flight_v2", { skill: "Veteran" }, /skill 'Veteran' is not a DCS skill token.*pass the token, not the label\./],
    ["create_cap_flight_v2", { start_type: "taxi" }, /start_type must be 'cold', 'hot' or 'runway'.*got 'taxi'\. Nothing was built\./],
    ["create_cap_flight_v2", { spawn_position: { x: 0, y: 0 } }, /airdrome_id and spawn_position were all given/],
    ["create_cap_flight_v2", { airdrome_id: null }, /with no airdrome_id this is an AIR start, which needs spawn_position/],
    ["create_cap_flight_v2", { spawn_altitude_m: 3000 }, /spawn_altitude_m is for an AIR start.*at the slot DCS allocates/],
    ["create_cap_flight_v2", { parking_ids: [12, 12], count: 2 }, /twice|no stand/],
    ["create_cap_flight_v2", { parking_ids: [12, 13, 14], count: 2 }, /parking_ids gives 3 stands for 2 aircraft/],
    ["create_cap_flight_v2", { parking_ids: [99999] }, /parking_ids: no stand 99999 at Batumi/],
    ["create_cap_flight_v2", { parking_ids: [1], start_type: "runway" }, /parking_ids with start_type='runway' does nothing/],
    ["create_cap_flight_v2", { airdrome_id: null, pad_unit_id: 3 }, /pad_unit_id names a unit WITHIN a pad group/],
    ["create_cap_flight_v2", { airdrome_id: null, pad_group_id: boat.group_id }, /refers to a 'vehicle' group/],
    ["create_cap_flight_v2", { airdrome_id: null, pad_group_id: 4242 }, /pad_group_id 4242 is not a group in this mission\. Nothing was built\./],
    ["create_cap_flight_v2", { airdrome_id: null, spawn_position: { x: 0, y: 0 }, start_type: "hot" }, /start_type 'hot' is for a ground start/],
    ["create_cap_flight_v2", { airdrome_id: 9999 }, /9999/],
    ["create_refuel_flight_v2", { aircraft_type: "KC135MPRS", count: 2 }, /count must be from 1 to 1 for the KC135MPRS, the most this server places in one group of it, not 2\. Nothing was built\./],
    ["create_cap_flight_v2", { aircraft_type: "FA-18C_hornet", airdrome_id: null, pad_group_id: enemy.group_id }, /Kuznetsov/],
    ["create_escort_flight_v2", { escorted_group_id: boat.group_id }, /is a 'vehicle' group, and an Escort task can only protect an aircraft group/],
    ["create_escort_flight_v2", { escorted_group_id: 4242 }, /escorted_group_id=4242 does not exist/],
    ["create_escort_flight_v2", { escorted_group_id: boat.group_id, engagement_distance_m: 250001 }, /engagement_distance_m must be from 0 to 250000 m/],
  ];
  for (const [tool, args, pattern] of refusals) {
    const r = await call(tool, { mission_id: id, ...base, ...args });
    assert.equal(r.isError, true, `${tool} ${JSON.stringify(args)}`);
    assert.match(textOf(r), pattern, `${tool} ${JSON.stringify(args)}`);
  }
  assert.equal(await snapshot(), before);
  // After every refusal the next flight still takes the next ids.
  const made = await ok("create_cap_flight_v2", { mission_id: id, ...base });
  assert.equal(made.group_id, enemy.group_id + 1);
});

test("a troop lift wires the helicopter's pickup and dropoff to the troops, and its refusals change nothing", async () => {
  const client = clients.game ?? clients.bare;
  const { ok, call } = session(client);
  const id = await newMission(client);
  const heli = await ok("create_transport_flight", {
    mission_id: id, name: "Lift", aircraft_type: "UH-1H", coalition: "blue", country: "USA", airdrome_id: BATUMI,
  });
  const pickup = { x: -356000, y: 620000 };
  const squad = await ok("add_vehicle_group", {
    mission_id: id, coalition: "blue", country: "USA", vehicle_type: "Soldier M4", name: "Squad",
    position: pickup, count: 4, terrain_check: false,
  });
  const before = await savedMission(call, id, scratch);
  const lift = { transport_group_id: heli.group_id, troop_group_ids: [squad.group_id], pickup_position: pickup,
    dropoff_position: { x: -356000, y: 640000 } };
  const refusals = [
    [{ transport_group_id: squad.group_id }, /^Error executing tool make_troop_transport: transport_group_id=\d+ must be a helicopter group \(got category 'vehicle'\)\. Nothing was changed\.$/],
    [{ transport_group_id: 4242 }, /transport_group_id=4242 does not exist\. Use list_groups to find valid ids\./],
    [{ troop_group_ids: [] }, /troop_group_ids must be a non-empty list of vehicle group ids\./],
    [{ troop_group_ids: [heli.group_id] }, /must be a vehicle group \(got category 'helicopter'\)/],
    [{ troop_group_ids: [4242] }, /troop group_id=4242 does not exist\. Use list_groups\./],
    [{ landing_offset_m: 200 }, /landing_offset_m \(200\) must be less than pickup_radius \(200\)/],
    // One group named twice would get two boarding tasks and be lifted twice.
    [{ troop_group_ids: [squad.group_id, squad.group_id] },
      new RegExp(`troop_group_ids names group ${squad.group_id} more than once; each troop group boards the lift once\\. Nothing was changed\\.$`)],
    // A speed above 0 that the mission's m/s would hold as 0, the speed of a waypoint never flown.
    [{ transit_speed_kmh: 5e-324 }, /transit_speed_kmh must be 0 or a speed the mission can hold, not 5e-324 km\/h: .* Nothing was changed\.$/],
  ];
  for (const [args, pattern] of refusals) {
    const r = await call("make_troop_transport", { mission_id: id, ...lift, ...args });
    assert.equal(r.isError, true, JSON.stringify(args));
    assert.match(textOf(r), pattern);
  }
  assert.deepEqual(await savedMission(call, id, scratch), before);

  const wired = await ok("make_troop_transport", { mission_id: id, ...lift, board_specific_unit: true, transit_speed_kmh: 150 });
  assert.equal(wired.heli_pickup_waypoint_index, 1);
  assert.equal(wired.heli_dropoff_waypoint_index, 2);
  assert.deepEqual(wired.troops_wired, [{ group_id: squad.group_id, selected_type: "UH-1H", waypoint_index: 0 }]);
  for (const key of ["speed_advisories", "speed_corrections", "altitude_corrections", "altitude_advisories"])
    assert.ok(Array.isArray(wired[key]), key);
  const raw = textOf(await call("get_raw_lua", { mission_id: id, path: "coalition" }));
  for (const want of ['"Embarking"', '"Disembarking"', '"EmbarkToTransport"', '"Pickup"', '"Dropoff"', '"zoneRadius": 200'])
    assert.ok(raw.includes(want), want);
  // The helicopter lands 100 m from the troops, toward the dropoff.
  assert.ok(raw.includes(`"y": ${pickup.y + 100}`), "the landing point is offset toward the dropoff");
});
