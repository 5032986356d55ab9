// End-to-end: ground and ship placements checked against a small terrain pack written into the store, through the
// official MCP client: steep, wet and beached placements are refused with the whole mission unchanged, a flat one
// reports its terrain block; without a pack the block says skipped.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { makeScratch, serverEnv, connectClient, closeAll, textOf, replyOf } from "./support.mjs";

// The 64-byte header the three terrain files share.
function header(magic, version, theater, w, h, xmin, ymin, res) {
  const b = Buffer.alloc(64);
  b.write(magic, 0, "latin1");
  b.writeUInt16LE(version, 10);
  b.writeUInt16LE(theater.length, 12);
  b.write(theater, 14, "latin1");
  b.writeUInt32LE(w, 46);
  b.writeUInt32LE(h, 50);
  b.writeInt32LE(xmin, 54);
  b.writeInt32LE(ymin, 58);
  b.writeUInt16LE(res, 62);
  return b;
}

// Caucasus, 40 x 40 cells of 100 m from (-10000, -50000): flat land at 200 m, rising 50 m a row from x = -7000,
// water from y = -47000 east.
const W = 40, H = 40, XMIN = -10000, YMIN = -50000, RES = 100;
const elevation = (ix) => (ix >= 30 ? 200 + 50 * (ix - 30) : 200);
const surface = (iy) => (iy >= 30 ? 3 : 1);

function gridFile() {
  const rows = [];
  for (let ix = 0; ix < H; ix++) {
    const row = Buffer.alloc(3 * W);
    for (let iy = 0; iy < W; iy++) {
      row.writeInt16LE(elevation(ix), 2 * iy);
      row.writeUInt8(surface(iy), 2 * W + iy);
    }
    rows.push(row);
  }
  return Buffer.concat([header("DCSTERRAIN", 1, "Caucasus", W, H, XMIN, YMIN, RES), ...rows]);
}

// Three structures in the cell at (-8000, -48500), nothing elsewhere.
function sceneryFile() {
  const counts = Buffer.alloc(W * H);
  counts[20 * W + 15] = 3;
  return Buffer.concat([header("DCSSCENERY", 1, "Caucasus", W, H, XMIN, YMIN, RES), counts]);
}

// One bucket of 4 km holding a shed (reach 12 m) at (-8000, -48500).
function structuresFile() {
  const index = Buffer.alloc(32);
  index.writeUInt32LE(4000, 0); // bucket_m
  index.writeUInt32LE(1, 4); // nbx
  index.writeUInt32LE(1, 8); // nby
  index.writeUInt32LE(1, 12); // n_types
  index.writeUInt32LE(1, 16); // n_objects
  index.writeInt32LE(XMIN, 20);
  index.writeInt32LE(YMIN, 24);
  index.writeUInt32LE(60, 28); // large_reach_m
  const type = Buffer.alloc(6 + 4);
  type.writeFloatLE(12, 0);
  type.writeUInt16LE(4, 4);
  type.write("shed", 6, "latin1");
  const large = Buffer.alloc(4);
  const offsets = Buffer.alloc(8);
  offsets.writeUInt32LE(1, 4);
  const record = Buffer.alloc(6);
  record.writeUInt16LE(Math.round((2000 / 4000) * 65535), 0);
  record.writeUInt16LE(Math.round((1500 / 4000) * 65535), 2);
  return Buffer.concat([header("DCSSTRUCTS", 2, "Caucasus", W, H, XMIN, YMIN, RES), index, type, large, offsets,
    record]);
}

function serve(store, scratch) {
  return connectClient({ name: "wendral-e2e-terrain",
    env: serverEnv(scratch, { WENDRAL_DATA_DIR: store, DCS_INSTALL_PATH: join(scratch, "no-install") }) });
}

let scratch, withPack, withoutPack;

before(async () => {
  scratch = makeScratch("wendral-e2e-terrain-");
  const store = join(scratch, "store");
  mkdirSync(store);
  writeFileSync(join(store, "Caucasus.dat"), gridFile());
  writeFileSync(join(store, "Caucasus_scenery.dat"), sceneryFile());
  writeFileSync(join(store, "Caucasus_structures.dat"), structuresFile());
  // A damaged grid: a scenery file under the grid's name.
  writeFileSync(join(store, "Syria.dat"), sceneryFile());
  withPack = await serve(store, scratch);
  withoutPack = await serve(join(scratch, "empty-store"), scratch);
});

after(() => closeAll([withPack, withoutPack], scratch));

async function newMission(client, terrain = "Caucasus") {
  const made = await client.callTool({ name: "new_miz", arguments: { terrain } });
  assert.ok(!made.isError, textOf(made));
  return replyOf(made).mission_id;
}

// Every section a save writes, read through get_raw_lua, with the mission summary.
const SECTIONS = ["coalition", "triggers", "trig", "map", "version", "requiredModules"];
async function wholeMission(client, id) {
  const out = {};
  for (const path of SECTIONS) {
    const r = await client.callTool({ name: "get_raw_lua", arguments: { mission_id: id, path } });
    out[path] = r.isError ? null : textOf(r);
  }
  out.info = textOf(await client.callTool({ name: "get_mission_info", arguments: { mission_id: id } }));
  return out;
}

const vehicles = (id, name, x, y, extra = {}) => ({
  name: "add_vehicle_group",
  arguments: { mission_id: id, coalition: "blue", country: "USA", vehicle_type: "M-1 Abrams", name, position: { x, y },
    ...extra },
});
const ships = (id, name, x, y, extra = {}) => ({
  name: "add_ship_group",
  arguments: { mission_id: id, coalition: "blue", country: "USA", ship_type: "CVN_71", name, position: { x, y },
    ...extra },
});

test("on a terrain pack, steep, wet and beached placements are refused and change nothing", async () => {
  const id = await newMission(withPack);
  const before = await wholeMission(withPack, id);
  const cases = [
    [vehicles(id, "Steep", -6500, -48500),
      /: Terrain slope at requested position is 26\.6°, exceeding threshold 10°\. Max elevation delta 22\.5m over 45m footprint\./],
    [vehicles(id, "Wet", -8000, -46500),
      /: Requested position \(x=-8000, y=-46500\) is over open water \(surface type WATER\)\. Ground units cannot be placed there/],
    [ships(id, "Beached", -8000, -49000),
      /: Requested position \(x=-8000, y=-49000\) is dry land \(surface type LAND\)\. Ships \(Beached-1\) cannot be placed there/],
    [vehicles(id, "Bad", "north", -48500), /position/i],
    [vehicles(id, "Bad", -8000, -48500, { slope_threshold_deg: "steep" }), /slope_threshold_deg/],
  ];
  for (const [request, expected] of cases) {
    const r = await withPack.callTool(request);
    assert.equal(r.isError, true, `${request.arguments.name}: ${textOf(r)}`);
    assert.match(textOf(r), expected);
  }
  assert.deepEqual(await wholeMission(withPack, id), before);
});

test("on a terrain pack, a flat placement reports pass on LAND with its scenery and structures", async () => {
  const id = await newMission(withPack);
  const made = await withPack.callTool(vehicles(id, "Armor", -8000, -48500));
  assert.ok(!made.isError, textOf(made));
  const terrain = replyOf(made).terrain;
  assert.deepEqual(Object.keys(terrain), ["verdict", "slope_deg", "center_surface_name", "scenery", "warnings",
    "structures"]);
  assert.equal(terrain.verdict, "pass");
  assert.equal(terrain.slope_deg, 0);
  assert.equal(terrain.center_surface_name, "LAND");
  assert.equal(terrain.scenery.center_cell_structures, 3);
  assert.deepEqual(terrain.structures, [{ unit: "Armor-1", type: "shed", distance_m: 0, reach_m: 12 }]);
  assert.equal(terrain.warnings.length, 1);
  assert.match(terrain.warnings[0], /^1 of 1 units stand in, against or on a map structure: Armor-1 \(0 m from a shed/);

  const ship = await withPack.callTool(ships(id, "Fleet", -8000, -46500));
  assert.ok(!ship.isError, textOf(ship));
  assert.deepEqual(replyOf(ship).terrain, { verdict: "pass", surface: "WATER", warnings: [] });

  // terrain_check false places on the slope as asked, with no terrain block.
  const asked = await withPack.callTool(vehicles(id, "Asked", -6500, -48500, { terrain_check: false }));
  assert.ok(!asked.isError, textOf(asked));
  assert.equal(replyOf(asked).terrain, undefined);

  // A damaged grid file skips the check and says which file and why.
  const syria = await newMission(withPack, "Syria");
  const skipped = await withPack.callTool(vehicles(syria, "Far", 0, 0));
  assert.ok(!skipped.isError, textOf(skipped));
  assert.equal(replyOf(skipped).terrain.verdict, "skipped");
  assert.match(replyOf(skipped).terrain.warnings[0],
    /^The Syria terrain data grid could not be read \(Bad magic in .*Syria\.dat: b'DCSSCENERY'\. Expected b'DCSTERRAIN'\.\); slope check skipped\.$/);
});

test("without a pack, the terrain block says skipped with the missing-pack sentence", async () => {
  const id = await newMission(withoutPack);
  const made = await withoutPack.callTool(vehicles(id, "Armor", -8000, -48500));
  assert.ok(!made.isError, textOf(made));
  const terrain = replyOf(made).terrain;
  assert.equal(terrain.verdict, "skipped");
  assert.equal(terrain.slope_deg, null);
  assert.equal(terrain.scenery, null);
  assert.equal(terrain.structures, null);
  // With no terrain service address set, the pack maker comes first, as new_miz says.
  assert.deepEqual(terrain.warnings, ["Terrain data for Caucasus is not installed. Land and water are checked from " +
    "the map's shipped shoreline; elevation, slope and line-of-sight checks need the terrain pack and are skipped. " +
    "To fix: run \"tools/make_terrain_pack " +
    "Caucasus\" in wendral's project folder, which makes an approximate pack from public data (\"wendral terrain " +
    "install Caucasus\" downloads one only from a terrain service, and no service address is set in " +
    "WENDRAL_SERVICE_URL); the running server uses the pack as soon as it is installed, without a restart."]);
  // The water check reads the shipped shoreline: (-8000, -49000) is in Crimea, (-100000, 0) in the Black Sea.
  const before = await wholeMission(withoutPack, id);
  const beached = await withoutPack.callTool(ships(id, "Fleet", -8000, -49000));
  assert.equal(beached.isError, true, textOf(beached));
  assert.match(textOf(beached),
    /Requested position \(x=-8000, y=-49000\) is dry land \(surface type LAND\)\. Ships \(Fleet-1\) cannot be placed there/);
  assert.deepEqual(await wholeMission(withoutPack, id), before);
  const wet = await withoutPack.callTool(vehicles(id, "Wet", -100000, 0));
  assert.equal(wet.isError, true, textOf(wet));
  assert.match(textOf(wet), /is over open water \(surface type WATER\)\. Ground units cannot be placed there/);
  assert.deepEqual(await wholeMission(withoutPack, id), before);
  const ship = await withoutPack.callTool(ships(id, "Fleet", -100000, 0));
  assert.ok(!ship.isError, textOf(ship));
  assert.deepEqual(replyOf(ship).terrain, { verdict: "pass", surface: "WATER", warnings: [] });
  const asked = await withoutPack.callTool(ships(id, "Asked", -8000, -49000, { terrain_check: false }));
  assert.ok(!asked.isError, textOf(asked));
  const checked = replyOf(await withoutPack.callTool({ name: "validate", arguments: { mission_id: id } }));
  assert.ok(checked.warnings.some((w) => /^Ship "Asked-1" of group "Asked" at \(-8000, -49000\) stands on land by the map's shipped shoreline/.test(w)),
    JSON.stringify(checked.warnings));
});

// The latitude and longitude of map x, y on Caucasus, through a geometry tool on a mission.
async function latlonOf(client, id, x, y) {
  const r = await client.callTool({ name: "point_from_heading",
    arguments: { mission_id: id, origin: { x, y }, heading_deg: 0, distance_m: 0 } });
  assert.ok(!r.isError, textOf(r));
  const reply = replyOf(r);
  assert.equal(typeof reply.lat, "number", JSON.stringify(reply));
  return { lat: reply.lat, lon: reply.lon };
}

test("the terrain query tools answer by latitude and longitude from the pack, and refuse bad input", async () => {
  const id = await newMission(withPack);
  const flat = await latlonOf(withPack, id, -8000, -48500);
  const sea = await latlonOf(withPack, id, -8000, -46500);
  const steep = await latlonOf(withPack, id, -6500, -48500);
  const tool = async (name, args) => {
    const r = await withPack.callTool({ name, arguments: args });
    return { refused: r.isError === true, text: textOf(r), reply: r.isError ? null : replyOf(r) };
  };
  const sample = await tool("sample_terrain", { position: flat, theater: "caucasus" });
  assert.equal(sample.reply.surface_type, "LAND", sample.text);
  assert.equal(sample.reply.elevation_m, 200);
  assert.deepEqual((await tool("is_water", { position: { lat_lon: sea }, theater: "Caucasus" })).reply,
    { is_water: true, source: "dat", near_shore: false });
  // Kola has no pack but a shipped shoreline, whose area does not hold this Crimean point: the raster answers.
  assert.deepEqual((await tool("is_water", { position: flat, theater: "Kola" })).reply,
    { is_water: false, source: "gshhg" });
  const land = await tool("find_land_near", { lat: sea.lat, lon: sea.lon, theater: "Caucasus", max_radius_m: 5000 });
  assert.equal(land.reply.found, true, land.text);
  const profile = await tool("terrain_profile", { start: flat, end: steep, theater: "Caucasus", max_samples: 3 });
  assert.equal(profile.reply.sample_count, 3, profile.text);
  assert.equal(profile.reply.summary.max_elevation_m, 200 + 50 * 5);
  const los = await tool("check_los", { observer: flat, target: steep, theater: "Caucasus" });
  assert.equal(typeof los.reply.clear, "boolean", los.text);
  const stats = await tool("terrain_stats", { center: flat, theater: "Caucasus", radius_m: 150 });
  assert.equal(stats.reply.cells_in_grid, 9, stats.text);
  const scenery = await tool("scenery_obstruction", { position: flat, theater: "Caucasus" });
  assert.equal(scenery.reply.structure_count, 3, scenery.text);
  const spot = await tool("find_clear_spot", { position: flat, theater: "Caucasus" });
  assert.equal(spot.reply.found, true, spot.text);
  const sweep = await tool("viewshed", { center: flat, theater: "Caucasus", target_altitude_m: 1000,
    max_range_m: 1000, n_azimuths: 4 });
  assert.equal(sweep.reply.azimuths.length, 4, sweep.text);

  const refusals = [
    ["sample_terrain", { position: { x: 1, y: 2 }, theater: "Caucasus" }, /no mission, so there is no map/],
    ["is_water_batch", { points: Array(501).fill(flat) }, /^Error executing tool is_water_batch: Maximum 500 points per batch call\.$/],
    ["find_road_near", { position: flat, theater: "Caucasus", max_radius_m: 60000 }, /max_radius_m/],
    ["terrain_profile", { start: flat, end: steep, theater: "Caucasus", step_m: 0 }, /step_m/],
    ["check_los", { observer: flat, target: steep, theater: "Caucasus", observer_height_ref: "feet" },
      /observer_height_ref must be 'agl' or 'msl', got 'feet'/],
    ["check_los", { observer: flat, target: steep, theater: "Caucasus", observer_height_m: 10, observer_height_ref: "msl" },
      /observer_height_m must be 200 m or more with its ref 'msl', the height of the ground at the observer, not 10/],
    ["viewshed", { center: flat, theater: "Caucasus", target_altitude_m: 1, max_range_m: 100, n_azimuths: 361 }, /n_azimuths/],
    ["terrain_stats", { center: flat, theater: "Caucasus", radius_m: 100000.5 }, /radius_m/],
    ["find_clear_spot", { position: flat, theater: "Caucasus", max_level: "medium" },
      /max_level must be 'clear', 'light', or 'heavy', got 'medium'/],
    ["find_land_near", { lat: 91, lon: 0 }, /lat/],
  ];
  for (const [name, args, expected] of refusals) {
    const r = await tool(name, args);
    assert.equal(r.refused, true, `${name}: ${r.text}`);
    assert.match(r.text, expected, name);
  }
  // Without a pack the answers are unavailable, never guesses.
  const none = await withoutPack.callTool({ name: "sample_terrain", arguments: { position: flat, theater: "Caucasus" } });
  assert.deepEqual(replyOf(none), { available: false, reason: "Caucasus not installed" });
});

test("without a pack, the shipped shoreline refuses a carrier inland, a SAM site at sea and a carrier moved inland", async () => {
  const id = await newMission(withoutPack, "PersianGulf");
  const shiraz = { lat_lon: { lat: 29.54, lon: 52.59 } };
  const hormuz = { lat_lon: { lat: 26.55, lon: 56.45 } };
  const made = await withoutPack.callTool({ name: "add_ship_group", arguments: { mission_id: id, coalition: "blue",
    country: "USA", ship_type: "CVN_72", name: "Carrier", position: hormuz } });
  assert.ok(!made.isError, textOf(made));
  const before = await wholeMission(withoutPack, id);
  const refused = [
    [{ name: "add_ship_group", arguments: { mission_id: id, coalition: "blue", country: "USA", ship_type: "CVN_72",
      name: "Inland", position: shiraz } }, /is dry land \(surface type LAND\)\. Ships \(Inland-1\) cannot be placed there/],
    [{ name: "add_vehicle_group", arguments: { mission_id: id, coalition: "red", country: "Iran",
      vehicle_type: "S-300PS 64H6E sr", name: "Site", position: hormuz } }, /is over open water \(surface type WATER\)/],
    [{ name: "move_group", arguments: { mission_id: id, group_id: replyOf(made).group_id, position: shiraz } },
      /is dry land \(surface type LAND\)/],
  ];
  for (const [request, expected] of refused) {
    const r = await withoutPack.callTool(request);
    assert.equal(r.isError, true, `${request.name}: ${textOf(r)}`);
    assert.match(textOf(r), expected);
    assert.deepEqual(await wholeMission(withoutPack, id), before);
  }
  const water = await withoutPack.callTool({ name: "is_water", arguments: { position: { lat: 29.54, lon: 52.59 },
    theater: "PersianGulf" } });
  assert.deepEqual(replyOf(water), { is_water: false, source: "shoreline", near_shore: false });
});

test("without a pack, a ground unit within 8 km of the Caspian's shore is taken with a warning, one farther out refused", async () => {
  const id = await newMission(withoutPack);
  // Where an editor-saved mission stands infantry, 6.1 km out from the shipped Caspian shore.
  const near = await withoutPack.callTool(vehicles(id, "Shore", 19665, 995824));
  assert.ok(!near.isError, textOf(near));
  assert.ok(replyOf(near).terrain.warnings.some((w) =>
    /is 6102 m from the shoreline; within 8000 m of an inland sea's shore the shipped shoreline cannot tell/.test(w)),
    JSON.stringify(replyOf(near).terrain));
  const before = await wholeMission(withoutPack, id);
  const far = await withoutPack.callTool(vehicles(id, "Afloat", 19665, 1010000));
  assert.equal(far.isError, true, textOf(far));
  assert.match(textOf(far), /is over open water \(surface type WATER\)\. Ground units cannot be placed there/);
  assert.deepEqual(await wholeMission(withoutPack, id), before);
});
