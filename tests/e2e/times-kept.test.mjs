// End-to-end: which arrival times a route or moving tool changes. A route given back as get_route reads it, and a
// group moved onto its own spot, keep every stored time digit for digit, through the save; a tool that does re-time
// a route names each point in `retimed`. An editor's radio altitude past the box's 1200 m given back where the file
// holds it is taken with a warning, and refused only where it is new. A speed nothing in DCS reaches is refused by
// every tool that takes one, and a speed of 0 on a leg to be flown or driven is told.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { copyFileSync, existsSync, readFileSync, readdirSync } from "node:fs";
import { join } from "node:path";
import { sharedFixtures, makeScratch, serverEnv, connectClient, closeAll, session, savedMission, writeMissionFile,
  here, replyOf, specOf } from "./support.mjs";

const gori = readFileSync(join(here, "..", "fixtures", "radio-altitude", "mission"), "utf8");
const install = join(sharedFixtures, "dcs-install");
const shared = join(sharedFixtures, "miz");
const haveShared = existsSync(shared) && existsSync(install);

let scratch;
const clients = [];
let call, ok, refused;
let game;  // the calls of a server that reads the shared install

before(async () => {
  scratch = makeScratch("wendral-e2e-times-kept-");
  const bare = await connectClient({ name: "wendral-e2e-times-kept", env: serverEnv(scratch) });
  clients.push(bare);
  ({ call, ok, refused } = session(bare));
  if (haveShared) {
    const c = await connectClient({ name: "wendral-e2e-times-kept-game",
      env: serverEnv(scratch, { DCS_INSTALL_PATH: install }) });
    clients.push(c);
    game = session(c);
  }
});

after(() => closeAll(clients, scratch));

let opened = 0;
async function openGori() {
  const path = writeMissionFile(join(scratch, `gori-${++opened}.miz`), gori);
  return (await ok("open_miz", { path })).mission_id;
}
async function openShared(s, file) {
  const path = join(scratch, `${++opened}-${file}`);
  copyFileSync(join(shared, file), path);
  return (await s.ok("open_miz", { path })).mission_id;
}

const etas = async (s, mission_id, group_id) =>
  (await s.ok("get_route", { mission_id, group_id })).waypoints.map((w) => w.ETA);
// Every ETA the saved mission holds, in the file's order, as its text writes it.
const savedEtas = (members) =>
  [...members.find(([name]) => name === "mission")[1].matchAll(/\["ETA"\]\s*=\s*([^,\n]+),/g)].map((m) => m[1]);
const sentBack = async (s, mission_id, group_id) => {
  const read = await s.ok("get_route", { mission_id, group_id });
  return s.call("set_route", { mission_id, group_id, waypoints: read.waypoints.map(specOf) });
};
const NO_RETIME = { count: 0, largest_change_s: 0, points: [] };

test("a radio altitude past the box given back where the file holds it is kept with a warning, refused where new", async () => {
  const mission_id = await openGori();
  const before = await savedMission(call, mission_id, scratch);
  const helo = await ok("get_route", { mission_id, group_id: 1773 });
  assert.deepEqual([helo.waypoints[3].alt, helo.waypoints[3].alt_type], [2027, "RADIO"]);
  // New: refused in a sentence that no longer speaks for the editor's shipped missions, and nothing changes.
  const rows = [
    ["add_waypoint", { group_id: 1773, position: { x: -282000, y: 850000 }, altitude_m: 2027, alt_type: "RADIO", speed_kmh: 180 }],
    ["modify_waypoint", { group_id: 1773, waypoint_index: 2, altitude_m: 2027, alt_type: "RADIO" }],
    ["modify_waypoint", { group_id: 1773, waypoint_index: 3, altitude_m: 2028, alt_type: "RADIO" }],
    ["set_route", { group_id: 1773, waypoints: helo.waypoints.map((w, i) => i === 3
      ? { ...specOf(w, i), position: { x: w.x + 500, y: w.y } } : specOf(w, i)) }],
  ];
  for (const [tool, args] of rows) {
    const text = await refused(tool, { mission_id, ...args });
    assert.match(text, /^alt_type='RADIO' caps the altitude at 1200 m and 20\d\d m was given\. Nothing was changed\./, tool);
    assert.doesNotMatch(text, /shipped missions/);
  }
  // The point's stored RADIO is the reference of an altitude given alone, and its cap with it.
  const stored = await refused("modify_waypoint", { mission_id, group_id: 1773, waypoint_index: 3, altitude_m: 2100 });
  assert.match(stored, /^alt_type='RADIO' caps the altitude at 1200 m and 2100 m was given\. Nothing was changed\. Waypoint 3 holds its altitude in RADIO \(above the ground\) and keeps that reference when no alt_type is given\./);
  assert.deepEqual(await savedMission(call, mission_id, scratch), before);
  // Given back at its place, as read: taken as the file holds it, and said so.
  const kept = (r, index, alt) => {
    const w = r.warnings.find((x) => x.code === "radio_altitude_kept");
    assert.ok(w, JSON.stringify(r.warnings));
    assert.equal(w.waypoint_index, index);
    assert.match(w.message, new RegExp(`^waypoint ${index} holds ${alt} m RADIO, past the 0-1200 m the Mission Editor's radio-altitude box takes; given back at its place as the file holds it, it is kept as it stands\\.`));
  };
  const back = await ok("set_route", { mission_id, group_id: 1773, waypoints: helo.waypoints.map(specOf) });
  kept(back, 3, 2027);
  const again = await ok("get_route", { mission_id, group_id: 1773 });
  assert.deepEqual([again.waypoints[3].alt, again.waypoints[3].alt_type], [2027, "RADIO"]);
  // Given back without alt_type, and its altitude alone: the stored reference stays, and the warning with it.
  const bare = await ok("set_route", { mission_id, group_id: 1773, waypoints: helo.waypoints.map((w, i) => {
    const { alt_type, ...rest } = specOf(w, i);
    return rest;
  }) });
  kept(bare, 3, 2027);
  assert.equal((await ok("get_route", { mission_id, group_id: 1773 })).waypoints[3].alt_type, "RADIO");
  kept(await ok("modify_waypoint", { mission_id, group_id: 1773, waypoint_index: 3, altitude_m: 2027 }), 3, 2027);
  kept(await ok("modify_waypoint", { mission_id, group_id: 1773, waypoint_index: 3, altitude_m: 2027, alt_type: "RADIO" }), 3, 2027);
  const attack = await ok("get_route", { mission_id, group_id: 1802 });
  const both = await ok("set_route", { mission_id, group_id: 1802, waypoints: attack.waypoints.map(specOf) });
  assert.deepEqual(both.warnings.filter((w) => w.code === "radio_altitude_kept").map((w) => w.waypoint_index), [1, 2]);
});

test("a route or a speed given back as read and a move onto its own spot keep every time digit for digit, through the save", async () => {
  const mission_id = await openGori();
  const file = savedEtas(await savedMission(call, mission_id, scratch));
  for (const group_id of [1773, 1802, 1900, 1950]) {
    const held = await etas({ ok }, mission_id, group_id);
    const back = await sentBack({ ok, call }, mission_id, group_id);
    assert.ok(!back.isError, JSON.stringify(back.content));
    assert.deepEqual(replyOf(back).retimed, NO_RETIME, `${group_id}`);
    assert.deepEqual(await etas({ ok }, mission_id, group_id), held, `${group_id} sent back`);
    const route = await ok("get_route", { mission_id, group_id });
    const speed = await ok("modify_waypoint", { mission_id, group_id, waypoint_index: 1, speed_kmh: route.waypoints[1].speed * 3.6 });
    assert.deepEqual(speed.retimed, NO_RETIME, `${group_id} speed given back`);
    const moved = await ok("move_group", { mission_id, group_id, position: { x: route.waypoints[0].x, y: route.waypoints[0].y } });
    assert.deepEqual(moved.retimed, NO_RETIME, `${group_id} moved`);
    assert.deepEqual(await etas({ ok }, mission_id, group_id), held, `${group_id} moved`);
  }
  // The save writes the file's times as they stood: the frigate's and the attack flight's one leg behind.
  assert.deepEqual(savedEtas(await savedMission(call, mission_id, scratch)), file);
  assert.ok(file.length > 0);
  assert.deepEqual(await etas({ ok }, mission_id, 1900), [0, 0, 200, 400]);
});

test("a tool that re-times a route names every point it re-timed in retimed", async () => {
  const mission_id = await openGori();
  // The frigate moved 1 km: its first leg is longer, and every later time follows.
  const moved = await ok("move_group", { mission_id, group_id: 1900, position: { x: -353000, y: 600000 } });
  assert.equal(moved.retimed.count, 3);
  assert.deepEqual(moved.retimed.points.map((p) => [p.group_id, p.index, p.old, p.new]),
    [[1900, 1, 0, 300], [1900, 2, 200, 500], [1900, 3, 400, 700]]);
  assert.equal(moved.retimed.largest_change_s, 300);
  // A speed changed: the later points.
  const faster = await ok("modify_waypoint", { mission_id, group_id: 1802, waypoint_index: 2, speed_kmh: 1440 });
  assert.deepEqual(faster.retimed.points.map((p) => [p.index, p.old, p.new]), [[1, 0, 25], [2, 25, 37.5], [3, 50, 62.5]]);
  // A point added in the middle: every later one, named at its new index.
  const added = await ok("add_waypoint", { mission_id, group_id: 1773, index: 2, position: { x: -287000, y: 850000 }, altitude_m: 800, speed_kmh: 180 });
  assert.deepEqual(added.retimed.points.map((p) => p.index), [3, 4, 5]);
  for (const p of added.retimed.points) assert.ok(p.new > p.old, JSON.stringify(p));
  // A point removed: the points after it.
  const removed = await ok("remove_waypoint", { mission_id, group_id: 1773, waypoint_index: 2 });
  assert.deepEqual(removed.retimed.points.map((p) => p.index), [2, 3, 4]);
  // The start time: every point.
  const later = await ok("modify_group", { mission_id, group_id: 1950, start_time: 60 });
  assert.deepEqual(later.retimed.points.map((p) => [p.index, p.old, Math.round(p.new * 1e6) / 1e6]), [[0, 0, 60], [1, 180, 240]]);
});

test("a speed no vehicle, ship or aircraft reaches is refused by every tool that takes one, and a speed of 0 on a leg is told", async () => {
  const mission_id = await openGori();
  const { group_id: viper } = await ok("create_cap_flight_v2", { mission_id, name: "Viper", aircraft_type: "F-16C_50",
    coalition: "blue", country: "Georgia", spawn_position: { x: -300000, y: 820000 } });
  const before = await savedMission(call, mission_id, scratch);
  const route = await ok("get_route", { mission_id, group_id: viper });
  const rows = [
    ["add_waypoint", { group_id: 1950, position: { x: -292000, y: 840000 }, speed_kmh: 1e308 }, "speed_kmh 1e\\+308"],
    ["set_route", { group_id: viper, waypoints: [specOf(route.waypoints[0], 0), { position: { x: -280000, y: 820000 }, altitude_m: 6000, speed_kmh: 1e308 }] }, "waypoints\\[1\\]\\.speed_kmh 1e\\+308"],
    ["modify_waypoint", { group_id: 1900, waypoint_index: 1, speed_kmh: 7000 }, "speed_kmh 7000"],
    ["create_cap_flight_v2", { name: "Fast", aircraft_type: "F-16C_50", coalition: "blue", country: "Georgia",
      spawn_position: { x: -300000, y: 810000 }, spawn_speed_kmh: 1e308 }, "spawn_speed_kmh 1e\\+308"],
    ["add_ship_group", { coalition: "blue", country: "Georgia", ship_type: "PERRY", name: "Fast boat",
      position: { x: -352000, y: 590000 }, speed_knots: 1e308, terrain_check: false }, "speed_knots 1e\\+308"],
    ["make_troop_transport", { transport_group_id: 1773, troop_group_ids: [1950], pickup_position: { x: -292000, y: 838000 },
      dropoff_position: { x: -292000, y: 845000 }, transit_speed_kmh: 1e308 }, "transit_speed_kmh 1e\\+308"],
  ];
  for (const [tool, args, given] of rows) {
    const text = await refused(tool, { mission_id, ...args });
    assert.match(text, new RegExp(`^${given} is a speed no vehicle, ship or aircraft in DCS reaches: the fastest airframe the game ships \\(\\S+\\) has a maximum of 3000 km/h, and a speed past twice that, 6000 km/h, is refused\\. Nothing was changed\\.$`), tool);
  }
  assert.deepEqual(await savedMission(call, mission_id, scratch), before);
  // Twice the fastest airframe is still taken, as asked.
  await ok("modify_waypoint", { mission_id, group_id: 1900, waypoint_index: 1, speed_kmh: 6000 });
  // A speed of 0 on a leg to be driven, flown or sailed is told, with what it takes.
  const zero = (r, index) => r.warnings.find((w) => w.code === "speed_zero_on_leg" && w.waypoint_index === index);
  const stopped = await ok("add_waypoint", { mission_id, group_id: 1950, position: { x: -292000, y: 849000 }, speed_kmh: 0 });
  assert.match(zero(stopped, 2).message, /^waypoint 2 was given a speed of 0 on its leg of 10000 m from waypoint 1: DCS times a leg at 0 as one at 0\.01 m\/s, so the group takes 1000000 s \(277\.8 hours\) on it\./);
  assert.ok(zero(await ok("modify_waypoint", { mission_id, group_id: 1802, waypoint_index: 3, speed_kmh: 0 }), 3));
  const helo = await ok("get_route", { mission_id, group_id: 1773 });
  const sent = await ok("set_route", { mission_id, group_id: 1773,
    waypoints: helo.waypoints.map((w, i) => ({ ...specOf(w, i), ...(i === 2 ? { speed_kmh: 0 } : {}) })) });
  assert.deepEqual(sent.warnings.filter((w) => w.code === "speed_zero_on_leg").map((w) => w.waypoint_index), [2]);
});

test("the editor's own ships moved onto their own spot keep their times, and the deck flights counted are those named",
  { skip: !haveShared && "the shared fixtures are not here" }, async () => {
    const rows = [["TTI_GC_SC_1.68a.miz", 23], ["LUNA.miz", 13], ["LUNA.miz", 15]];
    for (const [file, group_id] of rows) {
      const mission_id = await openShared(game, file);
      const held = await etas(game, mission_id, group_id);
      const route = await game.ok("get_route", { mission_id, group_id });
      const file_etas = savedEtas(await savedMission(game.call, mission_id, scratch));
      const moved = await game.ok("move_group", { mission_id, group_id, position: { x: route.waypoints[0].x, y: route.waypoints[0].y } });
      assert.deepEqual(moved.retimed, NO_RETIME, `${file} ${group_id}`);
      assert.equal(moved.linked_flights_moved, moved.linked_flights.length, `${file} ${group_id}`);
      assert.deepEqual(await etas(game, mission_id, group_id), held, `${file} ${group_id}`);
      assert.deepEqual(savedEtas(await savedMission(game.call, mission_id, scratch)), file_etas, `${file} ${group_id}`);
    }
    // Moved 1 km, a carrier re-times its own later points and its deck flights, each named.
    for (const [file, group_id] of [["TTI_GC_SC_1.68a.miz", 23], ["LUNA.miz", 15]]) {
      const mission_id = await openShared(game, file);
      const route = await game.ok("get_route", { mission_id, group_id });
      const moved = await game.ok("move_group", { mission_id, group_id, position: { x: route.waypoints[0].x + 1000, y: route.waypoints[0].y } });
      const groups = new Set(moved.retimed.points.map((p) => p.group_id));
      assert.equal(groups.has(group_id), route.waypoints.length > 1, `${file}: ${JSON.stringify(moved.retimed)}`);
      const named = new Set(moved.linked_flights.map((f) => f.group_id));
      for (const g of groups) assert.ok(g === group_id || named.has(g), `${file} ${g}: ${JSON.stringify(moved.linked_flights)}`);
      assert.ok(moved.retimed.count > 0 && moved.retimed.count === moved.retimed.points.length, file);
      assert.equal(moved.linked_flights_moved, moved.linked_flights.length, file);
    }
  });

test("every group of the editor's files moved onto its own spot, and every route given back as get_route reads it, keeps every time, and no speed is refused",
  { skip: !haveShared && "the shared fixtures are not here" }, async () => {
    let routes = 0, changed = 0, refusedSpeeds = 0, worst = 0, savedOtherwise = 0, moves = 0, movedRetimed = 0;
    for (const file of readdirSync(shared).filter((f) => f.endsWith(".miz"))) {
      const mission_id = await openShared(game, file);
      const file_etas = savedEtas(await savedMission(game.call, mission_id, scratch));
      for (const g of (await game.ok("list_groups", { mission_id })).result) {
        if (g.category === "static") continue;
        const held = await etas(game, mission_id, g.group_id);
        if (held.length === 0) continue;
        // Moved onto its own spot (its first unit where it stands), where it moves at all: nothing re-timed.
        const shown = await game.ok("get_group", { session_id: mission_id, group_id: g.group_id });
        const lead = Object.values(shown.units ?? {})[0];
        if (lead) {
          const own = await game.call("move_group", { mission_id, group_id: g.group_id, position: { x: lead.x, y: lead.y } });
          if (!own.isError) {
            moves++;
            const m = replyOf(own);
            if (m.retimed.count !== 0) console.log(`${file} group ${g.group_id} moved: ${JSON.stringify(m.retimed)}`);
            movedRetimed += m.retimed.count;
            assert.equal(m.linked_flights_moved, m.linked_flights.length, `${file} ${g.group_id}`);
            assert.deepEqual(await etas(game, mission_id, g.group_id), held, `${file} ${g.group_id} moved`);
          }
        }
        const r = await sentBack(game, mission_id, g.group_id);
        if (r.isError) {
          if (/no vehicle, ship or aircraft/.test(r.content[0].text)) refusedSpeeds++;
          continue;
        }
        routes++;
        const now = await etas(game, mission_id, g.group_id);
        const moved = now.some((t, i) => t !== held[i]);
        if (moved) {
          changed++;
          worst = Math.max(worst, ...now.map((t, i) => Math.abs(t - held[i])));
          console.log(`${file} group ${g.group_id}: ${JSON.stringify(replyOf(r).retimed)}`);
        }
        assert.equal(replyOf(r).retimed?.count === 0, !moved, `${file} ${g.group_id}`);
      }
      const saved = savedEtas(await savedMission(game.call, mission_id, scratch));
      const other = saved.filter((t, i) => t !== file_etas[i]).length;
      console.log(`${file}: ${other} of ${file_etas.length} times saved otherwise`);
      savedOtherwise += other;
    }
    console.log(`[ given back ] ${routes} routes, ${changed} with a time changed (largest ${worst} s), ` +
      `${savedOtherwise} times saved otherwise, ${refusedSpeeds} speeds refused; ${moves} groups moved onto their ` +
      `own spot, ${movedRetimed} times re-timed`);
    assert.equal(refusedSpeeds, 0);
    assert.equal(changed, 0);
    assert.equal(savedOtherwise, 0);
    assert.equal(movedRetimed, 0);
    assert.ok(routes > 0);
  });

test("every route of the editor's files given back as get_route gives it, its ETAs included and its alt_types left out, by x/y or by lat/lon, is taken and keeps its times, locks and altitude references",
  { skip: !haveShared && "the shared fixtures are not here" }, async () => {
    const form = (w) => w.map((p) => [p.ETA, p.ETA_locked, p.alt, p.alt_type ?? "BARO"]);
    const withEta = (w, i) => ({ ...specOf(w, i), ...(i > 0 ? { ETA: w.ETA } : {}) });
    const noAltType = (w, i) => { const { alt_type, ...rest } = withEta(w, i); return rest; };
    const ways = [
      ["ETAs included", withEta],
      ["ETAs included, no alt_type", noAltType],
      // Placed by get_route's lat/lon rather than its x/y: the same points.
      ["by lat/lon, ETAs included, no alt_type",
        (w, i) => (w.lat == null ? noAltType(w, i) : { ...noAltType(w, i), position: { lat: w.lat, lon: w.lon } })],
    ];
    let routes = 0, aircraft = 0, radioPoints = 0, refusedBefore = 0, landings = 0;
    const refusedNow = [];
    for (const file of readdirSync(shared).filter((f) => f.endsWith(".miz"))) {
      const mission_id = await openShared(game, file);
      for (const g of (await game.ok("list_groups", { mission_id })).result) {
        if (g.category === "static") continue;
        const read = await game.ok("get_route", { mission_id, group_id: g.group_id });
        if (read.waypoints.length === 0) continue;
        // Taken as the tests above send it back (ETA only where fixed, alt_type given), or left out.
        if ((await sentBack(game, mission_id, g.group_id)).isError) { refusedBefore++; continue; }
        const held = form((await game.ok("get_route", { mission_id, group_id: g.group_id })).waypoints);
        routes++;
        if (g.category === "plane" || g.category === "helicopter") aircraft++;
        landings += read.waypoints.filter((w) => w.airdromeId != null && /^Landing/.test(w.action)).length;
        for (const [way, spec] of ways) {
          const r = await game.call("set_route", { mission_id, group_id: g.group_id, waypoints: read.waypoints.map(spec) });
          if (r.isError) { refusedNow.push(`${file} group ${g.group_id} (${way}): ${r.content[0].text}`); continue; }
          assert.deepEqual(replyOf(r).retimed, NO_RETIME, `${file} ${g.group_id} ${way}`);
          // A landing given back at the altitude the file holds keeps it with no word, terrain data or not.
          assert.deepEqual(replyOf(r).warnings.filter((w) => w.code === "landing_altitude_kept"), [],
            `${file} ${g.group_id} ${way}`);
          assert.deepEqual(form((await game.ok("get_route", { mission_id, group_id: g.group_id })).waypoints), held,
            `${file} ${g.group_id} ${way}`);
        }
        // A stored radio altitude given back alone, without alt_type, keeps its reference.
        for (const [index, w] of read.waypoints.entries()) {
          if (w.alt_type !== "RADIO" || index === 0) continue;
          radioPoints++;
          const r = await game.call("modify_waypoint", { mission_id, group_id: g.group_id, waypoint_index: index, altitude_m: w.alt });
          if (r.isError) { refusedNow.push(`${file} group ${g.group_id} waypoint ${index} (modify_waypoint): ${r.content[0].text}`); continue; }
          assert.deepEqual([replyOf(r).waypoint.alt, replyOf(r).waypoint.alt_type], [w.alt, "RADIO"], `${file} ${g.group_id} ${index}`);
        }
      }
    }
    console.log(`[ given back with ETAs ] ${routes} routes (${aircraft} of aircraft), ${radioPoints} radio points given ` +
      `their altitude alone, ${landings} airfield landings, ${refusedBefore} refused as sent back without ETA, ` +
      `${refusedNow.length} refused now`);
    assert.deepEqual(refusedNow, []);
    assert.ok(aircraft > 0 && radioPoints > 0);
  });
