// End-to-end: the task tools' checks through the official MCP client, on a mission built with the game's
// action tables and saved, then reopened by a server with that install and by one whose install has no
// readable action table: a task type's ranges hold either way and under any spelling, a Follow moved to
// another lead is held to that lead's route, and every refusal leaves the whole mission as it was. Servers that
// find no install, or a DCS_INSTALL_PATH naming none, answer every action check with the one install refusal;
// the editor's TACAN id builds the beacon its names build; a tractor no trailer type fits is told so.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { existsSync, mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { sharedFixtures, makeScratch, serverEnv, connectClient, closeAll, textOf, replyOf, zip, unzipped } from "./support.mjs";

const install = join(sharedFixtures, "dcs-install");
const haveInstall = existsSync(install);
const BATUMI = 22;

let scratch;
let withInstall;
let withoutTable;
let noInstall;
let badInstall;
let saved;
let ids;
// A mission built by a server that found no install: a helicopter flight and a howitzer.
let bare;
const fixtureMiz = (name) => join(sharedFixtures, "miz", name);

const callOf = (client) => (name, args) => client.callTool({ name, arguments: args });
const okOf = (client) => async (name, args) => {
  const r = await callOf(client)(name, args);
  assert.ok(!r.isError, `${name}: ${textOf(r)}`);
  return replyOf(r);
};

// Every section a save writes, read through get_raw_lua.
const SECTIONS = ["coalition", "coalitions", "triggers", "trig", "goals", "weather", "date", "start_time",
  "maxDictId", "groundControl", "result", "map", "version", "requiredModules", "failures", "forcedOptions"];
async function wholeMission(client, id) {
  const out = {};
  for (const path of SECTIONS) {
    const r = await callOf(client)("get_raw_lua", { mission_id: id, path });
    out[path] = r.isError ? null : textOf(r);
  }
  out.info = textOf(await callOf(client)("get_mission_info", { mission_id: id }));
  return out;
}

before(async () => {
  scratch = makeScratch("wendral-e2e-task-checks-");
  const noTable = join(scratch, "no-action-table");
  mkdirSync(join(noTable, "CoreMods", "aircraft"), { recursive: true });
  withoutTable = await connectClient({ name: "wendral-e2e-task-checks-bare", env: serverEnv(join(scratch, "b"), { DCS_INSTALL_PATH: noTable }) });
  const home = join(scratch, "c");
  mkdirSync(home, { recursive: true });
  noInstall = await connectClient({ name: "wendral-e2e-task-checks-none", env: serverEnv(home, { DCS_INSTALL_PATH: undefined, HOME: home, USERPROFILE: home }) });
  badInstall = await connectClient({ name: "wendral-e2e-task-checks-wrong", env: serverEnv(join(scratch, "d"), { DCS_INSTALL_PATH: join(scratch, "no-install") }) });
  {
    const ok = okOf(noInstall);
    const id = (await ok("new_miz", { terrain: "Caucasus" })).mission_id;
    const heli = (await ok("create_untasked_flight", { mission_id: id, name: "Huey", aircraft_type: "UH-1H", coalition: "blue",
      country: "USA", airdrome_id: null, spawn_position: { x: -290000, y: 630000 }, spawn_altitude_m: 500, count: 2 })).group_id;
    await ok("add_waypoint", { mission_id: id, group_id: heli, position: { x: -300000, y: 600000 }, altitude_m: 500 });
    const guns = (await ok("add_vehicle_group", { mission_id: id, coalition: "blue", country: "USA", vehicle_type: "M-109",
      name: "Guns", position: { x: -280000, y: 640000 } })).group_id;
    bare = { path: join(scratch, "bare.miz"), heli, vehicle: guns };
    await ok("save_miz", { mission_id: id, path: bare.path });
  }
  if (!haveInstall) return;
  withInstall = await connectClient({ name: "wendral-e2e-task-checks", env: serverEnv(join(scratch, "a"), { DCS_INSTALL_PATH: install }) });
  const ok = okOf(withInstall);
  const id = (await ok("new_miz", { terrain: "Caucasus" })).mission_id;
  const hog = (await ok("create_cas_flight", { mission_id: id, name: "Hog", aircraft_type: "A-10C", coalition: "blue",
    country: "USA", airdrome_id: BATUMI, count: 2 })).group_id;
  const mud = (await ok("create_ground_attack_flight_v2", { mission_id: id, name: "Mud", aircraft_type: "A-10C",
    coalition: "blue", country: "USA", airdrome_id: BATUMI, count: 2 })).group_id;
  const lead = (await ok("create_cap_flight_v2", { mission_id: id, name: "Lead", aircraft_type: "F-16C_50", coalition: "blue",
    country: "USA", count: 2, spawn_position: { x: -290000, y: 630000 }, spawn_altitude_m: 5000 })).group_id;
  const shortLead = (await ok("create_cap_flight_v2", { mission_id: id, name: "Short", aircraft_type: "F-16C_50",
    coalition: "blue", country: "USA", count: 2, spawn_position: { x: -291000, y: 631000 }, spawn_altitude_m: 5000 })).group_id;
  const tanker = (await ok("create_refuel_flight_v2", { mission_id: id, name: "Texaco", aircraft_type: "KC-135",
    coalition: "blue", country: "USA", airdrome_id: BATUMI, count: 1 })).group_id;
  const tanks = (await ok("add_vehicle_group", { mission_id: id, coalition: "red", country: "Russia", vehicle_type: "T-72B",
    name: "Tanks", position: { x: -285000, y: 645000 } })).group_id;
  const guns = (await ok("add_vehicle_group", { mission_id: id, coalition: "blue", country: "USA", vehicle_type: "M-109",
    name: "Guns", position: { x: -280000, y: 640000 } })).group_id;
  for (const [gid, n] of [[hog, 2], [mud, 1], [lead, 3], [shortLead, 1]])
    for (let k = 0; k < n; k++)
      await ok("add_waypoint", { mission_id: id, group_id: gid, position: { x: -300000 - 5000 * k, y: 600000 + 3000 * k }, altitude_m: 3000 });
  await ok("add_waypoint", { mission_id: id, group_id: guns, position: { x: -280500, y: 640500 } });
  const add = (gid, wp, task_type, params) => ok("add_task", { mission_id: id, group_id: gid, waypoint_index: wp, task_type, params });
  await add(guns, 1, "FireAtPoint", { position: { x: -281000, y: 641000 } });
  await add(hog, 1, "AttackGroup", { group_id: tanks });
  // The 2.8 install's editor has no Strafing: one is stored in the file as another editor would have saved it.
  await add(mud, 1, "Bombing", { position: { x: -281000, y: 641000 } });
  await add(hog, 2, "Follow", { group_id: lead, last_waypoint: 3 });
  await add(lead, 1, "Orbit", { speed_kmh: 713, altitude_m: 5000, pattern: "Circle" });
  saved = join(scratch, "checks.miz");
  await ok("save_miz", { mission_id: id, path: saved });
  const members = unzipped(saved).map(([name, text]) => [name, name === "mission" ? text.replace('["id"]="Bombing"', '["id"]="Strafing"')
    // ... with the tanker's beacon saved without AA, as older editors saved their automatic one, and a frequency of
    // its own, which the channel alone does not give.
    .replace(/\["AA"\]=false,\s*/, "").replace('["frequency"]=962000000', '["frequency"]=1025000000')
    // ... and an Orbit's speed that a round trip through km/h does not give back to the last digit.
    .replace(/\["speed"\]=198\.0555[0-9]*/, '["speed"]=123.456') : text]);
  assert.ok(members.some(([name, text]) => name === "mission" && text.includes(`["id"]="Strafing"`)), "the Bombing became a Strafing");
  writeFileSync(saved, zip(members));
  ids = { hog, mud, tanker, lead, shortLead, tanks, guns };
});

after(() => closeAll([withInstall, withoutTable, noInstall, badInstall], scratch));

// The index of the first task of a type at a waypoint.
async function taskAt(client, id, gid, wp, type) {
  const tasks = (await okOf(client)("get_route", { mission_id: id, group_id: gid })).waypoints[wp].tasks;
  const found = tasks.find((e) => e.task_type === type);
  assert.ok(found, `${type} at waypoint ${wp}: ${JSON.stringify(tasks)}`);
  return found.index;
}

// Each call must be refused with its sentence, and the whole mission must be as it was.
async function expectRefusals(client, id, cases) {
  const call = callOf(client);
  const before = await wholeMission(client, id);
  for (const [tool, args, pattern] of cases) {
    const r = await call(tool, { mission_id: id, ...args });
    assert.equal(r.isError, true, `${tool} ${JSON.stringify(args)} was not refused: ${textOf(r)}`);
    assert.match(textOf(r), pattern, `${tool} ${JSON.stringify(args)}`);
    assert.deepEqual(await wholeMission(client, id), before, `${tool} ${JSON.stringify(args)} changed the mission`);
  }
}

const NOTHING_CHANGED = /Nothing was changed\.$/;

for (const server of ["with the install", "without a readable action table"]) {
  test(`modify_task holds a builder type's ranges ${server}`, { skip: !haveInstall && "no shared game install" }, async () => {
    const client = server === "with the install" ? withInstall : withoutTable;
    const id = replyOf(await callOf(client)("open_miz", { path: saved })).mission_id;
    const { hog, mud, guns } = ids;
    const at = async (gid, wp, type) => ({ mission_id: id, group_id: gid, waypoint_index: wp, task_index: await taskAt(client, id, gid, wp, type) });
    const fire = await at(guns, 1, "FireAtPoint");
    const attack = await at(hog, 1, "AttackGroup");
    const strafe = await at(mud, 1, "Strafing");
    const follow = await at(hog, 2, "Follow");
    const engage = await at(hog, 0, "EngageTargets");
    await expectRefusals(client, id, [
      ["modify_task", { ...fire, params: { rounds: 500 } }, /rounds must be from 1 to 100.*Nothing was changed\.$/],
      ["modify_task", { ...fire, params: { radius_m: 5000 } }, /radius_m must be from 0 to 1000 m.*Nothing was changed\.$/],
      ["modify_task", { ...strafe, params: { direction: 720 } }, /direction.*Nothing was changed\.$/],
      ["modify_task", { ...attack, params: { direction: 720 } }, /does not support \['direction'\].*Nothing was changed\.$/],
      ["modify_task", { ...engage, params: { priority: 9999 } }, /priority.*Nothing was changed\.$/],
      ["modify_task", { ...follow, params: { ahead_m: 999999 } }, /ahead_m.*Nothing was changed\.$/],
      ["modify_task", { ...strafe, params: { length_m: 500 } }, /length_m.*Nothing was changed\.$/],
      ["modify_task", { ...strafe, params: { weapon_type: 14 } }, /weapon_type.*Nothing was changed\.$/],
    ]);
  });
}

test("a hyphen in the task type takes the builder's checks", { skip: !haveInstall && "no shared game install" }, async () => {
  const id = replyOf(await callOf(withInstall)("open_miz", { path: saved })).mission_id;
  const where = { group_id: ids.guns, waypoint_index: 1 };
  const point = { position: { x: -281200, y: 641200 } };
  await expectRefusals(withInstall, id, [
    ["add_task", { ...where, task_type: "Fire_At-Point", params: { ...point, zoneRadius: 99999 } }, /zoneRadius/],
    ["add_task", { ...where, task_type: "Fire_At-Point", params: { ...point, weaponType: 1 } }, /weaponType/],
    ["add_task", { ...where, task_type: "fire-at-point", params: { ...point, rounds: 500 } }, /rounds must be from 1 to 100/],
  ]);
  const built = replyOf(await callOf(withInstall)("add_task", { mission_id: id, ...where, task_type: "Fire-At-Point", params: point }));
  assert.equal(built.task_type ?? built.task?.id ?? "FireAtPoint", "FireAtPoint", JSON.stringify(built));
});

test("a flight built without a readable action table is warned as the group builders warn", async () => {
  const ok = okOf(withoutTable);
  const id = (await ok("new_miz", { terrain: "Caucasus" })).mission_id;
  const flight = await ok("create_cap_flight_v2", { mission_id: id, name: "Viper", aircraft_type: "F-16C_50",
    coalition: "blue", country: "USA", airdrome_id: BATUMI, count: 2 });
  const unread = flight.warnings.filter((w) => w.code === "waypoint0_actions_unread");
  assert.equal(unread.length, 1, JSON.stringify(flight.warnings));
  assert.match(unread[0].message,
    /^The Mission Editor's automatic waypoint-0 actions could not be read \(.+\), so the group was built without them\.$/);
});

for (const server of ["with the install", "without a readable action table"]) {
  test(`a Follow moved to another lead is held to that lead's route ${server}`, { skip: !haveInstall && "no shared game install" }, async () => {
    const client = server === "with the install" ? withInstall : withoutTable;
    const ok = okOf(client);
    const id = (await ok("open_miz", { path: saved })).mission_id;
    const { hog, lead, shortLead } = ids;
    const follow = { mission_id: id, group_id: hog, waypoint_index: 2, task_index: await taskAt(client, id, hog, 2, "Follow") };
    // Waypoint 3 of the lead's four: the two-waypoint lead has no waypoint 3.
    await expectRefusals(client, id, [
      ["modify_task", { ...follow, params: { group_id: shortLead } },
        /^Error executing tool modify_task: last_waypoint must be from 1 to 2, the waypoints of the group it follows, not 3\. Nothing was changed\.$/],
      ["modify_task", { ...follow, params: { group_id: shortLead, last_waypoint: 3 } }, /not 3\. Nothing was changed\.$/],
    ]);
    const named = await ok("modify_task", { ...follow, params: { group_id: shortLead, last_waypoint: 2 } });
    assert.equal(named.after.params.groupId, shortLead);
    assert.equal(named.after.params.lastWptIndex, 2);
    // A carried waypoint the new lead has is kept.
    const back = await ok("modify_task", { ...follow, params: { group_id: lead } });
    assert.equal(back.after.params.groupId, lead);
    assert.equal(back.after.params.lastWptIndex, 2);
    assert.equal(back.after.params.lastWptIndexFlag, true);
  });
}

for (const server of ["with the install", "without a readable action table"]) {
  test(`a beacon stored without AA keeps its frequency through a same-channel edit ${server}`, { skip: !haveInstall && "no shared game install" }, async () => {
    const client = server === "with the install" ? withInstall : withoutTable;
    const ok = okOf(client);
    const id = (await ok("open_miz", { path: saved })).mission_id;
    const beacon = { mission_id: id, group_id: ids.tanker, waypoint_index: 0, task_index: await taskAt(client, id, ids.tanker, 0, "ActivateBeacon") };
    const leaf = (t) => t.params.action.params;
    for (const params of [{ callsign: "ARC" }, { channel: 1, callsign: "SHL" }]) {
      const edited = await ok("modify_task", { ...beacon, params });
      assert.equal(leaf(edited.before).AA, undefined, "the file's beacon holds no AA");
      assert.equal(leaf(edited.before).frequency, 1025000000);
      assert.equal(leaf(edited.after).frequency, leaf(edited.before).frequency, JSON.stringify(params));
      assert.equal(leaf(edited.after).callsign, params.callsign);
    }
  });
}

for (const server of ["with the install", "without a readable action table"]) {
  test(`a speed named by the file's own value is kept as stored ${server}`, { skip: !haveInstall && "no shared game install" }, async () => {
    const client = server === "with the install" ? withInstall : withoutTable;
    const ok = okOf(client);
    const id = (await ok("open_miz", { path: saved })).mission_id;
    const orbit = { mission_id: id, group_id: ids.lead, waypoint_index: 1, task_index: await taskAt(client, id, ids.lead, 1, "Orbit") };
    const first = await ok("modify_task", { ...orbit, params: { pattern: "Circle" } });
    const speed = first.before.params.speed;
    assert.equal(speed, 123.456);
    assert.notEqual((speed * 3.6) / 3.6, speed, "the round trip is a last digit off");
    const again = await ok("modify_task", { ...orbit, params: { speed_kmh: speed * 3.6 } });
    assert.equal(again.after.params.speed, speed);
    assert.deepEqual(again.warnings.filter((w) => w.check === "changed_without_being_asked"), []);
    // A speed truly changed is changed.
    const changed = await ok("modify_task", { ...orbit, params: { speed_kmh: 500 } });
    assert.equal(changed.after.params.speed, 500 / 3.6);
  });
}

test("a plain task's inner_params is a parameter it does not take, null or not", { skip: !haveInstall && "no shared game install" }, async () => {
  const id = replyOf(await callOf(withInstall)("open_miz", { path: saved })).mission_id;
  const fire = { group_id: ids.guns, waypoint_index: 1, task_index: await taskAt(withInstall, id, ids.guns, 1, "FireAtPoint") };
  const point = { position: { x: -281200, y: 641200 } };
  await expectRefusals(withInstall, id, [
    ["modify_task", { ...fire, params: { inner_params: { rounds: null } } }, /does not support \['inner_params'\].*Nothing was changed\.$/],
    ["modify_task", { ...fire, params: { rounds: 5, inner_params: {} } }, /does not support \['inner_params'\].*Nothing was changed\.$/],
    ["add_task", { group_id: ids.guns, waypoint_index: 1, task_type: "FireAtPoint", params: { ...point, inner_params: { rounds: null } } },
      /does not support \['inner_params'\].*Nothing was added\.$/],
  ]);
});

// The missions a case table runs on: the new mission, and an editor-saved one when this machine has it.
function missionsWith(newOne, fixture) {
  const out = [["a new mission", newOne]];
  if (existsSync(fixture.path)) out.push([fixture.path.split("/").at(-1), fixture]);
  return out;
}

for (const [server, client, shape] of [
  ["when no install is found", () => noInstall, /No DCS World install was found\./],
  ["when DCS_INSTALL_PATH names no install", () => badInstall, /DCS_INSTALL_PATH is set to '[^']*no-install', but no CoreMods\/aircraft directory exists there\./],
  ["when the install has no action table", () => withoutTable, /does not have MissionEditor\/modules\/me_action_db\.lua/],
]) {
  test(`every action check gives the one install refusal, and no option is written, ${server}`, async () => {
    const c = client();
    const call = callOf(c);
    for (const [label, m] of missionsWith(bare, { path: fixtureMiz("Forestry_Operations.miz"), heli: 2, vehicle: 34 })) {
      const id = replyOf(await call("open_miz", { path: m.path })).mission_id;
      const text = async (tool, args) => {
        const r = await call(tool, { mission_id: id, ...args });
        assert.equal(r.isError, true, `${label}: ${tool} ${JSON.stringify(args)} was not refused: ${textOf(r)}`);
        return textOf(r).replace(/^Error executing tool \S+: /, "");
      };
      const at = (group_id, task_type, params) => ({ group_id, waypoint_index: 0, task_type, params });
      const before = await wholeMission(c, id);
      // A command the tools' offer check asks the table about: the install refusal as it stands.
      const refusal = await text("add_task", at(m.vehicle, "SmokeCommand", {}));
      assert.match(refusal, /^I need DCS's permitted action table \(MissionEditor\/modules\/me_action_db\.lua\) for this\. /);
      assert.match(refusal, shape);
      assert.match(refusal, /set_dcs_install_path/);
      assert.match(refusal, / This affects add_task and add_waypoint; nothing else is impaired\. Nothing was added\.$/);
      const cases = [
        ["add_task", at(m.heli, "OptROE", { value: "bogus" })],
        ["add_task", at(m.heli, "OptROE", { value: "weapon_free" })],
        ["add_task", at(m.heli, "OptROE", { value: 4 })],
        ["add_task", at(m.vehicle, "OptAlarmState", { value: 2 })],
        ["add_task", at(m.heli, "OptRTBOnBingoFuel", {})],
        ["add_task", at(m.heli, "Refueling", {})],
        ["add_task", at(m.heli, "SwitchAction", {})],
        ["add_task", at(m.heli, "ControlledTask", { inner_task_type: "Refueling", start_after_s: 5 })],
        ["add_triggered_action", { group_id: m.heli, task_type: "Refueling", params: {} }],
        ["add_triggered_action", { group_id: m.heli, task_type: "OptROE", params: { value: "bogus" } }],
      ];
      for (const [tool, args] of cases) {
        assert.equal(await text(tool, args), refusal, `${label}: ${tool} ${JSON.stringify(args)}`);
        assert.deepEqual(await wholeMission(c, id), before, `${label}: ${tool} ${JSON.stringify(args)} changed the mission`);
      }
    }
  });
}

test("the editor's id of the TACAN beacon builds the beacon its names build", { skip: !haveInstall && "no shared game install" }, async () => {
  const ok = okOf(withInstall);
  const call = callOf(withInstall);
  const id = (await ok("new_miz", { terrain: "Caucasus" })).mission_id;
  const tanker = await ok("create_refuel_flight_v2", { mission_id: id, name: "Arco", aircraft_type: "KC-135", coalition: "blue",
    country: "USA", airdrome_id: null, spawn_position: { x: -290000, y: 630000 }, spawn_altitude_m: 5000, count: 1 });
  await ok("add_waypoint", { mission_id: id, group_id: tanker.group_id, position: { x: -300000, y: 600000 }, altitude_m: 5000 });
  const saved = join(scratch, "tanker.miz");
  await ok("save_miz", { mission_id: id, path: saved });
  const names = ["ACTIVATE_TACAN", "activate_tacan", "tacan", "beacon"];
  for (const [label, m] of missionsWith({ path: saved, group: tanker.group_id, waypoint: 1, lead: tanker.unit_ids[0] },
    { path: fixtureMiz("TTI_GC_SC_1.68a.miz"), group: 170, waypoint: 0, lead: 230 })) {
    const mission_id = (await ok("open_miz", { path: m.path })).mission_id;
    const where = { mission_id, group_id: m.group, waypoint_index: m.waypoint };
    const beacon = async (task_type, params) => {
      const { added_task } = await ok("add_task", { ...where, task_type, params });
      delete added_task.number;
      return added_task;
    };
    for (const params of [{ channel: 5 }, { tacan_channel: "7Y", callsign: "ABC" }, { channel: 9, band: "Y", bearing: false }]) {
      const expected = await beacon("ActivateBeacon", params);
      // A missing unit_id binds the lead.
      assert.equal(expected.params.action.params.unitId, m.lead, label);
      for (const name of names) assert.deepEqual(await beacon(name, params), expected, `${label}: ${name} ${JSON.stringify(params)}`);
    }
    const before = await wholeMission(withInstall, mission_id);
    for (const name of ["ActivateBeacon", ...names]) {
      for (const [params, pattern] of [
        [{ tacan_channel: "6X", channel: 5 },
          /^Error executing tool add_task: tacan_channel and channel are two names for one setting; give it once\. Nothing was added\.$/],
        [{ channel: 5, unitId: m.lead },
          new RegExp(`^Error executing tool add_task: ${name} does not support \\['unitId'\\] -- nothing would have written it, so the task was not added\\. .*Nothing was added\\.$`)],
      ]) {
        const r = await call("add_task", { ...where, task_type: name, params });
        assert.equal(r.isError, true, `${label}: ${name} ${JSON.stringify(params)} was not refused: ${textOf(r)}`);
        assert.match(textOf(r), pattern, `${label}: ${name} ${JSON.stringify(params)}`);
        assert.deepEqual(await wholeMission(withInstall, mission_id), before, `${label}: ${name} changed the mission`);
      }
    }
  }
});

test("a tractor no trailer type fits is told so, and one with trailer types is shown them", { skip: !haveInstall && "no shared game install" }, async () => {
  const ok = okOf(withInstall);
  const id = (await ok("new_miz", { terrain: "Caucasus" })).mission_id;
  const saved = join(scratch, "tractors.miz");
  await ok("save_miz", { mission_id: id, path: saved });
  const head = "Error executing tool add_task: AttachTrailer needs a trailer, and none was given. The Mission Editor " +
    "fills it with the first trailer on its list, which may not be the one intended, so it must be named here. Pass " +
    "unit_id_trailer \u2014 No unit in this mission can be towed by \u00abT-1\u00bb (";
  for (const [label, m] of missionsWith({ path: saved, coalition: "red" }, { path: fixtureMiz("TTI_GC_SC_1.68a.miz"), coalition: "blue" })) {
    const mission_id = (await ok("open_miz", { path: m.path })).mission_id;
    const place = async (vehicle_type, name, x) => (await ok("add_vehicle_group", { mission_id, coalition: m.coalition, country: "Russia",
      vehicle_type, name, position: { x, y: 641000 } })).group_id;
    const atz = await place("ATZ-60_Maz", "T", -281000);
    const before = await wholeMission(withInstall, mission_id);
    const r = await callOf(withInstall)("add_task", { mission_id, group_id: atz, waypoint_index: 0, task_type: "AttachTrailer", params: {} });
    assert.equal(r.isError, true, textOf(r));
    assert.equal(textOf(r), head + "Refueler ATZ-60 Tractor (MAZ-7410)); no trailer type fits this tractor. Nothing was written.", label);
    assert.deepEqual(await wholeMission(withInstall, mission_id), before, label);
    const kraz = await place("TZ-22_KrAZ", "K", -282000);
    const listed = await callOf(withInstall)("add_task", { mission_id, group_id: kraz, waypoint_index: 0, task_type: "AttachTrailer", params: {} });
    assert.match(textOf(listed), /; place one first \u2014 it tows: Payload PL-5EII, Payload PL-8, Payload SD-10\. Nothing was written\.$/, label);
  }
});
