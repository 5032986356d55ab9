// Times render_map where the ground is the shipped shoreline's and where it lies past the shoreline's area, through
// the official MCP client. Run by hand, two builds side by side in one run:
//   node bench/picture_ground.mjs build/wendral [other/wendral ...]   (RUNS= sets the repetitions, default 9)
// Each server is started once; every call is timed round trip (client, pipe, server), and the medians printed.
import { existsSync } from "node:fs";
import { join } from "node:path";
import { e2e, median, ms, timed } from "./support.mjs";

const { Client } = await import("../tests/e2e/node_modules/@modelcontextprotocol/sdk/dist/esm/client/index.js");
const { StdioClientTransport } = await import("../tests/e2e/node_modules/@modelcontextprotocol/sdk/dist/esm/client/stdio.js");
const runs = Number(process.env.RUNS ?? 9);
const binaries = process.argv.slice(2);
if (!binaries.length) binaries.push("build/wendral");
const tti = join(e2e.sharedFixtures, "miz", "TTI_GC_SC_1.68a.miz");
const scratch = e2e.makeScratch("wendral-bench-");

async function start(binary) {
  const client = new Client({ name: "bench", version: "1.0.0" });
  const t = new StdioClientTransport({ command: binary, args: [], env: e2e.serverEnv(scratch), stderr: "pipe" });
  await client.connect(t);
  t.stderr?.on("data", () => {});
  const ok = async (name, args) => {
    const r = await client.callTool({ name, arguments: args });
    if (r.isError) throw new Error(`${name}: ${r.content?.[0]?.text}`);
    return r.structuredContent;
  };
  return { client, ok };
}

const cases = [
  ["TTI_GC_SC_1.68a.miz whole, 1024 px", { open: tti }, { width_px: 1024 }],
  ["MarianaIslands, 5 km round 9.4 N 139.0 E (all past the area), 1024 px", { terrain: "MarianaIslands" },
    { width_px: 1024, layers: ["terrain"], area: { position: { lat: 9.4, lon: 139.0 }, radius_m: 2500 } }],
  ["the same, 2048 px", { terrain: "MarianaIslands" },
    { width_px: 2048, layers: ["terrain"], area: { position: { lat: 9.4, lon: 139.0 }, radius_m: 2500 } }],
  ["MarianaIslands, 5 km round Guam (inside the area), 1024 px", { terrain: "MarianaIslands" },
    { width_px: 1024, layers: ["terrain"], area: { position: { lat: 13.45, lon: 144.75 }, radius_m: 2500 } }],
  ["the same, 2048 px", { terrain: "MarianaIslands" },
    { width_px: 2048, layers: ["terrain"], area: { position: { lat: 13.45, lon: 144.75 }, radius_m: 2500 } }],
  ["MarianaIslands, 1,500 km round Guam, 2048 px", { terrain: "MarianaIslands" },
    { width_px: 2048, layers: ["terrain"], area: { position: { lat: 13.45, lon: 144.75 }, radius_m: 750000 } }],
  ["Caucasus, 600 km round 42 N 48 E (the Caspian past the area), 2048 px", { terrain: "Caucasus" },
    { width_px: 2048, layers: ["terrain"], area: { position: { lat: 42, lon: 48 }, radius_m: 300000 } }],
];

const servers = await Promise.all(binaries.map(start));
try {
  const rows = [];
  for (const [label, mission, args] of cases) {
    if (mission.open && !existsSync(mission.open)) continue;
    const ids = [];
    for (const { ok } of servers)
      ids.push(mission.open ? (await ok("open_miz", { path: mission.open })).mission_id
        : (await ok("new_miz", { terrain: mission.terrain })).mission_id);
    const times = servers.map(() => []);
    // Warm each once, then alternate the builds call by call so that both see the same load.
    for (let s = 0; s < servers.length; s++) await servers[s].ok("render_map", { mission_id: ids[s], ...args });
    for (let i = 0; i < runs; i++)
      for (let s = 0; s < servers.length; s++)
        times[s].push(await timed(() => servers[s].ok("render_map", { mission_id: ids[s], ...args })));
    rows.push(`| ${label} | ${times.map((t) => ms(median(t))).join(" | ")} |`);
  }
  console.log(`| render_map | ${binaries.join(" | ")} |\n|---${"|---".repeat(binaries.length)}|\n${rows.join("\n")}`);
} finally {
  for (const { client } of servers) await client.close();
}
