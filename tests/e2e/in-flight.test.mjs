// End-to-end: the server hears the client while a long call runs, on a mission of 20,000 flights aloft whose open,
// validate and save each take more than a second. A ping is answered at once; a cancelled validate stops, and the
// next call on the session is answered at once; a call cancelled while it waits is never run; a save cancelled
// while it runs ends whole and is named in the log; progress comes for a request that gave a token, and for no
// other.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { readdirSync, statSync } from "node:fs";
import { join } from "node:path";
import { performance } from "node:perf_hooks";
import { StdioClientTransport } from "@modelcontextprotocol/sdk/client/stdio.js";
import { LoggingMessageNotificationSchema } from "@modelcontextprotocol/sdk/types.js";
import { makeScratch, serverEnv, connectClient, closeAll, replyOf, textOf, unzipped, binary } from "./support.mjs";
import { writeAloftMission } from "./aloft.mjs";

// The shapes check reads every mission file a call opens or saves: tens of megabytes here, and no shape at stake.
process.env.WENDRAL_E2E_SHAPES = "off";

const FLIGHTS = 20000;
// What "at once" allows on a loaded machine: the server answers in milliseconds, the rest is the client's and the
// system's.
const PROMPT_MS = 300;
const NEXT_CALL_MS = 500;
const LONG = { timeout: 600000 };

let scratch, client, transport, mission_id, path;
// Every message the client received, and when; every request it sent, by id.
const received = [];
const sent = new Map();
const logged = [];
// What the client reported amiss: a reply or a progress report for a request it no longer waits for.
const clientErrors = [];

const call = (name, args, options = {}) => client.callTool({ name, arguments: args }, undefined, { ...LONG, ...options });
const ok = async (name, args, options) => {
  const r = await call(name, args, options);
  assert.ok(!r.isError, `${name}: ${textOf(r)}`);
  return replyOf(r);
};
// The id of the last request sent for the tool `name`.
const lastId = (name) => [...sent].filter(([, m]) => m.params?.name === name).at(-1)[0];
const progressOf = (token) => received.filter((r) => r.m.method === "notifications/progress" && r.m.params.progressToken === token);
const progressSince = (at) => received.filter((r) => r.at >= at && r.m.method === "notifications/progress");
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

before(async () => {
  scratch = makeScratch("wendral-e2e-inflight-");
  path = writeAloftMission(join(scratch, "aloft.miz"), FLIGHTS);
  client = await connectClient({ name: "e2e-inflight", env: serverEnv(scratch), transport: (p) => (transport = new StdioClientTransport(p)) });
  const onmessage = transport.onmessage;
  transport.onmessage = (m, extra) => {
    received.push({ at: performance.now(), m });
    onmessage(m, extra);
  };
  const send = transport.send.bind(transport);
  transport.send = (m, options) => {
    if (m.id !== undefined && m.method) sent.set(m.id, m);
    return send(m, options);
  };
  client.setNotificationHandler(LoggingMessageNotificationSchema, (n) => logged.push(n.params));
  client.onerror = (e) => clientErrors.push(String(e));
});

after(async () => {
  await closeAll([client], scratch);
  assert.deepEqual(clientErrors, []);
});

test("a long open and a long validate report their progress while they run, and only when asked", async () => {
  assert.ok(client.getServerCapabilities().logging, "the server declares its log");
  const reports = [];
  const t = performance.now();
  mission_id = (await ok("open_miz", { path }, { onprogress: (p) => reports.push({ at: performance.now(), ...p }) })).mission_id;
  const opened = performance.now() - t;
  assert.ok(opened > 1000, `the open took ${opened.toFixed(0)} ms: the mission is too small to show a long call`);
  assert.ok(reports.length >= 1, "no progress during the open");
  for (let i = 1; i < reports.length; i++) assert.ok(reports[i].progress > reports[i - 1].progress, JSON.stringify(reports));
  for (const r of reports) {
    assert.equal(typeof r.message, "string");
    assert.ok(r.total >= r.progress, JSON.stringify(r));
  }
  // At least one report a second, the first within a second of the call's start.
  const times = [t, ...reports.map((r) => r.at)];
  for (let i = 1; i < times.length; i++)
    assert.ok(times[i] - times[i - 1] < 1500, `${(times[i] - times[i - 1]).toFixed(0)} ms between reports`);

  const checks = [];
  const v = performance.now();
  await ok("validate", { mission_id }, { onprogress: (p) => checks.push(p) });
  const validated = performance.now() - v;
  if (validated > 1000) assert.ok(checks.length >= 1, `no progress during a validate of ${validated.toFixed(0)} ms`);

  // Without a token, none.
  const bare = performance.now();
  await ok("validate", { mission_id });
  assert.deepEqual(progressSince(bare), []);
});

test("a ping sent while a validate runs is answered at once", async () => {
  const running = ok("validate", { mission_id });
  await sleep(150);
  const t = performance.now();
  await client.ping();
  const answered = performance.now() - t;
  assert.ok(answered < PROMPT_MS, `the ping was answered after ${answered.toFixed(0)} ms`);
  await running;
});

test("a validate cancelled while it runs stops: the next call on the session is answered at once, the cancelled one not at all", async () => {
  const stop = new AbortController();
  const running = call("validate", { mission_id }, { signal: stop.signal });
  await sleep(300);
  const id = lastId("validate");
  stop.abort("the user pressed stop");
  await assert.rejects(running);
  const t = performance.now();
  await ok("get_mission_info", { mission_id });
  const answered = performance.now() - t;
  assert.ok(answered < NEXT_CALL_MS, `the next call was answered after ${answered.toFixed(0)} ms`);
  await client.ping();
  assert.deepEqual(received.filter((r) => r.m.id === id && !r.m.method), [], "the cancelled validate was answered");
});

test("a call cancelled while it waits its turn is never run", async () => {
  const before = (await ok("get_mission_info", { mission_id })).group_count;
  const running = ok("validate", { mission_id });
  await sleep(100);
  const stop = new AbortController();
  const waiting = call("add_vehicle_group", { mission_id, name: "Cancelled armour", coalition: "blue", country: "USA",
    vehicle_type: "M-1 Abrams", position: { x: -281000, y: 646000 }, terrain_check: false }, { signal: stop.signal });
  await sleep(50);
  stop.abort("the user changed their mind");
  await assert.rejects(waiting);
  await running;
  const info = await ok("get_mission_info", { mission_id });
  assert.equal(info.group_count, before, "the cancelled call added its group");
  assert.equal(logged.filter((l) => String(l.data).includes("add_vehicle_group")).length, 0);
});

test("a save cancelled while it runs ends whole, leaves no temporary file, and is named in the log", async () => {
  const folder = makeScratch("wendral-e2e-inflight-save-");
  const target = join(folder, "saved.miz");
  const stop = new AbortController();
  const saving = call("save_miz", { mission_id, path: target }, { signal: stop.signal });
  await sleep(300);
  stop.abort("the user pressed stop");
  await assert.rejects(saving);
  // The log entry comes once the save has ended.
  for (let i = 0; i < 600 && !logged.some((l) => String(l.data).includes("save_miz")); i++) await sleep(100);
  const entry = logged.find((l) => String(l.data).includes("save_miz"));
  assert.ok(entry, `no log entry names the cancelled save: ${JSON.stringify(logged)}`);
  assert.equal(entry.level, "warning");
  assert.match(entry.data, /carried out/);
  assert.deepEqual(readdirSync(folder), ["saved.miz"], "the save left a file beside its target");
  assert.ok(statSync(target).size > 0);
  const members = unzipped(target).map(([name]) => name);
  for (const name of ["mission", "options", "warehouses"]) assert.ok(members.includes(name), members.join(", "));
});

test("a save whose client stops reading the server's output runs to its end, and the server ends at the end of its input", async () => {
  // The server spoken to line by line, so that the test holds the ends of its pipes.
  const folder = makeScratch("wendral-e2e-inflight-pipe-");
  const target = join(folder, "saved.miz");
  const child = spawn(binary, [], { env: serverEnv(scratch), stdio: ["pipe", "pipe", "ignore"] });
  const ended = new Promise((resolve) => child.on("exit", (code, signal) => resolve({ code, signal })));
  const lines = [];
  let heard = () => {};
  let buffer = "";
  child.stdout.setEncoding("utf8");
  child.stdout.on("data", (chunk) => {
    buffer += chunk;
    for (let nl; (nl = buffer.indexOf("\n")) >= 0; buffer = buffer.slice(nl + 1)) lines.push(JSON.parse(buffer.slice(0, nl)));
    heard();
  });
  const send = (message) => child.stdin.write(JSON.stringify({ jsonrpc: "2.0", ...message }) + "\n");
  const until = async (match) => {
    for (;;) {
      const found = lines.find(match);
      if (found) return found;
      await new Promise((resolve) => (heard = resolve));
    }
  };
  send({ id: 0, method: "initialize", params: { protocolVersion: "2025-06-18", capabilities: {}, clientInfo: { name: "e2e-pipe", version: "1.0.0" } } });
  await until((m) => m.id === 0);
  send({ method: "notifications/initialized" });
  send({ id: 1, method: "tools/call", params: { name: "open_miz", arguments: { path } } });
  const opened = await until((m) => m.id === 1);
  assert.ok(!opened.result.isError, JSON.stringify(opened));
  const { mission_id } = opened.result.structuredContent;
  send({ id: 2, method: "tools/call", params: { name: "save_miz", arguments: { mission_id, path: target }, _meta: { progressToken: "save" } } });
  // The save's first report read, the client stops reading: its later reports and its reply meet a closed pipe.
  await until((m) => m.method === "notifications/progress" && m.params.progressToken === "save");
  child.stdout.destroy();
  child.stdin.end();
  assert.deepEqual(await ended, { code: 0, signal: null });
  assert.deepEqual(readdirSync(folder), ["saved.miz"], "the save left a file beside its target");
  const members = unzipped(target).map(([name]) => name);
  for (const name of ["mission", "options", "warehouses"]) assert.ok(members.includes(name), members.join(", "));
});
