// End-to-end: set_route given a ground group's route back as get_route reads it changes nothing in the file's
// tree: every type and number the call does not change keeps the file's value and its kind (a whole number stays
// whole).
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { existsSync } from "node:fs";
import { join } from "node:path";
import { sharedFixtures, makeScratch, serverEnv, connectClient, closeAll, textOf, replyOf } from "./support.mjs";

const install = join(sharedFixtures, "dcs-install");
const missions = ["Mission_with_required_modules.miz", "TTI_GC_SC_1.68a.miz"].map((m) => join(sharedFixtures, "miz", m));

let client;
let scratch;

before(async () => {
  scratch = makeScratch("wendral-e2e-route-kinds-");
  client = await connectClient({ name: "wendral-e2e-route-kinds",
    env: serverEnv(scratch, { DCS_INSTALL_PATH: existsSync(install) ? install : join(scratch, "no-install") }) });
});

after(() => closeAll([client], scratch));

const call = (name, args) => client.callTool({ name, arguments: args });
const ok = async (name, args) => {
  const r = await call(name, args);
  assert.ok(!r.isError, `${name}: ${textOf(r)}`);
  return replyOf(r);
};

// The waypoints of a ground route as set_route takes them, every value named as the file holds it.
const asSpecs = (waypoints) => waypoints.map((w) => ({ position: { x: w.x, y: w.y }, type: w.action,
  speed_kmh: w.speed * 3.6, altitude_m: w.alt, alt_type: w.alt_type }));

test("a ground route set back as it reads keeps the file's types, numbers and their kinds", { skip: !missions.every(existsSync) && "no shared fixture missions" }, async () => {
  let compared = 0;
  for (const path of missions) {
    const id = (await ok("open_miz", { path })).mission_id;
    const groups = (await ok("list_groups", { mission_id: id })).result.filter((g) => g.category === "vehicle").slice(0, 6);
    for (const g of groups) {
      const { waypoints } = await ok("get_route", { mission_id: id, group_id: g.group_id });
      if (waypoints.length < 2) continue;
      const before = textOf(await call("get_raw_lua", { mission_id: id, path: "coalition" }));
      await ok("set_route", { mission_id: id, group_id: g.group_id, waypoints: asSpecs(waypoints) });
      const now = textOf(await call("get_raw_lua", { mission_id: id, path: "coalition" }));
      const a = before.split("\n"), b = now.split("\n");
      // Nothing changes: a vehicle's road choice is its waypoint's action, its type stays "Turning Point".
      const changed = a.map((line, i) => [line, b[i]]).filter(([x, y]) => x !== y).slice(0, 5);
      assert.deepEqual(changed, [], `${path} group ${g.group_id}`);
      compared++;
    }
  }
  assert.ok(compared > 0, "some route was compared");
});

test("waypoint 0 given back where it stands keeps its altitude, altitude type, speed and action; its name goes", { skip: !missions.every(existsSync) && "no shared fixture missions" }, async () => {
  const id = (await ok("open_miz", { path: missions[1] })).mission_id;
  const planes = (await ok("list_groups", { mission_id: id })).result.filter((g) => g.category === "plane");
  let compared = 0;
  for (const g of planes) {
    const { waypoints } = await ok("get_route", { mission_id: id, group_id: g.group_id });
    const [w0] = waypoints;
    if (w0.type !== "Turning Point" || waypoints.length < 2 || compared >= 3) continue;
    const specs = waypoints.map((w, i) => ({ position: { x: w.x, y: w.y }, type: w.type,
      ...(i ? { altitude_m: w.alt, speed_kmh: w.speed * 3.6, alt_type: w.alt_type } : {}) }));
    await ok("set_route", { mission_id: id, group_id: g.group_id, waypoints: specs });
    const now = (await ok("get_route", { mission_id: id, group_id: g.group_id })).waypoints[0];
    for (const key of ["alt", "alt_type", "speed", "action", "properties", "formation_template"])
      assert.deepEqual(now[key], w0[key], `group ${g.group_id} ${key}`);
    assert.equal(now.name ?? "", "", `group ${g.group_id}: the old waypoint 0's name goes with the old route`);
    // Moved, it is a new point: the route rules give it their altitude.
    const moved = specs.map((s, i) => (i ? s : { ...s, position: { x: s.position.x + 5000, y: s.position.y } }));
    await ok("set_route", { mission_id: id, group_id: g.group_id, waypoints: moved });
    const away = (await ok("get_route", { mission_id: id, group_id: g.group_id })).waypoints[0];
    assert.notEqual(away.x, w0.x);
    compared++;
  }
  assert.ok(compared > 0, "some air start was compared");
});

// A convoy's formations written by type, read back by get_route and sent back with each action as its type: the
// points come back as they were; a formation on a flight, or a template on another formation than 'Custom', is
// refused and changes nothing.
test("a convoy's formations sent back by their actions come back as they were", async () => {
  const mission_id = (await ok("new_miz", { terrain: "Caucasus" })).mission_id;
  const at = (k) => ({ x: -284000 + 1000 * k, y: 640000 });
  const group_id = (await ok("add_vehicle_group", { mission_id, coalition: "blue", country: "USA", vehicle_type: "Hummer",
    name: "Convoy", position: at(0) })).group_id;
  await ok("set_route", { mission_id, group_id, waypoints: [{ position: at(0) }, { position: at(1), type: "Vee" },
    { position: at(2), type: "Custom", formation_template: "Wide Box" }, { position: at(3), type: "Turning Point" },
    { position: at(4), type: "Off Road" }] });
  const held = (await ok("get_route", { mission_id, group_id })).waypoints;
  assert.deepEqual(held.map((w) => [w.type, w.action, w.formation_template]), [["Turning Point", "Off Road", ""],
    ["Turning Point", "Vee", ""], ["Turning Point", "Custom", "Wide Box"], ["Turning Point", "Custom", "Wide Box"],
    ["Turning Point", "Off Road", ""]]);
  const back = await ok("set_route", { mission_id, group_id, waypoints: held.map((w) => ({
    position: { x: w.x, y: w.y }, speed_kmh: w.speed * 3.6, type: w.action,
    ...(w.action === "Custom" ? { formation_template: w.formation_template } : {}) })) });
  assert.equal(back.warnings.find((w) => w.code === "actions_changed"), undefined, JSON.stringify(back.warnings));
  // The speed goes through km/h and back, its arrival times with it.
  const rounded = (ws) => ws.map((w) => ({ ...w, ETA: Number(w.ETA.toFixed(6)), speed: Number(w.speed.toFixed(9)) }));
  assert.deepEqual(rounded((await ok("get_route", { mission_id, group_id })).waypoints), rounded(held));

  const viper = (await ok("add_ship_group", { mission_id, coalition: "blue", country: "USA", ship_type: "PERRY",
    name: "Frigate", position: { x: -320000, y: 560000 }, terrain_check: false })).group_id;
  const before = await call("get_raw_lua", { mission_id, path: "coalition" });
  for (const [args, pattern] of [
    [{ group_id: viper, waypoint_index: 0, type: "Vee" }, /^'Vee' is a vehicle's formation, and this is a ship group: /],
    [{ group_id, waypoint_index: 1, formation_template: "Wide Box" },
      /^formation_template names the template of a 'Custom' formation, and this waypoint's type is 'Vee'\. Nothing was changed\.$/],
    [{ group_id, waypoint_index: 4, type: "Custom" },
      /^waypoint 4 is a 'Custom' formation and names no formation_template .*Nothing was changed\.$/],
  ]) {
    const r = await call("modify_waypoint", { mission_id, ...args });
    assert.equal(r.isError, true, textOf(r));
    assert.match(textOf(r).replace(/^Error executing tool \S+: /, ""), pattern);
  }
  assert.deepEqual(await call("get_raw_lua", { mission_id, path: "coalition" }), before);
});
