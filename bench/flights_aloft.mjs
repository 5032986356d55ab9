// Times validate and mission_report of missions of many flights starting in the air, builds side by side in one
// run, through the official MCP client. Run by hand:
//   node bench/flights_aloft.mjs build/wendral [other/wendral ...]   (RUNS= the repetitions, default 5; FLIGHTS= the
//   flight counts on a grid, default "5000,20000"; STACKED= the flight counts on one point, default "1500"; KEEP=1
//   keeps the missions written)
// Each mission is a new Caucasus mission holding one flight of two F-15Cs in the air at 6,000 m, made by
// create_cap_flight_v2, copied in the file's text (support.mjs's copiedFlights): on a grid 1.5 km wide, no two
// aircraft near each other, or every copy on the same point. Each build opens the file in a server of its own (the
// open's wall time is printed once), then the calls alternate build by build, RUNS times each; medians printed.
import { join } from "node:path";
import { builtTemplate, copiedFlights, e2e, median, ms, runs, timed, startBuild } from "./support.mjs";

// The end-to-end tests' check of the shapes of every group a mission opened from a file holds is left out: it
// holds thousands of flights.
process.env.WENDRAL_E2E_SHAPES = "off";
const binaries = process.argv.slice(2);
if (!binaries.length) binaries.push("build/wendral");
const grids = (process.env.FLIGHTS ?? "5000,20000").split(",").filter(Boolean).map(Number);
const stacks = (process.env.STACKED ?? "1500").split(",").filter(Boolean).map(Number);
const scratch = e2e.makeScratch("wendral-bench-aloft-");
const GRID_M = 1500;

const start = (binary) => startBuild(binary, scratch, "bench-aloft");

try {
  const t = await builtTemplate(binaries[0], scratch, "bench-aloft", 2);
  const missions = [
    ...grids.map((n) => {
      const side = Math.ceil(Math.sqrt(n));
      return [`${n.toLocaleString("en")} flights on a 1.5 km grid`, copiedFlights(t, n, join(scratch, `grid-${n}.miz`),
        (i) => ({ dx: (i % side) * GRID_M, dy: Math.floor(i / side) * GRID_M }))];
    }),
    ...stacks.map((n) => [`${n.toLocaleString("en")} flights on one point`, copiedFlights(t, n, join(scratch, `stack-${n}.miz`))]),
  ];
  const rows = [];
  for (const [label, path] of missions) {
    const servers = [];
    const opened = [];
    for (const binary of binaries) {
      const s = await start(binary);
      let id;
      opened.push(await timed(async () => { id = (await s.ok("open_miz", { path })).mission_id; }));
      servers.push({ ...s, id });
    }
    for (const tool of ["validate", "mission_report"]) {
      const times = servers.map(() => []);
      for (let i = 0; i < runs; i++)
        for (let s = 0; s < servers.length; s++)
          times[s].push(await timed(() => servers[s].ok(tool, { mission_id: servers[s].id })));
      rows.push(`| ${label} | \`${tool}\` | ${times.map((x, s) => `${ms(median(x))} (${(median(x) / opened[s]).toFixed(2)})`).join(" | ")} |`);
    }
    rows.push(`| ${label} | \`open_miz\` | ${opened.map(ms).join(" | ")} |`);
    for (const { client } of servers) await client.close();
  }
  console.log(`| mission | call | ${binaries.join(" | ")} |\n|---|---${"|---".repeat(binaries.length)}|\n${rows.join("\n")}`);
} finally {
  if (process.env.KEEP) console.error(`missions kept in ${scratch}`);
  else await e2e.closeAll([], scratch);
}
