// The first call of a tool in a new server process against its steady cost: each tool gets a process of its
// own, a small setup (new_miz, one flight of two F-16C_50 and one vehicle group, whichever the tool needs),
// then the timed first call and RUNS more of the same call. The client is warmed first with a listing against a
// throwaway server process: the node process's first listing also pays the client's own one-time warm-up (the MCP
// SDK compiles the 171 output schemas with Ajv, and V8 compiles that code for the first time), which is no first
// call of a server process; every listing of a client compiles the schemas again, so the later listings the first
// is compared with pay for that compiling too. Run by hand:
//   node bench/first_calls.mjs [path-to-wendral]   (default build/wendral; RUNS= sets the repetitions, default 5;
//   ROUNDS= the processes each call is measured in, default 5: the figures are medians over them)
// Wall times of whole round trips through the MCP client; noisy on a shared machine.
import { existsSync } from "node:fs";
import { join } from "node:path";
import { e2e, median, ms, runs, timed } from "./support.mjs";

const { connectClient, closeAll, makeScratch, serverEnv, session, sharedFixtures } = e2e;
const install = join(sharedFixtures, "dcs-install");
const small = join(sharedFixtures, "miz", "Draw_tool_test.miz");
const AIM9X = "{5CE2FF2A-645A-4197-B48D-8720AC69394F}";

// What a tool's calls need before the first: nothing, a new mission, or a new mission with a flight and a group.
const setups = {
  none: async () => ({}),
  mission: async ({ ok }) => ({ id: (await ok("new_miz", { terrain: "Caucasus" })).mission_id }),
  full: async ({ ok }) => {
    const id = (await ok("new_miz", { terrain: "Caucasus" })).mission_id;
    const flight = await ok("create_cap_flight_v2", {
      mission_id: id, name: "Viper", aircraft_type: "F-16C_50", coalition: "blue", country: "USA", count: 2,
      spawn_position: { x: -10000, y: -50000 } });
    const group = await ok("add_vehicle_group", {
      mission_id: id, coalition: "red", country: "Russia", vehicle_type: "BTR-80", name: "Column",
      position: { x: -15000, y: -54000 }, count: 2 });
    return { id, fid: flight.group_id, uid: flight.unit_ids[0], gid: group.group_id };
  },
};

// [tool, setup, arguments of the i-th call]
const cases = [
  ["new_miz", "none", () => ({ terrain: "Caucasus" })],
  ["open_miz", "none", () => ({ path: small })],
  ["list_unit_types", "none", () => ({ category: "plane" })],
  ["list_weapons", "none", () => ({ unit_type: "F-16C_50" })],
  ["list_liveries", "none", () => ({ unit_type: "F-16C_50" })],
  ["add_vehicle_group", "mission", (c, i) => ({
    mission_id: c.id, coalition: "red", country: "Russia", vehicle_type: "BTR-80", name: `G${i}`,
    position: { x: -15000 + i * 200, y: -54000 }, count: 2 })],
  ["create_cap_flight_v2", "mission", (c, i) => ({
    mission_id: c.id, name: `F${i}`, aircraft_type: "F-16C_50", coalition: "blue", country: "USA",
    spawn_position: { x: -10000 + i * 1000, y: -50000 } })],
  ["add_static", "mission", (c, i) => ({
    mission_id: c.id, country: "USA", static_type: "FARP", position: { x: -20000 + i * 500, y: -50000 } })],
  ["add_zone", "mission", (c, i) => ({ mission_id: c.id, name: `Z${i}`, position: { x: i * 100, y: 0 } })],
  ["add_trigger", "mission", (c) => ({ mission_id: c.id, trigger_type: "start" })],
  ["get_mission_info", "full", (c) => ({ mission_id: c.id })],
  ["list_groups", "full", (c) => ({ mission_id: c.id })],
  ["get_group", "full", (c) => ({ mission_id: c.id, group_id: c.fid })],
  ["get_unit", "full", (c) => ({ mission_id: c.id, unit_id: c.uid })],
  ["set_payload", "full", (c) => ({ mission_id: c.id, unit_id: c.uid, pylons: { "1": AIM9X } })],
  ["set_livery", "full", (c) => ({ mission_id: c.id, unit_id: c.uid, livery_name: "default" })],
  ["modify_unit", "full", (c) => ({ mission_id: c.id, unit_id: c.uid, skill: "High" })],
  ["add_waypoint", "full", (c, i) => ({ mission_id: c.id, group_id: c.gid, position: { x: -14000 + i * 100, y: -53000 } })],
  ["add_task", "full", (c) => ({ mission_id: c.id, group_id: c.gid, waypoint_index: 0, task_type: "Hold" })],
  ["get_mission_options", "full", (c) => ({ mission_id: c.id })],
  ["validate", "full", (c) => ({ mission_id: c.id })],
  ["mission_report", "full", (c) => ({ mission_id: c.id })],
];

const scratch = makeScratch("wendral-first-");
const env = serverEnv(scratch, { DCS_INSTALL_PATH: existsSync(install) ? install : undefined, WENDRAL_MOD_EXPORT: "off" });
const rows = [];
const rounds = Number(process.env.ROUNDS ?? 5);
try {
  // Warm-up: a listing against a throwaway server process, not timed.
  {
    const client = await connectClient({ name: "bench", env });
    await client.listTools();
    await client.close();
  }
  // Each call is measured in ROUNDS processes of its own (default 5), and each figure is the median over them:
  // one process's first call swings by 10 ms and more on a shared host.
  const measure = async (name, one) => {
    const firsts = [], steadies = [], beyond = [];
    for (let r = 0; r < rounds; r++) {
      const [first, steady] = await one();
      firsts.push(first), steadies.push(steady), beyond.push(first - steady);
    }
    rows.push([name, median(firsts), median(steadies), median(beyond)]);
  };
  // tools/list: the first listing of a fresh server process builds the published table.
  await measure("tools/list", async () => {
    const client = await connectClient({ name: "bench", env });
    const first = await timed(() => client.listTools());
    const later = [];
    for (let i = 0; i < runs; i++) later.push(await timed(() => client.listTools()));
    await client.close();
    return [first, median(later)];
  });
  for (const [name, setup, args] of cases) {
    await measure(name, async () => {
      const client = await connectClient({ name: "bench", env });
      const s = session(client);
      const ctx = await setups[setup](s);
      const first = await timed(() => s.ok(name, args(ctx, 0)));
      const later = [];
      for (let i = 1; i <= runs; i++) later.push(await timed(() => s.ok(name, args(ctx, i))));
      await client.close();
      return [first, median(later)];
    });
  }
} finally {
  await closeAll([], scratch);
}
console.log("| call | first of the process | steady (median) | first beyond steady |\n|---|---|---|---|");
for (const [name, first, steady, beyond] of rows)
  console.log(`| \`${name}\` | ${ms(first)} | ${ms(steady)} | ${ms(beyond)} |`);
