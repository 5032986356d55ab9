// End-to-end: one refused call of each writing tool, on a mission holding a vehicle group, a ship and a flight.
// Each refusal ends with its closing sentence ("Nothing was changed.", or its verb's), a drawing tool's refusal of a
// layer too, but remove_drawing's of an index and the resource, briefing picture and kneeboard tools, whose refusals
// are their own sentences, and set_mission_options, whose
// refusals open with their own; and each leaves the whole mission as it was. Every writing tool has a row.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { existsSync } from "node:fs";
import { join } from "node:path";
import { sharedFixtures, makeScratch, serverEnv, connectClient, closeAll, session, savedMission } from "./support.mjs";

const install = join(sharedFixtures, "dcs-install");
const haveInstall = existsSync(install);

let scratch, client, readOnly;

before(async () => {
  scratch = makeScratch("wendral-e2e-refusal-closings-");
  const env = serverEnv(scratch, { DCS_INSTALL_PATH: haveInstall ? install : join(scratch, "no-install") });
  client = await connectClient({ name: "wendral-e2e-refusal-closings", env });
  readOnly = await connectClient({ name: "wendral-e2e-refusal-closings-ro", env, args: ["--read-only"] });
});

after(() => closeAll([client, readOnly], scratch));

const { call, ok, refused } = session(() => client);

// The closing sentence, anywhere in the refusal; a refusal that lacks it ends with "Nothing was changed.".
const CLOSED = /Nothing was [a-z]+\./;
// The tools whose refusals are their own sentences.
const OWN = /^(remove_drawing$|add_resource$|remove_resource$|add_briefing_picture$|remove_briefing_picture$|set_briefing_pictures$|add_aircraft_kneeboard$|add_kneeboard_image$|remove_kneeboard$|add_map_briefing_picture$|add_flight_kneeboard$)/;

const at = { x: -280000, y: 640000 };
const flight = { name: "Bad", aircraft_type: "F-16C_50", coalition: "blue", country: "USA", airdrome_id: 9999 };
const site = { coalition: "blue", country: "USA", name: "Site", position: at, skill: "Godlike" };
const FLIGHT_TOOLS = ["create_cas_flight", "create_sead_flight_v2", "create_cap_flight_v2", "create_awacs_flight_v2",
  "create_refuel_flight_v2", "create_afac_flight_v2", "create_antiship_flight_v2", "create_fighter_sweep_flight_v2",
  "create_ground_attack_flight_v2", "create_pinpoint_strike_flight_v2", "create_recon_flight_v2",
  "create_runway_attack_flight_v2", "create_untasked_flight", "create_intercept_flight_v2", "create_transport_flight"];
const SITE_TOOLS = ["sa2", "sa6", "sa11", "sa10", "sa3", "sa5", "rapier", "hawk", "patriot", "nasams"]
  .map((s) => `create_${s}_site`);
const DRAWINGS = [
  ["add_drawing_line_segment", { start: at, end: at }], ["add_drawing_line_segments", { anchor: at, points: [at, at] }],
  ["add_drawing_line_freeform", { anchor: at, points: [at, at] }], ["add_drawing_circle", { center: at, radius_m: 100 }],
  ["add_drawing_oval", { center: at, radius_a_m: 100, radius_b_m: 50 }],
  ["add_drawing_rectangle", { center: at, width_m: 100, height_m: 50 }],
  ["add_drawing_freeform_polygon", { anchor: at, points: [at, at, at] }],
  ["add_drawing_arrow", { tail: at, angle_deg: 0, length_m: 100 }], ["add_drawing_oblong", { p1: at, p2: at, radius_m: 100 }],
  ["add_drawing_text_box", { position: at, text: "x" }], ["clear_layer", {}],
].map(([tool, args]) => [tool, { layer: "Nosuch", ...args }]);

// Vehicle group 1 (unit 1), ship group 2 (unit 2), flight 3 (unit 3).
const ROWS = [
  ["set_raw_lua", { path: "date.Month", value: 13 }],
  ["delete_group", { group_id: 9999 }],
  ["move_group", { group_id: 9999, position: at }],
  ["clone_group", { group_id: 9999 }],
  ["set_payload", { unit_id: 1, pylons: {} }],
  ["replace_payload", { unit_id: 1, pylons: {} }],
  ["clear_payload", { unit_id: 1 }],
  ["set_livery", { unit_id: 9999, livery_name: "No Such Livery" }],
  ["set_briefing", { description: 5 }],
  ["set_country_coalition", { country: "USA", coalition: "green" }],
  ["set_start_time", { day: 31, month: 4 }],
  ["set_weather", { preset: "NoSuch" }],
  ["add_vehicle_group", { coalition: "blue", country: "USA", vehicle_type: "Panzer 9", name: "T2", position: at }],
  ["add_ship_group", { coalition: "blue", country: "USA", ship_type: "Nimitz", name: "S2", position: at }],
  ["add_unit_to_group", { group_id: 1, unit_type: "F-16C_50" }],
  ["modify_group", { group_id: 9999, name: "x" }],
  ["set_airbase_coalition", { airdrome_id: 9999, coalition: "red" }],
  ["modify_unit", { unit_id: 9999, name: "x" }],
  ["set_group_callsign", { group_id: 1, name: "Enfield" }],
  ["set_mission_options", { options: { no_such_option: true } }],
  ["add_waypoint", { group_id: 9999, position: at }],
  ["remove_waypoint", { group_id: 3, waypoint_index: 7 }],
  ["set_route", { group_id: 3, waypoints: [] }],
  ["add_task", { group_id: 3, waypoint_index: 0, task_type: "NoSuchTask" }],
  ["remove_task", { group_id: 3, waypoint_index: 0, task_index: 99 }],
  ["modify_task", { group_id: 3, waypoint_index: 0, task_index: 99, enabled: false }],
  ["set_task_enabled", { group_id: 3, waypoint_index: 0, task_index: 99, enabled: false }],
  ["add_triggered_action", { group_id: 3, task_type: "NoSuchTask" }],
  ["modify_waypoint", { group_id: 3, waypoint_index: 9, name: "x" }],
  ["add_zone", { name: "Z", position: at, radius_m: -5 }],
  ["add_polygon_zone", { name: "P", vertices: [at, at] }],
  ["modify_zone", { zone_id: 9999, name: "x" }],
  ["delete_zone", { zone_id: 9999 }],
  ["add_static", { country: "Atlantis", static_type: "FARP", position: at }],
  ["add_trigger", { trigger_type: "nosuch" }],
  ["delete_trigger", { trigger_index: 99 }],
  ["clear_scene_objects_in_zone", { zone_id: 9999 }],
  ["modify_trigger", { trigger_index: 99, comment: "x" }],
  ...SITE_TOOLS.map((tool) => [tool, site]),
  ["create_ewr", { ...site, skill: "High", radar_type: "No Such Radar" }],
  ["create_farp", { ...site, skill: "High", farp_type: "No Such FARP" }],
  ["add_template_group", { template: "No Such Template", coalition: "blue", name: "T", position: at }],
  ["make_troop_transport", { transport_group_id: 1, troop_group_ids: [1], pickup_position: at, dropoff_position: at }],
  ...FLIGHT_TOOLS.map((tool) => [tool, flight]),
  ["create_escort_flight_v2", { ...flight, escorted_group_id: 9999 }],
  ["set_radio_channel_preset", { unit_id: 1, radio_id: 1, channel: 1, frequency_mhz: 251 }],
  ["set_radio_presets", { unit_id: 1, radio_id: 1, presets: [251] }],
  ["set_default_preset_channel", { unit_id: 1, frequency_mhz: 251 }],
  ["reset_radio_presets", { unit_id: 1 }],
  ["set_intra_flight_frequency", { group_id: 1, frequency_mhz: 251 }],
  ...DRAWINGS,
  ["remove_drawing", { layer: "Blue", drawing_index: 99 }],
  ["add_drawing_icon", { layer: "Blue", position: at, icon: "No Such Icon" }],
  ["add_goal", { side: "blue", rules: [{ kind: "nosuch" }] }],
  ["delete_goal", { side: "blue", goal_index: 99 }],
  ["modify_goal", { side: "blue", goal_index: 99, score: 10 }],
  ["add_resource", { filepath: "/nonexistent/file.ogg" }],
  ["remove_resource", { resource_key: "ResKey_Nosuch" }],
  ["add_briefing_picture", { coalition: "blue", filepath: "/nonexistent/pic.png" }],
  ["remove_briefing_picture", { coalition: "blue", resource_key: "ResKey_Nosuch" }],
  ["set_briefing_pictures", { coalition: "blue", filepaths: ["/nonexistent/pic.png"] }],
  ["add_aircraft_kneeboard", { aircraft_type: "F-16C_50", filepath: "/nonexistent/k.png" }],
  ["add_kneeboard_image", { filepath: "/nonexistent/k.png" }],
  ["remove_kneeboard", { zip_path: "KNEEBOARD/nosuch.png" }],
  ["add_map_briefing_picture", { coalition: "blue", width_px: 10 }],
  ["add_flight_kneeboard", { group_id: 9999 }],
  ["set_warehouse_properties", { airdrome_id: 9999, size: 10 }],
  ["set_warehouse_inventory", { airdrome_id: 9999, others_amount: 1 }],
  ["add_warehouse_supplier", { airdrome_id: 9999, supplier_airdrome_id: 9998 }],
  ["remove_warehouse_supplier", { airdrome_id: 9999, supplier_airdrome_id: 9998 }],
  ["apply_loadout_from_library", { unit_id: 1, role: "CAP" }],
  ["add_coalition_attrition_goal", { side: "blue", percent: 150 }],
];

test("every writing tool's refusal ends with its closing sentence, but where its own sentences stand, and changes nothing",
  { skip: !haveInstall && "no shared install for the flight" }, async () => {
    const mission_id = (await ok("new_miz", { terrain: "Caucasus" })).mission_id;
    const m = { mission_id };
    await ok("add_vehicle_group", { ...m, coalition: "blue", country: "USA", vehicle_type: "M-1 Abrams", name: "Tanks", position: at });
    await ok("add_ship_group", { ...m, coalition: "blue", country: "USA", ship_type: "PERRY", name: "Perry",
      position: { x: -300000, y: 400000 } });
    await ok("create_untasked_flight", { ...m, name: "Vipers", aircraft_type: "F-16C_50", coalition: "blue", country: "USA",
      spawn_position: { x: -280000, y: 600000 }, spawn_altitude_m: 3000 });

    // Every tool the read-only server lacks is a writing tool, but the reads among them.
    const reading = new Set((await readOnly.listTools()).tools.map((t) => t.name));
    const writing = (await client.listTools()).tools.map((t) => t.name)
      .filter((n) => !reading.has(n) && !/^(list|get|num)_/.test(n));
    assert.deepEqual([...new Set(ROWS.map(([tool]) => tool))].sort(), writing.sort());

    for (const [tool, args] of ROWS) {
      const before = await savedMission(call, mission_id, scratch);
      const text = await refused(tool, { ...m, ...args });
      if (tool === "set_mission_options")
        assert.match(text, /^set_mission_options (changed nothing\. |takes options as)/, text);
      else if (OWN.test(tool)) assert.doesNotMatch(text, /Nothing was changed\.$/, `${tool}: ${text}`);
      else assert.match(text, CLOSED, `${tool}: ${text}`);
      assert.deepEqual(await savedMission(call, mission_id, scratch), before, tool);
    }
  });
