// End-to-end: what a process builds on first use answers exactly as after: the tool table listed first or after
// other calls, and a tool's first call of a process against the same call in a process that has run others.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { existsSync } from "node:fs";
import { join } from "node:path";
import { connectClient, closeAll, makeScratch, serverEnv, session, sharedFixtures } from "./support.mjs";

const install = join(sharedFixtures, "dcs-install");
const AIM9X = "{5CE2FF2A-645A-4197-B48D-8720AC69394F}";
let scratch;
const clients = [];

async function start(args = []) {
  const env = serverEnv(scratch, { DCS_INSTALL_PATH: existsSync(install) ? install : undefined, WENDRAL_MOD_EXPORT: "off" });
  const c = await connectClient({ name: "wendral-e2e", env, args });
  clients.push(c);
  return c;
}

before(() => { scratch = makeScratch("wendral-e2e-first-"); });
after(() => closeAll(clients, scratch));

test("tools/list is the same listed first, listed again, and listed after other calls, in both modes", async () => {
  for (const args of [[], ["--read-only"]]) {
    const first = await start(args);
    const listed = await first.listTools();
    assert.deepEqual(await first.listTools(), listed);
    const later = await start(args);
    const { ok } = session(later);
    await ok("get_server_version", {});
    const id = (await ok("new_miz", { terrain: "Caucasus" })).mission_id;
    await ok("validate", { mission_id: id });
    assert.deepEqual(await later.listTools(), listed);
    assert.equal(JSON.stringify((await later.listTools()).tools), JSON.stringify(listed.tools));
  }
});

// A new mission with a flight of two F-16C_50, the same in every process (ids count from 1).
async function flight(ok) {
  const id = (await ok("new_miz", { terrain: "Caucasus" })).mission_id;
  const built = await ok("create_cap_flight_v2", {
    mission_id: id, name: "Viper", aircraft_type: "F-16C_50", coalition: "blue", country: "USA", count: 2,
    spawn_position: { x: -10000, y: -50000 } });
  return { id, uid: built.unit_ids[0], built };
}

test("a first set_payload, list_weapons, set_livery and add_trigger answer as the same calls after others", async () => {
  const calls = (c) => [
    ["set_payload", { mission_id: c.id, unit_id: c.uid, pylons: { "1": AIM9X, "9": AIM9X } }],
    ["list_weapons", { unit_type: "F-16C_50" }],
    ["set_livery", { mission_id: c.id, unit_id: c.uid, livery_name: "default" }],
    // The trigger tools need the game's trigger definitions, which only the shared install holds here.
    ...(existsSync(install)
      ? [["add_trigger", { mission_id: c.id, trigger_type: "once", conditions: [{ type: "TimeAfter", params: { seconds: 60 } }] }]]
      : []),
  ];
  const answers = async (warm) => {
    const client = await start();
    const s = session(client);
    if (warm) {
      // Every table those calls read, loaded by other calls first.
      await client.listTools();
      await s.ok("list_weapons", { unit_type: "A-10C" });
      await s.ok("list_liveries", { unit_type: "A-10C" });
      await s.ok("list_unit_types", { category: "plane" });
    }
    const c = await flight(s.ok);
    const out = [c.built];
    for (const [name, args] of calls(c)) out.push(await client.callTool({ name, arguments: args }));
    out.push(await s.ok("get_unit", { mission_id: c.id, unit_id: c.uid }));
    return out.map((r) => JSON.stringify(r).replaceAll(c.id, "MISSION"));
  };
  const cold = await answers(false);
  const warm = await answers(true);
  assert.deepEqual(cold, warm);
  // Nothing was refused on the way: the comparison is of real answers.
  for (const text of cold) assert.ok(!text.includes('"isError":true'), text.slice(0, 300));
});

test("a first flight, list_weapons, list_unit_types and add_static answer each in its own process as after others", async () => {
  // Each call on a new mission (or none), first in a process of its own, then in one process after calls that
  // read the whole unit, callsign and store tables and scan the install for another airframe.
  const calls = [
    ["create_cap_flight_v2", (id) => ({
      mission_id: id, name: "Viper", aircraft_type: "F-16C_50", coalition: "blue", country: "USA", count: 2,
      spawn_position: { x: -10000, y: -50000 } })],
    ["create_cap_flight_v2", (id) => ({
      mission_id: id, name: "Flanker", aircraft_type: "Su-27", coalition: "red", country: "Russia",
      spawn_position: { x: -20000, y: -60000 } })],
    ["list_weapons", () => ({ unit_type: "F-16C_50" })],
    ["list_unit_types", () => ({ category: "plane" })],
    ["add_static", (id) => ({ mission_id: id, country: "USA", static_type: "FARP", position: { x: -20000, y: -50000 } })],
  ];
  const run = async (s, name, args) => {
    const id = (await s.ok("new_miz", { terrain: "Caucasus" })).mission_id;
    const reply = await s.client.callTool({ name, arguments: args(id) });
    const group = reply.structuredContent?.group_id;
    const read = group === undefined ? null : await s.ok("get_group", { mission_id: id, group_id: group });
    return JSON.stringify([reply, read]).replaceAll(id, "MISSION");
  };
  const cold = [];
  for (const [name, args] of calls) {
    const client = await start();
    cold.push(await run({ ...session(client), client }, name, args));
  }
  const client = await start();
  const s = { ...session(client), client };
  await client.listTools();
  await s.ok("list_unit_types", { category: "static" });
  await s.ok("list_weapons", { unit_type: "A-10C" });
  const other = (await s.ok("new_miz", { terrain: "Caucasus" })).mission_id;
  await s.ok("create_cap_flight_v2", {
    mission_id: other, name: "Hornet", aircraft_type: "FA-18C_hornet", coalition: "blue", country: "USA",
    spawn_position: { x: 0, y: 0 } });
  await s.ok("add_static", { mission_id: other, country: "Russia", static_type: "FARP", position: { x: 1000, y: 0 } });
  const warm = [];
  for (const [name, args] of calls) warm.push(await run(s, name, args));
  assert.deepEqual(cold, warm);
  for (const text of cold) assert.ok(!text.includes('"isError":true'), text.slice(0, 300));
});
