// End-to-end: with no game installed, a new mission's sides come from the shipped country list.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, dirname } from "node:path";
import { fileURLToPath } from "node:url";
import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StdioClientTransport } from "@modelcontextprotocol/sdk/client/stdio.js";

const here = dirname(fileURLToPath(import.meta.url));
const binary = process.env.WENDRAL_BINARY ?? join(here, "..", "..", "build", "wendral");

let client;
let scratch;

before(async () => {
  scratch = mkdtempSync(join(tmpdir(), "wendral-e2e-gamedata-"));
  const env = { ...process.env, LOCALAPPDATA: scratch, APPDATA: scratch, DCS_SAVED_GAMES: join(scratch, "DCS"),
                DCS_INSTALL_PATH: join(scratch, "no-game") };
  client = new Client({ name: "wendral-e2e-gamedata", version: "1.0.0" });
  await client.connect(new StdioClientTransport({ command: binary, args: [], env, stderr: "pipe" }));
});

after(async () => {
  await client?.close();
  rmSync(scratch, { recursive: true, force: true });
});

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
