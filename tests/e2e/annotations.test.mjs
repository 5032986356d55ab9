// End-to-end: the official SDK's client reads each tool's title and annotations in tools/list, in the full and
// the read-only mode, as data/tool_annotations.json sets them.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { existsSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { here, makeScratch, serverEnv, connectClient, closeAll } from "./support.mjs";

// The table beside the tests of a checkout; a copy of the tests alone has none, and the walk of it is skipped.
const tablePath = join(here, "..", "..", "data", "tool_annotations.json");
const table = existsSync(tablePath) ? JSON.parse(readFileSync(tablePath, "utf8")).tools : null;
const HINTS = ["readOnlyHint", "destructiveHint", "idempotentHint", "openWorldHint"];

let scratch;
let full;
let readOnly;

before(async () => {
  scratch = makeScratch("wendral-e2e-annotations-");
  const env = serverEnv(scratch, { DCS_INSTALL_PATH: join(scratch, "no-install") });
  full = await connectClient({ name: "wendral-e2e-annotations", env });
  readOnly = await connectClient({ name: "wendral-e2e-annotations-ro", env, args: ["--read-only"] });
});

after(() => closeAll([full, readOnly], scratch));

const byName = async (client) => new Map((await client.listTools()).tools.map((t) => [t.name, t]));

for (const mode of ["full", "read-only"]) {
  test(`every tool of the ${mode} listing has its table row's title and hints`,
    { skip: !table && `no ${tablePath}` }, async () => {
    const tools = await byName(mode === "full" ? full : readOnly);
    for (const [name, tool] of tools) {
      const row = table[name];
      assert.ok(row, `${name} has no row`);
      assert.equal(tool.title, row.title, name);
      assert.deepEqual(tool.annotations, { title: row.title, ...Object.fromEntries(HINTS.map((h) => [h, row[h]])) },
        name);
    }
    if (mode === "full") assert.deepEqual([...tools.keys()].sort(), Object.keys(table).sort());
  });
}

test("the read-only listing gives each of its tools the full listing's title and hints", async () => {
  const tools = await byName(full);
  for (const [name, tool] of await byName(readOnly)) {
    assert.equal(tool.title, tools.get(name).title, name);
    assert.deepEqual(tool.annotations, tools.get(name).annotations, name);
  }
});

test("the SDK's client sees a reader, a deleting tool and the network tools as such", async () => {
  const tools = await byName(full);
  const hints = (name) => tools.get(name).annotations;
  assert.equal(tools.get("list_groups").title, "List groups");
  assert.equal(hints("list_groups").readOnlyHint, true);
  assert.equal(hints("list_groups").openWorldHint, false);
  assert.equal(hints("validate").readOnlyHint, true);
  assert.equal(hints("delete_group").readOnlyHint, false);
  assert.equal(hints("delete_group").destructiveHint, true);
  assert.equal(hints("add_vehicle_group").destructiveHint, false);
  assert.equal(hints("close_miz").destructiveHint, true);
  const network = [...tools.keys()].filter((name) => hints(name).openWorldHint);
  assert.deepEqual(network.sort(), ["dcs_install_report", "forget_dcs_install_path", "set_dcs_install_path"]);
});

test("the read-only server's tools that are not read-only are the ones it serves by design", async () => {
  const tools = await byName(readOnly);
  const notReadOnly = [...tools.values()].filter((t) => !t.annotations.readOnlyHint).map((t) => t.name);
  assert.deepEqual(notReadOnly.sort(), ["build_diagnostic_miz", "close_miz", "forget_dcs_install_path",
    "install_mod_export", "new_miz", "open_miz", "remove_mod_export", "render_map", "save_miz",
    "set_dcs_install_path"]);
});
