// The terrain query tools on a large written grid, through the official MCP client: a Caucasus grid of 2,000 x
// 2,000 cells of 100 m (12 MB), every sample read from the mapped file. Run by hand:
//   node bench/terrain.mjs [path-to-wendral]   (default build/wendral; RUNS= sets the repetitions, default 5)
// Wall times of whole round trips (client, pipe, server), medians; noisy on a shared machine.
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { e2e, median, ms, runs, timed } from "./support.mjs";

const { connectClient, closeAll, makeScratch, serverEnv, session } = e2e;
const N = 2000, XMIN = -300000, YMIN = 600000, RES = 100;

function grid() {
  const head = Buffer.alloc(64);
  head.write("DCSTERRAIN", 0, "latin1");
  head.writeUInt16LE(1, 10);
  head.writeUInt16LE(8, 12);
  head.write("Caucasus", 14, "latin1");
  head.writeUInt32LE(N, 46);
  head.writeUInt32LE(N, 50);
  head.writeInt32LE(XMIN, 54);
  head.writeInt32LE(YMIN, 58);
  head.writeUInt16LE(RES, 62);
  const body = Buffer.alloc(3 * N * N);
  for (let ix = 0; ix < N; ix++)
    for (let iy = 0; iy < N; iy++) {
      // Rolling hills: every sample differs, so no query is answered from one flat value.
      body.writeInt16LE(Math.round(500 + 300 * Math.sin(ix / 37) * Math.cos(iy / 23)), 3 * N * ix + 2 * iy);
      body.writeUInt8(1, 3 * N * ix + 2 * N + iy);
    }
  return Buffer.concat([head, body]);
}

const scratch = makeScratch("wendral-bench-terrain-");
const store = join(scratch, "store");
mkdirSync(store);
writeFileSync(join(store, "Caucasus.dat"), grid());
const client = await connectClient({ name: "bench-terrain",
  env: serverEnv(scratch, { WENDRAL_DATA_DIR: store, DCS_INSTALL_PATH: join(scratch, "no-install") }) });
const { ok } = session(client);
try {
  const id = (await ok("new_miz", { terrain: "Caucasus" })).mission_id;
  const at = async (x, y) => {
    const r = await ok("point_from_heading", { mission_id: id, origin: { x, y }, heading_deg: 0, distance_m: 0 });
    return { lat: r.lat, lon: r.lon };
  };
  const centre = await at(-200000, 700000), far = await at(-150000, 750000);
  const cases = [
    ["sample_terrain", { position: centre, theater: "Caucasus" }],
    ["terrain_stats, radius 20 km", "terrain_stats", { center: centre, theater: "Caucasus", radius_m: 20000 }],
    ["terrain_profile, 70 km, 2,000 samples", "terrain_profile", { start: centre, end: far, theater: "Caucasus", max_samples: 2000 }],
    ["check_los, 70 km", "check_los", { observer: centre, target: far, theater: "Caucasus" }],
    ["viewshed, 360 azimuths to 40 km", "viewshed", { center: centre, theater: "Caucasus", target_altitude_m: 100,
      max_range_m: 40000, n_azimuths: 360 }],
  ].map((c) => (c.length === 2 ? [c[0], ...c] : c));
  for (const [label, tool, args] of cases) {
    await ok(tool, args);  // the first call maps the file
    const times = [];
    for (let i = 0; i < runs; i++) times.push(await timed(() => ok(tool, args)));
    console.log(`${label}: ${ms(median(times))}`);
  }
} finally {
  await closeAll([client], scratch);
}
