// End-to-end: a plane goes only on a ship's deck of a kind its type takes, as a client meets the rule: a flight
// built on the wrong deck, a route moved there, a landing there, each refused with the mission as it was, and
// validate naming a file's plane on a deck it cannot use.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { existsSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { sharedFixtures, makeScratch, serverEnv, connectClient, closeAll, session, savedMission, unzipped,
  zip } from "./support.mjs";

const install = join(sharedFixtures, "dcs-install");
const haveInstall = existsSync(join(install, "MissionEditor"));

let client;
let scratch;

before(async () => {
  scratch = makeScratch("wendral-e2e-decks-");
  client = await connectClient({ name: "wendral-e2e-decks",
    env: serverEnv(scratch, { DCS_INSTALL_PATH: haveInstall ? install : join(scratch, "no-install") }) });
});

after(() => closeAll([client], scratch));

const { call, ok, refused } = session(() => client);

test("a plane is refused a deck of no kind it takes, and validate names one a raw write leaves there",
  { skip: !haveInstall && "no shared install" }, async () => {
  const { mission_id } = await ok("new_miz", { terrain: "Caucasus" });
  const ship = async (name, ship_type, x) => (await ok("add_ship_group", { mission_id, coalition: "blue",
    country: "USA", ship_type, name, position: { x, y: 300000 }, terrain_check: false })).group_id;
  const carrier = await ship("Carrier", "CVN_72", -300000);
  const lha = await ship("Tarawa", "LHA_Tarawa", -310000);
  const flight = (name, aircraft_type, pad_group_id) => ({ mission_id, name, aircraft_type, coalition: "blue",
    country: "USA", airdrome_id: null, pad_group_id });
  const before = await savedMission(call, mission_id, scratch);
  const text = await refused("create_cap_flight_v2", flight("Cat", "F-14B", lha),
    /^'F-14B' cannot take off from unit \d+ \(LHA_Tarawa\) of group \d+ \('Tarawa'\): the game lets it take off from a deck that is 'AircraftCarrier With Catapult'/);
  assert.match(text, /Ships of this mission with such a deck: unit \d+ \(CVN_72\) of group \d+ \('Carrier'\)\. Nothing was built\.$/);
  await refused("create_ground_attack_flight_v2", flight("Buff", "B-52H", carrier), /take off from no ship's deck\. Nothing was built\.$/);
  assert.deepEqual(await savedMission(call, mission_id, scratch), before);

  const hornet = await ok("create_cap_flight_v2", flight("Hornet", "FA-18C_hornet", carrier));
  await ok("create_cap_flight_v2", flight("Jump", "AV8BNA", lha));
  const held = await savedMission(call, mission_id, scratch);
  await refused("modify_waypoint", { mission_id, group_id: hornet.group_id, waypoint_index: 0, pad_group_id: lha },
    /^'FA-18C_hornet' cannot take off from unit \d+ \(LHA_Tarawa\).*Nothing was changed\.$/);
  await refused("add_waypoint", { mission_id, group_id: hornet.group_id, type: "Land", pad_group_id: lha,
    position: { x: -310000, y: 300000 } }, /^'FA-18C_hornet' cannot land on unit \d+ \(LHA_Tarawa\)/);
  await refused("modify_waypoint", { mission_id, group_id: hornet.group_id, waypoint_index: 0, pad_group_id: "x" });
  assert.deepEqual(await savedMission(call, mission_id, scratch), held);
  const landed = await ok("add_waypoint", { mission_id, group_id: hornet.group_id, type: "Land", pad_group_id: carrier,
    position: { x: -300000, y: 300000 } });
  assert.equal(landed.pad.pad_unit_type, "CVN_72");

  const clean = await ok("validate", { mission_id });
  assert.ok(!clean.warnings.some((w) => /deck it cannot use/.test(w)), JSON.stringify(clean.warnings));
  // The Hornet made a B-52H in the file, as a hand edit may leave it: validate names its start.
  const saved = join(scratch, "decks.miz");
  await ok("save_miz", { mission_id, path: saved });
  const members = unzipped(saved, { bytes: true }).map(([name, bytes]) =>
    [name, name === "mission" ? Buffer.from(bytes.toString("utf8").replaceAll('"FA-18C_hornet"', '"B-52H"')) : bytes]);
  const edited = join(scratch, "decks-edited.miz");
  writeFileSync(edited, zip(members));
  const reopened = (await ok("open_miz", { path: edited })).mission_id;
  const named = await ok("validate", { mission_id: reopened });
  assert.ok(named.warnings.some((w) => /^Group \d+ \('Hornet'\) starts on a deck it cannot use: 'B-52H'/.test(w)),
    JSON.stringify(named.warnings));
});
