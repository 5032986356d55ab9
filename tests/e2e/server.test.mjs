// End-to-end: the official MCP TypeScript SDK client starts the built server over stdio, as a desktop client does.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { existsSync, readdirSync } from "node:fs";
import { join } from "node:path";
import { StdioClientTransport } from "@modelcontextprotocol/sdk/client/stdio.js";
import { CallToolResultSchema } from "@modelcontextprotocol/sdk/types.js";
import { sharedFixtures, makeScratch, serverEnv, connectClient, closeAll, textOf, replyOf } from "./support.mjs";

const fixtures = join(sharedFixtures, "miz");

let client;
let scratch;

const connect = (args = []) => connectClient({ name: "wendral-e2e", args, env: serverEnv(scratch) });

before(async () => {
  scratch = makeScratch("wendral-e2e-");
  client = await connect();
});

after(() => closeAll([client], scratch));

test("initialize negotiates a protocol version and names the server", () => {
  const info = client.getServerVersion();
  assert.equal(info.name, "wendral");
  assert.equal(info.version, "1.0.1");
  assert.ok(client.getServerCapabilities().tools);
});

test("tools/list publishes mission_id, never session_id", async () => {
  const { tools } = await client.listTools();
  assert.ok(tools.length >= 1);
  assert.equal(tools.at(-1).name, "validate");
  const listing = JSON.stringify(tools);
  assert.doesNotMatch(listing, /\bsession_id\b/);
  const validate = tools.find((t) => t.name === "validate");
  assert.deepEqual(validate.inputSchema.required, ["mission_id"]);
  assert.equal(validate.inputSchema.properties.mission_id.title, "Mission Id");
});

test("a refusal comes back as isError with the exact sentence", async () => {
  const result = await client.callTool({ name: "validate", arguments: { mission_id: "0badf00d" } });
  assert.equal(result.isError, true);
  assert.equal(
    textOf(result),
    "Error executing tool validate: mission_id '0badf00d' is not an open mission: open_miz or new_miz opens one, " +
      "and list_sessions lists those open.",
  );
});

test("ill-typed and unknown arguments are refused in one sentence each", async () => {
  const result = await client.callTool({ name: "validate", arguments: { mission_id: 7, missionid: "x" } });
  assert.equal(result.isError, true);
  assert.equal(
    textOf(result),
    "Error executing tool validate: mission_id must be text, not 7. missionid is not a parameter of this tool. " +
      "Did you mean: mission_id? " +
      "Nothing was changed.",
  );
});

test("both session keys are refused before any tool runs", async () => {
  const result = await client.callTool({ name: "validate", arguments: { mission_id: "a", session_id: "b" } });
  assert.equal(result.isError, true);
  assert.equal(
    textOf(result),
    "mission_id and session_id were both given. They are one parameter: session_id is its older name. " +
      "Nothing was done. Pass mission_id only.",
  );
});

test("an unknown tool is refused and the server keeps serving", async () => {
  const result = await client.callTool({ name: "no_such_tool", arguments: {} });
  assert.equal(result.isError, true);
  assert.equal(textOf(result), "Unknown tool: no_such_tool");
  await client.ping();
});

test("a fixture mission opens, saves to a new path and reopens", async (t) => {
  const { tools } = await client.listTools();
  if (!tools.some((tool) => tool.name === "open_miz")) return t.skip("open_miz is not registered yet");
  if (!existsSync(fixtures)) return t.skip("shared fixtures are absent");
  const miz = readdirSync(fixtures).filter((f) => f.endsWith(".miz")).sort()[0];
  const opened = await client.callTool({ name: "open_miz", arguments: { path: join(fixtures, miz) } });
  assert.notEqual(opened.isError, true, textOf(opened));
  const id = opened.structuredContent.mission_id;
  assert.match(id, /^[0-9a-f]{8}$/);
  const target = join(scratch, "copy.miz");
  const saved = await client.callTool({ name: "save_miz", arguments: { mission_id: id, path: target } });
  assert.notEqual(saved.isError, true, textOf(saved));
  assert.ok(existsSync(target));
  const reopened = await client.callTool({ name: "open_miz", arguments: { path: target } });
  assert.notEqual(reopened.isError, true, textOf(reopened));
  const before = await client.callTool({ name: "get_mission_info", arguments: { mission_id: id } });
  const after = await client.callTool({
    name: "get_mission_info",
    arguments: { mission_id: reopened.structuredContent.mission_id },
  });
  assert.deepEqual(after.structuredContent.mission, before.structuredContent.mission);
});

test("a new mission takes a start time and a briefing, and both survive save and reopen", async () => {
  const made = await client.callTool({ name: "new_miz", arguments: { terrain: "caucasus" } });
  assert.notEqual(made.isError, true, textOf(made));
  const id = made.structuredContent.mission_id;
  const timed = await client.callTool({ name: "set_start_time", arguments: { mission_id: id, hour: 14, minute: 30 } });
  assert.notEqual(timed.isError, true, textOf(timed));
  const briefed = await client.callTool({
    name: "set_briefing",
    arguments: { mission_id: id, description: "Strike at dawn" },
  });
  assert.notEqual(briefed.isError, true, textOf(briefed));
  const target = join(scratch, "new.miz");
  const saved = await client.callTool({ name: "save_miz", arguments: { mission_id: id, path: target } });
  assert.notEqual(saved.isError, true, textOf(saved));
  assert.equal(saved.structuredContent.preservation, undefined);
  const reopened = await client.callTool({ name: "open_miz", arguments: { path: target } });
  assert.notEqual(reopened.isError, true, textOf(reopened));
  assert.equal(reopened.structuredContent.mission.start_time, 14 * 3600 + 30 * 60);
  const summary = await client.callTool({
    name: "summarize_mission",
    arguments: { mission_id: reopened.structuredContent.mission_id },
  });
  assert.equal(summary.structuredContent.briefing.description, "Strike at dawn");
});

test("a refused write changes nothing and says so", async () => {
  const made = await client.callTool({ name: "new_miz", arguments: { terrain: "Syria" } });
  const id = made.structuredContent.mission_id;
  const refused = await client.callTool({ name: "set_start_time", arguments: { mission_id: id, hour: 24 } });
  assert.equal(refused.isError, true);
  assert.match(textOf(refused), /Nothing was changed\.$/);
  const info = await client.callTool({ name: "get_mission_info", arguments: { mission_id: id } });
  assert.equal(info.structuredContent.mission.start_time, made.structuredContent.mission.start_time);
});

test("progress comes back with the token the call gave, a text or any number", async () => {
  // The client's own token is its request's id: these are given in the call's _meta as another client would.
  let transport;
  const c = await connectClient({ name: "wendral-e2e-tokens", env: serverEnv(scratch), transport: (p) => (transport = new StdioClientTransport(p)) });
  const heard = [];
  const onmessage = transport.onmessage;
  transport.onmessage = (m, extra) => (heard.push(m), onmessage(m, extra));
  try {
    const { mission_id } = replyOf(await c.callTool({ name: "new_miz", arguments: { terrain: "caucasus" } }));
    for (const token of ["a", 41, 0, -7, 1.5, 1e3, -0.5]) {
      const params = { name: "validate", arguments: { mission_id }, _meta: { progressToken: token } };
      const r = await c.request({ method: "tools/call", params }, CallToolResultSchema);
      assert.ok(!r.isError, textOf(r));
      const reports = heard.filter((m) => m.method === "notifications/progress" && m.params.progressToken === token);
      assert.ok(reports.length >= 2, `token ${token}: ${reports.length} reports`);
      assert.equal(reports.at(-1).params.progress, reports.at(-1).params.total, `token ${token}`);
    }
  } finally {
    await c.close();
  }
});

test("a read-only server still lists validate", async () => {
  const ro = await connect(["--read-only"]);
  try {
    const { tools } = await ro.listTools();
    assert.equal(tools.at(-1).name, "validate");
  } finally {
    await ro.close();
  }
});

test("a long session is answered to the end: the server's log never stalls it", async () => {
  const id = JSON.parse(textOf(await client.callTool({ name: "new_miz", arguments: { terrain: "Caucasus" } }))).mission_id;
  for (let i = 0; i < 1500; i++) {
    const r = await client.callTool({ name: "get_route", arguments: { mission_id: id, group_id: 999 } }, undefined,
      { timeout: 5000 });
    assert.equal(r.isError, true);
  }
});
