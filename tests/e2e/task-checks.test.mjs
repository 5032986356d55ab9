// End-to-end: the task tools' checks through the official MCP client, on a mission built with the game's
// action tables and saved, then reopened by a server with that install and by one whose install has no
// readable action table: a task type's ranges hold either way and under any spelling, a Follow moved to
// another lead is held to that lead's route, and every refusal leaves the whole mission as it was.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { existsSync, mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { sharedFixtures, makeScratch, serverEnv, connectClient, closeAll, textOf, replyOf, unzipped, zip } from "./support.mjs";

const install = join(sharedFixtures, "dcs-install");
const haveInstall = existsSync(install);
const BATUMI = 22;

let scratch;
let withInstall;
let withoutTable;
let saved;
let ids;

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
  const members = unzipped(saved).map(([name, text]) => [name, name === "mission" ? text.replace('["id"]="Bombing"', '["id"]="Strafing"').replace(/\["AA"\]=false,\s*/, "")
    // ... with the frequency of the file's own beacon, which the channel alone does not give.
    .replace('["frequency"]=962000000', '["frequency"]=1025000000')
    // ... and an Orbit's speed that a round trip through km/h does not give back to the last digit.
    .replace(/\["speed"\]=198\.0555[0-9]*/, '["speed"]=123.456') : text]);
  assert.ok(members.some(([name, text]) => name === "mission" && text.includes(`["id"]="Strafing"`)), "the Bombing became a Strafing");
  writeFileSync(saved, zip(members));
  ids = { hog, mud, tanker, lead, shortLead, tanks, guns };
});

after(() => closeAll([withInstall, withoutTable], scratch));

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
