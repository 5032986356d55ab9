// End-to-end: a route point given back to set_route at its place is the same point whichever position form names
// it (get_route gives both x/y and lat/lon), a file's own arrival time given back is taken as read, and a landing
// whose height no terrain data gives says so, moved onto its airfield or not.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { makeScratch, serverEnv, connectClient, closeAll, session, savedMission, writeMissionFile, here,
  specOf } from "./support.mjs";

const gori = readFileSync(join(here, "..", "fixtures", "radio-altitude", "mission"), "utf8");

let scratch;
const clients = [];
let call, ok, refused;

before(async () => {
  scratch = makeScratch("wendral-e2e-given-back-");
  const c = await connectClient({ name: "wendral-e2e-given-back", env: serverEnv(scratch) });
  clients.push(c);
  ({ call, ok, refused } = session(c));
});

after(() => closeAll(clients, scratch));

let opened = 0;
async function open(text = gori) {
  const path = writeMissionFile(join(scratch, `given-back-${++opened}.miz`), text);
  return (await ok("open_miz", { path })).mission_id;
}

test("a stored radio point given back by x/y or by lat/lon keeps its reference and its cap; moved, it is a new point", async () => {
  // The helicopter's waypoint 2 stands 300 m RADIO.
  const held = (await ok("get_route", { mission_id: await open(), group_id: 1773 })).waypoints;
  assert.deepEqual([held[2].alt, held[2].alt_type], [300, "RADIO"]);
  const forms = {
    "x/y": (w, dx) => ({ x: w.x + dx, y: w.y }),
    "lat/lon": (w, dx) => ({ lat: w.lat + dx / 111000, lon: w.lon }),
  };
  const rows = [
    ["at its place under the cap", 0, 1000, null, [1000, "RADIO"]],
    ["at its place past the cap", 0, 2100, /^alt_type='RADIO' caps the altitude at 1200 m and 2100 m was given\. Nothing was changed\. Waypoint 2 holds its altitude in RADIO/, [300, "RADIO"]],
    ["moved 500 m", 500, 2100, null, [2100, "BARO"]],
  ];
  for (const [form, place] of Object.entries(forms)) {
    for (const [what, dx, alt, refusal, stored] of rows) {
      const mission_id = await open();
      const waypoints = held.map((w, i) => {
        const { alt_type, ...spec } = specOf(w, i);
        return { ...spec, position: place(w, i === 2 ? dx : 0), ...(i === 2 ? { altitude_m: alt } : {}) };
      });
      const before = await savedMission(call, mission_id, scratch);
      const args = { mission_id, group_id: 1773, waypoints };
      if (refusal) {
        await refused("set_route", args, refusal);
        assert.deepEqual(await savedMission(call, mission_id, scratch), before, `${form} ${what}`);
      } else {
        const r = await ok("set_route", args);
        // A point given back at its place keeps the times the file holds.
        if (dx === 0) assert.equal(r.retimed.count, 0, `${form} ${what}`);
      }
      const now = (await ok("get_route", { mission_id, group_id: 1773 })).waypoints;
      assert.deepEqual([now[2].alt, now[2].alt_type], stored, `${form} ${what}`);
      // Given back at its place, every point keeps the file's own x and y.
      for (const i of [0, 1, 3, 4]) assert.deepEqual([now[i].x, now[i].y], [held[i].x, held[i].y], `${form} ${what} ${i}`);
    }
  }
});

test("a file's own negative arrival time is given back as read; a negative one asked is refused", async () => {
  // The attack flight's waypoint 2 and the column's waypoint 1 hold -100, unfixed, as a file may.
  const text = gori.replace('["ETA"] = 25,', '["ETA"] = -100,').replace('["ETA"] = 180,', '["ETA"] = -100,');
  const mission_id = await open(text);
  for (const group_id of [1802, 1950]) {
    const read = (await ok("get_route", { mission_id, group_id })).waypoints;
    assert.ok(read.some((w) => w.ETA === -100), `${group_id}`);
    for (const alt_type of [true, false]) {
      const waypoints = read.map((w, i) => {
        const { alt_type: kept, ...spec } = specOf(w, i);
        return { ...spec, ...(alt_type ? { alt_type: kept } : {}), ...(i > 0 ? { ETA: w.ETA } : {}) };
      });
      const r = await ok("set_route", { mission_id, group_id, waypoints });
      assert.equal(r.retimed.count, 0, `${group_id}`);
      const now = (await ok("get_route", { mission_id, group_id })).waypoints;
      assert.deepEqual(now.map((w) => [w.ETA, w.ETA_locked]), read.map((w) => [w.ETA, w.ETA_locked]), `${group_id}`);
    }
  }
  // A time before the start that no point holds is refused, in the sentence the argument table gives.
  const read = (await ok("get_route", { mission_id, group_id: 1802 })).waypoints;
  const waypoints = read.map((w, i) => ({ ...specOf(w, i), ...(i === 3 ? { ETA: -50, speed_locked: false } : {}) }));
  await refused("set_route", { mission_id, group_id: 1802, waypoints }, /^waypoints\[3\]\.ETA must be 0 s or more, as a time after the mission start must be, not -50\.0\. Nothing was changed\.$/);
});

test("a landing at an airfield whose height no terrain data gives says it kept its altitude, moved or not", async () => {
  const mission_id = await open();
  const group_id = 1802;
  const kept = (r, index) => {
    const w = r.warnings.find((x) => x.code === "landing_altitude_kept");
    assert.ok(w, JSON.stringify(r.warnings));
    assert.equal(w.waypoint_index, index);
    assert.equal(w.altitude_m, r.waypoint?.alt ?? r.route?.[index].alt);
    assert.match(w.message, new RegExp(`^waypoint ${index}, a landing at Batumi, keeps its altitude of \\d+ m BARO: `));
    return w;
  };
  // Landed at Batumi, then an air point past it (the landing goes into the air, said), taken away, and the old
  // landing made one again where it stands: nothing moves, and the kept height is said.
  const landed = await ok("add_waypoint", { mission_id, group_id, position: { x: -355000, y: 617000 }, type: "Land", airdrome_id: 22 });
  kept(landed, 4);
  assert.ok(landed.warnings.some((w) => w.code === "landing_moved"));
  const past = await ok("add_waypoint", { mission_id, group_id, position: { x: -340000, y: 617000 }, index: 5 });
  assert.equal(past.warnings[0].code, "waypoint_left_the_ground");
  await ok("remove_waypoint", { mission_id, group_id, waypoint_index: 5 });
  const back = await ok("modify_waypoint", { mission_id, group_id, waypoint_index: 4, type: "Land", airdrome_id: 22 });
  assert.deepEqual([back.waypoint.alt, back.waypoint.alt_type], [2000, "BARO"]);
  assert.ok(!back.warnings.some((w) => w.code === "landing_moved"), JSON.stringify(back.warnings));
  kept(back, 4);
  // Given back to set_route as read, the landing keeps the altitude it holds there, and nothing more is said;
  // given elsewhere at another altitude, it is moved onto the field and the kept height is said again.
  const route = (await ok("get_route", { mission_id, group_id })).waypoints;
  const same = await ok("set_route", { mission_id, group_id, waypoints: route.map(specOf) });
  assert.ok(!same.warnings.some((w) => w.code === "landing_altitude_kept"), JSON.stringify(same.warnings));
  const elsewhere = route.map((w, i) => ({ ...specOf(w, i), ...(i === 4 ? { position: { x: w.x + 3000, y: w.y }, altitude_m: 1500 } : {}) }));
  const sent = await ok("set_route", { mission_id, group_id, waypoints: elsewhere });
  assert.equal(kept(sent, 4).altitude_m, 1500);
  assert.ok(sent.warnings.some((w) => w.code === "landing_moved"));
});
