// Drives the server through the official MCP client: add_flight_kneeboard of one flight, its card and its map
// (made again each run, so each run replaces the pages before), warm, for a new mission's two-waypoint flight and
// for the player flights of TTI_GC_SC_1.68a.miz (shared with the other side's pilots of their types); then what the
// pages cost every other call: writing calls, validate and mission_report on TTI with pages for every player flight
// against TTI without, and on a mission of GROUPS flights (default 5006) with pages for FLIGHTS of them (default 1000)
// against the same mission without; and a new mission grown by add_vehicle_group to 1,200 groups, with no page.
// Run by hand:
//   node bench/kneeboard_pages.mjs [path-to-wendral]   (default build/wendral; RUNS= sets the repetitions, default 5;
//   ONLY= "make", "tti", "large" or "grow", comma-separated, to run those alone)
// Wall times of whole round trips (client, pipe, server), medians; noisy on a shared machine.
import { existsSync } from "node:fs";
import { join } from "node:path";
import { airTemplate, copiedFlights, e2e, median, ms, runs, timed } from "./support.mjs";

const { connectClient, closeAll, makeScratch, serverEnv, session, sharedFixtures } = e2e;
const { StdioClientTransport } = await import(join(e2e.here, "node_modules/@modelcontextprotocol/sdk/dist/esm/client/stdio.js"));
const fixture = join(sharedFixtures, "miz", "TTI_GC_SC_1.68a.miz");
const pages = process.env.PAGES ? process.env.PAGES.split(",") : ["card", "map"];
const only = new Set((process.env.ONLY ?? "make,tti,large,grow").split(","));
const groupCount = Number(process.env.GROUPS ?? 5006), paged = Number(process.env.FLIGHTS ?? 1000);

const scratch = makeScratch("wendral-bench-kneeboard-");
let transport;
const client = await connectClient({ name: "bench-kneeboard", env: serverEnv(scratch),
  transport: (p) => (transport = new StdioClientTransport(p)) });
const { call } = session({ callTool: (params) => client.callTool(params, undefined, { timeout: 600000 }) });
const ok = async (tool, args) => {
  const r = await call(tool, args);
  if (r.isError) throw new Error(`${tool}: ${e2e.textOf(r)}`);
  return e2e.replyOf(r);
};

async function measure(mission_id, group_id) {
  const args = { mission_id, group_id, pages, share_with_other_sides: true };
  await ok("add_flight_kneeboard", args);  // warm
  const times = [];
  for (let i = 0; i < runs; i++) times.push(await timed(() => ok("add_flight_kneeboard", args)));
  return median(times);
}

// The calls timed on a mission, each given its run's number: a rename, a 5 km move and back, a zone added, the
// weather's temperature, validate and mission_report. `group` is a group of the mission, at `at`.
const calls = (group, at) => [
  ["modify_group (rename)", (i) => ["modify_group", { group_id: group, name: `Renamed ${i}` }]],
  ["move_group (5 km)", (i) => ["move_group", { group_id: group, position: { x: at.x + (i % 2 ? 0 : 5000), y: at.y } }]],
  ["add_zone", (i) => ["add_zone", { name: `Bench zone ${i}`, position: { x: at.x, y: at.y }, radius_m: 500 }]],
  ["set_weather", (i) => ["set_weather", { temperature_c: 10 + (i % 2) }]],
  ["validate", () => ["validate", {}]],
  ["mission_report", () => ["mission_report", {}]],
];

// The median of each call on each mission, one call of each mission in turn, after one warm run of each.
async function compare(missions, group, at) {
  const rows = [];
  for (const [name, args] of calls(group, at)) {
    const times = missions.map(() => []);
    for (let i = 0; i <= runs; i++)
      for (let m = 0; m < missions.length; m++) {
        const [tool, a] = args(i);
        const t = await timed(() => ok(tool, { mission_id: missions[m], ...a }));
        if (i > 0) times[m].push(t);
      }
    rows.push([name, ...times.map(median)]);
  }
  return rows;
}

function table(title, rows) {
  console.log(`\n${title}\n| call | with pages | without | ratio |\n|---|---|---|---|`);
  for (const [name, withPages, without] of rows)
    console.log(`| ${name} | ${ms(withPages)} | ${ms(without)} | ${(withPages / without).toFixed(2)} |`);
}

// A group of blue's and its first unit's place, as get_raw_lua answers them: the group at `path` under a country,
// in the first of blue's countries holding one.
async function placeOf(mission_id, path) {
  for (let c = 1; c <= 200; c++) {
    const r = await call("get_raw_lua", { mission_id, path: `coalition.blue.country[${c}].${path}` });
    if (r.isError) continue;
    const g = e2e.replyOf(r).result;
    const u = Object.values(g.units)[0];
    return { id: g.groupId, at: { x: u.x, y: u.y } };
  }
  throw new Error(`no country of blue's holds ${path}`);
}

try {
  if (only.has("make")) {
    console.log(`| flight | pages | median |\n|---|---|---|`);
    const { mission_id } = await ok("new_miz", { terrain: "Caucasus" });
    const made = await ok("create_untasked_flight", { mission_id, name: "Viper", aircraft_type: "F-16C_50",
      coalition: "blue", country: "USA", airdrome_id: 22, count: 2 });
    await ok("add_waypoint", { mission_id, group_id: made.group_id, position: { x: -330000, y: 640000 }, altitude_m: 6000 });
    console.log(`| new mission, 2 waypoints | ${pages.join(" + ")} | ${ms(await measure(mission_id, made.group_id))} |`);
    if (existsSync(fixture)) {
      const id = (await ok("open_miz", { path: fixture })).mission_id;
      const all = await ok("add_flight_kneeboard", { mission_id: id, all_player_flights: true, pages, share_with_other_sides: true });
      const times = [];
      for (const f of all.flights.slice(0, 10)) times.push(await measure(id, f.group_id));
      console.log(`| TTI, median of its first ${times.length} player flights | ${pages.join(" + ")} | ${ms(median(times))} |`);
    }
  }
  if (only.has("tti") && existsSync(fixture)) {
    const paged = (await ok("open_miz", { path: fixture })).mission_id, bare = (await ok("open_miz", { path: fixture })).mission_id;
    const all = await ok("add_flight_kneeboard", { mission_id: paged, all_player_flights: true, pages, share_with_other_sides: true });
    const count = all.flights.reduce((n, f) => n + f.pages.length, 0);
    // A ground group of blue's, moved and renamed.
    const { id, at } = await placeOf(paged, "vehicle.group[1]");
    table(`TTI, pages for its ${all.flights.length} player flights (${count} pages), against TTI without`,
      await compare([paged, bare], id, at));
  }
  if (only.has("large")) {
    const t = await airTemplate(ok, scratch, 2);
    const path = copiedFlights(t, groupCount, join(scratch, "large.miz"), (i) => ({ dx: (i % 100) * 2000, dy: Math.floor(i / 100) * 2000 }),
      (copy, i) => { if (i < paged) for (const u of Object.values(copy.units)) u.skill = "Client"; });
    const withPages = (await ok("open_miz", { path })).mission_id, bare = (await ok("open_miz", { path })).mission_id;
    const t0 = performance.now();
    const all = await ok("add_flight_kneeboard", { mission_id: withPages, all_player_flights: true, pages });
    const made = performance.now() - t0;
    console.log(`pages made for ${all.flights.length} flights in ${(made / 1000).toFixed(1)} s`);
    // A flight without pages, moved and renamed.
    const { id, at } = await placeOf(withPages, `plane.group[${groupCount}]`);
    table(`${groupCount} groups, pages for ${all.flights.length} flights (made in ${(made / 1000).toFixed(1)} s), against the same mission without`,
      await compare([withPages, bare], id, at));
  }
  if (only.has("grow")) {
    const { mission_id } = await ok("new_miz", { terrain: "Caucasus" });
    const times = [];
    for (let i = 1; i <= 1200; i++)
      times.push(await timed(() => ok("add_vehicle_group", { mission_id, coalition: "blue", country: "USA",
        vehicle_type: "M-1 Abrams", name: `Column ${i}`, position: { x: -300000 + (i % 40) * 500, y: 750000 + Math.floor(i / 40) * 500 },
        count: 2 })));
    // The median of the nine calls around each.
    const around = (n) => median(times.slice(Math.max(0, n - 5), n + 4));
    console.log(`\n| add_vehicle_group, no page | 20th | 400th | 800th | 1,200th | 1,200th / 20th |\n|---|---|---|---|---|---|`);
    console.log(`| median of the nine calls around | ${[20, 400, 800, 1196].map((n) => ms(around(n))).join(" | ")} | ` +
      `${(around(1196) / around(20)).toFixed(2)} |`);
  }
} finally {
  await closeAll([client], scratch);
}
