// End-to-end: the install, version and guide tools answer a real MCP client in both modes: the install report
// from the variable, a stored path, a loopback terrain catalogue and an unreachable one; naming and forgetting
// the install, across server runs; the mod-export hook with and without a profile; the build fingerprint.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { createHash } from "node:crypto";
import { createServer } from "node:http";
import { existsSync, mkdirSync, readFileSync, realpathSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { binary, sharedFixtures, makeScratch, serverEnv, connectClient, closeAll, session, missionSections, unzipped } from "./support.mjs";

let scratch;
const clients = [];

before(() => {
  scratch = makeScratch("wendral-e2e-install-");
});
after(() => closeAll(clients, scratch));

// A server whose user folders are under `home` (no install, no profile, no terrain service unless given).
async function serve(home, extra = {}, args = []) {
  mkdirSync(home, { recursive: true });
  const env = serverEnv(home, {
    USERPROFILE: home, HOME: home, DCS_SAVED_GAMES: undefined, DCS_INSTALL_PATH: undefined,
    WENDRAL_SERVICE_URL: undefined, WENDRAL_MOD_EXPORT: undefined, WENDRAL_DATA_DIR: join(home, "store"), ...extra,
  });
  const client = await connectClient({ name: "wendral-e2e-install", env, args });
  clients.push(client);
  return session(client);
}

const install = (root) => {
  mkdirSync(join(root, "CoreMods", "aircraft"), { recursive: true });
  return root;
};
const reportKeys = ["install", "capabilities", "degraded", "dcs_version", "countries", "mods", "terrain_packs"];
const ours = ["mission_authoring_guide", "get_server_version", "build_diagnostic_miz", "dcs_install_report",
  "install_mod_export", "remove_mod_export", "set_dcs_install_path", "forget_dcs_install_path"];

test("both modes list the tools in order, and a read-only server names and forgets an install", async () => {
  for (const args of [[], ["--read-only"]]) {
    const home = join(scratch, `modes${args.length}`);
    const { ok } = await serve(home, {}, args);
    const { tools } = await clients.at(-1).listTools();
    const names = tools.map((t) => t.name);
    const at = names.indexOf(ours[0]);
    assert.deepEqual(names.slice(at, at + ours.length), ours, args.join(" "));
    const root = install(join(home, "DCS World"));
    const set = await ok("set_dcs_install_path", { path: root });
    assert.deepEqual(Object.keys(set), ["stored", "file", ...reportKeys]);
    assert.equal(set.install.source, "stored path");
    assert.equal(readFileSync(join(home, "wendral", "dcs-install-path.txt"), "utf8"), root);
    const forgot = await ok("forget_dcs_install_path", {});
    assert.deepEqual(Object.keys(forgot), ["had_stored_path", ...reportKeys]);
    assert.equal(forgot.had_stored_path, true);
    assert.equal(forgot.install.path, null);
  }
});

test("the stored path outlives the server run, the variable outranks it, and refusals store nothing", async () => {
  const home = join(scratch, "stored");
  const root = install(join(home, "Games", "DCS World"));
  const first = await serve(home);
  const none = await first.ok("dcs_install_report", {});
  assert.deepEqual(Object.keys(none), reportKeys);
  assert.equal(none.install.path, null);
  assert.equal(none.degraded, null);
  assert.equal(none.dcs_version.installed, null);
  assert.equal(none.terrain_packs.checked, false);

  assert.equal(await first.refused("set_dcs_install_path", { path: "   " }),
    "path is empty. Give the DCS World folder -- the one that CONTAINS CoreMods, usually named 'DCS World'. " +
    "Nothing was stored.");
  const notInstall = join(home, "Games");
  assert.equal(await first.refused("set_dcs_install_path", { path: notInstall }),
    `'${notInstall}' does not look like a DCS World install: no CoreMods\\aircraft directory inside it. Point me at ` +
    "the folder that CONTAINS CoreMods -- usually named 'DCS World'.");
  assert.equal(existsSync(join(home, "wendral", "dcs-install-path.txt")), false);
  const set = await first.ok("set_dcs_install_path", { path: ` ${root} ` });
  assert.equal(set.stored, root);

  // A later run reads the stored path; the variable outranks it.
  const second = await serve(home);
  const report = await second.ok("dcs_install_report", {});
  assert.equal(report.install.path, root);
  assert.equal(report.install.source, "stored path");
  assert.ok(Array.isArray(report.degraded));
  const byEnv = install(join(home, "Other DCS"));
  const third = await serve(home, { DCS_INSTALL_PATH: byEnv });
  const outranked = await third.ok("set_dcs_install_path", { path: root });
  assert.equal(outranked.install.source, "DCS_INSTALL_PATH environment variable");
  assert.equal(outranked.install.path, byEnv);
  const version = await third.ok("get_server_version", {});
  assert.equal(version.dcs_install, byEnv);
  assert.equal(version.dcs_install_error, undefined);

  const forgot = await second.ok("forget_dcs_install_path", {});
  assert.equal(forgot.had_stored_path, true);
  assert.equal(forgot.install.path, null);
  assert.equal((await second.ok("forget_dcs_install_path", {})).had_stored_path, false);
});

test("a refusal that sends the user to set_dcs_install_path is answered by it, without a restart", async () => {
  const home = join(scratch, "remedy");
  const { ok, refused } = await serve(home);
  const id = (await ok("new_miz", { terrain: "Caucasus" })).mission_id;
  const missing = await refused("set_weather", { mission_id: id, preset: "Nowhere" });
  assert.match(missing, /Call set_dcs_install_path with the DCS World folder .* dcs_install_report shows every place I looked\./);
  const root = install(join(home, "DCS World"));
  const set = await ok("set_dcs_install_path", { path: root });
  const row = set.capabilities.find((c) => c.name === "weather_preset_catalogue");
  assert.equal(row.present, false);
  assert.ok(set.degraded.includes("weather_preset_catalogue"));
  const partial = await refused("set_weather", { mission_id: id, preset: "Nowhere" });
  assert.match(partial, new RegExp(`Your DCS World install at ${root.replace(/[.*+?^${}()|[\]\\]/g, "\\$&")} does not have`));
  assert.match(partial, /dcs_install_report lists what this install can and cannot answer\./);
  mkdirSync(join(root, "MissionEditor", "data", "scripts", "weather"), { recursive: true });
  const report = await ok("dcs_install_report", {});
  assert.equal(report.capabilities.find((c) => c.name === "weather_preset_catalogue").present, true);
  assert.match(await refused("set_weather", { mission_id: id, preset: "Nowhere" }), /is not one of DCS's weather presets/);
});

test("the install report judges packs against a loopback catalogue, and an unreachable one is not all current", async () => {
  const home = join(scratch, "packs");
  mkdirSync(join(home, "store"), { recursive: true });
  writeFileSync(join(home, "store", "Caucasus.dat"), "grid");
  const seen = [];
  const http = createServer((req, res) => {
    seen.push(req.url);
    res.writeHead(200, { "content-type": "application/json" });
    res.end(JSON.stringify({ terrains: [{ name: "Caucasus", version: "3", sha256: "ab" }] }));
  });
  await new Promise((resolve) => http.listen(0, "127.0.0.1", resolve));
  const port = http.address().port;
  try {
    const { ok } = await serve(home, { WENDRAL_SERVICE_URL: `http://127.0.0.1:${port}` });
    const packs = (await ok("dcs_install_report", {})).terrain_packs;
    assert.equal(packs.checked, true);
    assert.deepEqual(packs.packs.map((p) => [p.name, p.state]), [["Caucasus", "unknown"]]);
    assert.deepEqual(packs.not_recorded, ["Caucasus"]);
    // One catalogue request (the start-up release check asks the same service for its own address).
    assert.equal(seen.filter((url) => url.startsWith("/v1/terrains?client=")).length, 1, seen.join(" "));
  } finally {
    await new Promise((resolve) => http.close(resolve));
  }
  // The port is closed now: nothing answers there.
  const { ok } = await serve(home, { WENDRAL_SERVICE_URL: `http://127.0.0.1:${port}` });
  const packs = (await ok("dcs_install_report", {})).terrain_packs;
  assert.equal(packs.checked, false);
  assert.match(packs.why, /^NetworkError: /);
  assert.deepEqual(packs.packs.map((p) => p.name), ["Caucasus"]);
  const version = await ok("get_server_version", {});
  assert.equal(version.terrain_packs, 1);
  assert.deepEqual(version.terrain_packs_installed, ["Caucasus"]);
});

test("the mod-export tools need a profile, then write and remove the hook and on request the export", async () => {
  const bare = await serve(join(scratch, "noprofile"));
  const sentence = "Your DCS Saved Games folder was not found, so there is nowhere to put the export script. Start " +
    "DCS once (it creates the folder), or set DCS_SAVED_GAMES to it. Nothing was written.";
  assert.equal(await bare.refused("install_mod_export", {}), sentence);
  assert.equal(await bare.refused("remove_mod_export", { delete_export: true }), sentence);

  const home = join(scratch, "profile");
  const profile = join(home, "Saved Games", "DCS");
  mkdirSync(join(profile, "Config"), { recursive: true });
  const { ok, refused } = await serve(home, { DCS_SAVED_GAMES: profile });
  const made = await ok("install_mod_export", {});
  assert.deepEqual(Object.keys(made), ["installed", "export", "next", "mods"]);
  assert.equal(made.installed, join(profile, "Scripts", "Hooks", "wendral_mod_export.lua"));
  assert.equal(made.export, join(profile, "wendral", "mod-export.json"));
  assert.ok(existsSync(made.installed));
  assert.equal(made.mods.state, "none");
  const gone = await ok("remove_mod_export", {});
  assert.deepEqual(gone, { script_removed: true, export_deleted: false, mods: gone.mods });
  assert.equal(existsSync(made.installed), false);
  mkdirSync(join(profile, "wendral"), { recursive: true });
  writeFileSync(made.export, "{}");
  const deleted = await ok("remove_mod_export", { delete_export: true });
  assert.equal(deleted.script_removed, false);
  assert.equal(deleted.export_deleted, true);
  assert.equal(existsSync(made.export), false);
  assert.match(await refused("remove_mod_export", { delete_export: "yes" }), /delete_export/);
});

test("the version is the compiled executable's own SHA-256, the same on every call, and the guide is static", async () => {
  const { ok, refused } = await serve(join(scratch, "version"), {}, ["--read-only"]);
  const first = await ok("get_server_version", {});
  assert.deepEqual(Object.keys(first), ["version", "running_from", "build_sha256", "executable", "dcs_install",
    "dcs_version", "terrain_packs", "terrain_packs_installed", "runtime", "platform"]);
  assert.equal(first.running_from, "compiled binary");
  assert.equal(first.build_sha256, createHash("sha256").update(readFileSync(binary)).digest("hex"));
  assert.equal(first.executable, realpathSync(binary));
  assert.equal(first.dcs_install, null);
  assert.equal(first.terrain_packs, 0);
  assert.deepEqual(first.terrain_packs_installed, []);
  assert.deepEqual(await ok("get_server_version", {}), first);
  assert.match(await refused("get_server_version", { verbose: true }), /verbose/);

  const guide = await ok("mission_authoring_guide", {});
  assert.deepEqual(Object.keys(guide), ["purpose", "how_to_use", "stages", "notes"]);
  assert.deepEqual(guide.stages.map((s) => [s.stage, s.questions.length]),
    [["foundation", 4], ["per_flight", 7], ["mission_wide", 6], ["pre_save", 3]]);
  assert.equal(guide.notes.length, 3);
  assert.deepEqual(await ok("mission_authoring_guide", {}), guide);
});

test("naming the partial real install reports what it holds and what it lacks", async (t) => {
  const real = join(sharedFixtures, "dcs-install");
  if (!existsSync(real)) return t.skip("the shared fixture install is absent");
  const { ok } = await serve(join(scratch, "fixture"));
  const set = await ok("set_dcs_install_path", { path: real });
  assert.equal(set.install.path, real);
  assert.equal(set.install.source, "stored path");
  const present = Object.fromEntries(set.capabilities.map((c) => [c.name, c.present]));
  assert.equal(present.weather_preset_catalogue, true);
  assert.equal(present.trigger_definitions, true);
  assert.ok(Array.isArray(set.degraded));
  assert.equal(set.countries.source, "install");
  // No bin folder and no autoupdate.cfg: the installed version cannot be read, and the note says so.
  assert.equal(set.dcs_version.installed, null);
  assert.equal(typeof set.dcs_version.note, "string");
  assert.equal((await ok("get_server_version", {})).dcs_install, real);
});

test("two Saved Games profiles and a bare file name: the refusal asks which profile and names DCS_SAVED_GAMES", async () => {
  const home = join(scratch, "two-profiles");
  const dcs = join(home, "Saved Games", "DCS"), beta = join(home, "Saved Games", "DCS.openbeta");
  mkdirSync(join(dcs, "Config"), { recursive: true });
  mkdirSync(join(beta, "Logs"), { recursive: true });
  const fixture = join(sharedFixtures, "miz", "LUNA.miz");
  const choose = `More than one DCS profile was found and I cannot tell which you use: ${dcs}; ${beta}. Tell me which one ` +
    "to use. To choose one, set the DCS_SAVED_GAMES environment variable to its folder, or pass an absolute path.";
  const sections = ["coalition", "triggers", "weather", "date", "start_time", "map", "version", "requiredModules"];
  const { ok, refused, call } = await serve(home);
  const missions = [["a new mission", (await ok("new_miz", { terrain: "Caucasus" })).mission_id]];
  if (existsSync(fixture)) missions.push(["LUNA.miz", (await ok("open_miz", { path: fixture })).mission_id]);
  for (const [label, mission_id] of missions) {
    const before = await missionSections(call, mission_id, sections);
    for (const path of ["amb.miz", "sub/amb.miz"])
      assert.equal(await refused("save_miz", { mission_id, path }),
        `path '${path}' is relative, and a relative path is taken inside the DCS Missions folder. ${choose} Nothing was saved.`, label);
    assert.equal(await refused("build_diagnostic_miz", { mission_id, output_path: "amb_diag.miz" }),
      `output_path 'amb_diag.miz' is relative, and a relative path is taken inside the DCS Missions folder. ${choose} ` +
      "Nothing was written.", label);
    assert.deepEqual(await missionSections(call, mission_id, sections), before, label);
    assert.ok(!existsSync(join(dcs, "Missions")) && !existsSync(join(beta, "Missions")), label);
  }
  assert.equal(await refused("open_miz", { path: "amb.miz" }),
    `path 'amb.miz' is relative, and a relative path is taken inside the DCS Missions folder. ${choose} Nothing was opened.`);
  assert.equal(await refused("add_resource", { mission_id: missions[0][1], filepath: "amb.ogg" }),
    `filepath 'amb.ogg' is relative, and a relative path is taken inside the DCS Missions folder. ${choose} Nothing was changed.`);

  // Choosing one by the variable: the bare name goes into that profile's Missions folder, and opens again.
  const chosen = await serve(join(scratch, "two-profiles-chosen"), { HOME: home, USERPROFILE: home, DCS_SAVED_GAMES: beta });
  const id = (await chosen.ok("new_miz", { terrain: "Caucasus" })).mission_id;
  const saved = await chosen.ok("save_miz", { mission_id: id, path: "amb.miz" });
  assert.equal(saved.saved_to, join(beta, "Missions", "amb.miz"));
  assert.ok(unzipped(saved.saved_to).some(([name]) => name === "mission"));
  assert.equal((await chosen.ok("open_miz", { path: "amb.miz" })).source_path, join(beta, "Missions", "amb.miz"));
});
