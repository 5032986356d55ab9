// End-to-end: the SAM and early-warning radar site tools through the official MCP client on the shared install
// fixture: every tool on a new mission, the file saved and reopened with each site read back, and refusals that
// change neither groups, roster nor trigger rules.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { existsSync } from "node:fs";
import { join } from "node:path";
import { sharedFixtures, makeScratch, serverEnv, connectClient, closeAll, session } from "./support.mjs";

const install = join(sharedFixtures, "dcs-install");
const haveInstall = existsSync(join(install, "MissionEditor", "data", "scripts", "templates.lua"));

let client;
let scratch;
const { call, ok, refused } = session(() => client);

before(async () => {
  scratch = makeScratch("wendral-e2e-sites-");
  client = await connectClient({
    name: "wendral-e2e-sites",
    env: serverEnv(scratch, {
      DCS_INSTALL_PATH: haveInstall ? install : join(scratch, "no-install"),
      DCS_TEMPLATES_FILE: undefined,
      DCS_USER_TEMPLATES_FILE: join(scratch, "no-user-templates.lua"),
    }),
  });
});

after(() => closeAll([client], scratch));

const SECTIONS = ["coalition", "coalitions", "triggers", "trig", "trigrules"];
async function wholeMission(id) {
  const out = {};
  for (const path of SECTIONS) {
    const r = await call("get_raw_lua", { mission_id: id, path });
    out[path] = r.isError ? null : JSON.stringify(r.content);
  }
  return out;
}

const SITES = [
  ["create_sa2_site", "red", "Russia", {}],
  ["create_sa3_site", "red", "Russia", {}],
  ["create_sa5_site", "red", "Russia", {}],
  ["create_rapier_site", "blue", "UK", {}],
  ["create_sa6_site", "red", "Russia", {}],
  ["create_sa11_site", "red", "Russia", {}],
  ["create_sa10_site", "red", "Iran", {}],
  ["create_hawk_site", "blue", "USA", {}],
  ["create_patriot_site", "blue", "USA", {}],
  ["create_nasams_site", "blue", "USA", {}],
  ["create_ewr", "red", "Russia", { with_guard: true }],
  ["create_sa2_site", "blue", "USA", { launcher_count: 3 }],
  ["create_patriot_site", "blue", "Israel", { heading: 90 }],
  ["create_sa10_site", "blue", "France", { spacing_factor: 0.5 }],
];

test("every site tool builds on a new mission, and the saved file reopens with each site", async (t) => {
  if (!haveInstall) return t.skip("no shared install fixture");
  const { mission_id: id } = await ok("new_miz", { terrain: "Caucasus" });
  const built = [];
  for (const [n, [tool, coalition, country, extra]] of SITES.entries()) {
    const reply = await ok(tool, {
      mission_id: id, coalition, country, name: `Site ${n}`, position: { x: -100000 + 3000 * n, y: 600000 }, ...extra,
    });
    assert.equal(reply.site_name, `Site ${n}`);
    assert.equal(reply.unit_ids.length, reply.unit_count, tool);
    assert.equal(reply.terrain.verdict, "skipped", tool);
    assert.equal(reply.tree_clear.zone_name, `treeclear_Site ${n}`, tool);
    assert.equal(reply.tree_clear.trigger_index, 0, tool);
    built.push([tool, extra, reply]);
  }
  const by = (tool, extra = {}) => built.find(([t, e]) => t === tool && JSON.stringify(e) === JSON.stringify(extra))[2];
  // The fixture's templates hold every system but the SA-5, which falls back on wendral's own layout.
  for (const tool of ["create_sa2_site", "create_sa3_site", "create_rapier_site", "create_sa6_site", "create_sa11_site",
    "create_sa10_site", "create_hawk_site", "create_patriot_site", "create_nasams_site"]) {
    assert.equal(by(tool).composition.source, "dcs_mission_editor", tool);
  }
  assert.equal(by("create_sa10_site").composition.template, "SA-10 SAM Battery Iran");
  assert.equal(by("create_sa10_site").composition.chosen_by, "country");
  assert.equal(by("create_hawk_site").composition.chosen_by, "country");
  assert.equal(by("create_sa5_site").composition.source, "builtin");
  assert.match(by("create_sa5_site").composition.reason, /'SA-5 SAM Battery'/);
  assert.equal(by("create_ewr", { with_guard: true }).composition.source, "builtin");
  const counted = by("create_sa2_site", { launcher_count: 3 });
  assert.equal(counted.unit_count, 6);
  assert.equal(counted.site_country, "CJTF Blue", "USA does not field the SNR_75V");
  assert.match(counted.site_country_note.why, /^USA does not field SNR_75V/);

  // Israel's own Patriot template holds a tanker Israel does not field: the site goes under CJTF Blue whole.
  const israel = by("create_patriot_site", { heading: 90 });
  assert.equal(israel.composition.template, "Patriot site Israel");
  assert.equal(israel.composition.chosen_by, "country");
  assert.equal(israel.site_country, "CJTF Blue");
  assert.match(israel.site_country_note.why, /^Israel does not field M978 HEMTT Tanker/);
  const france = by("create_sa10_site", { spacing_factor: 0.5 });
  assert.equal(france.composition.template, "SA-10 SAM Battery");
  assert.equal(france.composition.chosen_by, "default");

  const again = (await ok("open_miz", { path: await (async () => {
    const target = join(scratch, "sites.miz");
    await ok("save_miz", { mission_id: id, path: target });
    return target;
  })() })).mission_id;
  for (const [tool, , reply] of built) {
    const g = await ok("get_group", { mission_id: again, group_id: reply.group_id });
    assert.equal(g.name, reply.site_name, tool);
    assert.equal(Object.keys(g.units).length, reply.unit_count, tool);
  }
});

test("refusals name the fault and change neither groups, roster nor trigger rules", async (t) => {
  if (!haveInstall) return t.skip("no shared install fixture");
  const { mission_id: id } = await ok("new_miz", { terrain: "Caucasus" });
  const base = { mission_id: id, coalition: "blue", country: "USA", name: "Battery", position: { x: -100000, y: 600000 } };
  await ok("create_hawk_site", base);
  await ok("set_country_coalition", { mission_id: id, country: "CJTF Red", coalition: "blue" });
  const before = await wholeMission(id);
  const cases = [
    ["create_hawk_site", { mission_id: "nope", name: "Other" }, /./],
    ["create_hawk_site", { name: "Other", skill: "veteran" }, /^Unknown skill 'veteran'/],
    ["create_hawk_site", { name: "Other", coalition: "neutral", country: "Switzerland" }, /^Neutral countries cannot own units, so /],
    ["create_hawk_site", { name: "Other", coalition: "red" }, /USA/],
    ["create_hawk_site", { name: "Other", country: "Atlantis" }, /Atlantis/],
    ["create_hawk_site", { name: "Other", position: {} }, /position/i],
    ["create_hawk_site", { name: "Other", template: "No Such" }, /^No Mission Editor template named 'No Such'\. \d+ are loaded \(\d+ shipped, 0 your own\)/],
    ["create_hawk_site", {}, /^A group named 'Battery' already exists \(id \d+\)\. Delete it first or use a different name\. Nothing was changed\.$/],
    ["create_sa6_site", { name: "Other", coalition: "red", country: "China", with_supply: true, template: "x" }, /^China does not field every unit of this site \(Kub 1S91 str, Kub 2P25 ln\), so they go under 'CJTF Red' -- but this mission has put 'CJTF Red' on 'blue'\./],
    ["create_ewr", { name: "Other", radar_type: "FPS-117 ECS" }, /^Unknown radar_type 'FPS-117 ECS'\. Must be one of: '1L13 EWR', '55G6 EWR', 'Dog Ear radar', 'FPS-117', 'FPS-117 Dome', 'P14_SR', 'p-19 s-125 sr'\. Nothing was changed\.$/],
    ["create_sa5_site", { name: "Other", launcher_count: 7 }, /launcher_count/],
    ["create_rapier_site", { name: "Other", launcher_count: 0 }, /launcher_count/],
    ["create_sa10_site", { name: "Other", heading: 400 }, /heading/],
    ["create_sa10_site", { name: "Other", spacing_factor: 0 }, /spacing_factor/],
    ["create_sa10_site", { name: "Other", slope_threshold_deg: 95 }, /slope_threshold_deg/],
  ];
  for (const [tool, change, pattern] of cases) await refused(tool, { ...base, ...change }, pattern);
  assert.deepEqual(await wholeMission(id), before);
});
