// End-to-end: files changed under the server. A terrain pack cut short while the server has it open is refused
// naming the file, and the server goes on serving and reads the file anew once it is whole again.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, truncateSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { makeScratch, serverEnv, connectClient, closeAll, session } from "./support.mjs";

// A Caucasus grid of 3 columns and 2 rows of 100 m from (-10000, -50000), flat land at `elevation` metres.
function twoRowGrid(elevation) {
  const head = Buffer.alloc(64);
  head.write("DCSTERRAIN", 0, "latin1");
  head.writeUInt16LE(1, 10);
  head.writeUInt16LE("Caucasus".length, 12);
  head.write("Caucasus", 14, "latin1");
  head.writeUInt32LE(3, 46);
  head.writeUInt32LE(2, 50);
  head.writeInt32LE(-10000, 54);
  head.writeInt32LE(-50000, 58);
  head.writeUInt16LE(100, 62);
  const row = Buffer.alloc(9);
  for (let iy = 0; iy < 3; iy++) {
    row.writeInt16LE(elevation, 2 * iy);
    row.writeUInt8(1, 6 + iy);
  }
  return Buffer.concat([head, row, row]);
}

let scratch, store, client;

before(async () => {
  scratch = makeScratch("wendral-e2e-hardening-");
  store = join(scratch, "store");
  mkdirSync(store);
  writeFileSync(join(store, "Caucasus.dat"), twoRowGrid(120));
  client = await connectClient({ name: "wendral-e2e-hardening",
    env: serverEnv(scratch, { WENDRAL_DATA_DIR: store, DCS_INSTALL_PATH: join(scratch, "no-install") }) });
});

after(() => closeAll([client], scratch));

const { ok, refused } = session(() => client);

test("a terrain pack cut short under the server is refused naming the file, and read anew once whole", async () => {
  const grid = join(store, "Caucasus.dat");
  const id = (await ok("new_miz", { terrain: "Caucasus" })).mission_id;
  const at = await ok("point_from_heading", { mission_id: id, origin: { x: -9950, y: -49900 }, heading_deg: 0, distance_m: 0 });
  const position = { lat: at.lat, lon: at.lon };

  // After a query, cut to nothing (what copying another file over it does first), or to the header and a part
  // of a row: refused, every time, and the server goes on.
  for (const [size, pattern] of [
    [0, /^File too short for header: .*Caucasus\.dat$/],
    [70, /^Terrain grid file .*Caucasus\.dat is truncated: its header asks for 3 x 2 samples \(18 bytes after the header\) but it holds 6\.$/],
  ]) {
    writeFileSync(grid, twoRowGrid(120));
    assert.equal((await ok("sample_terrain", { position, theater: "Caucasus" })).elevation_m, 120);
    truncateSync(grid, size);
    await refused("sample_terrain", { position, theater: "Caucasus" }, pattern);
    await refused("sample_terrain", { position, theater: "Caucasus" }, pattern);
    // A placement on the map goes on without the terrain checks, saying why, and the mission saves.
    const placed = await ok("add_vehicle_group", { mission_id: id, coalition: "blue", country: "USA",
      vehicle_type: "M-1 Abrams", name: `Cut ${size}`, position: { x: -9950, y: -49900 } });
    assert.equal(placed.terrain.verdict, "skipped");
    assert.ok(placed.terrain.warnings.some((w) => w.includes(grid)), JSON.stringify(placed.terrain.warnings));
    await ok("save_miz", { mission_id: id, path: join(scratch, `cut-${size}.miz`) });
  }
  // The pack written whole again, with another height, is what the server reads.
  writeFileSync(grid, twoRowGrid(300));
  assert.equal((await ok("sample_terrain", { position, theater: "Caucasus" })).elevation_m, 300);
  assert.deepEqual((await ok("list_sessions", {})).result.map((s) => s.mission_id), [id]);
});
