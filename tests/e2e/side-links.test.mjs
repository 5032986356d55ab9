// End-to-end: a country's move between sides names the tasks, goals and triggers it turns across, and validate warns
// of the tasks; a group's deletion leaves the warehouse entry of a unit id another group's unit holds first.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { existsSync } from "node:fs";
import { join } from "node:path";
import { sharedFixtures, makeScratch, serverEnv, connectClient, closeAll, session, writeMissionFile, missionText,
  firstPoint } from "./support.mjs";

const install = join(sharedFixtures, "dcs-install");
const haveInstall = existsSync(join(install, "MissionEditor"));

let client;
let scratch;

before(async () => {
  scratch = makeScratch("wendral-e2e-side-links-");
  client = await connectClient({ name: "wendral-e2e-side-links",
    env: serverEnv(scratch, { DCS_INSTALL_PATH: haveInstall ? install : join(scratch, "no-install") }) });
});

after(() => closeAll([client], scratch));

const { ok, refused } = session(() => client);

test("Germany's move to red names the escort, goal and trigger it turns across, and validate warns of the escort",
  async (t) => {
    if (!haveInstall) return t.skip("no shared game install");
    const { mission_id } = await ok("new_miz", { terrain: "Caucasus" });
    await ok("set_country_coalition", { mission_id, country: "Germany", coalition: "blue" });
    const spawn = { x: -250000, y: 600000 };
    const tornados = await ok("create_untasked_flight", { mission_id, name: "Tornados", aircraft_type: "Tornado IDS",
      coalition: "blue", country: "Germany", spawn_position: spawn });
    const escort = await ok("create_escort_flight_v2", { mission_id, name: "Eagle Escort", aircraft_type: "F-15C",
      coalition: "blue", country: "USA", escorted_group_id: tornados.group_id, spawn_position: { x: -251000, y: 600000 } });
    await ok("add_goal", { mission_id, side: "red", comment: "Tornados destroyed",
      rules: [{ type: "GroupDead", params: { group: tornados.group_id } }] });
    await ok("add_trigger", { mission_id, trigger_type: "once", comment: "Tornado call",
      actions: [{ type: "MessageToGroup", params: { group: tornados.group_id, text: "Tornados, push" } },
        { type: "MessageToCoalition", params: { coalition: "blue", text: "Tornados pushing" } }] });
    const warned = async () => (await ok("validate", { mission_id })).warnings.filter((w) => /task serves /.test(w));
    assert.deepEqual(await warned(), []);

    // A refused move changes nothing and names nothing.
    await refused("set_country_coalition", { mission_id, country: "Germany", coalition: "purple" });
    await refused("set_country_coalition", { mission_id, country: "Atlantis", coalition: "red" });
    assert.deepEqual(await warned(), []);

    const moved = await ok("set_country_coalition", { mission_id, country: "Germany", coalition: "red" });
    assert.equal(moved.moved, true);
    const links = moved.links_across_sides;
    assert.equal(links.length, 3, JSON.stringify(links, null, 1));
    assert.match(links[0], /^'Eagle Escort' waypoint 0: its Escort task serves group 'Tornados' \(group_id \d+\), which stands on red while group 'Eagle Escort' \(group_id \d+\) stands on blue/);
    assert.match(links[1], /^Trigger 0 \('Tornado call'\), action 0 \(a_out_text_delay_g\) names group 'Tornados' .*, which stands on red, while its action 1 \(a_out_text_delay_s\) names blue\.$/);
    assert.match(links[2], /^Goal 0 \(red\), rule 0 \(c_group_dead\) names group 'Tornados' .*, which stands on red, the goal's own side\.$/);
    assert.deepEqual(await warned(), [links[0]]);
    assert.equal(escort.group_id > 0, true);

    // Idempotent: a second call moves nothing and names nothing.
    const again = await ok("set_country_coalition", { mission_id, country: "Germany", coalition: "red" });
    assert.equal(again.moved, false);
    assert.deepEqual(again.links_across_sides, []);
  });

// Two ships holding unit id 1: 'FF' first, 'MO' after it.
const twinShips = missionText(`["ship"] = { ["group"] = {
  [1] = { ["groupId"] = 1, ["name"] = "FF", ["x"] = -300000, ["y"] = 500000, ["units"] = {
    [1] = { ["unitId"] = 1, ["name"] = "FF-1", ["type"] = "PERRY", ["skill"] = "Average", ["x"] = -300000, ["y"] = 500000, ["heading"] = 0 } },
    ["route"] = { ["points"] = { [1] = ${firstPoint(-300000, 500000, "Turning Point")} } } },
  [2] = { ["groupId"] = 2, ["name"] = "MO", ["x"] = -301000, ["y"] = 500000, ["units"] = {
    [1] = { ["unitId"] = 1, ["name"] = "MO-1", ["type"] = "MOSCOW", ["skill"] = "Average", ["x"] = -301000, ["y"] = 500000, ["heading"] = 0 } },
    ["route"] = { ["points"] = { [1] = ${firstPoint(-301000, 500000, "Turning Point")} } } } } }`);

test("delete_group of the second holder of a unit id leaves the first holder's warehouse entry and says so", async () => {
  const path = writeMissionFile(join(scratch, "twins.miz"), twinShips);
  const { mission_id } = await ok("open_miz", { path });
  const set = await ok("set_warehouse_properties", { mission_id, unit_id: 1, size: 55 });
  assert.equal(set.name, "FF-1");
  const deleted = await ok("delete_group", { mission_id, group_id: 2 });
  assert.deepEqual(deleted.warehouse.warehouses_removed, []);
  assert.ok(deleted.warnings.includes("The warehouse entry of unit id 1 stays: it belongs to 'FF-1' (group 'FF'), the "
    + "first unit of the mission holding that id, which 'MO-1' of this group holds too."), JSON.stringify(deleted.warnings));
  assert.equal((await ok("get_warehouse", { mission_id, unit_id: 1 })).warehouse.size, 55);
  const saved = join(scratch, "twins-saved.miz");
  await ok("save_miz", { mission_id, path: saved });
  const { mission_id: reopened } = await ok("open_miz", { path: saved });
  assert.equal((await ok("get_warehouse", { mission_id: reopened, unit_id: 1 })).warehouse.size, 55);
  // A group the mission lacks is refused.
  await refused("delete_group", { mission_id, group_id: 2 });
});
