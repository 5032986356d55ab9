// End-to-end: clone_group and move_group through the official MCP client on an editor-saved mission.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { copyFileSync, existsSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { sharedFixtures, makeScratch, serverEnv, connectClient, closeAll, textOf, replyOf, unzipped, zip, savedMission } from "./support.mjs";

const fixture = join(sharedFixtures, "miz", "TTI_GC_SC_1.68a.miz");

let client;
let scratch;

before(async () => {
  scratch = makeScratch("wendral-e2e-clonemove-");
  client = await connectClient({ name: "wendral-e2e-clonemove", env: serverEnv(scratch, { DCS_INSTALL_PATH: join(scratch, "no-install") }) });
});

after(() => closeAll([client], scratch));

const call = (name, args) => client.callTool({ name, arguments: args });
const groupsOf = async (id) => replyOf(await call("list_groups", { mission_id: id })).result;

test("a clone of one group of each category saves and reopens with unique ids and names", async (t) => {
  if (!existsSync(fixture)) return t.skip("no shared fixture missions");
  const id = replyOf(await call("open_miz", { path: fixture })).mission_id;
  const groups = await groupsOf(id);
  const first = {};
  for (const g of groups) first[g.category] ??= g;
  assert.deepEqual(Object.keys(first).sort(), ["helicopter", "plane", "ship", "static", "vehicle"]);
  const sources = {};
  const clones = {};
  for (const [category, g] of Object.entries(first)) {
    sources[category] = replyOf(await call("get_group", { mission_id: id, group_id: g.group_id }));
    const r = await call("clone_group", { mission_id: id, group_id: g.group_id });
    assert.ok(!r.isError, `${category}: ${textOf(r)}`);
    const made = replyOf(r);
    assert.equal(made.category, category);
    assert.notEqual(made.name, g.name);
    assert.equal(made.unit_ids.length, g.unit_count);
    if (category === "vehicle" || category === "static") {
      assert.ok(Array.isArray(made.warnings));
      assert.ok("structures" in made);
    } else {
      assert.ok(!("structures" in made));
    }
    clones[category] = made;
  }
  const target = join(scratch, "clones.miz");
  const saved = await call("save_miz", { mission_id: id, path: target });
  assert.ok(!saved.isError, textOf(saved));
  const again = replyOf(await call("open_miz", { path: target })).mission_id;
  const reread = await groupsOf(again);
  assert.equal(reread.length, groups.length + 5);
  assert.equal(new Set(reread.map((g) => g.group_id)).size, reread.length);
  assert.equal(new Set(reread.map((g) => g.name)).size, reread.length);
  const units = [];
  for (const g of reread) {
    const r = replyOf(await call("get_group", { mission_id: again, group_id: g.group_id }));
    for (const u of Object.values(r.units ?? {})) units.push(u);
  }
  assert.equal(new Set(units.map((u) => u.unitId)).size, units.length);
  for (const [category, made] of Object.entries(clones)) {
    const g = reread.find((x) => x.group_id === made.group_id);
    assert.equal(g?.name, made.name, category);
    const source = replyOf(await call("get_group", { mission_id: again, group_id: first[category].group_id }));
    assert.deepEqual(source, sources[category], `${category} source unchanged`);
  }
});

test("a parked flight is cloned onto free stands and a moved ground group takes its waypoint 0", async (t) => {
  if (!existsSync(fixture)) return t.skip("no shared fixture missions");
  const id = replyOf(await call("open_miz", { path: fixture })).mission_id;
  const groups = await groupsOf(id);
  const parked = groups.find((g) => g.name === "[CAP] M-2000C");
  const r = await call("clone_group", { mission_id: id, group_id: parked.group_id, new_name: "Mirage Two" });
  assert.ok(!r.isError, textOf(r));
  const made = replyOf(r);
  assert.equal(made.name, "Mirage Two");
  assert.equal(made.start, "parking");
  assert.equal(made.parking.length, 1);
  assert.equal(made.parking[0].unit_id, made.unit_ids[0]);

  const vehicle = groups.find((g) => g.category === "vehicle");
  const moved = await call("move_group", {
    mission_id: id, group_id: vehicle.group_id, position: { lat: 44.9, lon: 42.3 }, rotate_to_heading: 45,
  });
  assert.ok(!moved.isError, textOf(moved));
  const m = replyOf(moved);
  assert.deepEqual(Object.keys(m), ["group_id", "new_position", "rotated_to", "route_kept", "linked_flights_moved",
    "linked_flights", "linked_statics_moved", "moved_with_farp", "tree_clear_moved", "retimed", "structures", "warnings"]);
  assert.equal(m.rotated_to, 45);
  assert.ok(Math.abs(m.new_position.lat - 44.9) < 1e-5 && Math.abs(m.new_position.lon - 42.3) < 1e-5);
  assert.equal(m.linked_flights_moved, 0);

  // The carrier takes the flight that starts on its deck: the aircraft move by the carrier's offset.
  const deck = groups.find((g) => g.name === "[CAP] Su-33");
  const unitOf = async (gid) => Object.values(replyOf(await call("get_group", { mission_id: id, group_id: gid })).units)[0];
  const aircraft = await unitOf(deck.group_id);
  const ship = await unitOf(23);
  assert.equal(ship.unitId, 35, "the fixture's carrier is unit 35");
  const sailed = await call("move_group", { mission_id: id, group_id: 23, position: { x: ship.x + 2000, y: ship.y } });
  assert.ok(!sailed.isError, textOf(sailed));
  assert.ok(replyOf(sailed).linked_flights_moved >= 1);
  assert.ok(!("structures" in replyOf(sailed)));
  const after = await unitOf(deck.group_id);
  assert.ok(Math.abs(after.x - (aircraft.x + 2000)) < 1e-6 && Math.abs(after.y - aircraft.y) < 1e-6);
});

test("bad clone and move requests are refused and change nothing", async (t) => {
  if (!existsSync(fixture)) return t.skip("no shared fixture missions");
  const id = replyOf(await call("open_miz", { path: fixture })).mission_id;
  const groups = await groupsOf(id);
  const parked = groups.find((g) => g.name === "[CAP] M-2000C");
  const deck = groups.find((g) => g.name === "[CAP] Su-33");
  const vehicle = groups.find((g) => g.category === "vehicle");
  const before = JSON.stringify(await groupsOf(id));
  const raw = async () => textOf(await call("get_raw_lua", { mission_id: id, path: "coalition" }));
  const rawBefore = await raw();
  const refusals = [
    ["clone_group", { group_id: 99999 }, /group_id 99999 is not a group in this mission; list_groups lists them\./],
    ["clone_group", { group_id: vehicle.group_id, new_name: parked.name },
      /A group named '\[CAP\] M-2000C' already exists\. Nothing was cloned\./],
    ["clone_group", { group_id: parked.group_id, offset_position: { lat: 43, lon: 41 } },
      /starts on stands at its airfield, so its clone starts there too and cannot be given offset_position/],
    ["clone_group", { group_id: vehicle.group_id, offset_position: { lat: 120, lon: 41 } }, /latitude/],
    ["clone_group", { group_id: vehicle.group_id, offset_position: {} }, /A position needs one of/],
    ["clone_group", { group_id: "one" }, /group_id/],
    ["move_group", { group_id: parked.group_id, position: { lat: 43, lon: 41 } },
      /'\[CAP\] M-2000C' starts on parking stands at Gudauta, so its position is its stand/],
    ["move_group", { group_id: deck.group_id, position: { lat: 43, lon: 41 } }, /starts on a ship or FARP pad/],
    ["move_group", { group_id: vehicle.group_id, position: { lat: 43, lon: 41 }, rotate_to_heading: 361 },
      /rotate_to_heading must be from 0 to 360 degrees/],
    ["move_group", { group_id: vehicle.group_id, position: { lat: 43, lon: 41 }, rotate_to_heading: "east" },
      /rotate_to_heading must be a number/],
    ["move_group", { group_id: vehicle.group_id }, /position/],
    ["move_group", { group_id: 99999, position: { lat: 43, lon: 41 } }, /group_id 99999 is not a group/],
  ];
  for (const [tool, args, pattern] of refusals) {
    const r = await call(tool, { mission_id: id, ...args });
    assert.equal(r.isError, true, `${tool} ${JSON.stringify(args)}`);
    assert.match(textOf(r), pattern);
  }
  assert.equal(JSON.stringify(await groupsOf(id)), before);
  assert.equal(await raw(), rawBefore);
  const info = replyOf(await call("list_sessions", {}));
  assert.ok(JSON.stringify(info).length > 0);
});

// The fixture's carrier (the CVN_72, unit 230 of group 170) with four statics on its deck, tied to it as the editor
// ties them: each stands at the ship's unit plus its offsets turned by the ship's heading, its group carrying
// linkOffset and its one point the ship's unit id.
const CARRIER = { group: 170, unit: 230, x: -280109.22913404, y: 585284.61909735, heading: 5.2604778334978 };
const DECK = [[-120, 15, 0], [-60, -20, 0.5], [40, 25, 3.14159], [110, -10, 1.2]];  // offset x, y and angle
const onDeck = (ship, [ox, oy]) => ({
  x: ship.x + ox * Math.cos(ship.heading) - oy * Math.sin(ship.heading),
  y: ship.y + ox * Math.sin(ship.heading) + oy * Math.cos(ship.heading),
});

// The fixture with statics tied to one of its blue ships (`ship`, by default the carrier): one per entry of `deck`,
// group and unit ids from `firstId` on. `turns` whole turns are added to the statics' headings, as editor files can
// hold them; `headingText` is written as the carrier group's heading in place of the file's.
function withDeckStatics(path, ship = CARRIER, deck = DECK, firstId = 9001, { turns = 0, headingText, shipFrom } = {}) {
  const groups = deck.map(([ox, oy, angle], i) => {
    const { x, y } = onDeck(ship, [ox, oy]);
    const at = `["x"] = ${x}, ["y"] = ${y}`;
    const heading = (ship.heading + angle) % (2 * Math.PI) + turns * 2 * Math.PI;
    return `                            [${i + 2}] = { ["groupId"] = ${firstId + i}, ["name"] = "Deck Static ${i + 1}", ` +
      `["linkOffset"] = true, ["heading"] = ${heading}, ["dead"] = false, ${at}, ["units"] = { [1] = { ` +
      `["unitId"] = ${firstId + i}, ["name"] = "Deck Static ${i + 1}", ["type"] = "FARP Tent", ["category"] = "Fortifications", ` +
      `["shape_name"] = "PalatkaB", ${at}, ["heading"] = ${heading}, ` +
      `["offsets"] = { ["x"] = ${ox}, ["y"] = ${oy}, ["angle"] = ${angle} } } }, ["route"] = { ["points"] = { [1] = { ` +
      `${at}, ["alt"] = 0, ["type"] = "", ["action"] = "", ["speed"] = 0, ["linkUnit"] = ${ship.unit}, ` +
      `["name"] = "", ["formation_template"] = "" } } } },\n`;
  });
  const end = '                        }, -- end of ["group"]\n                    }, -- end of ["static"]';
  const members = unzipped(fixture, { bytes: true }).map(([name, data]) => {
    if (name !== "mission") return [name, data];
    let text = data.toString("utf8");
    assert.equal(text.split(end).length, 2, "the fixture's one static list");
    if (headingText) {
      const held = `["heading"] = ${CARRIER.heading},`;
      assert.equal(text.split(held).length, 4, "the carrier group's three headings");
      text = text.replaceAll(held, `["heading"] = ${headingText},`);
    }
    // The ship put further east than a tool puts a unit: its unit's, group's and waypoint's y.
    if (shipFrom) {
      const held = `["y"] = ${shipFrom.y},`;
      assert.equal(text.split(held).length, 4, "the ship's three y");
      text = text.replaceAll(held, `["y"] = ${ship.y},`);
    }
    return [name, text.replace(end, groups.join("") + end)];
  });
  writeFileSync(path, zip(members));
  return path;
}

// A group of a reopened file as the raw read gives it, by its place in its country's list.
const rawGroup = async (id, category, index) =>
  JSON.parse(textOf(await call("get_raw_lua", { mission_id: id, path: `coalition.blue.country[21].${category}.group[${index}]` })));

// The mission saved to `path` and opened again, with the carrier's unit as the saved file holds it.
async function savedCarrier(id, path) {
  const s = await call("save_miz", { mission_id: id, path });
  assert.ok(!s.isError, textOf(s));
  const again = replyOf(await call("open_miz", { path })).mission_id;
  for (let i = 1; ; i++) {
    const g = await rawGroup(again, "ship", i);
    if (g.groupId === CARRIER.group) return { again, carrier: Object.values(g.units).find((u) => u.unitId === CARRIER.unit) };
  }
}

test("statics on a carrier's deck go and turn with it, stay tied through a save, and a copy of one placed ashore is untied", async (t) => {
  if (!existsSync(fixture)) return t.skip("no shared fixture missions");
  const path = withDeckStatics(join(scratch, "deck-statics.miz"));
  const id = replyOf(await call("open_miz", { path })).mission_id;
  const names = DECK.map((_, i) => ({ group_id: 9001 + i, name: `Deck Static ${i + 1}` }));
  const moves = [
    [{ x: CARRIER.x + 2000, y: CARRIER.y }, null, CARRIER.heading],
    [{ x: CARRIER.x + 4000, y: CARRIER.y + 1000 }, 90, Math.PI / 2],
  ];
  for (const [position, rotate, heading] of moves) {
    const r = await call("move_group", { mission_id: id, group_id: CARRIER.group, position, rotate_to_heading: rotate });
    assert.ok(!r.isError, textOf(r));
    const ship = { ...position, heading };
    for (const [i, offset] of DECK.entries()) {
      const g = replyOf(await call("get_group", { mission_id: id, group_id: 9001 + i }));
      const unit = Object.values(g.units)[0];
      const want = onDeck(ship, offset);
      assert.ok(Math.hypot(unit.x - want.x, unit.y - want.y) < 1e-6, `${g.name}: ${JSON.stringify([unit, want])}`);
    }
    assert.deepEqual(replyOf(r).linked_statics_moved, names);
    assert.equal(replyOf(r).linked_flights_moved, 4);
  }
  // The copy of one placed ashore, at Batumi's airfield, is untied.
  const ashore = { x: -355810.7, y: 617386.2 };
  const clone = await call("clone_group", { mission_id: id, group_id: 9001, new_name: "Loose Static", offset_position: ashore });
  assert.ok(!clone.isError, textOf(clone));
  assert.ok(replyOf(clone).warnings.includes("'Loose Static' is a copy of 'Deck Static 1', which stands on the deck of " +
    "unit 230 ('CVN-7X'); the copy is not tied to that ship (linkUnit and linkOffset dropped), so the game keeps it where it was " +
    "placed instead of putting it on the deck on top of its source."), JSON.stringify(replyOf(clone).warnings));

  // The save turns the carrier to face its route's first leg, which the move changed: the statics on its deck turn
  // with it, so they stand at their offsets from the carrier as it is saved.
  const { again, carrier } = await savedCarrier(id, join(scratch, "deck-statics-saved.miz"));
  const ship = { x: carrier.x, y: carrier.y, heading: carrier.heading };
  assert.ok(Math.hypot(ship.x - moves[1][0].x, ship.y - moves[1][0].y) < 1e-6);
  const turn = (a) => ((a % (2 * Math.PI)) + 2 * Math.PI) % (2 * Math.PI);
  for (const [i, [ox, oy, angle]] of DECK.entries()) {
    const g = await rawGroup(again, "static", i + 2);
    assert.equal(g.groupId, 9001 + i);
    const want = onDeck(ship, [ox, oy]);
    for (const p of [g, g.units[1], g.route.points[1]])
      assert.ok(Math.hypot(p.x - want.x, p.y - want.y) < 1e-6, `${g.name}: ${JSON.stringify([p, want])}`);
    assert.equal(g.route.points[1].linkUnit, CARRIER.unit);
    assert.equal(g.linkOffset, true);
    assert.deepEqual(g.units[1].offsets, { x: ox, y: oy, angle });
    const off = turn(g.units[1].heading - ship.heading - angle);
    assert.ok(Math.min(off, 2 * Math.PI - off) < 1e-9, `${g.name}: heading ${g.units[1].heading}`);
  }
  const loose = await rawGroup(again, "static", 6);
  assert.ok(Math.hypot(loose.units[1].x - ashore.x, loose.units[1].y - ashore.y) < 1e-6, JSON.stringify(loose.units[1]));
  assert.equal(loose.route.points[1].linkUnit, undefined);
  assert.equal(loose.linkOffset, false);
  assert.equal(loose.units[1].offsets, undefined);
});

// Waypoint 0 of every flight of the mission, by group id.
async function flightStarts(id) {
  const out = new Map();
  for (const g of await groupsOf(id))
    if (g.category === "plane" || g.category === "helicopter")
      out.set(g.group_id, replyOf(await call("get_route", { mission_id: id, group_id: g.group_id })).waypoints[0]);
  return out;
}

// How many flights' waypoints 0 moved from `before` to `after`, each checked to have moved 2 km north.
function movedNorth(before, after, what) {
  let moved = 0;
  for (const [gid, w0] of after) {
    const was = before.get(gid);
    if (w0.x === was.x && w0.y === was.y) continue;
    moved++;
    assert.ok(Math.abs(w0.x - was.x - 2000) < 1e-6 && Math.abs(w0.y - was.y) < 1e-6, `${what}, group ${gid}: ${JSON.stringify([was, w0])}`);
  }
  return moved;
}

test("set_route moving a carrier's waypoint 0 takes the statics on its deck and the flights on it along, as move_group does", async (t) => {
  if (!existsSync(fixture)) return t.skip("no shared fixture missions");
  const path = withDeckStatics(join(scratch, "deck-statics-route.miz"));
  const id = replyOf(await call("open_miz", { path })).mission_id;
  const before = await flightStarts(id);
  const { waypoints } = replyOf(await call("get_route", { mission_id: id, group_id: CARRIER.group }));
  const specs = waypoints.map((w, i) => ({ position: { x: w.x + (i ? 0 : 2000), y: w.y }, speed_kmh: 30 }));
  const r = await call("set_route", { mission_id: id, group_id: CARRIER.group, waypoints: specs });
  assert.ok(!r.isError, textOf(r));
  const ship = { x: waypoints[0].x + 2000, y: waypoints[0].y, heading: CARRIER.heading };
  for (const [i, offset] of DECK.entries()) {
    const unit = Object.values(replyOf(await call("get_group", { mission_id: id, group_id: 9001 + i })).units)[0];
    const want = onDeck(ship, offset);
    assert.ok(Math.hypot(unit.x - want.x, unit.y - want.y) < 1e-6, `Deck Static ${i + 1}: ${JSON.stringify([unit, want])}`);
  }
  // The four flights on its deck start 2 km further north with it; no other flight moved.
  assert.equal(movedNorth(before, await flightStarts(id), "the carrier"), 4);
  const carried = replyOf(r).warnings.filter((w) => w.code === "carried_with_waypoint0");
  assert.equal(carried.length, 1, JSON.stringify(replyOf(r).warnings));
  assert.match(carried[0].message, /4 flights.*'Deck Static 1', 'Deck Static 2', 'Deck Static 3', 'Deck Static 4'/);
  // Saved, the shapes hold: every tied static at its offsets from the carrier, every deck flight's lead on its waypoint 0.
  const s = await call("save_miz", { mission_id: id, path: join(scratch, "deck-statics-route-saved.miz") });
  assert.ok(!s.isError, textOf(s));
});

// The fixture's Perry (group 290, unit 573), a frigate on a one-point route, which holds no flight.
const FRIGATE = { group: 290, unit: 573, x: 109918.19763974, y: 214926.26508426, heading: 1.2490457723983 };

test("set_route moving a ship's waypoint 0 carries what is tied to it when it holds only statics, or only flights", async (t) => {
  if (!existsSync(fixture)) return t.skip("no shared fixture missions");
  const plain = join(scratch, "decks-plain.miz");
  copyFileSync(fixture, plain);
  const cases = [
    // One static on the frigate's deck, no flight on it.
    { what: "a frigate with one tied static", path: withDeckStatics(join(scratch, "frigate-static.miz"), FRIGATE, [DECK[1]], 9101),
      ship: FRIGATE, statics: [9101], flights: 0, says: /moved with its waypoint 0 and took along the static on its deck \('Deck Static 1'\), still tied to it, as move_group/ },
    // The carrier as the file holds it: four flights on its deck, no static.
    { what: "the carrier with its deck flights", path: plain, ship: CARRIER, statics: [], flights: 4,
      says: /moved with its waypoint 0 and took along 4 flights linked to its units, as move_group/ },
  ];
  for (const c of cases) {
    const id = replyOf(await call("open_miz", { path: c.path })).mission_id;
    const before = await flightStarts(id);
    const { waypoints } = replyOf(await call("get_route", { mission_id: id, group_id: c.ship.group }));
    const specs = [{ position: { x: waypoints[0].x + 2000, y: waypoints[0].y }, speed_kmh: 30 },
      { position: { x: waypoints[0].x + 20000, y: waypoints[0].y }, speed_kmh: 30 }];
    const r = await call("set_route", { mission_id: id, group_id: c.ship.group, waypoints: specs });
    assert.ok(!r.isError, `${c.what}: ${textOf(r)}`);
    const carried = replyOf(r).warnings.filter((w) => w.code === "carried_with_waypoint0");
    assert.equal(carried.length, 1, `${c.what}: ${JSON.stringify(replyOf(r).warnings)}`);
    assert.match(carried[0].message, c.says, c.what);
    const ship = { x: waypoints[0].x + 2000, y: waypoints[0].y, heading: c.ship.heading };
    for (const gid of c.statics) {
      const unit = Object.values(replyOf(await call("get_group", { mission_id: id, group_id: gid })).units)[0];
      const want = onDeck(ship, DECK[1]);
      assert.ok(Math.hypot(unit.x - want.x, unit.y - want.y) < 1e-6, `${c.what}: ${JSON.stringify([unit, want])}`);
    }
    assert.equal(movedNorth(before, await flightStarts(id), c.what), c.flights, c.what);
    const saved = await call("save_miz", { mission_id: id, path: join(scratch, `carried-alone-${c.ship.group}.miz`) });
    assert.ok(!saved.isError, textOf(saved));
  }
});

const turnOf = (a) => ((a % (2 * Math.PI)) + 2 * Math.PI) % (2 * Math.PI);
const sameTurn = (a, b) => Math.min(turnOf(a - b), 2 * Math.PI - turnOf(a - b)) < 1e-9;

test("modify_unit turning a carrier turns the statics on its deck with it, and the save's turn to its route keeps them there", async (t) => {
  if (!existsSync(fixture)) return t.skip("no shared fixture missions");
  const id = replyOf(await call("open_miz", { path: withDeckStatics(join(scratch, "deck-statics-turned.miz")) })).mission_id;
  // A refused turn turns nothing: neither the carrier nor what stands on its deck.
  const whole = await savedMission(call, id, scratch);
  for (const args of [{ heading: 45, fuel: 1000 }, { heading: "east" }, { heading: 45, skill: "Client" }]) {
    const r = await call("modify_unit", { mission_id: id, unit_id: CARRIER.unit, ...args });
    assert.equal(r.isError, true, JSON.stringify(args));
  }
  assert.deepEqual(await savedMission(call, id, scratch), whole);
  const position = { x: CARRIER.x + 2000, y: CARRIER.y };
  const moved = await call("move_group", { mission_id: id, group_id: CARRIER.group, position, rotate_to_heading: 90 });
  assert.ok(!moved.isError, textOf(moved));
  const turned = await call("modify_unit", { mission_id: id, unit_id: CARRIER.unit, heading: 45 });
  assert.ok(!turned.isError, textOf(turned));
  const ship = { ...position, heading: Math.PI / 4 };
  for (const [i, [ox, oy, angle]] of DECK.entries()) {
    const unit = Object.values(replyOf(await call("get_group", { mission_id: id, group_id: 9001 + i })).units)[0];
    const want = onDeck(ship, [ox, oy]);
    assert.ok(Math.hypot(unit.x - want.x, unit.y - want.y) < 1e-6, `Deck Static ${i + 1}: ${JSON.stringify([unit, want])}`);
  }
  const { again, carrier } = await savedCarrier(id, join(scratch, "deck-statics-turned-saved.miz"));
  // The save faces the carrier along its route's first leg, and the statics turn with it by that turn.
  assert.ok(!sameTurn(carrier.heading, Math.PI / 4), `the save kept the carrier at ${carrier.heading}`);
  for (const [i, [ox, oy, angle]] of DECK.entries()) {
    const g = await rawGroup(again, "static", i + 2);
    const want = onDeck(carrier, [ox, oy]);
    assert.ok(Math.hypot(g.units[1].x - want.x, g.units[1].y - want.y) < 1e-6, `${g.name}: ${JSON.stringify([g.units[1], want])}`);
    assert.ok(sameTurn(g.units[1].heading, carrier.heading + angle), `${g.name}: heading ${g.units[1].heading}`);
    assert.equal(g.units[1].offsets.angle, angle, g.name);
  }
});

test("an edit that does not turn a carrier leaves the statics on its deck as they were, headings many turns round kept", async (t) => {
  if (!existsSync(fixture)) return t.skip("no shared fixture missions");
  const statics = async (id) => {
    const out = [];
    for (const i of DECK.keys()) out.push(replyOf(await call("get_group", { mission_id: id, group_id: 9001 + i })));
    return out;
  };
  const headings = (groups) => groups.map((g) => [g.heading, Object.values(g.units)[0].heading]);
  // [what, the fixture, the edit, whether the statics go 2 km north with the carrier]
  const cases = [
    ["set_route sending the carrier's route 2 km north, its first leg as it was",
      withDeckStatics(join(scratch, "deck-turns-route.miz"), CARRIER, DECK, 9001, { turns: 214 }),
      async (id) => {
        const { waypoints } = replyOf(await call("get_route", { mission_id: id, group_id: CARRIER.group }));
        return call("set_route", { mission_id: id, group_id: CARRIER.group,
          waypoints: waypoints.map((w) => ({ position: { x: w.x + 2000, y: w.y }, speed_kmh: 30 })) });
      }, true],
    ["modify_unit giving a carrier heading 90 the heading it holds",
      withDeckStatics(join(scratch, "deck-turns-heading.miz"), { ...CARRIER, heading: Math.PI / 2 }, DECK, 9001,
        { turns: 214, headingText: "1.5707963267949" }),
      (id) => call("modify_unit", { mission_id: id, unit_id: CARRIER.unit, heading: 90 }), false],
  ];
  for (const [what, path, edit, carried] of cases) {
    const id = replyOf(await call("open_miz", { path })).mission_id;
    const before = await statics(id);
    assert.ok(headings(before).flat().every((h) => h > 1300), `${what}: ${JSON.stringify(headings(before))}`);
    const r = await edit(id);
    assert.ok(!r.isError, `${what}: ${textOf(r)}`);
    const after = await statics(id);
    assert.deepEqual(headings(after), headings(before), what);
    if (!carried) {
      assert.deepEqual(after, before, what);
      // Its file's carrier does not face its route's first leg; given a heading, it is no longer as the file held
      // it, so the save faces it along that leg and turns the statics on its deck with it: the reply names them.
      assert.deepEqual(replyOf(r).linked_statics_moved,
        DECK.map((_, i) => ({ group_id: 9001 + i, name: `Deck Static ${i + 1}` })), what);
    }
    // Saved, the save's own step facing the carrier along its first leg turns nothing either.
    const saved = join(scratch, `deck-turns-${carried ? "route" : "heading"}-saved.miz`);
    const s = await call("save_miz", { mission_id: id, path: saved });
    assert.ok(!s.isError, textOf(s));
    if (carried) {
      const again = replyOf(await call("open_miz", { path: saved })).mission_id;
      const reopened = [];
      for (const i of DECK.keys()) reopened.push(await rawGroup(again, "static", i + 2));
      assert.deepEqual(reopened.map((g) => [g.heading, g.units[1].heading]), headings(before), `${what}, saved`);
    }
  }
});

test("modify_unit turning a ship names the statics it turns, and refuses a turn that puts one past the globe's edge", async (t) => {
  if (!existsSync(fixture)) return t.skip("no shared fixture missions");
  // The frigate, on a one-point route that the save does not turn it along, with the four statics on its deck, as a
  // file may hold it 115 m inside the map's eastern edge (no tool puts a unit that far off the map's area).
  const position = { x: FRIGATE.x, y: 9900483 - 115 };
  const id = replyOf(await call("open_miz", { path: withDeckStatics(join(scratch, "deck-statics-edge.miz"),
    { ...FRIGATE, ...position }, DECK, 9101, { shipFrom: FRIGATE }) })).mission_id;
  // Facing east, its foremost static 5 m inside the edge.
  const faced = await call("modify_unit", { mission_id: id, unit_id: FRIGATE.unit, heading: 90 });
  assert.ok(!faced.isError, textOf(faced));
  // Turned to the west, the static 120 m astern would stand 5 m past the edge.
  const whole = await savedMission(call, id, scratch);
  const r = await call("modify_unit", { mission_id: id, unit_id: FRIGATE.unit, heading: 270 });
  assert.equal(r.isError, true, textOf(r));
  assert.match(textOf(r), /Turning '[^']+' to heading 270 would put the unit 'Deck Static 1' of 'Deck Static 1', which goes with it, where Caucasus has no place for it: map x \S+, y \S+ lies more than 10000 km east or west of the map's central meridian, past which .* Nothing was changed\.$/);
  assert.deepEqual(await savedMission(call, id, scratch), whole);
  // Turned to the north, every static turns with it and the reply names them as move_group does.
  const turned = await call("modify_unit", { mission_id: id, unit_id: FRIGATE.unit, heading: 0 });
  assert.ok(!turned.isError, textOf(turned));
  assert.deepEqual(replyOf(turned), { unit_id: FRIGATE.unit, group_id: FRIGATE.group, updated: ["heading"], heading: 0,
    linked_statics_moved: DECK.map((_, i) => ({ group_id: 9101 + i, name: `Deck Static ${i + 1}` })) });
  for (const [i, offset] of DECK.entries()) {
    const unit = Object.values(replyOf(await call("get_group", { mission_id: id, group_id: 9101 + i })).units)[0];
    const want = onDeck({ ...position, heading: 0 }, offset);
    assert.ok(Math.hypot(unit.x - want.x, unit.y - want.y) < 1e-6, `Deck Static ${i + 1}: ${JSON.stringify([unit, want])}`);
  }
  const saved = await call("save_miz", { mission_id: id, path: join(scratch, "deck-statics-edge-saved.miz") });
  assert.ok(!saved.isError, textOf(saved));
});

test("clone_group of a ship copies the ship alone and names the statics on its deck and the flights on it that stay behind", async (t) => {
  if (!existsSync(fixture)) return t.skip("no shared fixture missions");
  const id = replyOf(await call("open_miz", { path: withDeckStatics(join(scratch, "deck-statics-cloned.miz")) })).mission_id;
  const groups = (await groupsOf(id)).length;
  const r = await call("clone_group", { mission_id: id, group_id: CARRIER.group });
  assert.ok(!r.isError, textOf(r));
  const made = replyOf(r);
  assert.equal((await groupsOf(id)).length, groups + 1);
  const source = replyOf(await call("get_group", { mission_id: id, group_id: CARRIER.group })).name;
  assert.equal(made.warnings.length, 1, JSON.stringify(made.warnings));
  assert.match(made.warnings[0], new RegExp(`^'${made.name}' is a copy of '${source}' alone, as the Mission Editor's paste ` +
    "copies a group: the 4 statics tied to its deck \\('Deck Static 1', 'Deck Static 2', 'Deck Static 3', 'Deck Static 4'\\) " +
    `and the 4 flights that start or land on it \\('[^)]+'\\) stay with '${source}'\\.`));
  // A ship that holds nothing: no warnings.
  const frigate = replyOf(await call("clone_group", { mission_id: id, group_id: FRIGATE.group }));
  assert.equal(frigate.warnings, undefined, JSON.stringify(frigate));
});
test("a clone of a flight that add_unit_to_group grew has one Link 16 flight lead, its first unit", async (t) => {
  const linked = join(sharedFixtures, "miz", "linked-trigger-zone.miz");
  if (!existsSync(linked)) return t.skip("no shared fixture missions");
  const id = replyOf(await call("open_miz", { path: linked })).mission_id;
  const grown = await call("add_unit_to_group", { mission_id: id, group_id: 1 });
  assert.ok(!grown.isError, textOf(grown));
  const copy = replyOf(await call("clone_group", { mission_id: id, group_id: 1 }));
  const target = join(scratch, "grown-clone.miz");
  const saved = await call("save_miz", { mission_id: id, path: target });
  assert.ok(!saved.isError, textOf(saved));
  const again = replyOf(await call("open_miz", { path: target })).mission_id;
  const raw = replyOf(await call("get_raw_lua", { mission_id: again, path: "coalition.blue.country[1].plane.group" }));
  const flights = raw.result ?? raw;
  for (const [gid, ids] of [[1, [1, replyOf(grown).added_unit_ids[0]]], [copy.group_id, copy.unit_ids]]) {
    const flight = Object.values(flights).find((g) => g.groupId === gid);
    const units = Object.values(flight.units);
    assert.deepEqual(units.map((u) => u.datalinks.Link16.settings.flightLead), [true, false], `group ${gid}`);
    for (const u of units)
      assert.deepEqual(Object.values(u.datalinks.Link16.network.teamMembers).map((m) => m.missionUnitId), ids, `group ${gid}`);
  }
});

const formation = join(sharedFixtures, "miz", "big-formation.miz");

test("an editor file's formation followers are cloned, moved and given their route back as air starts, their links kept", async (t) => {
  if (!existsSync(formation)) return t.skip("no shared fixture missions");
  const id = replyOf(await call("open_miz", { path: formation })).mission_id;
  const lead = async (gid) => Object.values(replyOf(await call("get_group", { mission_id: id, group_id: gid })).units)[0];
  const route = async (gid) => replyOf(await call("get_route", { mission_id: id, group_id: gid })).waypoints;
  // Groups 3 to 5 fly with the leader's aircraft, unit 2, from their waypoint 0 Turning Points.
  for (const gid of [3, 4, 5]) assert.equal((await route(gid))[0].linkUnit, 2, `group ${gid}`);
  const source = await lead(3);
  const clone = await call("clone_group", { mission_id: id, group_id: 3 });
  assert.ok(!clone.isError, textOf(clone));
  const made = replyOf(clone);
  assert.equal(made.start, undefined);
  const copy = await lead(made.group_id);
  assert.ok(Math.abs(copy.x - source.x) < 1e-6 && Math.abs(copy.y - source.y - 500) < 1e-6, JSON.stringify([source, copy]));
  assert.equal((await route(made.group_id))[0].linkUnit, 2);
  const placed = await call("clone_group", { mission_id: id, group_id: 4, offset_position: { x: source.x + 3000, y: source.y } });
  assert.ok(!placed.isError, textOf(placed));
  assert.equal((await route(replyOf(placed).group_id))[0].linkUnit, 2);
  const moved = await call("move_group", { mission_id: id, group_id: 5, position: { x: source.x - 3000, y: source.y } });
  assert.ok(!moved.isError, textOf(moved));
  assert.equal((await lead(5)).x, source.x - 3000);
  assert.equal((await route(5))[0].linkUnit, 2);
  // Its own route given back keeps the link, and nothing is said of it.
  const points = await route(3);
  const back = await call("set_route", { mission_id: id, group_id: 3, waypoints: points.map((p) => ({
    position: { x: p.x, y: p.y }, altitude_m: p.alt, speed_kmh: p.speed * 3.6, type: p.type })) });
  assert.ok(!back.isError, textOf(back));
  assert.equal((await route(3))[0].linkUnit, 2);
  assert.ok(!replyOf(back).warnings.some((w) => w.code === "formation_link_dropped"), JSON.stringify(replyOf(back).warnings));
  const checked = replyOf(await call("validate", { mission_id: id }));
  assert.deepEqual(checked.warnings.filter((w) => w.includes(" start in the air ")), []);
  const target = join(scratch, "formation-followers.miz");
  const saved = await call("save_miz", { mission_id: id, path: target });
  assert.ok(!saved.isError, textOf(saved));
  const again = replyOf(await call("open_miz", { path: target })).mission_id;
  for (const gid of [3, 4, 5, made.group_id])
    assert.equal(replyOf(await call("get_route", { mission_id: again, group_id: gid })).waypoints[0].linkUnit, 2, `group ${gid}`);
});

test("an editor-saved mission's new aircraft on a FARP name their pads and a tanker's copy names its TACAN channel", async (t) => {
  const source = join(sharedFixtures, "miz", "SierraHotel_Training_Mission_04.miz");
  if (!existsSync(source)) return t.skip("no shared fixture missions");
  const path = join(scratch, "sierra-pads.miz");
  copyFileSync(source, path);
  const id = replyOf(await call("open_miz", { path })).mission_id;
  // Groups 88 and 89 fill FARP Paris's pads 3 and 4; without them the pads are free.
  for (const gid of [88, 89]) {
    const gone = await call("delete_group", { mission_id: id, group_id: gid });
    assert.ok(!gone.isError, textOf(gone));
  }
  const parkingOf = async (unitId) => {
    for (const g of await groupsOf(id)) {
      if (g.category !== "helicopter") continue;
      const units = Object.values(replyOf(await call("get_group", { mission_id: id, group_id: g.group_id })).units ?? {});
      const u = units.find((x) => x.unitId === unitId);
      if (u) return Number(u.parking);
    }
    return null;
  };
  const grown = await call("add_unit_to_group", { mission_id: id, group_id: 28 });
  assert.ok(!grown.isError, textOf(grown));
  assert.deepEqual(replyOf(grown).allocated_parking, [3]);
  assert.equal(await parkingOf(replyOf(grown).added_unit_ids[0]), 3);
  const copy = await call("clone_group", { mission_id: id, group_id: 87 });
  assert.ok(!copy.isError, textOf(copy));
  assert.deepEqual(replyOf(copy).allocated_parking, [4]);
  assert.equal(await parkingOf(replyOf(copy).unit_ids[0]), 4);

  // The tanker's copy keeps its TACAN channel: the reply says what validate then says of the pair.
  const tanker = await call("clone_group", { mission_id: id, group_id: 154 });
  assert.ok(!tanker.isError, textOf(tanker));
  const made = replyOf(tanker);
  const checked = replyOf(await call("validate", { mission_id: id }));
  const pair = checked.warnings.filter((w) => w.includes("share TACAN channel") && w.includes(`"${made.name}"`));
  assert.ok(pair.length > 0, JSON.stringify(checked.warnings));
  for (const said of pair) assert.ok(made.warnings.includes(said), JSON.stringify(made.warnings));
});
