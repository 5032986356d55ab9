// Times the refusals of a 3 MiB text given where a name, a type or a choice stands, through the official MCP client.
// Run by hand:
//   node bench/long_text_refusals.mjs [path-to-wendral]   (default build/wendral; RUNS= sets the repetitions)
// Prints, per call, the median wall time of the whole round trip (client, pipe, server) and the refusal's length in
// bytes; the shared install is used when this machine has it, as the loadout library needs it.
import { existsSync } from "node:fs";
import { join } from "node:path";
import { e2e, median, ms, runs, timed } from "./support.mjs";

const { connectClient, closeAll, makeScratch, serverEnv, session, sharedFixtures, textOf } = e2e;
const install = join(sharedFixtures, "dcs-install");
const scratch = makeScratch("wendral-bench-long-texts-");
const client = await connectClient({
  name: "bench",
  env: serverEnv(scratch, existsSync(install) ? { DCS_INSTALL_PATH: install } : {}),
});
const { call, ok } = session(client);
try {
  const long = "x".repeat(3 << 20);
  const { mission_id } = await ok("new_miz", { terrain: "Caucasus" });
  const here = { x: -281000, y: 641000 };
  const flight = await ok("create_cas_flight", { mission_id, name: "Hawg", aircraft_type: "A-10C", coalition: "blue",
    country: "USA", spawn_position: here, spawn_altitude_m: 3000 });
  const vehicles = { mission_id, name: "Armor", coalition: "blue", country: "USA", vehicle_type: "M-113",
    position: here, terrain_check: false };
  const flights = { mission_id, name: "Viper", aircraft_type: "F-16C_50", coalition: "blue", country: "USA",
    spawn_position: here };
  const cases = [
    ["get_mission_info", { mission_id: long }, "mission_id"],
    ["list_role_loadouts", { aircraft_type: long }, "aircraft_type"],
    ["list_role_loadouts", { aircraft_type: "A-10C", role: long }, "role"],
    ["apply_loadout_from_library", { mission_id, unit_id: flight.unit_ids[0], role: long }, "role"],
    ["set_country_coalition", { mission_id, country: long, coalition: "blue" }, "country"],
    ["add_vehicle_group", { ...vehicles, country: long }, "country"],
    ["add_vehicle_group", { ...vehicles, coalition: long }, "coalition"],
    ["create_cas_flight", { ...flights, aircraft_type: long }, "aircraft_type"],
    ["create_cas_flight", { ...flights, start_type: long }, "start_type"],
    ["add_drawing_circle", { mission_id, layer: long, center: here, radius_m: 100 }, "layer"],
  ];
  for (const [tool, args, arg] of cases) {
    const times = [];
    let bytes = 0;
    for (let i = 0; i < runs; i++)
      times.push(await timed(async () => { bytes = Buffer.byteLength(textOf(await call(tool, args))); }));
    console.log(`${tool} ${arg}: ${ms(median(times))}, ${bytes} bytes`);
  }
} finally {
  await closeAll([client], scratch);
}
