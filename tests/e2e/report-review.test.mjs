// End-to-end: what the diagnostic copy may write over, the mission report on a route it cannot measure, the order
// of tools/list and of validate's warnings, and the sentences that send a user somewhere, through the official
// MCP client on new missions (and the shared editor-saved missions where present).
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { createHash } from "node:crypto";
import { copyFileSync, existsSync, mkdirSync, readFileSync, readdirSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { here, sharedFixtures, makeScratch, serverEnv, connectClient, closeAll, session, textOf, unzipped, zip, missionSections } from "./support.mjs";

const triggerInstall = join(here, "..", "fixtures", "trigger-install");
const siteInstall = join(here, "..", "fixtures", "site-templates");
const luna = join(sharedFixtures, "miz", "LUNA.miz");

let scratch, client, sites;
const { call, ok, refused } = session(() => client);

// The environment of this file's server, also for a second server on the same user's folders.
function env() {
  return serverEnv(scratch, { DCS_INSTALL_PATH: triggerInstall, TMPDIR: join(scratch, "tmp"), WENDRAL_DATA_DIR: join(scratch, "terrain") });
}

before(async () => {
  scratch = makeScratch("wendral-e2e-report-review-");
  mkdirSync(join(scratch, "tmp"), { recursive: true });
  client = await connectClient({ name: "wendral-e2e-report-review", env: env() });
  sites = await connectClient({ name: "wendral-e2e-report-review-sites", env: serverEnv(join(scratch, "sites"), { DCS_INSTALL_PATH: siteInstall }) });
});

after(() => closeAll([client, sites], scratch));

// Every section a save writes, the drawings, the summary and the session list: the whole mission as a client sees it.
const SECTIONS = ["coalition", "coalitions", "triggers", "trig", "trigrules", "goals", "drawings", "weather", "date",
  "start_time", "maxDictId", "groundControl", "result", "map", "version", "requiredModules", "failures"];
async function wholeMission(mission_id) {
  const out = await missionSections(call, mission_id, SECTIONS);
  out.sessions = textOf(await call("list_sessions", {}));
  return out;
}

// A new Caucasus mission with a vehicle group on a three-point route through `middle` and one trigger, saved at
// `path`.
async function smallMission(path, middle = { x: -14000, y: 20000 }) {
  const { mission_id } = await ok("new_miz", { terrain: "Caucasus" });
  const group = await ok("add_vehicle_group", {
    mission_id, coalition: "blue", country: "USA", vehicle_type: "M-1 Abrams", name: "Convoy",
    position: { x: -15000, y: 20000 }, count: 2,
  });
  await ok("set_route", {
    mission_id, group_id: group.group_id,
    waypoints: [{ position: { x: -15000, y: 20000 } }, { position: middle },
      { position: { x: -13000, y: 20000 } }],
  });
  await ok("add_trigger", { mission_id, trigger_type: "once", comment: "T", conditions: [{ type: "TimeAfter", params: { seconds: 10 } }],
    actions: [{ type: "SetFlag", params: { flag: 1 } }] });
  if (path) await ok("save_miz", { mission_id, path });
  return { mission_id, group_id: group.group_id };
}

// A new mission saved at `path` whose Author layer holds a text box named `name`, with a trigger when asked.
async function lookAlike(path, name, withTrigger) {
  const { mission_id } = await ok("new_miz", { terrain: "Caucasus" });
  await ok("add_drawing_text_box", { mission_id, layer: "Author", position: { x: -15000, y: 20000 }, text: "alpha", name });
  if (withTrigger)
    await ok("add_trigger", { mission_id, trigger_type: "once", comment: "T", conditions: [{ type: "TimeAfter", params: { seconds: 10 } }],
      actions: [{ type: "SetFlag", params: { flag: 1 } }] });
  await ok("save_miz", { mission_id, path });
  await ok("close_miz", { mission_id });
}

const escape = (text) => text.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");
const KEEP = "The copy replaces only an earlier diagnostic copy, as the server wrote it\\. Choose another output_path, or " +
  "move that file away first\\. Nothing was written\\.$";
const notOurs = (target) => new RegExp(`^output_path names ${escape(target)}, which is already there and is not a diagnostic ` +
  "copy as this server wrote it \\(its bytes are those of no copy it has written: a file of the user's, or a copy changed " +
  "since\\), so it is not replaced\\. " + KEEP);

test("build_diagnostic_miz writes over an earlier copy only while its bytes are as the server wrote them", async () => {
  const { mission_id } = await smallMission(join(scratch, "src", "m.miz"));
  const out = join(scratch, "out");
  mkdirSync(join(out, "folder.miz"), { recursive: true });
  // Another mission, as the editor or save_miz wrote it; a file that is no mission; an empty one; missions of the
  // user's that only look like copies by their drawings' names.
  const other = await ok("new_miz", { terrain: "Caucasus" });
  await ok("save_miz", { mission_id: other.mission_id, path: join(out, "other.miz") });
  await ok("close_miz", { mission_id: other.mission_id });
  writeFileSync(join(out, "notes.miz"), "not a mission");
  writeFileSync(join(out, "empty.miz"), "");
  await lookAlike(join(out, "zone_box.miz"), "ZONE: alpha", false);
  await lookAlike(join(out, "summary_box.miz"), "TRIG_SUMMARY", true);
  await lookAlike(join(out, "marker_box.miz"), "GRP:Convoy", true);
  // A copy the user opened, edited and saved.
  const edited = join(out, "edited_diag.miz");
  await ok("build_diagnostic_miz", { mission_id, output_path: edited });
  const reopened = (await ok("open_miz", { path: edited })).mission_id;
  await ok("set_briefing", { mission_id: reopened, description: "my notes" });
  await ok("save_miz", { mission_id: reopened });
  await ok("close_miz", { mission_id: reopened });
  const names = ["other.miz", "notes.miz", "empty.miz", "zone_box.miz", "summary_box.miz", "marker_box.miz",
    "edited_diag.miz"];
  if (existsSync(luna)) {
    copyFileSync(luna, join(out, "LUNA.miz"));
    names.push("LUNA.miz");
  }
  const before = await wholeMission(mission_id);
  for (const name of names) {
    const target = join(out, name);
    const bytes = readFileSync(target);
    await refused("build_diagnostic_miz", { mission_id, output_path: target }, notOurs(target));
    assert.deepEqual(readFileSync(target), bytes, name);
    assert.deepEqual(await wholeMission(mission_id), before, name);
  }
  const folder = join(out, "folder.miz");
  await refused("build_diagnostic_miz", { mission_id, output_path: folder },
    new RegExp(`^output_path names ${escape(folder)}, which is already there and is a folder, not a diagnostic copy, so it ` +
      "is not replaced\\. " + KEEP));
  assert.deepEqual(readdirSync(folder), []);
  assert.deepEqual(await wholeMission(mission_id), before);

  // A copy, then a second build over it: the second names the first.
  const target = join(out, "m_diag.miz");
  const first = await ok("build_diagnostic_miz", { mission_id, output_path: target });
  assert.equal(first.replaced_existing_file, undefined);
  const size = readFileSync(target).length;
  const second = await ok("build_diagnostic_miz", { mission_id, output_path: target });
  assert.equal(second.output_path, target);
  assert.deepEqual(Object.keys(second.replaced_existing_file), ["path", "size_bytes", "modified"]);
  assert.equal(second.replaced_existing_file.path, target);
  assert.equal(second.replaced_existing_file.size_bytes, size);
  assert.deepEqual(Object.keys(second).slice(0, -1), Object.keys(first));
  // The copy beside the source, made twice without output_path.
  await ok("build_diagnostic_miz", { mission_id });
  const again = await ok("build_diagnostic_miz", { mission_id });
  assert.equal(again.replaced_existing_file.path, join(scratch, "src", "m_diag.miz"));
  assert.deepEqual(await wholeMission(mission_id), before);

  // Rebuilt after the source changed, after a restart of the server, and for missions with little or nothing to
  // draw: each copy replaced names the one before, and reopens with the new overlay.
  const rebuilt = async (s, id, output_path, groups) => {
    const r = await s.ok("build_diagnostic_miz", { mission_id: id, output_path });
    assert.equal(r.replaced_existing_file?.path, output_path);
    const copy = (await s.ok("open_miz", { path: output_path })).mission_id;
    const author = (await s.ok("list_drawings", { mission_id: copy })).layers.Author ?? [];
    assert.equal(author.length, r.drawing_count);
    assert.deepEqual(author.filter((d) => d.name.startsWith("GRP:")).map((d) => d.name), groups);
    await s.ok("close_miz", { mission_id: copy });
  };
  const { group_id } = (await ok("list_groups", { mission_id })).result.find((g) => g.name === "Convoy");
  await ok("modify_group", { mission_id, group_id, name: "Renamed" });
  await rebuilt({ ok }, mission_id, target, ["GRP:Renamed"]);
  await ok("close_miz", { mission_id });
  const restarted = await connectClient({ name: "wendral-e2e-report-review-restarted", env: env() });
  try {
    const s = session(restarted);
    const id = (await s.ok("open_miz", { path: join(scratch, "src", "m.miz") })).mission_id;
    await rebuilt(s, id, target, ["GRP:Convoy"]);
    await s.ok("close_miz", { mission_id: id });
  } finally {
    await restarted.close();
  }

  // A mission without triggers has no summary block, and one with nothing at all draws nothing.
  const quiet = await ok("new_miz", { terrain: "Caucasus" });
  await ok("add_vehicle_group", { mission_id: quiet.mission_id, coalition: "blue", country: "USA",
    vehicle_type: "M-1 Abrams", name: "Quiet", position: { x: -15000, y: 20000 } });
  const quietCopy = join(out, "quiet_diag.miz");
  await ok("build_diagnostic_miz", { mission_id: quiet.mission_id, output_path: quietCopy });
  await rebuilt({ ok }, quiet.mission_id, quietCopy, ["GRP:Quiet"]);
  await ok("close_miz", { mission_id: quiet.mission_id });
  const blank = await ok("new_miz", { terrain: "Caucasus" });
  await ok("save_miz", { mission_id: blank.mission_id, path: join(out, "blank.miz") });
  const blankCopy = join(out, "blank_diag.miz");
  assert.equal((await ok("build_diagnostic_miz", { mission_id: blank.mission_id })).drawing_count, 0);
  await rebuilt({ ok }, blank.mission_id, blankCopy, []);
  await ok("close_miz", { mission_id: blank.mission_id });
});

test("the record of the server's copies: damaged lines are passed over, an unreadable record knows no copy", async () => {
  const { mission_id, group_id } = await smallMission(join(scratch, "rec", "m.miz"));
  const target = join(scratch, "rec", "m_diag.miz");
  await ok("build_diagnostic_miz", { mission_id });
  const record = join(scratch, "wendral", "diagnostic-copies.txt");
  const digest = createHash("sha256").update(readFileSync(target)).digest("hex");
  const lines = readFileSync(record, "utf8").split("\n");
  assert.equal(lines.at(-1), "");
  assert.equal(lines.at(-2), digest, "the newest copy is the record's last line");
  assert.ok(lines.slice(0, -1).every((l) => /^[0-9a-f]{64}$/.test(l)));
  // Lines that are no digest beside the copy's own: the copy is still known. The mission changes first, so that
  // the new copy's bytes differ from the first's whatever the clock its archive entries take: the record then
  // holds the first copy's digest, its one whole line, and the new copy's after it.
  writeFileSync(record, `garbage\n${digest.toUpperCase()}\n\n${digest}\r\nzz\n`);
  await ok("modify_group", { mission_id, group_id, name: "Convoy 2" });
  assert.ok((await ok("build_diagnostic_miz", { mission_id })).replaced_existing_file);
  const rebuilt = createHash("sha256").update(readFileSync(target)).digest("hex");
  assert.notEqual(rebuilt, digest);
  assert.deepEqual(readFileSync(record, "utf8"), `${digest}\n${rebuilt}\n`);
  // A record that cannot be read (a folder stands there): no copy is known, the copy is refused and kept, and
  // the server goes on.
  rmSync(record);
  mkdirSync(record);
  const bytes = readFileSync(target);
  await refused("build_diagnostic_miz", { mission_id }, notOurs(target));
  assert.deepEqual(readFileSync(target), bytes);
  const elsewhere = join(scratch, "rec", "elsewhere.miz");
  await ok("build_diagnostic_miz", { mission_id, output_path: elsewhere });
  assert.ok(existsSync(elsewhere));
  rmSync(record, { recursive: true });
  await ok("close_miz", { mission_id });
});

test("the report names a route with a waypoint without a position as an error, naming the group and the waypoint, and answers", async () => {
  const saved = join(scratch, "placed.miz");
  const { mission_id } = await smallMission(saved, { x: -14321, y: -54321 });
  const clean = await ok("mission_report", { mission_id });
  assert.ok(!clean.issues.some((i) => i.check.startsWith("wp_")), JSON.stringify(clean.issues));
  await ok("close_miz", { mission_id });
  // The file again, its waypoint 1 without x and y (the editor never writes one; a hand edit or another tool may).
  const members = unzipped(saved).map(([name, text]) =>
    [name, name === "mission" ? text.replace(/\s*\["x"\]=-14321\.0,?/, "").replace(/\s*\["y"\]=-54321\.0,?/, "") : text]);
  assert.notEqual(members.find(([n]) => n === "mission")[1], unzipped(saved).find(([n]) => n === "mission")[1]);
  const unplaced = join(scratch, "unplaced.miz");
  writeFileSync(unplaced, zip(members));
  const id = (await ok("open_miz", { path: unplaced })).mission_id;
  const before = await wholeMission(id);
  const want = /^The group "Convoy" \(blue vehicle group\) holds waypoint 1 with no position \(no x and y that are numbers\), so the lengths of its route, and the route's timing rules, cannot be measured\. Remove the waypoint with remove_waypoint, or give the whole route with set_route\.$/;
  for (const detail of ["summary", "full"]) {
    const report = await ok("mission_report", { mission_id: id, detail });
    const named = report.issues.filter((i) => i.check === "wp_no_position");
    assert.equal(named.length, 1, JSON.stringify(report.issues));
    assert.equal(named[0].severity, "error");
    assert.match(named[0].message, want);
    assert.equal(report.verdict, "errors");
    // Its other checks still answer: the counts are there.
    assert.ok(report.stats.group_count >= 1);
  }
  const validated = await ok("validate", { mission_id: id });
  assert.equal(validated.ok, false);
  assert.ok(validated.errors.some((e) => want.test(e)), JSON.stringify(validated.errors));
  const copy = await ok("build_diagnostic_miz", { mission_id: id, output_path: join(scratch, "unplaced_diag.miz") });
  assert.equal(copy.findings_summary.verdict, "errors");
  assert.ok(existsSync(join(scratch, "unplaced_diag.miz")));
  assert.deepEqual(await wholeMission(id), before);
  // get_route gives that waypoint no latitude and longitude (the map's origin is not where it is); the others keep theirs.
  const group_id = (await ok("list_groups", { mission_id: id })).result.find((g) => g.name === "Convoy").group_id;
  const route = JSON.stringify(await ok("get_route", { mission_id: id, group_id }));
  assert.equal((route.match(/"lat":/g) ?? []).length, 2, route.slice(0, 2000));
  // Without it, the route reads again.
  await ok("remove_waypoint", { mission_id: id, group_id, waypoint_index: 1 });
  await ok("mission_report", { mission_id: id });
  await ok("close_miz", { mission_id: id });
});

test("tools/list has create_farp before add_template_group; the unknown-template and unknown-radar refusals end without a closing sentence", async () => {
  const names = (await sites.listTools()).tools.map((t) => t.name);
  const at = ["create_ewr", "create_farp", "add_template_group"].map((n) => names.indexOf(n));
  assert.deepEqual(at, [at[0], at[0] + 1, at[0] + 2], JSON.stringify(at));
  const s = session(sites);
  const { mission_id } = await s.ok("new_miz", { terrain: "Caucasus" });
  const site = { mission_id, coalition: "blue", country: "USA", name: "Battery", position: { x: -15000, y: 20000 } };
  const before = await (async () => textOf(await s.call("get_raw_lua", { mission_id, path: "coalition" })))();
  await s.refused("create_hawk_site", { ...site, template: "Nope" },
    /^No Mission Editor template named 'Nope'\. \d+ are loaded \(\d+ shipped, \d+ your own\)\. A template you saved in the editor under a SHIPPED name, and different from DCS's, loads as '<name>-copy' -- that is what the editor's own picker shows\. Nothing was changed\.$/);
  await s.refused("create_ewr", { ...site, radar_type: "55g6 ewr" },
    /^Unknown radar_type '55g6 ewr'\. Must be one of: '1L13 EWR', '55G6 EWR', 'Dog Ear radar', 'FPS-117', 'FPS-117 Dome', 'P14_SR', 'p-19 s-125 sr'\. Nothing was changed\.$/);
  assert.equal(textOf(await s.call("get_raw_lua", { mission_id, path: "coalition" })), before);
});

test("the attrition goal names mission_report for a stale set, and the missing-terrain sentence says how to install", async () => {
  const tools = (await client.listTools()).tools;
  const attrition = tools.find((t) => t.name === "add_coalition_attrition_goal").description;
  assert.match(attrition, /can leave a trigger pointing at nothing, which mission_report flags\./);
  assert.doesNotMatch(attrition, /validate/);
  // Without a terrain service address the pack manager cannot download, so the pack maker comes first; with one,
  // the pack manager's install.
  const unavailable = "Land and water are checked from the map's shipped shoreline; elevation, slope and " +
    "line-of-sight checks need the terrain pack and are skipped. To fix: run ";
  const inUse = "; the running server uses the pack as soon as it is installed, without a restart.";
  const advice = {
    unset: (map) => `Terrain data for ${map} is not installed. ${unavailable}"tools/make_terrain_pack ${map}" in ` +
      `wendral's project folder, which makes an approximate pack from public data ("wendral terrain install ${map}" ` +
      `downloads one only from a terrain service, and no service address is set in WENDRAL_SERVICE_URL)${inUse}`,
    set: (map) => `Terrain data for ${map} is not installed. ${unavailable}"wendral terrain install ${map}" (or ` +
      `"tools/make_terrain_pack ${map}", which makes an approximate pack from public data)${inUse}`,
  };
  const opened = existsSync(luna) ? [luna] : [];
  for (const [what, address] of [["unset", undefined], ["set", "http://127.0.0.1:9"]]) {
    const c = await connectClient({ name: `wendral-e2e-report-review-${what}`,
      env: serverEnv(join(scratch, what), { DCS_INSTALL_PATH: triggerInstall, WENDRAL_SERVICE_URL: address }) });
    try {
      const s = session(c);
      const made = await s.ok("new_miz", { terrain: "Caucasus" });
      assert.equal(made.mission.terrain_data.message, advice[what]("Caucasus"), what);
      // A placement's terrain block and the mission report give the same sentence.
      const placed = await s.ok("add_vehicle_group", { mission_id: made.mission_id, name: "Armour", coalition: "blue",
        country: "USA", vehicle_type: "M-1 Abrams", position: { x: -281000, y: 646000 } });
      assert.deepEqual(placed.terrain.warnings, [advice[what]("Caucasus")], what);
      const report = await s.ok("mission_report", { mission_id: made.mission_id });
      assert.deepEqual(report.issues.filter((i) => i.check === "terrain_data_missing").map((i) => i.message),
        [advice[what]("Caucasus")], what);
      for (const path of opened) {
        const file = await s.ok("open_miz", { path });
        assert.equal(file.mission.terrain_data.message, advice[what](file.mission.theater), `${what} ${path}`);
      }
    } finally {
      await c.close();
    }
  }
});
