// End-to-end: the server hears the client while a long call runs, on a mission of 20,000 flights aloft whose open,
// validate and save each take more than a second on any machine this runs on. A ping is answered before the call;
// a cancelled validate stops, and the next call on the session is answered before the cancelled one would have
// ended; a call cancelled while it waits is never run; a save cancelled while it runs ends whole and is named in the
// log; progress comes, spaced and rising to its total, for a request that gave a token, and for no other. The
// tests hold to the order of what the client hears, never to how long it took (bench/in_flight.mjs measures that):
// a busy machine makes calls slower and the gaps between reports longer, never shorter.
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
// The server sends a call's reports at least 250 ms apart, its last (the call's end) at once.
const SPACING_MS = 200;
const LONG = { timeout: 600000 };

let scratch, client, transport, mission_id, path;
// Every message the client received, when, and in which read: messages read together (the client was busy while
// they came) say nothing of the time between their sending. Every request the client sent, by id.
const received = [];
let read = 0;
let reading = false;
const sent = new Map();
// The requests the client cancelled.
const cancelled = new Set();
const logged = [];
// What the client reported amiss: a reply or a progress report for a request it no longer waits for.
const clientErrors = [];

const call = (name, args, options = {}) => client.callTool({ name, arguments: args }, undefined, { ...LONG, ...options });
const ok = async (name, args, options) => {
  const r = await call(name, args, options);
  assert.ok(!r.isError, `${name}: ${textOf(r)}`);
  return replyOf(r);
};
// The id of the last request sent for the tool (or the method) `name`.
const lastId = (name) => [...sent].filter(([, m]) => m.params?.name === name || m.method === name).at(-1)[0];
const progressOf = (token) => received.filter((r) => r.m.method === "notifications/progress" && r.m.params.progressToken === token);
const progressSince = (at) => received.filter((r) => r.at >= at && r.m.method === "notifications/progress");
// Where the reply to request `id` stands among the messages received (-1: not received).
const replyAt = (id) => received.findIndex((r) => r.m.id === id && !r.m.method);
// A call whose `first` runs at its first progress report (the call is then under way).
const onFirstReport = (first) => {
  let fired = false;
  return { onprogress: () => fired || ((fired = true), first()) };
};
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// The progress of request `id`: two reports at least before its reply, rising, within their total, the last at
// it, and each but the last at least SPACING_MS after the one before it that the client read apart from it.
function assertProgress(id, what) {
  const reports = progressOf(id);
  const reply = replyAt(id);
  assert.ok(reports.length >= 2, `${what}: ${reports.length} progress reports`);
  assert.ok(reports.every((r) => received.indexOf(r) < reply), `${what}: a report came after the reply`);
  const p = reports.map((r) => r.m.params);
  for (const r of p) {
    assert.equal(typeof r.message, "string");
    assert.ok(r.total >= r.progress, JSON.stringify(r));
  }
  for (let i = 1; i < p.length; i++) assert.ok(p[i].progress > p[i - 1].progress, JSON.stringify(p));
  assert.equal(p.at(-1).progress, p.at(-1).total, `${what}: the last report is not the call's end`);
  for (let i = 1; i < reports.length - 1; i++) {
    if (reports[i].read === reports[i - 1].read) continue;
    const gap = reports[i].at - reports[i - 1].at;
    assert.ok(gap >= SPACING_MS, `${what}: reports ${i - 1} and ${i} came ${gap.toFixed(0)} ms apart: ${JSON.stringify(p.slice(Math.max(0, i - 2), i + 2))}`);
  }
}

before(async () => {
  scratch = makeScratch("wendral-e2e-inflight-");
  path = writeAloftMission(join(scratch, "aloft.miz"), FLIGHTS);
  client = await connectClient({ name: "e2e-inflight", env: serverEnv(scratch), transport: (p) => (transport = new StdioClientTransport(p)) });
  const onmessage = transport.onmessage;
  transport.onmessage = (m, extra) => {
    // The messages of one read are handed over in one turn of the event loop: the read ends with the turn.
    if (!reading) {
      reading = true;
      setImmediate(() => ((reading = false), read++));
    }
    received.push({ at: performance.now(), read, m });
    onmessage(m, extra);
  };
  const send = transport.send.bind(transport);
  transport.send = (m, options) => {
    if (m.id !== undefined && m.method) sent.set(m.id, m);
    if (m.method === "notifications/cancelled") cancelled.add(m.params.requestId);
    return send(m, options);
  };
  client.setNotificationHandler(LoggingMessageNotificationSchema, (n) => logged.push(n.params));
  client.onerror = (e) => clientErrors.push(String(e));
});

after(async () => {
  await closeAll([client], scratch);
  // The client hands a notification to its handler a few microtasks after it reads it, and a reply at once: a
  // report read together with its call's reply (the end, sent as the call ends) is handed over once the client
  // has forgotten the call, and it says so. A report on the wire before its reply is the server's due; so is one
  // sent before the server read a cancel (one at most per cancelled call: the next would come a quarter of a
  // second later). Any other is a fault: a report after its reply, or for no request.
  const late = clientErrors.map((e) => {
    const m = /progress notification for an unknown token: (.*)$/.exec(e);
    return m && JSON.parse(m[1]).params;
  });
  const onTheWireBefore = (p) => {
    const at = received.findIndex((r) => r.m.method === "notifications/progress" &&
      r.m.params.progressToken === p.progressToken && r.m.params.progress === p.progress);
    return at >= 0 && at < replyAt(p.progressToken);
  };
  assert.deepEqual(clientErrors.filter((e, i) => {
    const p = late[i];
    if (!p) return true;
    if (cancelled.has(p.progressToken)) return late.findIndex((q) => q?.progressToken === p.progressToken) !== i;
    return !onTheWireBefore(p);
  }), []);
});

test("a long open and a long validate report their progress while they run, and only when asked", async () => {
  assert.ok(client.getServerCapabilities().logging, "the server declares its log");
  mission_id = (await ok("open_miz", { path }, { onprogress: () => {} })).mission_id;
  assertProgress(lastId("open_miz"), "open_miz");
  await ok("validate", { mission_id }, { onprogress: () => {} });
  assertProgress(lastId("validate"), "validate");
  await ok("mission_report", { mission_id }, { onprogress: () => {} });
  assertProgress(lastId("mission_report"), "mission_report");

  // Without a token, none.
  const bare = performance.now();
  await ok("validate", { mission_id });
  assert.deepEqual(progressSince(bare), []);
});

test("a ping sent while a validate runs is answered before it", async () => {
  let pinged;
  await ok("validate", { mission_id }, onFirstReport(() => (pinged = client.ping())));
  await pinged;
  const validated = replyAt(lastId("validate")), ponged = replyAt(lastId("ping"));
  assert.ok(ponged >= 0 && ponged < validated, `the ping was answered at ${ponged}, the validate at ${validated}`);
});

test("a validate cancelled while it runs stops: the next call is answered before the cancelled one would have ended, the cancelled one not at all", async () => {
  // How long this validate runs on this machine now, to its end.
  const whole = performance.now();
  await ok("validate", { mission_id });
  const wholeMs = performance.now() - whole;
  const stop = new AbortController();
  const started = performance.now();
  const running = call("validate", { mission_id }, { signal: stop.signal, ...onFirstReport(() => stop.abort("the user pressed stop")) });
  await assert.rejects(running);
  const id = lastId("validate");
  await ok("get_mission_info", { mission_id });
  const answeredMs = performance.now() - started;
  assert.ok(answeredMs < wholeMs, `the next call was answered ${answeredMs.toFixed(0)} ms after the cancelled validate began, ` +
    `which runs ${wholeMs.toFixed(0)} ms to its end`);
  await client.ping();
  assert.equal(replyAt(id), -1, "the cancelled validate was answered");
});

test("a call cancelled while it waits its turn is never run", async () => {
  const before = (await ok("get_mission_info", { mission_id })).group_count;
  let waiting;
  const stop = new AbortController();
  // Sent while the validate runs, and cancelled once it is on its way.
  const running = ok("validate", { mission_id }, onFirstReport(() => {
    waiting = (async () => {
      const sending = call("add_vehicle_group", { mission_id, name: "Cancelled armour", coalition: "blue", country: "USA",
        vehicle_type: "M-1 Abrams", position: { x: -281000, y: 646000 }, terrain_check: false }, { signal: stop.signal })
        .then(() => null, (e) => e);
      while (![...sent.values()].some((m) => m.params?.name === "add_vehicle_group")) await new Promise(setImmediate);
      stop.abort("the user changed their mind");
      return sending;
    })();
  }));
  await running;
  assert.ok((await waiting) instanceof Error, "the cancelled call was answered");
  const info = await ok("get_mission_info", { mission_id });
  assert.equal(info.group_count, before, "the cancelled call added its group");
  assert.equal(logged.filter((l) => String(l.data).includes("add_vehicle_group")).length, 0);
});

test("a save cancelled while it runs ends whole, leaves no temporary file, and is named in the log", async () => {
  const folder = makeScratch("wendral-e2e-inflight-save-");
  const target = join(folder, "saved.miz");
  const stop = new AbortController();
  const saving = call("save_miz", { mission_id, path: target }, { signal: stop.signal, ...onFirstReport(() => stop.abort("the user pressed stop")) });
  await assert.rejects(saving);
  // The log entry comes once the save has ended (a hang guard of ten minutes).
  for (let i = 0; i < 6000 && !logged.some((l) => String(l.data).includes("save_miz")); i++) await sleep(100);
  const entry = logged.find((l) => String(l.data).includes("save_miz"));
  assert.ok(entry, `no log entry names the cancelled save: ${JSON.stringify(logged)}`);
  assert.equal(entry.level, "warning");
  assert.match(entry.data, /carried out/);
  assert.deepEqual(readdirSync(folder), ["saved.miz"], "the save left a file beside its target");
  assert.ok(statSync(target).size > 0);
  const members = unzipped(target).map(([name]) => name);
  for (const name of ["mission", "options", "warehouses"]) assert.ok(members.includes(name), members.join(", "));
});

test("a save reports its progress to its end", async () => {
  const folder = makeScratch("wendral-e2e-inflight-saved-");
  await ok("save_miz", { mission_id, path: join(folder, "saved.miz") }, { onprogress: () => {} });
  assertProgress(lastId("save_miz"), "save_miz");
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
