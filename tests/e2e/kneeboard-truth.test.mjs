// End-to-end: a flight's kneeboard pages belong to it (a deletion takes the pages made for it, a rename carries
// them) and a change to what they print names them, on Kola: a carrier moved, a route set again, a FARP deleted.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { existsSync } from "node:fs";
import { join } from "node:path";
import { sharedFixtures, makeScratch, serverEnv, connectClient, closeAll, session } from "./support.mjs";

// A FARP clears its trees through the game's trigger definitions, which the shared install holds.
const install = join(sharedFixtures, "dcs-install");
const haveInstall = existsSync(join(install, "MissionEditor"));

let client;
let scratch;
const { ok } = session(() => client);

before(async () => {
  scratch = makeScratch("wendral-e2e-kneeboard-truth-");
  client = await connectClient({ name: "wendral-e2e-kneeboard-truth", env: serverEnv(scratch, { DCS_INSTALL_PATH: haveInstall ? install : join(scratch, "no-install") }) });
});

after(() => closeAll([client], scratch));

const staleOf = (reply, group_id) => (reply.kneeboard_pages_stale ?? []).filter((s) => s.group_id === group_id);
const pagesOf = (made) => made.flights[0].pages.map((p) => p.zip_path);

test("a carrier moved, a route set again and a FARP deleted name the pages that no longer print the mission",
  { skip: !haveInstall && "no shared install" }, async () => {
  const { mission_id } = await ok("new_miz", { terrain: "Kola" });
  const blue = { mission_id, coalition: "blue", country: "USA" };
  const carrier = await ok("add_ship_group", { ...blue, ship_type: "CVN_71", name: "Carrier",
    position: { lat: 70.3, lon: 33.0 }, terrain_check: false });
  const farp = await ok("create_farp", { ...blue, name: "Pad", position: { lat: 68.3, lon: 33.3 } });
  const hornets = await ok("create_cap_flight_v2", { ...blue, name: "Hornets", aircraft_type: "FA-18C_hornet",
    airdrome_id: null, pad_group_id: carrier.group_id, skill: "Client" });
  const huey = await ok("create_untasked_flight", { ...blue, name: "Huey", aircraft_type: "UH-1H",
    airdrome_id: null, pad_group_id: farp.group_id, skill: "Client" });
  await ok("add_waypoint", { mission_id, group_id: huey.group_id, position: { lat: 68.4, lon: 33.6 }, altitude_m: 300 });
  const hornetPages = pagesOf(await ok("add_flight_kneeboard", { mission_id, group_id: hornets.group_id }));
  const hueyPages = pagesOf(await ok("add_flight_kneeboard", { mission_id, group_id: huey.group_id }));
  assert.ok(!(await ok("validate", { mission_id })).warnings.some((w) => /no longer holds/.test(w)));

  // The carrier 40 km on: the Hornets' departure and times, the Huey's not.
  const moved = await ok("move_group", { mission_id, group_id: carrier.group_id, position: { lat: 70.3, lon: 34.05 } });
  assert.deepEqual(staleOf(moved, hornets.group_id).map((s) => s.pages), [hornetPages], JSON.stringify(moved));
  assert.equal(staleOf(moved, huey.group_id).length, 0);

  // The Hornets re-routed, then given another callsign: named each time, the pages still as they were.
  const route = await ok("get_route", { mission_id, group_id: hornets.group_id });
  const points = route.waypoints.map((w) => ({ position: { lat: w.lat, lon: w.lon }, altitude_m: w.alt,
    speed_kmh: w.speed * 3.6, type: w.action, ...(w.linkUnit ? { pad_unit_id: w.linkUnit } : {}) }));
  points.push({ position: { lat: 69.9, lon: 32.5 }, altitude_m: 6000, type: "Turning Point" });
  const rerouted = await ok("set_route", { mission_id, group_id: hornets.group_id, waypoints: points });
  assert.deepEqual(staleOf(rerouted, hornets.group_id).map((s) => s.pages), [hornetPages], JSON.stringify(rerouted));
  const called = await ok("set_group_callsign", { mission_id, group_id: hornets.group_id, name: "Springfield" });
  assert.deepEqual(staleOf(called, hornets.group_id).map((s) => s.pages), [hornetPages], JSON.stringify(called));
  // A call that changes nothing they print names none.
  const hidden = await ok("modify_group", { mission_id, group_id: hornets.group_id, hidden: true });
  assert.equal(hidden.kneeboard_pages_stale, undefined, JSON.stringify(hidden));

  // The FARP deleted: the Huey departs from it no more.
  const gone = await ok("delete_group", { mission_id, group_id: farp.group_id });
  assert.deepEqual(staleOf(gone, huey.group_id).map((s) => s.pages), [hueyPages], JSON.stringify(gone));

  const warned = (await ok("validate", { mission_id })).warnings.filter((w) => /no longer holds/.test(w));
  assert.equal(warned.length, 2, JSON.stringify(warned));
  const listed = await ok("list_kneeboards", { mission_id });
  assert.equal(listed.kneeboard_count, hornetPages.length + hueyPages.length);

  // Made again, they are true; the Huey deleted takes its pages with it.
  await ok("add_flight_kneeboard", { mission_id, group_id: hornets.group_id });
  await ok("add_flight_kneeboard", { mission_id, group_id: huey.group_id });
  assert.ok(!(await ok("validate", { mission_id })).warnings.some((w) => /no longer holds/.test(w)));
  const deleted = await ok("delete_group", { mission_id, group_id: huey.group_id });
  assert.deepEqual(deleted.kneeboard_pages_removed, hueyPages);
  assert.equal((await ok("list_kneeboards", { mission_id })).kneeboard_count, hornetPages.length);
});
