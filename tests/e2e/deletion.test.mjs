// End-to-end: delete_group through the MCP client: a ground group on a new mission, a unit with a linked zone
// on an editor-saved mission, a group named by triggers with and without the game's trigger definitions,
// bad input, and the read-only server without the tool.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { copyFileSync, existsSync, readdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { sharedFixtures, makeScratch, serverEnv, connectClient, closeAll, textOf, refused, unzipped, zip } from "./support.mjs";
import { groupsOf, items, missionOfFile } from "./shapes.mjs";

const shared = sharedFixtures;
const linked = join(shared, "miz", "linked-trigger-zone.miz");
const formation = join(shared, "miz", "big-formation.miz");
const farp = join(shared, "miz", "SierraHotel_Training_Mission_04.miz");
const pictures = join(shared, "miz", "a_out_picture.miz");
const install = join(shared, "dcs-install");
const haveInstall = existsSync(join(install, "MissionEditor", "modules", "me_predicates.lua"));

const KEYS = ["deleted_group_id", "name", "tree_clear", "renumbered", "warehouse", "removed_with_farp",
  "unlinked_waypoints", "statics_unlinked", "retimed", "tasks_changed", "triggers_changed", "goal_rules_removed",
  "zones_unlinked", "unit_links_removed", "references_left", "warnings"];

let scratch;
const clients = [];

async function connect(dcsInstall, args = []) {
  const c = await connectClient({ name: "wendral-e2e-deletion", args, env: serverEnv(scratch, { DCS_INSTALL_PATH: dcsInstall }) });
  clients.push(c);
  return c;
}

async function call(client, name, args) {
  const r = await client.callTool({ name, arguments: args });
  assert.notEqual(r.isError, true, textOf(r));
  return r.structuredContent?.result ?? r.structuredContent ?? JSON.parse(textOf(r));
}

const raw = async (client, mission_id, path) => textOf(await client.callTool({ name: "get_raw_lua", arguments: { mission_id, path } }));

before(() => {
  scratch = makeScratch("wendral-e2e-deletion-");
});

after(() => closeAll(clients, scratch));

test("a ground group is deleted, the save holds none of its ids, and bad ids change nothing", async () => {
  const client = await connect(join(scratch, "no-install"));
  const { mission_id } = await call(client, "new_miz", { terrain: "Caucasus" });
  const kept = await call(client, "add_vehicle_group", { mission_id, coalition: "blue", country: "USA",
    vehicle_type: "M-1 Abrams", name: "Kept", position: { x: -15000, y: 20000 } });
  const gone = await call(client, "add_vehicle_group", { mission_id, coalition: "blue", country: "USA",
    vehicle_type: "M-1 Abrams", name: "Gone", position: { x: -15200, y: 20000 }, count: 2 });
  const before = await raw(client, mission_id, "coalition");

  assert.match(await refused(client, "delete_group", { mission_id, group_id: 9999 }),
    /^group_id 9999 is not a group in this mission; list_groups lists them\. Nothing was changed\.$/);
  assert.match(await refused(client, "delete_group", { mission_id: "nope", group_id: gone.group_id }),
    /^mission_id 'nope' is not an open mission/);
  assert.match(await refused(client, "delete_group", { mission_id, group_id: "two" }), /group_id/);
  assert.equal(await raw(client, mission_id, "coalition"), before);

  const reply = await call(client, "delete_group", { mission_id, group_id: gone.group_id });
  assert.deepEqual(Object.keys(reply), KEYS);
  assert.equal(reply.deleted_group_id, gone.group_id);
  assert.equal(reply.name, "Gone");
  assert.equal(reply.tree_clear, null);
  assert.equal(reply.renumbered, false);
  assert.deepEqual(reply.triggers_changed, { conditions_removed: [], actions_removed: [], triggers_removed: [] });
  assert.deepEqual(reply.warnings, []);
  assert.match(await refused(client, "get_group", { mission_id, group_id: gone.group_id }), /is not a group in this mission/);
  assert.match(await refused(client, "delete_group", { mission_id, group_id: gone.group_id }), /is not a group in this mission/);

  const target = join(scratch, "deleted.miz");
  await call(client, "save_miz", { mission_id, path: target });
  const again = (await call(client, "open_miz", { path: target })).mission_id;
  const coalition = await raw(client, again, "coalition");
  assert.ok(!coalition.includes("Gone"), coalition);
  assert.ok(coalition.includes("Kept"));
  const ids = (await call(client, "get_group", { mission_id: again, group_id: kept.group_id }));
  assert.ok(JSON.stringify(ids).includes("Kept"));
});

test("deleting the unit a zone is attached to leaves the zone in place, unattached, in the saved file", { skip: !existsSync(linked) }, async () => {
  const client = await connect(join(scratch, "no-install"));
  const { mission_id } = await call(client, "open_miz", { path: linked });
  const reply = await call(client, "delete_group", { mission_id, group_id: 1 });
  assert.deepEqual(reply.zones_unlinked, [{ zone_id: 165, name: "New Trigger Zone-1" }]);
  const zones = await raw(client, mission_id, "triggers");
  assert.ok(!zones.includes("linkUnit"), zones);
  const check = await call(client, "validate", { mission_id });
  assert.ok(!JSON.stringify(check.warnings).includes("is attached to unit"), JSON.stringify(check));
});

test("a group named by a trigger: refused without definitions, cleaned with them", { skip: !haveInstall }, async () => {
  const build = async (client) => {
    const { mission_id } = await call(client, "new_miz", { terrain: "Caucasus" });
    const g = await call(client, "add_vehicle_group", { mission_id, coalition: "red", country: "Russia",
      vehicle_type: "T-72B", name: "Target", position: { x: -15000, y: 20000 } });
    const other = await call(client, "add_vehicle_group", { mission_id, coalition: "red", country: "Russia",
      vehicle_type: "T-72B", name: "Other", position: { x: -16000, y: 20000 } });
    await call(client, "add_trigger", { mission_id, trigger_type: "once", comment: "dead",
      conditions: [{ type: "GroupDead", params: { group: g.group_id } }],
      actions: [{ type: "MessageToAll", params: { text: "gone" } }] });
    await call(client, "add_trigger", { mission_id, trigger_type: "once", comment: "other",
      conditions: [{ type: "GroupDead", params: { group: other.group_id } }],
      actions: [{ type: "MessageToAll", params: { text: "other" } }] });
    return { mission_id, g, other };
  };
  const withDefs = await connect(install);
  const a = await build(withDefs);
  const reply = await call(withDefs, "delete_group", { mission_id: a.mission_id, group_id: a.g.group_id });
  assert.deepEqual(reply.triggers_changed.conditions_removed, [{ trigger_index: 0, comment: "dead", predicate: "c_group_dead" }]);
  assert.equal(reply.warnings.length, 1);
  assert.match(reply.warnings[0], /^Trigger 0 \('dead'\) has no conditions left, so it fires unconditionally/);
  const check = await call(withDefs, "validate", { mission_id: a.mission_id });
  assert.ok(!JSON.stringify(check.warnings).includes("c_group_dead"), JSON.stringify(check.warnings));

  // The other group's trigger stays; deleting that group by a session whose installation cannot be read
  // is refused, since its trigger names it.
  const target = join(scratch, "named.miz");
  await call(withDefs, "save_miz", { mission_id: a.mission_id, path: target });
  const without = await connect(join(scratch, "no-install"));
  const b = (await call(without, "open_miz", { path: target })).mission_id;
  const trig = await raw(without, b, "trigrules");
  assert.match(await refused(without, "delete_group", { mission_id: b, group_id: a.other.group_id }), /definitions|install/i);
  assert.equal(await raw(without, b, "trigrules"), trig);
  // A group no trigger names is deleted, with the note that the triggers were not checked.
  const c = await call(without, "add_vehicle_group", { mission_id: b, coalition: "red", country: "Russia",
    vehicle_type: "T-72B", name: "Free", position: { x: -17000, y: 20000 } });
  const free = await call(without, "delete_group", { mission_id: b, group_id: c.group_id });
  assert.equal(free.warnings.length, 1);
  assert.match(free.warnings[0], /trigger definitions could not be read/);
  assert.equal(await raw(without, b, "trigrules"), trig);
});

test("a picture to a deleted group goes and is named, and validate and the save then find nothing it names", { skip: (!existsSync(pictures) || !haveInstall) && "no shared fixtures or game install" }, async () => {
  const client = await connect(install);
  const copy = join(scratch, "pictures.miz");
  copyFileSync(pictures, copy);
  const pictureActions = async (mission_id) =>
    Object.values(JSON.parse(await raw(client, mission_id, "trigrules"))["1"].actions).map((a) => `${a.predicate} ${a.group ?? a.unit ?? ""}`);
  for (const [group, removed, left] of [
    [3, ["a_out_picture_g"], ["a_out_picture ", "a_out_picture_s ", "a_out_picture_c ", "a_out_picture_g 1", "a_out_picture_u 1", "a_out_picture_u 1"]],
    [1, ["a_out_picture_g", "a_out_picture_u", "a_out_picture_u"], ["a_out_picture ", "a_out_picture_s ", "a_out_picture_c ", "a_out_picture_g 3"]],
  ]) {
    const { mission_id } = await call(client, "open_miz", { path: copy });
    const reply = await call(client, "delete_group", { mission_id, group_id: group });
    assert.deepEqual(reply.triggers_changed.actions_removed.map((a) => a.predicate), removed, `group ${group}`);
    assert.deepEqual(reply.references_left, []);
    assert.deepEqual(await pictureActions(mission_id), left);
    const v = await call(client, "validate", { mission_id });
    assert.equal(v.ok, true, JSON.stringify(v.errors));
    const target = join(scratch, `pictures-without-${group}.miz`);
    const saved = await call(client, "save_miz", { mission_id, path: target });
    assert.deepEqual(saved.repaired ?? [], []);
    const again = (await call(client, "open_miz", { path: target })).mission_id;
    assert.deepEqual(await pictureActions(again), left);
    assert.equal((await call(client, "validate", { mission_id: again })).ok, true);
  }
});

test("a formation leader is deleted: its followers' links go, their Follow tasks stay and are named", { skip: !existsSync(formation) }, async () => {
  const client = await connect(haveInstall ? install : join(scratch, "no-install"));
  const { mission_id } = await call(client, "open_miz", { path: formation });
  const reply = await call(client, "delete_group", { mission_id, group_id: 2 });
  assert.ok(reply.unlinked_waypoints.length >= 1, JSON.stringify(reply));
  for (const w of reply.unlinked_waypoints) assert.equal(w.was_type, "Turning Point");
  assert.ok(reply.references_left.length >= 1, JSON.stringify(reply));
  assert.match(reply.references_left[0], /task still names the deleted group 'Aerial-2-Leader' \(id 2\)\. The Mission Editor leaves it too; change or remove the task\.$/);
  // validate names what the deletion left, in its own words; the saved file holds no link to the leader.
  const check = await call(client, "validate", { mission_id });
  const named = check.warnings.filter((w) => /task names group 2, which is not in the mission\.$/.test(w));
  assert.equal(named.length, reply.references_left.length, JSON.stringify(check.warnings));
  const target = join(scratch, "formation.miz");
  await call(client, "save_miz", { mission_id, path: target });
  const again = (await call(client, "open_miz", { path: target })).mission_id;
  const coalition = await raw(client, again, "coalition");
  assert.ok(!/\["linkUnit"\] = [2-5],/.test(coalition), "a link to a deleted unit is saved");
  assert.ok(!coalition.includes("Aerial-2-Leader"));
});

test("a FARP with helicopters on its pads is deleted: their waypoints become turning points", { skip: !existsSync(farp) || !haveInstall }, async () => {
  const client = await connect(install);
  const { mission_id } = await call(client, "open_miz", { path: farp });
  const reply = await call(client, "delete_group", { mission_id, group_id: 27 });
  assert.deepEqual(reply.removed_with_farp, []);
  assert.ok(reply.unlinked_waypoints.length >= 3, JSON.stringify(reply.unlinked_waypoints));
  for (const w of reply.unlinked_waypoints) assert.equal(typeof w.waypoint_index, "number");
  const target = join(scratch, "farp.miz");
  await call(client, "save_miz", { mission_id, path: target });
  const again = (await call(client, "open_miz", { path: target })).mission_id;
  const coalition = await raw(client, again, "coalition");
  assert.ok(!/\["(linkUnit|helipadId)"\] = 140,/.test(coalition), "the pad is still named");
});

// The ships and FARPs of a mission that flights start or land on: group id -> { name, flights: group id ->
// { helicopter, indexes } }, the waypoints of each flight tied to one of the group's units.
function decksOf(mission) {
  const owner = new Map();
  for (const { category, group } of groupsOf(mission))
    if (category === "ship" || category === "static") for (const u of items(group.units)) owner.set(u.unitId, group);
  const decks = new Map();
  for (const { category, group } of groupsOf(mission)) {
    if (category !== "plane" && category !== "helicopter") continue;
    items(group.route?.points).forEach((p, index) => {
      const deck = owner.get(p.linkUnit) ?? owner.get(p.helipadId);
      if (!deck) return;
      if (!decks.has(deck.groupId)) decks.set(deck.groupId, new Map());
      const flights = decks.get(deck.groupId);
      if (!flights.has(group.groupId)) flights.set(group.groupId, { helicopter: category === "helicopter", indexes: [] });
      flights.get(group.groupId).indexes.push(index);
    });
  }
  return decks;
}

test("every ship and FARP of the shared missions with flights on it, deleted, leaves them as air starts in the air, each told", { skip: (!existsSync(farp) || !haveInstall) && "no shared fixtures or game install" }, async (t) => {
  const client = await connect(install);
  const folder = join(shared, "miz");
  let deletes = 0, flights = 0;
  for (const file of readdirSync(folder).filter((f) => f.endsWith(".miz"))) {
    const path = join(scratch, `decks-${file}`);
    copyFileSync(join(folder, file), path);
    for (const [deck, tied] of decksOf(missionOfFile(path))) {
      const { mission_id } = await call(client, "open_miz", { path });
      const reply = await call(client, "delete_group", { mission_id, group_id: deck });
      deletes++;
      const what = `${file}, group ${deck}`;
      // One sentence per waypoint lifted, each naming its flight and the deleted group.
      const lifted = [...tied.values()].reduce((n, f) => n + f.indexes.length, 0);
      assert.equal(reply.warnings.filter((w) => w.includes(`${reply.name}', which was deleted`) ||
        w.includes(`'${reply.name}' was deleted`)).length, lifted, `${what}: ${JSON.stringify(reply.warnings)}`);
      for (const w of reply.unlinked_waypoints)
        assert.ok(reply.warnings.some((s) => s.startsWith(`'${w.name}'`) && s.includes(`waypoint ${w.waypoint_index}`)),
          `${what}: ${JSON.stringify([w, reply.warnings])}`);
      // Flights lifted off one deck or pad do not share a point in the air, as no two air starts of the editor's do.
      const checked = await call(client, "validate", { mission_id });
      assert.deepEqual(checked.warnings.filter((w) => w.includes(" start in the air ")), [], what);
      const saved = join(scratch, `decks-saved-${deletes}.miz`);
      await call(client, "save_miz", { mission_id, path: saved });
      const byId = new Map(groupsOf(missionOfFile(saved)).map(({ group }) => [group.groupId, group]));
      for (const [gid, { helicopter, indexes }] of tied) {
        flights++;
        const g = byId.get(gid);
        const points = items(g.route.points);
        for (const i of indexes) {
          const p = points[i];
          const at = `${what}: flight ${gid} waypoint ${i}`;
          assert.equal(p.type, "Turning Point", at);
          assert.equal(p.alt_type, "BARO", at);
          assert.ok(p.alt >= (helicopter ? 500 : 2000), `${at}: ${p.alt} m`);
          assert.ok(Math.abs(p.speed * 3.6 - (helicopter ? 200 : 500)) < 1e-6, `${at}: ${p.speed} m/s`);
          assert.equal(p.linkUnit ?? p.helipadId ?? p.airdromeId, undefined, at);
          if (i === 0)
            for (const u of items(g.units)) {
              assert.ok(Math.abs(u.alt - p.alt) < 0.01 && Math.abs(u.speed - p.speed) < 0.001, `${at}: ${JSON.stringify(u)}`);
              assert.equal(u.parking ?? u.parking_id, undefined, `${at}: ${JSON.stringify(u)}`);
            }
        }
      }
      await call(client, "close_miz", { mission_id });
    }
  }
  t.diagnostic(`${deletes} ships and FARPs deleted, ${flights} flights lifted`);
  assert.ok(deletes >= 7 && flights >= 11, `${deletes} deletes, ${flights} flights`);
});

// SierraHotel's VINSON (unit 773 of group 192) with a container 'Cont' tied to its deck as the editor ties one: its
// group carrying linkOffset, its one point the ship's unit id, its unit the offsets from the ship.
const VINSON = { group: 192, unit: 773, x: -67131.42857143, y: 199285.71428571, heading: 2.5535900500416 };
function withDeckContainer(path) {
  const [ox, oy] = [-60, 12];
  const x = VINSON.x + ox * Math.cos(VINSON.heading) - oy * Math.sin(VINSON.heading);
  const y = VINSON.y + ox * Math.sin(VINSON.heading) + oy * Math.cos(VINSON.heading);
  const at = `["x"] = ${x}, ["y"] = ${y}`;
  const group = `[15] = { ["groupId"] = 9001, ["name"] = "Cont", ["linkOffset"] = true, ["heading"] = ${VINSON.heading}, ` +
    `["dead"] = false, ${at}, ["units"] = { [1] = { ["unitId"] = 9001, ["name"] = "Cont", ["type"] = "container_cargo", ` +
    `["category"] = "Cargos", ["canCargo"] = true, ["mass"] = 1000, ${at}, ["heading"] = ${VINSON.heading}, ` +
    `["offsets"] = { ["x"] = ${ox}, ["y"] = ${oy}, ["angle"] = 0 } } }, ["route"] = { ["points"] = { [1] = { ${at}, ` +
    `["alt"] = 0, ["type"] = "", ["action"] = "", ["speed"] = 0, ["linkUnit"] = ${VINSON.unit}, ["name"] = "", ` +
    `["formation_template"] = "" } } } },\n`;
  const end = '                        }, -- end of ["group"]\n                    }, -- end of ["static"]';
  const members = unzipped(farp, { bytes: true }).map(([name, data]) => {
    if (name !== "mission") return [name, data];
    const text = data.toString("utf8");
    const usa = text.indexOf('["name"] = "USA"');
    const at = text.indexOf(end, usa);
    assert.ok(usa > 0 && at > usa, "USA's static list");
    return [name, text.slice(0, at) + group + text.slice(at)];
  });
  writeFileSync(path, zip(members));
  return path;
}

test("deleting a carrier unties the statics tied to it as the mission stands: a copy made in place too, not one moved ashore", { skip: (!existsSync(farp) || !haveInstall) && "no shared fixtures or game install" }, async () => {
  const client = await connect(install);
  const path = withDeckContainer(join(scratch, "deck-container.miz"));
  const cases = [
    { label: "a copy in place", before: [["clone_group", { group_id: 9001 }]], unlinked: 2 },
    // Beside the editor's own house2arm (group 102), ashore.
    { label: "moved ashore", before: [["move_group", { group_id: 9001, position: { x: -86602.285714281, y: 806381.14285716 } }]], unlinked: 0 },
  ];
  for (const c of cases) {
    const { mission_id } = await call(client, "open_miz", { path });
    const listed = (await call(client, "list_groups", { mission_id })).find((g) => g.group_id === 9001);
    assert.equal(listed?.coalition, "blue", c.label);
    const names = ["Cont"];
    for (const [tool, args] of c.before) {
      const r = await call(client, tool, { mission_id, ...args });
      if (tool === "clone_group") names.push(r.name);
    }
    const reply = await call(client, "delete_group", { mission_id, group_id: VINSON.group });
    assert.deepEqual(reply.statics_unlinked.map((s) => s.name), names.slice(0, c.unlinked), c.label);
    const check = await call(client, "validate", { mission_id });
    assert.ok(!JSON.stringify(check).includes(`linked to unit ${VINSON.unit}`), `${c.label}: ${JSON.stringify(check.warnings)}`);
    const target = join(scratch, `deck-container-${c.unlinked}.miz`);
    await call(client, "save_miz", { mission_id, path: target });
    const text = unzipped(target).find(([name]) => name === "mission")[1];
    assert.ok(!text.includes(`["linkUnit"] = ${VINSON.unit},`), c.label);
  }
});

test("validate names the removals the next save makes, and the save lists them under repaired", { skip: !haveInstall }, async () => {
  const client = await connect(install);
  const { mission_id } = await call(client, "new_miz", { terrain: "Caucasus" });
  await call(client, "add_trigger", { mission_id, trigger_type: "start", comment: "empty" });
  const check = await call(client, "validate", { mission_id });
  assert.ok(check.warnings.includes("Trigger 0 ('empty') has no actions, so the Mission Editor removes the trigger when it saves the file."),
    JSON.stringify(check.warnings));
  const saved = await call(client, "save_miz", { mission_id, path: join(scratch, "repaired.miz") });
  assert.deepEqual(saved.repaired.map((e) => [e.what, e.trigger_index, e.comment]), [["trigger_removed", 0, "empty"]]);
  assert.match(saved.repaired[0].message, /^Trigger 0 \('empty'\) had no actions and was removed, as the Mission Editor removes it\./);
  const after = await call(client, "validate", { mission_id });
  assert.ok(!JSON.stringify(after.warnings).includes("'empty'"));
});

test("the read-only server has no delete_group", async () => {
  const ro = await connect(join(scratch, "no-install"), ["--read-only"]);
  const names = (await ro.listTools()).tools.map((t) => t.name);
  assert.ok(!names.includes("delete_group"));
  const rw = await connect(join(scratch, "no-install"));
  const all = (await rw.listTools()).tools.map((t) => t.name);
  assert.ok(all.includes("delete_group"));
});
