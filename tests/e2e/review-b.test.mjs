// End-to-end: what the review found built or read wrong, through the official MCP client: the automatic
// waypoint-0 actions a ground group gets, a new mission's ground control table, a listing that writes nothing,
// road paths kept only on the route they were drawn for, EPLRS numbers used up, the declared property defaults
// on new aircraft, and the bad inputs (a frequency in Hz, closing an id not open, relative media paths, the
// Saved Games folder the variable names).
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { existsSync, mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { StdioClientTransport } from "@modelcontextprotocol/sdk/client/stdio.js";
import { sharedFixtures, makeScratch, serverEnv, connectClient, closeAll, textOf, replyOf, session } from "./support.mjs";

const install = join(sharedFixtures, "dcs-install");
const haveInstall = existsSync(install);
const fixture = (name) => join(sharedFixtures, "miz", name + ".miz");
const haveFixtures = existsSync(join(sharedFixtures, "miz"));

let client;
let scratch;

before(async () => {
  scratch = makeScratch("wendral-e2e-review-b-");
  client = await connectClient({ name: "wendral-e2e-review-b",
    env: serverEnv(scratch, { DCS_INSTALL_PATH: haveInstall ? install : join(scratch, "no-install") }) });
});

after(() => closeAll([client], scratch));

const { call, ok, refused } = session(() => client);
const list = (t) => (Array.isArray(t) ? t : Object.values(t ?? {}));
const raw = async (mission_id, path, c = call) => {
  const r = await c("get_raw_lua", { mission_id, path });
  assert.ok(!r.isError, textOf(r));
  const v = replyOf(r);
  return v && typeof v === "object" && "result" in v && Object.keys(v).length === 1 ? v.result : v;
};

// Every section a save writes, and the summary: the whole mission as a client can see it.
const SECTIONS = ["coalition", "coalitions", "triggers", "trig", "goals", "weather", "date", "start_time",
  "maxDictId", "groundControl", "result", "map", "version", "requiredModules", "failures", "forcedOptions"];
async function wholeMission(mission_id, c = call) {
  const out = {};
  for (const path of SECTIONS) {
    const r = await c("get_raw_lua", { mission_id, path });
    out[path] = r.isError ? null : textOf(r);
  }
  out.info = textOf(await c("get_mission_info", { mission_id }));
  return out;
}

// The group of the saved table with this id, wherever it stands.
async function savedGroup(mission_id, groupId, c = call) {
  const sides = await raw(mission_id, "coalition", c);
  for (const side of Object.values(sides))
    for (const country of list(side.country))
      for (const category of ["plane", "helicopter", "vehicle", "ship", "static"])
        for (const g of list(country[category]?.group)) if (g.groupId === groupId) return g;
  return null;
}

const newMission = async () => (await ok("new_miz", { terrain: "Caucasus" })).mission_id;
const task_types = async (mission_id, group_id) =>
  (await ok("get_route", { mission_id, group_id })).waypoints[0].tasks.map((t) => t.task_type);

test("a new ground group gets only the automatic actions its units pass the offer check for", async (t) => {
  if (!haveInstall) return t.skip("no shared game install");
  const id = await newMission();
  // Tanks, trucks and guns have no EWR; an early-warning radar does, and add_task agrees with the builder.
  const cases = [
    ["T-72B", false], ["Ural-375", false], ["M-1 Abrams", false], ["M-109", false], ["1L13 EWR", true],
  ];
  let x = -290000;
  for (const [type, ewr] of cases) {
    const g = await ok("add_vehicle_group", { mission_id: id, coalition: "blue", country: "CJTF Blue", vehicle_type: type,
      name: type, position: { x: (x += 2000), y: 630000 }, terrain_check: false });
    const types = await task_types(id, g.group_id);
    assert.equal(types.includes("EWR"), ewr, `${type}: ${types}`);
    if (!ewr) {
      const before = await wholeMission(id);
      await refused("add_task", { mission_id: id, group_id: g.group_id, waypoint_index: 0, task_type: "EWR" });
      assert.deepEqual(await wholeMission(id), before, type);
    }
  }
});

test("a new mission's groundControl is the editor's table; an opened file keeps its own", async (t) => {
  const roles = ["artillery_commander", "instructor", "observer", "forward_observer"];
  const id = await newMission();
  const gc = await raw(id, "groundControl");
  assert.equal(gc.isPilotControlVehicles, false);
  assert.deepEqual(Object.keys(gc.roles).sort(), [...roles].sort());
  for (const r of roles) assert.deepEqual(gc.roles[r], { red: 0, blue: 0, neutrals: 0 }, r);
  assert.deepEqual(Object.keys(gc.passwords).sort(), [...roles].sort());
  for (const r of roles) assert.deepEqual(list(gc.passwords[r]), [], r);
  if (!haveFixtures) return t.skip("no shared fixture missions");
  const opened = (await ok("open_miz", { path: fixture("TTI_GC_SC_1.68a") })).mission_id;
  const own = await raw(opened, "groundControl");
  assert.equal(own.isPilotControlVehicles, true);
  assert.equal(own.roles.forward_observer.name, "JTAC");
});

test("list_radios writes nothing, on a new mission and on every aircraft of an editor-saved one", async (t) => {
  const id = await newMission();
  const made = await ok("create_untasked_flight", { mission_id: id, name: "Vipers", aircraft_type: "F-16C_50",
    coalition: "blue", country: "USA", count: 2, airdrome_id: 22, start_type: "cold" });
  const before = await wholeMission(id);
  for (const unit_id of made.unit_ids) {
    const listed = await ok("list_radios", { mission_id: id, unit_id });
    assert.ok(listed.radios.length > 0, "the defaults it would use are shown");
  }
  assert.deepEqual(await wholeMission(id), before);
  if (!haveFixtures) return t.skip("no shared fixture missions");
  for (const name of ["LUNA", "SierraHotel_Training_Mission_04"]) {
    const fid = (await ok("open_miz", { path: fixture(name) })).mission_id;
    const was = await wholeMission(fid);
    let listed = 0;
    const groups = await ok("list_groups", { mission_id: fid });
    for (const g of list(groups.result ?? groups))
      if (g.category === "plane" || g.category === "helicopter")
        for (const u of list((await savedGroup(fid, g.group_id)).units)) {
          await ok("list_radios", { mission_id: fid, unit_id: u.unitId });
          listed++;
        }
    assert.ok(listed > 0, name);
    assert.deepEqual(await wholeMission(fid), was, name);
  }
});

test("a changed vehicle route saves empty road paths; an untouched one keeps the file's", { skip: !haveFixtures }, async () => {
  const TUNGUSKA = 19;
  const open = async () => (await ok("open_miz", { path: fixture("LUNA") })).mission_id;
  const spans = async (id, gid) => list((await savedGroup(id, gid)).route.spans).length;
  const route = async (id) => (await ok("get_route", { mission_id: id, group_id: TUNGUSKA })).waypoints;
  // [what is done, whether the file's path stays]
  const cases = [
    ["nothing", async () => {}, true],
    ["a new speed on a waypoint", async (id) => ok("modify_waypoint", { mission_id: id, group_id: TUNGUSKA,
      waypoint_index: 1, speed_kmh: 30 }), true],
    ["a waypoint added", async (id) => ok("add_waypoint", { mission_id: id, group_id: TUNGUSKA,
      position: { x: (await route(id))[2].x + 500, y: (await route(id))[2].y } }), false],
    ["a waypoint removed", async (id) => ok("remove_waypoint", { mission_id: id, group_id: TUNGUSKA, waypoint_index: 2 }), false],
    ["a waypoint made off road", async (id) => ok("modify_waypoint", { mission_id: id, group_id: TUNGUSKA,
      waypoint_index: 1, type: "Off Road" }), false],
    ["the route set again elsewhere", async (id) => ok("set_route", { mission_id: id, group_id: TUNGUSKA,
      waypoints: (await route(id)).map((w) => ({ position: { x: w.x + 100, y: w.y } })) }), false],
    ["the group moved", async (id) => {
      const w = (await route(id))[0];
      return ok("move_group", { mission_id: id, group_id: TUNGUSKA, position: { x: w.x + 300, y: w.y } });
    }, false],
  ];
  for (const [label, act, kept] of cases) {
    const id = await open();
    assert.equal(await spans(id, TUNGUSKA), 3, "the file's road path");
    await act(id);
    assert.equal(await spans(id, TUNGUSKA), kept ? 3 : 0, label);
  }
  // A clone's route was drawn for nobody: its path is empty, and the source keeps its own.
  const id = await open();
  const clone = await ok("clone_group", { mission_id: id, group_id: TUNGUSKA, offset_position: { x: 500, y: 0 } });
  assert.equal(await spans(id, clone.group_id), 0);
  assert.equal(await spans(id, TUNGUSKA), 3);
  // What get_raw_lua shows is what a save writes.
  const saved = join(scratch, "luna-clone.miz");
  await ok("save_miz", { mission_id: id, path: saved });
  const back = (await ok("open_miz", { path: saved })).mission_id;
  assert.equal(await spans(back, clone.group_id), 0);
  assert.equal(await spans(back, TUNGUSKA), 3);
});

test("with every EPLRS number taken, each builder leaves the action out and says so", async (t) => {
  if (!haveInstall) return t.skip("no shared game install");
  const id = await newMission();
  const group = (i) => ({ mission_id: id, coalition: i % 2 ? "red" : "blue", country: i % 2 ? "CJTF Red" : "CJTF Blue",
    vehicle_type: "M-1 Abrams", name: `Net ${i}`, position: { x: -300000 + 300 * (i % 30), y: 600000 + 300 * Math.floor(i / 30) },
    terrain_check: false });
  // The numbers are counted over both sides.
  for (let i = 1; i <= 99; i++) {
    const g = await ok("add_vehicle_group", group(i));
    assert.equal(g.warnings, undefined, `group ${i}`);
  }
  const sentence = (name) => `All 99 EPLRS network numbers are in use by the mission's other helicopter, ground and ship ` +
    `groups, so '${name}' was built without its EPLRS action. Free a number on another group, then add EPLRS to this ` +
    `one with add_task.`;
  const full = await ok("add_vehicle_group", group(100));
  assert.deepEqual(full.warnings, [sentence("Net 100")]);
  assert.deepEqual(await task_types(id, full.group_id), []);
  const clone = await ok("clone_group", { mission_id: id, group_id: 1, new_name: "Copy", offset_position: { x: 0, y: 900 } });
  assert.deepEqual(clone.warnings.filter((w) => /EPLRS/.test(w)), [sentence("Copy")]);
  assert.doesNotMatch(JSON.stringify(clone.warnings), /this side/);
});

test("a new aircraft takes the default the installed game declares, and so does a unit made Client", async () => {
  // A game install declaring FlareBurstCount's default as index 2 where the shipped table says 0.
  const fake = join(scratch, "declaring-install");
  mkdirSync(join(fake, "CoreMods", "aircraft", "AH-64D"), { recursive: true });
  writeFileSync(join(fake, "CoreMods", "aircraft", "AH-64D", "AH-64D.lua"), [
    'local apache = { Name = "AH-64D_BLK_II",',
    "  AddPropAircraft = {",
    '    addComboList("FlareBurstCount", _(\'Flare Burst Count\'), {"1","2","3","4","6","8"}, 2),',
    "  },",
    "}",
    "add_aircraft(apache)",
  ].join("\n"));
  const own = await connectClient({ name: "wendral-e2e-review-b-props", env: serverEnv(scratch, { DCS_INSTALL_PATH: fake }) });
  try {
    const s = session(own);
    const id = (await s.ok("new_miz", { terrain: "Caucasus" })).mission_id;
    const flight = await s.ok("create_untasked_flight", { mission_id: id, name: "Guns", aircraft_type: "AH-64D_BLK_II",
      coalition: "blue", country: "USA", count: 2, airdrome_id: 22, start_type: "cold",
      skill: "Client" });
    const reports = flight.aircraft_properties.per_unit;
    assert.equal(reports.length, 2);
    for (const r of reports) {
      assert.equal(r.filtered, true);
      assert.deepEqual(r.corrected_to_eds_declaration, [{ key: "FlareBurstCount", library: 0, ed_declares: 2 }]);
    }
    const unit = async (gid, n) => list((await savedGroup(id, gid, s.call)).units)[n];
    assert.equal((await unit(flight.group_id, 0)).AddPropAircraft.FlareBurstCount, 2);

    // An AI flight holds no player-only property; made Client, the unit is given them at the game's defaults.
    const ai = await s.ok("create_untasked_flight", { mission_id: id, name: "Crew", aircraft_type: "AH-64D_BLK_II",
      coalition: "blue", country: "USA", count: 1, airdrome_id: 22, start_type: "cold" });
    assert.deepEqual(ai.aircraft_properties.per_unit[0].player_only_removed.includes("FlareBurstCount"), true);
    const made = await s.ok("modify_unit", { mission_id: id, unit_id: ai.unit_ids[0], skill: "Client" });
    assert.ok(made.properties_added.includes("FlareBurstCount"), JSON.stringify(made));
    assert.equal((await unit(ai.group_id, 0)).AddPropAircraft.FlareBurstCount, 2);
    // An aircraft added as Client to an AI flight is given them too, as the saved file then holds them.
    const crew = await s.ok("create_untasked_flight", { mission_id: id, name: "Pair", aircraft_type: "AH-64D_BLK_II",
      coalition: "blue", country: "USA", count: 1, airdrome_id: 22, start_type: "cold" });
    await s.ok("add_unit_to_group", { mission_id: id, group_id: crew.group_id, skill: "Client" });
    const added = await unit(crew.group_id, 1);
    assert.equal(added.skill, "Client");
    assert.equal(added.AddPropAircraft?.FlareBurstCount, 2, JSON.stringify(added));
  } finally {
    await own.close();
  }
});

test("a frequency given in Hz or kHz is refused with the megahertz it means, the mission unchanged", async () => {
  const id = await newMission();
  const flight = await ok("create_untasked_flight", { mission_id: id, name: "Vipers", aircraft_type: "F-16C_50",
    coalition: "blue", country: "USA", count: 2, airdrome_id: 22, start_type: "cold" });
  const before = await wholeMission(id);
  const frequencies = [
    ["set_intra_flight_frequency", { group_id: flight.group_id, frequency_mhz: 251000000 },
      /^frequency_mhz 251000000 is far above every band the radios of F-16C_50 tune .* It looks like a frequency in Hz: 251000000 Hz is 251 MHz, so pass 251\. Nothing was changed\.$/],
    ["modify_group", { group_id: flight.group_id, frequency: 251000000 }, /so pass 251\. Nothing was changed\.$/],
    ["set_radio_presets", { unit_id: flight.unit_ids[1], radio_id: 1, presets: { 1: 305000000 } },
      /so pass 305\. Nothing was changed\.$/],
  ];
  for (const [tool, args, pattern] of frequencies) await refused(tool, { mission_id: id, ...args }, pattern);
  assert.deepEqual(await wholeMission(id), before);
});

test("closing an id no open mission has is no error, and says so", async () => {
  const id = await newMission();
  const other = await newMission();
  assert.deepEqual(await ok("close_miz", { mission_id: other }), { closed: other });
  for (const gone of [other, "0badf00d"])
    assert.deepEqual(await ok("close_miz", { mission_id: gone }), { closed: null,
      note: `No open mission has the id '${gone}', so nothing was closed. list_sessions lists the missions open.` });
  const open = await ok("list_sessions", {});
  assert.ok(list(open.result ?? open).some((m) => m.mission_id === id), "the mission meant stays open");
});

const picture = Buffer.from("89504e470d0a1a0a0000000d49484452000000010000000108060000001f15c4890000000d4944415478da63f8ffff3f0005fe02fea7d6a4830000000049454e44ae426082", "hex");

test("a relative picture path with no Missions folder is refused, never read from the server's folder", async () => {
  const missing = join(scratch, "no-profile-here");
  // The server runs in a folder holding the picture, which a relative path must never reach.
  const workdir = join(scratch, "server-cwd");
  mkdirSync(workdir);
  writeFileSync(join(workdir, "wendral-review-b-cwd.png"), picture);
  const noProfile = await connectClient({ name: "wendral-e2e-review-b-paths", env: serverEnv(scratch, { DCS_SAVED_GAMES: missing }),
    transport: (params) => new StdioClientTransport({ ...params, cwd: workdir }) });
  try {
    const s = session(noProfile);
    const mid = (await s.ok("new_miz", { terrain: "Caucasus" })).mission_id;
    const was = await wholeMission(mid, s.call);
    for (const [tool, args] of [["add_kneeboard_image", { filepath: "wendral-review-b-cwd.png" }],
      ["add_briefing_picture", { coalition: "blue", filepath: "wendral-review-b-cwd.png" }]])
      await s.refused(tool, { mission_id: mid, ...args },
        new RegExp(`^filepath 'wendral-review-b-cwd\\.png' is relative, and a relative path is taken inside the DCS Missions folder\\. The DCS Saved Games folder was looked for where DCS_SAVED_GAMES points, '${missing.replace(/[.*+?^${}()|[\]\\]/g, "\\$&")}', and no folder is there\\..* Nothing was changed\\.$`));
    assert.deepEqual(await wholeMission(mid, s.call), was);
  } finally {
    await noProfile.close();
  }
});

test("a folder DCS_SAVED_GAMES names is the profile, though it has no Missions yet", async () => {
  // The save makes Missions, and a relative picture path is read from it.
  const profile = join(scratch, "bare-profile");
  mkdirSync(profile);
  const bare = await connectClient({ name: "wendral-e2e-review-b-profile", env: serverEnv(scratch, { DCS_SAVED_GAMES: profile }) });
  try {
    const s = session(bare);
    const mid = (await s.ok("new_miz", { terrain: "Caucasus" })).mission_id;
    const saved = await s.ok("save_miz", { mission_id: mid, path: "first.miz" });
    assert.equal(saved.saved_to, join(profile, "Missions", "first.miz"));
    assert.equal(saved.missions_folder, join(profile, "Missions"));
    writeFileSync(join(profile, "Missions", "board.png"), picture);
    const added = await s.ok("add_kneeboard_image", { mission_id: mid, filepath: "board.png" });
    assert.match(JSON.stringify(added), /board\.png/);
  } finally {
    await bare.close();
  }
});
