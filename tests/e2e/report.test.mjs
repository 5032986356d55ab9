// End-to-end: mission_report through the official MCP client, over every shared fixture mission and a new one,
// with its refusals; the report never changes the mission.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { existsSync, readdirSync } from "node:fs";
import { join } from "node:path";
import { sharedFixtures, makeScratch, serverEnv, connectClient, closeAll, session, writeMissionFile,
  groupMission } from "./support.mjs";

const mizDir = join(sharedFixtures, "miz");
const haveShared = existsSync(mizDir);
const fixtures = haveShared ? readdirSync(mizDir).filter((f) => f.endsWith(".miz")).sort() : [];

let scratch, client;
const { ok, refused } = session(() => client);

before(async () => {
  scratch = makeScratch("wendral-e2e-report-");
  client = await connectClient({ name: "wendral-e2e-report", env: serverEnv(join(scratch, "home")) });
});

after(() => closeAll([client], scratch));

const FIVE = ["verdict", "theater", "detail", "issues", "stats"];
const STATS = ["group_count", "unit_count", "groups_by_category", "trigger_count", "zone_count", "goal_count",
  "resource_count"];

function checkShape(r, detail) {
  assert.deepEqual(Object.keys(r), detail === "full" ? [...FIVE, "triggers", "groups", "goals"] : FIVE);
  assert.ok(["clean", "warnings", "errors", "empty_mission"].includes(r.verdict));
  assert.equal(r.detail, detail);
  assert.deepEqual(Object.keys(r.stats), STATS);
  for (const i of r.issues) assert.deepEqual(Object.keys(i).slice(0, 3), ["severity", "check", "message"]);
  if (detail === "full") {
    r.triggers.forEach((t, i) => {
      assert.deepEqual(Object.keys(t), ["trigger_index", "decoded"]);
      assert.equal(t.trigger_index, i);
      assert.doesNotMatch(t.decoded, /^\(decode error/);
    });
    for (const g of r.groups) assert.deepEqual(Object.keys(g), ["id", "name", "category", "coalition", "unit_count"]);
    for (const g of r.goals) assert.deepEqual(Object.keys(g), ["side", "index", "score", "conditions"]);
    assert.equal(r.groups.length, Object.values(r.stats.groups_by_category).reduce((a, b) => a + b, 0));
    assert.equal(r.triggers.length, r.stats.trigger_count);
  }
}

test("mission_report is listed in both modes", async () => {
  assert.ok((await client.listTools()).tools.some((t) => t.name === "mission_report"));
  const ro = await connectClient({ name: "wendral-e2e-report-ro", args: ["--read-only"], env: serverEnv(join(scratch, "ro")) });
  const tools = (await ro.listTools()).tools;
  await ro.close();
  const tool = tools.find((t) => t.name === "mission_report");
  assert.ok(tool);
  // The count it opens with is the number of checks it lists: 1 to the last, with the lettered ones beside them.
  const count = Number(tool.description.match(/^Comprehensive read-only mission analysis with (\d+) checks\./)?.[1]);
  const listed = new Set();
  for (const [, from, letter, to] of tool.description.matchAll(/(?:Checks: |; )(\d+)([a-z]?)(?:-(\d+))? (?!km\b|m\b)/g))
    for (let n = Number(from); n <= Number(to ?? from); n++) listed.add(`${n}${letter}`);
  const numbered = [...listed].filter((n) => /^\d+$/.test(n)).map(Number).sort((a, b) => a - b);
  assert.deepEqual(numbered, numbered.map((_, i) => i + 1));
  assert.equal(count, listed.size, [...listed].join(" "));
});

test("a new mission reports empty_mission and stays unsaved-free", async () => {
  const { mission_id } = await ok("new_miz", { terrain: "Caucasus" });
  const before = await ok("get_mission_info", { mission_id });
  const r = await ok("mission_report", { mission_id, detail: "full" });
  checkShape(r, "full");
  assert.equal(r.verdict, "empty_mission");
  assert.equal(r.theater, "Caucasus");
  assert.deepEqual(r.groups, []);
  assert.ok(r.issues.some((i) => i.check === "empty_mission"));
  assert.deepEqual(await ok("get_mission_info", { mission_id }), before);
});

test("bad input is refused and changes nothing", async () => {
  const { mission_id } = await ok("new_miz", { terrain: "Caucasus" });
  const before = await ok("get_mission_info", { mission_id });
  assert.equal(await refused("mission_report", { mission_id, detail: "brief" }),
    "detail must be 'summary' or 'full'; got 'brief'. Valid values: 'summary', 'full'.");
  // The detail check comes before the session is looked up.
  assert.equal(await refused("mission_report", { mission_id: "nope", detail: "brief" }),
    "detail must be 'summary' or 'full'; got 'brief'. Valid values: 'summary', 'full'.");
  await refused("mission_report", { mission_id: "nope" }, /is not an open mission/);
  await refused("mission_report", { mission_id, slope_threshold_deg: 91 });
  await refused("mission_report", { mission_id, slope_threshold_deg: -1 });
  await refused("mission_report", { mission_id, slope_threshold_deg: "steep" });
  assert.deepEqual(await ok("get_mission_info", { mission_id }), before);
});

test("every fixture mission reports, twice equal and equal after save and reopen", { skip: !haveShared && "no shared fixtures" }, async () => {
  for (const file of fixtures) {
    const { mission_id } = await ok("open_miz", { path: join(mizDir, file) });
    const sessions = await ok("list_sessions", {});
    const full = await ok("mission_report", { mission_id, detail: "full" });
    checkShape(full, "full");
    assert.deepEqual(await ok("mission_report", { mission_id, detail: "full" }), full, file);
    const summary = await ok("mission_report", { mission_id });
    checkShape(summary, "summary");
    assert.deepEqual(summary.issues, full.issues, file);
    assert.equal((await ok("get_mission_info", { mission_id })).dirty, false, file);
    assert.deepEqual(await ok("list_sessions", {}), sessions, file);
    const target = join(scratch, file);
    await ok("save_miz", { mission_id, path: target });
    const again = (await ok("open_miz", { path: target })).mission_id;
    assert.deepEqual(await ok("mission_report", { mission_id: again, detail: "full" }), full, `${file} after save`);
    if (file === "g-effect-game.miz") assert.equal(full.verdict, "empty_mission");
    if (file === "a_out_picture.miz") {
      assert.equal(full.verdict, "warnings", JSON.stringify(full.issues));
      assert.ok(full.triggers.some((t) => /PictureToAll\(file=/.test(t.decoded)), JSON.stringify(full.triggers));
    }
  }
});

test("set_route carries its own group's derived-speed findings, validate the groups off the map", async () => {
  const { mission_id } = await ok("new_miz", { terrain: "Caucasus" });
  const flight = (name) => ok("create_cap_flight_v2", { mission_id, name, aircraft_type: "FA-18C_hornet",
    coalition: "blue", country: "USA", airdrome_id: 22, count: 1 });
  const fast = (x) => [
    { position: { x, y: 600000 }, altitude_m: 5000 },
    { position: { x: x + 50000, y: 600000 }, altitude_m: 5000, speed_locked: false },
    { position: { x: x + 100000, y: 600000 }, altitude_m: 5000, ETA: 60, speed_locked: false },
  ];
  const first = await flight("First"), second = await flight("Second");
  await ok("set_route", { mission_id, group_id: first.group_id, waypoints: fast(-300000) });
  const set = await ok("set_route", { mission_id, group_id: second.group_id, waypoints: fast(-310000) });
  const derived = set.warnings.filter((w) => w.code === "derived_speed_above_maximum");
  assert.deepEqual(derived.map((w) => Object.keys(w)), [["code", "message"], ["code", "message"]]);
  for (const w of derived) assert.match(w.message, /^group "Second" waypoint [12] has an unlocked speed/);
  const report = await ok("mission_report", { mission_id });
  assert.equal(report.issues.filter((i) => i.check === "derived_speed_above_maximum").length, 4);
  assert.equal(report.verdict, "warnings");

  // No tool puts a unit that far off the map's area: a file holds it.
  const swapped = (await ok("open_miz", { path: writeMissionFile(join(scratch, "swapped.miz"),
    groupMission(["600000"], { name: "Swapped", y: 250000 })) })).mission_id;
  const v = await ok("validate", { mission_id: swapped });
  assert.ok(v.warnings.some((w) => /^Group "Swapped" is \d+ km outside the map: its start lies beyond/.test(w)),
    JSON.stringify(v.warnings));
  const off = (await ok("mission_report", { mission_id: swapped })).issues.filter((i) => i.check === "off_map");
  assert.deepEqual(off.map((i) => Object.keys(i)), [["severity", "check", "message", "x", "y", "group_name"]]);
});
