// End-to-end: with no game installed, a new mission's sides come from the shipped country list.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { join } from "node:path";
import { makeScratch, serverEnv, connectClient, closeAll } from "./support.mjs";

let client;
let scratch;

before(async () => {
  scratch = makeScratch("wendral-e2e-gamedata-");
  client = await connectClient({ name: "wendral-e2e-gamedata", env: serverEnv(scratch, { DCS_INSTALL_PATH: join(scratch, "no-game") }) });
});

after(() => closeAll([client], scratch));

async function raw(id, path) {
  const r = await client.callTool({ name: "get_raw_lua", arguments: { mission_id: id, path } });
  return r;
}

test("a new mission's neutral side holds every country the other two sides do not", async () => {
  const made = await client.callTool({ name: "new_miz", arguments: { terrain: "Caucasus" } });
  assert.notEqual(made.isError, true);
  const id = made.structuredContent.mission_id;
  const sides = {};
  for (const side of ["blue", "red", "neutrals"]) {
    const r = await raw(id, `coalitions.${side}`);
    assert.notEqual(r.isError, true);
    sides[side] = Object.values(r.structuredContent.result);
  }
  assert.equal(sides.blue.length, 22);
  assert.equal(sides.red.length, 11);
  assert.equal(sides.neutrals.length, 59);
  const all = new Set([...sides.blue, ...sides.red, ...sides.neutrals]);
  assert.equal(all.size, 92);
  assert.ok(!all.has(14));
});

test("a path the mission does not hold is refused", async () => {
  const made = await client.callTool({ name: "new_miz", arguments: { terrain: "Caucasus" } });
  const r = await raw(made.structuredContent.mission_id, "coalitions.purple");
  assert.equal(r.isError, true);
});
