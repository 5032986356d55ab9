// End-to-end: build_diagnostic_miz through the official MCP client, over every shared fixture mission and a new
// one, with its refusals; the source session, the session list and the temporary folder stay as they were.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { existsSync, mkdirSync, readdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { sharedFixtures, makeScratch, serverEnv, connectClient, closeAll, session } from "./support.mjs";

const mizDir = join(sharedFixtures, "miz");
const haveShared = existsSync(mizDir);
const fixtures = haveShared ? readdirSync(mizDir).filter((f) => f.endsWith(".miz")).sort() : [];

let scratch, client, tmp, home;
const { ok, refused } = session(() => client);

before(async () => {
  scratch = makeScratch("wendral-e2e-diag-");
  home = join(scratch, "home");
  tmp = join(scratch, "tmp");
  mkdirSync(tmp, { recursive: true });
  mkdirSync(join(home, "DCS", "Missions"), { recursive: true });
  client = await connectClient({ name: "wendral-e2e-diag", env: serverEnv(home, { TMPDIR: tmp }) });
});

after(() => closeAll([client], scratch));

const KEYS = ["output_path", "path_as_given", "resolved_path", "resolved_folder", "missions_folder",
  "missions_folder_note", "source_path", "drawing_layer", "drawing_count", "findings_summary", "notes"];
const PREFIXES = /^(GRP:|GRP_LBL:|ROUTE:|WP:|WP_LBL:|PROB:|PROB_LBL:|ZONE:|ZONE_LBL:|TRIG_SUMMARY$)/;

// What a caller can see of the source and the pool.
async function state(mission_id) {
  const info = await ok("get_mission_info", { mission_id });
  const sessions = await ok("list_sessions", {});
  const drawings = await ok("list_drawings", { mission_id });
  return { info, sessions, drawings };
}

// Builds the copy, reopens it and checks its overlay against the source's drawings.
async function buildAndReopen(mission_id, output_path) {
  const before = await state(mission_id);
  const r = await ok("build_diagnostic_miz", { mission_id, output_path });
  assert.deepEqual(Object.keys(r), KEYS);
  assert.equal(r.drawing_layer, "Author");
  assert.deepEqual(Object.keys(r.findings_summary), ["verdict", "error_count", "warning_count"]);
  assert.match(r.notes.at(-1), /^Triggers -- drew \d+ trigger zone\(s\)\./);
  assert.deepEqual(await state(mission_id), before, "the source and the session list are unchanged");
  assert.deepEqual(readdirSync(tmp), [], "no temporary file is left");

  const copy = (await ok("open_miz", { path: r.output_path })).mission_id;
  const drawn = await ok("list_drawings", { mission_id: copy });
  for (const [name, objects] of Object.entries(before.drawings.layers ?? {})) {
    if (name === "Author") continue;
    assert.deepEqual(drawn.layers[name], objects, `layer ${name}`);
  }
  const earlier = before.drawings.layers?.Author ?? [];
  const author = drawn.layers.Author;
  assert.deepEqual(author.slice(0, earlier.length), earlier);
  const overlay = author.slice(earlier.length);
  assert.equal(overlay.length, r.drawing_count);
  for (const d of overlay) assert.match(d.name, PREFIXES);
  await ok("close_miz", { mission_id: copy });
  return { r, overlay };
}

test("build_diagnostic_miz is listed after get_server_version in both modes", async () => {
  for (const args of [[], ["--read-only"]]) {
    const c = args.length
      ? await connectClient({ name: "wendral-e2e-diag-ro", args, env: serverEnv(join(scratch, "ro")) })
      : client;
    const names = (await c.listTools()).tools.map((t) => t.name);
    if (c !== client) await c.close();
    const at = names.indexOf("build_diagnostic_miz");
    assert.ok(at > 0);
    assert.equal(names[at - 1], "get_server_version");
    assert.equal(names[at + 1], "dcs_install_report");
  }
});

test("a new mission: refused without output_path, built with one", async () => {
  const { mission_id } = await ok("new_miz", { terrain: "Caucasus" });
  const before = await state(mission_id);
  await refused("build_diagnostic_miz", { mission_id },
    /^Source mission has no file path \(never saved\)\. Provide an explicit output_path to build_diagnostic_miz\.$/);
  assert.deepEqual(await state(mission_id), before);
  const { r } = await buildAndReopen(mission_id, join(scratch, "new", "fresh.miz"));
  assert.equal(r.source_path, null);
  assert.equal(r.output_path, join(scratch, "new", "fresh.miz"));
  assert.equal(r.findings_summary.verdict, "empty_mission");
  assert.equal(r.drawing_count, 0);
  assert.match(r.notes.at(-1), /^Triggers -- drew 0 trigger zone\(s\)\..* lists all 0 trigger\(s\) /);
  await ok("close_miz", { mission_id });
});

test("refusals leave the source, the pool and the temporary folder as they were", async () => {
  const { mission_id } = await ok("new_miz", { terrain: "Caucasus" });
  const saved = join(scratch, "src", "own.miz");
  await ok("save_miz", { mission_id, path: saved });
  const before = await state(mission_id);
  await refused("build_diagnostic_miz", { mission_id: "nope" }, /^mission_id 'nope' is not an open mission/);
  await refused("build_diagnostic_miz", { mission_id, output_path: saved },
    new RegExp("^output_path is the source mission's own file, .*own\\.miz; the diagnostic copy is never written " +
      "over it\\. Nothing was written\\.$"));
  await refused("build_diagnostic_miz", { mission_id, output_path: join(scratch, "src", ".", "own.miz") }, /own file/);
  const txt = join(scratch, "out", "report.txt");
  await refused("build_diagnostic_miz", { mission_id, output_path: txt },
    /^path must end in \.miz, the file a mission is saved as, not '.*report\.txt'\. Nothing was saved\.$/);
  assert.ok(existsSync(join(scratch, "out")), "the output folder stays");
  assert.ok(!existsSync(txt));
  await refused("build_diagnostic_miz", { mission_id, output_path: 5 });
  assert.deepEqual(await state(mission_id), before);
  assert.deepEqual(readdirSync(tmp), []);
  // Without output_path the copy goes beside the source; a second build replaces it.
  const first = (await buildAndReopen(mission_id, undefined)).r;
  assert.equal(first.output_path, join(scratch, "src", "own_diag.miz"));
  assert.equal(first.path_as_given, first.output_path);
  assert.equal(first.source_path, saved);
  // A bare file name goes into the Missions folder.
  const bare = (await buildAndReopen(mission_id, "review.miz")).r;
  assert.equal(bare.path_as_given, "review.miz");
  assert.equal(bare.resolved_folder, join(home, "DCS", "Missions"));
  await ok("close_miz", { mission_id });
});

test("every fixture mission gets a copy that reopens with its overlay after the Author layer's drawings",
  { skip: haveShared ? false : "shared fixtures not present" }, async () => {
    for (const f of fixtures) {
      const { mission_id } = await ok("open_miz", { path: join(mizDir, f) });
      const out = join(scratch, "fixtures", f.replace(/\.miz$/, "_diag.miz"));
      const { r, overlay } = await buildAndReopen(mission_id, out);
      const report = await ok("mission_report", { mission_id });
      assert.equal(r.findings_summary.verdict, report.verdict, f);
      assert.equal(r.findings_summary.error_count, report.issues.filter((i) => i.severity === "error").length, f);
      assert.equal(r.findings_summary.warning_count, report.issues.filter((i) => i.severity === "warning").length, f);
      if (f === "LUNA.miz") assert.ok(overlay.some((d) => d.name === "TRIG_SUMMARY"));
      await ok("close_miz", { mission_id });
    }
  });
