// End-to-end: resources, briefing pictures and kneeboard pages through the MCP TypeScript SDK client.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { makeScratch, serverEnv, connectClient, closeAll } from "./support.mjs";

let client;
let scratch;

const png = Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]), Buffer.from("picture")]);

async function call(name, args) {
  return client.callTool({ name, arguments: args });
}

before(async () => {
  scratch = makeScratch("wendral-e2e-res-");
  mkdirSync(join(scratch, "DCS", "Missions"), { recursive: true });
  writeFileSync(join(scratch, "DCS", "Missions", "map.png"), png);
  writeFileSync(join(scratch, "horn.ogg"), "ogg bytes");
  writeFileSync(join(scratch, "fake.png"), "GIF89a");
  client = await connectClient({ name: "wendral-e2e", env: serverEnv(scratch) });
});

after(() => closeAll([client], scratch));

test("resources, pictures and pages survive save and reopen under the editor's keys", async () => {
  const made = await call("new_miz", { terrain: "caucasus" });
  const id = made.structuredContent.mission_id;
  const added = await call("add_resource", { mission_id: id, filepath: join(scratch, "horn.ogg") });
  assert.equal(added.structuredContent.resource_key, "ResKey_Action_6");
  const picture = await call("add_briefing_picture", { mission_id: id, coalition: "blue", filepath: "map.png" });
  assert.equal(picture.structuredContent.resource_key, "ResKey_ImageBriefing_7");
  const page = await call("add_kneeboard_image", { mission_id: id, filepath: "map.png" });
  assert.equal(page.structuredContent.zip_path, "KNEEBOARD/IMAGES/map.png");

  const before = (await call("list_resources", { mission_id: id })).structuredContent;
  const refused = await call("add_briefing_picture", { mission_id: id, coalition: "blue", filepath: join(scratch, "fake.png") });
  assert.equal(refused.isError, true);
  assert.match(refused.content[0].text, /does not look like a valid image/);
  const badTab = await call("remove_briefing_picture", { mission_id: id, coalition: "purple", resource_key: "x" });
  assert.equal(badTab.isError, true);
  assert.deepEqual((await call("list_resources", { mission_id: id })).structuredContent, before);

  const target = join(scratch, "with-files.miz");
  const saved = await call("save_miz", { mission_id: id, path: target });
  assert.ok(!saved.isError, saved.content?.[0]?.text);
  const reopened = await call("open_miz", { path: target });
  const again = (await call("list_resources", { mission_id: reopened.structuredContent.mission_id })).structuredContent;
  assert.deepEqual(again, before);
  assert.deepEqual(
    again.resources.map((r) => r.resource_key),
    ["ResKey_Action_6", "ResKey_ImageBriefing_7"],
  );
  assert.equal(again.kneeboard_count, 1);
});

test("the resource tools are not offered read-only", async () => {
  const ro = await connectClient({ name: "wendral-e2e-ro", args: ["--read-only"], env: { ...process.env, LOCALAPPDATA: scratch, APPDATA: scratch } });
  const { tools } = await ro.listTools();
  assert.equal(tools.some((t) => t.name === "list_resources" || t.name === "add_resource"), false);
  await ro.close();
});
