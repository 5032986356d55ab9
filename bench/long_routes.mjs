// Times the route tools on one flight whose route holds many points, builds side by side in one run, through the
// official MCP client. Run by hand:
//   node bench/long_routes.mjs build/wendral [other/wendral ...]   (RUNS= the repetitions, default 5; POINTS= the
//   route lengths, default "25000,50000,100000"; KEEP=1 keeps the missions written)
// Each mission is a new Caucasus mission holding one flight of two F-15Cs in the air at 6,000 m (create_cap_flight_v2),
// its route grown in the file's text to the length asked: turning points 1 km apart eastwards, each a copy of the
// flight's first point (its only one). Each build opens the file in a server of its own, then the calls alternate build by build
// (each run begun by the next build, so that none always goes first),
// RUNS times each: modify_waypoint giving waypoint 1 another altitude (nothing re-timed) and another speed (every
// later point re-timed, the speed put back the run after), and remove_waypoint of waypoint 1 (every later point
// re-timed; the route one point shorter each run). Medians printed, in seconds.
import { join } from "node:path";
import { builtTemplate, copiedFlights, e2e, median, runs, startBuild, timed } from "./support.mjs";

process.env.WENDRAL_E2E_SHAPES = "off";
const binaries = process.argv.slice(2);
if (!binaries.length) binaries.push("build/wendral");
const lengths = (process.env.POINTS ?? "25000,50000,100000").split(",").filter(Boolean).map(Number);
const scratch = e2e.makeScratch("wendral-bench-routes-");

const start = (binary) => startBuild(binary, scratch, "bench-routes");

// The template's flight with a route of `n` points: waypoint 0, then copies of it 1 km apart.
function longRoute(t, n) {
  const country = structuredClone(t.country);
  const air = Object.values(country.plane.group)[0];
  const [first, second = first] = Object.values(air.route.points);
  const points = [first];
  for (let i = 1; i < n; i++) points.push({ ...structuredClone(second), x: second.x + 1000 * i, name: "", ETA_locked: false,
    type: "Turning Point", action: "Turning Point" });
  air.route.points = points;
  return { ...t, country };
}

try {
  const t = await builtTemplate(binaries[0], scratch, "bench-routes", 2);
  const rows = [];
  for (const n of lengths) {
    const path = copiedFlights(longRoute(t, n), 1, join(scratch, `route-${n}.miz`));
    const servers = [];
    for (const binary of binaries) {
      const s = await start(binary);
      const mission_id = (await s.ok("open_miz", { path })).mission_id;
      const group_id = (await s.ok("list_groups", { mission_id })).result.find((g) => g.category === "plane").group_id;
      servers.push({ ...s, mission_id, group_id });
    }
    const calls = [
      ["`modify_waypoint`, altitude", (s, i) => s.ok("modify_waypoint", { mission_id: s.mission_id, group_id: s.group_id,
        waypoint_index: 1, altitude_m: 6000 + 10 * (i % 2 + 1) })],
      ["`modify_waypoint`, speed", (s, i) => s.ok("modify_waypoint", { mission_id: s.mission_id, group_id: s.group_id,
        waypoint_index: 1, speed_kmh: 800 + 10 * (i % 2 + 1) })],
      ["`remove_waypoint`", (s) => s.ok("remove_waypoint", { mission_id: s.mission_id, group_id: s.group_id, waypoint_index: 1 })],
    ];
    for (const [label, call] of calls) {
      const times = servers.map(() => []);
      for (let i = 0; i < runs; i++)
        for (let j = 0; j < servers.length; j++) {
          const k = (i + j) % servers.length;
          times[k].push(await timed(() => call(servers[k], i)));
        }
      rows.push(`| ${n.toLocaleString("en")} | ${label} | ${times.map((x) => `${(median(x) / 1000).toFixed(2)} s`).join(" | ")} |`);
    }
    for (const { client } of servers) await client.close();
  }
  console.log(`| points | call | ${binaries.join(" | ")} |\n|---|---${"|---".repeat(binaries.length)}|\n${rows.join("\n")}`);
} finally {
  if (process.env.KEEP) console.error(`missions kept in ${scratch}`);
  else (await import("node:fs")).rmSync(scratch, { recursive: true, force: true });
}
