// End-to-end: a text of 3 MiB in every text argument of every tool, through the official MCP client. A refusal
// repeats at most the start of what it was given, cut and marked as every long text a reply repeats is, answers
// in a few kilobytes and in well under the time a 3 MiB answer took, and leaves the whole mission as it was.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { existsSync } from "node:fs";
import { join } from "node:path";
import { performance } from "node:perf_hooks";
import { isDeepStrictEqual } from "node:util";
import { makeScratch, serverEnv, connectClient, closeAll, session, sharedFixtures, textOf, savedMission } from "./support.mjs";

const install = join(sharedFixtures, "dcs-install");
const haveInstall = existsSync(join(install, "CoreMods", "aircraft"));

const MIB = 1024 * 1024;
// A refusal quoting its argument whole came back in 3.1 MB, and one searching every aircraft type for a name close
// to it took 8 to 30 s; cut, the longest refusal here (one listing every country) is under 3 KB, and the slowest
// call well under a second on a quiet machine (the bound leaves room for a shared one under load).
const MOST_BYTES = 4096;
const MOST_SECONDS = 5;

let scratch;
const clients = [];
before(() => {
  scratch = makeScratch("wendral-long-texts-");
});
after(async () => closeAll(clients, scratch));

// Whether a property of a tool's input schema takes a text, and whether it takes it as a list of texts.
const takesText = (s) => s.type === "string" || (s.anyOf ?? []).some((a) => a.type === "string");
const takesTexts = (s) => s.items?.type === "string" || (s.anyOf ?? []).some((a) => a.items?.type === "string");

test("every refusal of a 3 MiB text in any text argument of any tool quotes an excerpt, is a few KB and changes nothing", async () => {
  const client = await connectClient({
    name: "long-texts",
    // The shared install, where this machine has it, lets the tools that read the game's tables reach the text.
    env: serverEnv(scratch, { DCS_INSTALL_PATH: haveInstall ? install : join(scratch, "no-install") }),
  });
  clients.push(client);
  const { call, ok } = session(client);
  const here = { x: -281000, y: 641000 };
  // A small mission with a flight, a vehicle group and a zone, so that every tool reaches the text it was given.
  const fixture = async () => {
    const { mission_id } = await ok("new_miz", { terrain: "Caucasus" });
    const vehicles = await ok("add_vehicle_group", { mission_id, name: "Armor", coalition: "blue", country: "USA",
      vehicle_type: "M-113", position: here, terrain_check: false });
    const flight = await ok("create_cas_flight", { mission_id, name: "Hawg", aircraft_type: "A-10C", coalition: "blue",
      country: "USA", spawn_position: here, spawn_altitude_m: 3000, spawn_speed_kmh: 400 });
    const zone = await ok("add_zone", { mission_id, name: "Zone A", position: here, radius_m: 500 });
    return { mission_id, group_id: flight.group_id, unit_id: flight.unit_ids[0], zone_id: zone.id,
      transport_group_id: flight.group_id, escorted_group_id: flight.group_id, troop_group_ids: [vehicles.group_id] };
  };
  // Every other required argument, given a value the tool takes, so that the long text is what it reads.
  const fixed = { airdrome_id: 22, name: "Probe", coalition: "blue", country: "USA", position: here,
    aircraft_type: "A-10C", vehicle_type: "M-113", ship_type: "PERRY", static_type: "FARP Ammo Dump Coating",
    template: "SA-2", terrain: "Caucasus", theater: "Caucasus", category: "plane", unit_type: "A-10C", clsid: "x",
    path: "date", layer: "Common", side: "blue", goal_index: 0, trigger_index: 0, task_type: "Orbit", waypoint_index: 0,
    task_index: 1, trigger_type: "once", filepath: join(scratch, "none.png"), resource_key: "ResKey_1",
    zip_path: "KNEEBOARD/none.png", role: "CAS", livery_name: "default", name_substring: "A", text: "t", icon: "x",
    start: here, end: here, center: here, anchor: here, points: [here, here], tail: here, p1: here, p2: here,
    origin: here, point: here, point_a: here, point_b: here, from_point: here, to_point: here, observer: here,
    target: here, lat: 42, lon: 42, radius_m: 100, radius_a_m: 10, radius_b_m: 10, width_m: 10, height_m: 10,
    angle_deg: 0, length_m: 10, heading_deg: 0, distance_m: 10, t: 0.5, max_distance_m: 10, target_altitude_m: 10,
    max_range_m: 100, radio_id: 1, channel: 1, frequency_mhz: 251, presets: {}, pylons: {}, percent: 50, rules: [],
    waypoints: [], vertices: [here, { x: -281000, y: 642000 }, { x: -280000, y: 641000 }], pickup_position: here,
    dropoff_position: here, filepaths: [], value: 1, drawing_index: 0, enabled: true };
  // Optional arguments without which a tool refuses before it reads the others.
  const alongside = { add_coalition_attrition_goal: { target_coalition: "red" } };
  const long = "x".repeat(3 * MIB);
  // A path argument is given an absolute path of 3 MiB too, which no tool takes inside the Missions folder first.
  const longPath = `/${"x".repeat(3 * MIB - 1)}`;
  const { tools } = await client.listTools();
  let ids = await fixture();
  let before = await savedMission(call, ids.mission_id, scratch);
  const refusals = [], faults = [];
  for (const tool of tools) {
    if (tool.name === "close_miz") continue; // closes the mission it is given, or refuses as every tool does
    const schema = tool.inputSchema;
    for (const [arg, property] of Object.entries(schema.properties ?? {})) {
      if (!takesText(property) && !takesTexts(property)) continue;
      for (const given of arg.includes("path") ? [long, longPath] : [long]) {
        const args = {};
        for (const r of schema.required ?? []) if (r in ids || r in fixed) args[r] = ids[r] ?? fixed[r];
        if ("mission_id" in (schema.properties ?? {})) args.mission_id = ids.mission_id;
        Object.assign(args, alongside[tool.name]);
        args[arg] = takesText(property) ? given : [given];
        const started = performance.now();
        const r = await call(tool.name, args);
        const seconds = (performance.now() - started) / 1000;
        const what = `${tool.name}(${arg}${given === longPath ? " as an absolute path" : ""})`;
        if (!r.isError) {
          // Taken (a briefing or a comment of 3 MiB is a mission's own text): the next call starts from a new mission.
          await call("close_miz", { mission_id: ids.mission_id });
          ids = await fixture();
          before = await savedMission(call, ids.mission_id, scratch);
          continue;
        }
        const text = textOf(r);
        refusals.push(what);
        // Each fault is listed, so that one run names every tool and argument that has one.
        const shown = () => text.replace(/x{20,}/g, (run) => `<${run.length} x>`).slice(0, 300);
        if (Buffer.byteLength(text) > MOST_BYTES) faults.push(`${what} answered ${Buffer.byteLength(text)} bytes: ${shown()}`);
        else if (/x{257}/.test(text)) faults.push(`${what} repeats more of its text than an excerpt: ${shown()}`);
        else if (/x{256}/.test(text) && !/x{200}\.\.\. \(cut here: \d+ more characters\)/.test(text))
          faults.push(`${what} cuts its text unmarked: ${shown()}`);
        if (seconds > MOST_SECONDS) faults.push(`${what} took ${seconds.toFixed(1)} s`);
        const now = await savedMission(call, ids.mission_id, scratch);
        if (!isDeepStrictEqual(now, before)) faults.push(`${what} changed the mission`);
        before = now;
      }
    }
  }
  assert.deepEqual(faults, []);
  // The table reached the arguments whose refusals repeated the whole text.
  for (const what of ["open_miz(path)", "get_mission_info(mission_id)", "set_country_coalition(country)",
    "add_vehicle_group(coalition)", "add_vehicle_group(skill)", "create_cas_flight(aircraft_type)",
    "create_cas_flight(start_type)", "list_role_loadouts(aircraft_type)", "list_role_loadouts(role)",
    "add_drawing_circle(layer)", "add_map_briefing_picture(layers)", "remove_kneeboard(zip_path)",
    "remove_resource(resource_key)", "add_flight_kneeboard(group_name)", "add_flight_kneeboard(units)",
    "add_resource(filepath)", "add_resource(filepath as an absolute path)",
    "add_briefing_picture(filepath as an absolute path)", "add_aircraft_kneeboard(filepath as an absolute path)",
    "add_kneeboard_image(filepath as an absolute path)", "clear_scene_objects_in_zone(objects_mask)",
    "add_task(task_type)", "create_sa2_site(skill)", "add_coalition_attrition_goal(side)"])
    assert.ok(refusals.includes(what), `${what} was not refused`);
});

test("a scene mask padded with a megabyte of blanks is read as the word inside them, in one pass over the blanks",
  { skip: !haveInstall && "the shared install is not on this machine" }, async () => {
    const client = await connectClient({ name: "long-blanks", env: serverEnv(scratch, { DCS_INSTALL_PATH: install }) });
    clients.push(client);
    const { ok } = session(client);
    const { mission_id } = await ok("new_miz", { terrain: "Caucasus" });
    const zone = await ok("add_zone", { mission_id, name: "Zone A", position: { x: -281000, y: 641000 }, radius_m: 500 });
    // Cut a blank at a time from the front, a megabyte of them took some 25 s (and 3 MiB some minutes).
    const started = performance.now();
    const cleared = await ok("clear_scene_objects_in_zone", { mission_id, zone_id: zone.id,
      objects_mask: `${" \t".repeat(MIB / 2)}ALL\n` });
    const seconds = (performance.now() - started) / 1000;
    assert.equal(cleared.objects_mask, "all");
    assert.ok(seconds < MOST_SECONDS, `the padded mask took ${seconds.toFixed(1)} s`);
  });
