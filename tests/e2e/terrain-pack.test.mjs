// End-to-end: a terrain pack made by tools/make_terrain_pack from public data (ETOPO5 relief, GSHHG shorelines)
// for a box of the Caucasus, installed in a scratch store, then read through the official MCP client by the
// terrain tools and the placement checks, and listed by the terrain command. Skips where the data packages
// (Debian's ferret-datasets, gmt and gmt-gshhg-high) are not installed.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { existsSync, readFileSync } from "node:fs";
import { execFileSync } from "node:child_process";
import { join, dirname } from "node:path";
import { binary, makeScratch, serverEnv, connectClient, closeAll, session } from "./support.mjs";

const maker = join(dirname(binary), "make_terrain_pack");
const etopo = "/usr/share/ferret-vis/data/etopo5.cdf";
const shorelines = "/usr/share/gmt-gshhg/binned_GSHHS_h.nc";
const haveData = existsSync(maker) && existsSync(etopo) && existsSync(shorelines);

let scratch, store, client;

before(async () => {
  scratch = makeScratch("wendral-e2e-terrain-pack-");
  store = join(scratch, "store");
  if (!haveData) return;
  execFileSync(maker, ["Caucasus", "--box", "41.2", "41.3", "43.6", "44.0", "--res", "1000", "--store", store]);
  client = await connectClient({ name: "wendral-e2e-terrain-pack", env: serverEnv(scratch, { WENDRAL_DATA_DIR: store }) });
});

after(() => closeAll([client], scratch));

const { ok, refused } = session(() => client);

test("a generated Caucasus pack answers the terrain tools, marked approximate", async (t) => {
  if (!haveData) return t.skip("the public terrain data packages are not installed");
  const record = JSON.parse(readFileSync(join(store, "Caucasus.pack.json"), "utf8"));
  assert.equal(record.how, "generated");
  assert.deepEqual(record.approximate.absent, ["roads", "runways", "structures", "scenery"]);
  const elbrus = await ok("sample_terrain", { position: { lat: 43.35, lon: 42.44 }, theater: "Caucasus" });
  assert.equal(elbrus.source, "dat");
  assert.ok(elbrus.elevation_m > 2800, `Elbrus reads ${elbrus.elevation_m} m`);
  assert.match(elbrus.pack_note, /approximate pack made from public data/);
  const batumiSea = await ok("is_water", { position: { lat: 41.65, lon: 41.45 }, theater: "Caucasus" });
  assert.deepEqual([batumiSea.is_water, batumiSea.source], [true, "dat"]);
  const kutaisi = await ok("is_water", { position: { lat: 42.27, lon: 42.70 }, theater: "Caucasus" });
  assert.deepEqual([kutaisi.is_water, kutaisi.source], [false, "dat"]);
  const sea = await ok("sample_terrain", { position: { lat: 42.5, lon: 41.4 }, theater: "Caucasus" });
  assert.deepEqual([sea.surface_type, sea.elevation_m], ["WATER", 0]);
  // Past the box the map's shipped shoreline answers, and no note is added.
  const far = await ok("is_water", { position: { lat: 44.5, lon: 38.0 }, theater: "Caucasus" });
  assert.equal(far.source, "shoreline");
  assert.equal(far.pack_note, undefined);
  const listing = execFileSync(binary, ["terrain", "list"], { env: serverEnv(scratch, { WENDRAL_DATA_DIR: store }),
    encoding: "utf8" });
  assert.match(listing, /installed: Caucasus \(generated: approximate\)/);
});

test("on a generated pack a ship on land and a vehicle in the sea are refused", async (t) => {
  if (!haveData) return t.skip("the public terrain data packages are not installed");
  const id = (await ok("new_miz", { terrain: "Caucasus" })).mission_id;
  const before = await ok("get_raw_lua", { mission_id: id, path: "coalition" });
  await refused("add_ship_group", { mission_id: id, coalition: "blue", country: "USA", ship_type: "PERRY",
    name: "Beached", position: { lat: 42.27, lon: 42.70 } }, /is dry land \(surface type LAND\)/);
  await refused("add_vehicle_group", { mission_id: id, coalition: "blue", country: "USA", vehicle_type: "M-1 Abrams",
    name: "Wet", position: { lat: 42.5, lon: 41.4 } }, /is over open water \(surface type WATER\)/);
  assert.deepEqual(await ok("get_raw_lua", { mission_id: id, path: "coalition" }), before);
  const afloat = await ok("add_ship_group", { mission_id: id, coalition: "blue", country: "USA", ship_type: "PERRY",
    name: "Afloat", position: { lat: 42.5, lon: 41.4 } });
  assert.equal(afloat.terrain.verdict, "pass");
});

test("make_terrain_pack refuses bad requests and writes nothing", async (t) => {
  if (!existsSync(maker)) return t.skip("make_terrain_pack is not built");
  const empty = join(scratch, "untouched");
  const cases = [
    [["Atlantis"], /no terrain package named 'Atlantis'\. Available: Caucasus, Syria/],
    [["Caucasus", "--res", "50"], /--res must be a whole number of metres from 100 to 10000; got 50\.0\./],
    [["Caucasus", "--res", "20000"], /--res must be a whole number of metres from 100 to 10000/],
    [["Caucasus", "--box", "43", "41", "42", "44"], /--box takes the south-west corner, then the north-east one/],
    [["Caucasus", "--box", "10", "10", "11", "11"], /--box lies outside the frame of Caucasus\./],
    [["Caucasus", "--res", "100"], /cells is more than the 50000000 one pack may hold/],
    [["Caucasus", "--etopo", join(scratch, "none.cdf")], /the ETOPO5 elevation file .* is missing; install it with: apt-get install ferret-datasets/],
  ];
  for (const [args, pattern] of cases) {
    let failure;
    try {
      execFileSync(maker, [...args, "--store", empty], { stdio: "pipe" });
    } catch (e) {
      failure = e;
    }
    assert.ok(failure, `${args.join(" ")} was accepted`);
    assert.equal(failure.status, 1);
    assert.match(failure.stderr.toString(), pattern);
    assert.equal(existsSync(join(empty, "Caucasus.dat")), false);
  }
});
