// End-to-end: requests past the server's limits, values plain JSON cannot say, and saves that would lose
// someone's work, each answered promptly on one connection that keeps serving.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { chmodSync, statSync, writeFileSync, appendFileSync, existsSync, readFileSync } from "node:fs";
import { spawn } from "node:child_process";
import { join } from "node:path";
import { StdioClientTransport } from "@modelcontextprotocol/sdk/client/stdio.js";
import { makeScratch, serverEnv, connectClient, closeAll, textOf, savedMission, binary, unzipped, session } from "./support.mjs";

const MIB = 1024 * 1024;
const MAX_REPLY = 4 * MIB;

// A stdio transport whose outgoing lines pass through `rewrite` first, so that a test can put on the wire
// what JSON.stringify never writes (1e999, NaN, a nesting deeper than JavaScript can stringify).
class RewritingTransport extends StdioClientTransport {
  constructor(params, rewrite) {
    super(params);
    this.rewrite = rewrite;
  }
  send(message) {
    return new Promise((resolve) => {
      const line = this.rewrite(JSON.stringify(message)) + "\n";
      if (this._process.stdin.write(line)) resolve();
      else this._process.stdin.once("drain", resolve);
    });
  }
}

const DEEP = "[".repeat(100000) + "]".repeat(100000);
const rewrites = [
  [/"__DEEP__"/g, DEEP],
  [/"__HUGE__"/g, "1e999"],
  [/"__NAN__"/g, "NaN"],
  [/"params":\{"__DEEP_PARAMS__":true,/g, `"params":{"deep":${DEEP},`],
  // Whole numbers a JavaScript number cannot hold exactly: the 64-bit range's ends and one past each.
  [/"__INT64_MIN__"/g, "-9223372036854775808"],
  [/"__PAST_INT64_MIN__"/g, "-9223372036854775809"],
  [/"__PAST_INT64_MAX__"/g, "9223372036854775808"],
];

let client;
let scratch;
let stderrText = "";

async function connect(args = []) {
  return connectClient({
    name: "wendral-e2e-limits",
    args,
    env: serverEnv(scratch),
    transport: (params) => {
      const transport = new RewritingTransport(
        params,
        (line) => rewrites.reduce((text, [pattern, raw]) => text.replace(pattern, raw), line),
      );
      transport.stderr.on("data", (chunk) => (stderrText += chunk.toString()));
      return transport;
    },
  });
}

// A call that must come back within a few seconds, as an error reply or as a refusing result.
async function promptly(promise) {
  const started = Date.now();
  let outcome;
  try {
    outcome = { result: await promise };
  } catch (error) {
    outcome = { error };
  }
  assert.ok(Date.now() - started < 5000, "answered within five seconds");
  return outcome;
}

before(async () => {
  scratch = makeScratch("wendral-e2e-limits-");
  client = await connect();
});

after(() => closeAll([client], scratch));

test("deep nesting, too many keys and unrepresentable values are answered, and serving goes on", async () => {
  const manyKeys = Object.fromEntries(Array.from({ length: 120000 }, (_, k) => [`k${k}`, 1]));
  const cases = [
    { name: "a 100,000-deep tool argument", args: { terrain: "__DEEP__" }, message: /deeper than 512 levels/ },
    { name: "a 100,000-deep params member", args: { terrain: "Caucasus" }, params: true, message: /deeper than 512/ },
    { name: "120,000 keys", args: manyKeys, message: /more than 20000 keys/ },
  ];
  for (const c of cases) {
    const request = { name: "new_miz", arguments: c.args };
    const call = c.params
      ? client.request({ method: "tools/call", params: { __DEEP_PARAMS__: true, ...request } }, (await import("@modelcontextprotocol/sdk/types.js")).CallToolResultSchema)
      : client.callTool(request);
    const { error } = await promptly(call);
    assert.ok(error, c.name);
    assert.equal(error.code, -32600, c.name);
    assert.match(error.message, c.message, c.name);
  }
  // A lone surrogate reads as U+FFFD; 1e999 and NaN reach the tool, which refuses them by name.
  const lone = await promptly(client.callTool({ name: "open_miz", arguments: { path: join(scratch, "x\ud800.miz") } }));
  assert.equal(lone.result.isError, true);
  assert.match(textOf(lone.result), /x\uFFFD\.miz/);
  const made = await client.callTool({ name: "new_miz", arguments: { terrain: "Caucasus" } });
  const id = made.structuredContent.mission_id;
  for (const [marker, shown] of [["__HUGE__", "inf"], ["__NAN__", "nan"]]) {
    const { result } = await promptly(
      client.callTool({ name: "set_raw_lua", arguments: { mission_id: id, path: "weather.clouds.density", value: marker } }),
    );
    assert.equal(result.isError, true);
    assert.match(textOf(result), new RegExp(`value must be a number, not ${shown}\\b.*Nothing was changed\\.`));
  }
  // A whole number past what a 64-bit integer holds is refused, never wrapped round.
  const huge = await promptly(client.callTool({ name: "get_group", arguments: { mission_id: id, group_id: 2 ** 63 } }));
  assert.equal(huge.result.isError, true);
  assert.match(textOf(huge.result), /group_id must be a whole number, not 9223372036854776000\./);
  const { tools } = await client.listTools();
  assert.ok(tools.some((t) => t.name === "save_miz"));
});

test("a name holding a lone surrogate escape is refused and changes nothing; a name with a surrogate pair is kept", async () => {
  const id = (await client.callTool({ name: "new_miz", arguments: { terrain: "Caucasus" } })).structuredContent.mission_id;
  const call = (name, args) => client.callTool({ name, arguments: { mission_id: id, ...args } });
  const here = { x: -281000, y: 641000 };
  const vehicles = { coalition: "blue", country: "USA", vehicle_type: "M-113", position: here, terrain_check: false };
  const group = (await call("add_vehicle_group", { name: "G", ...vehicles })).structuredContent;
  const cases = [
    ["add_vehicle_group", { name: "A\ud800", ...vehicles }, "name"],
    ["modify_group", { group_id: group.group_id, name: "\udc00B" }, "name"],
    ["clone_group", { group_id: group.group_id, new_name: "C\ud800D" }, "new_name"],
    ["add_zone", { name: "Z\udbff", position: here, radius_m: 500 }, "name"],
    ["set_route", { group_id: group.group_id, waypoints: [{ position: here }, { position: here, name: "W\ud800" }] },
      "waypoints[1].name"],
    ["add_drawing_circle", { layer: "Author", center: here, radius_m: 500, name: "\ud800" }, "name"],
    ["add_goal", { side: "OFFLINE", score: 10, comment: "G\udc00", rules: [{ type: "TimeAfter", params: { seconds: 600 } }] },
      "comment"],
  ];
  const before = await savedMission(call, id, scratch);
  for (const [name, args, label] of cases) {
    const { result } = await promptly(call(name, args));
    assert.equal(result.isError, true, `${name} kept the name: ${textOf(result)}`);
    assert.equal(textOf(result).replace(/^Error executing tool \S+: /, ""), `${label} holds a lone surrogate escape ` +
      "(a \\ud800 to \\udfff without its pair), which no text holds: it would be kept as U+FFFD, not as the name " +
      "asked for. Give the character itself. Nothing was changed.", name);
  }
  assert.deepEqual(await savedMission(call, id, scratch), before);
  // A pair is one character, kept as it was given.
  const paired = await call("add_vehicle_group", { name: "Tank \ud83d\ude00", ...vehicles });
  assert.equal(paired.isError, false, textOf(paired));
  assert.equal(paired.structuredContent.name, "Tank \u{1F600}");
});

test("set_raw_lua refuses what the next open would refuse, and what it writes reopens", async () => {
  const made = await client.callTool({ name: "new_miz", arguments: { terrain: "Caucasus" } });
  const id = made.structuredContent.mission_id;
  const nested = (depth) => Array.from({ length: depth }).reduce((v) => [v], 1);
  const refused = await client.callTool({
    name: "set_raw_lua",
    arguments: { mission_id: id, path: "weather.cyclones", value: nested(300) },
  });
  assert.equal(refused.isError, true);
  assert.match(textOf(refused), /tables at most 256 levels deep .* Nothing was changed\./);
  const written = await client.callTool({
    name: "set_raw_lua",
    arguments: { mission_id: id, path: "weather.cyclones", value: nested(200) },
  });
  assert.equal(written.isError, false, textOf(written));
  const file = join(scratch, "deep.miz");
  const saved = await client.callTool({ name: "save_miz", arguments: { mission_id: id, path: file } });
  assert.equal(saved.isError, false, textOf(saved));
  const reopened = await client.callTool({ name: "open_miz", arguments: { path: file } });
  assert.equal(reopened.isError, false, textOf(reopened));
});

test("a save never replaces another session's file, a changed file or a read-only one, nor writes a NUL path", async () => {
  const made = await client.callTool({ name: "new_miz", arguments: { terrain: "Caucasus" } });
  const maker = made.structuredContent.mission_id;
  const file = join(scratch, "shared.miz");
  await client.callTool({ name: "save_miz", arguments: { mission_id: maker, path: file } });
  await client.callTool({ name: "close_miz", arguments: { mission_id: maker } });
  const a = (await client.callTool({ name: "open_miz", arguments: { path: file } })).structuredContent.mission_id;
  const b = (await client.callTool({ name: "open_miz", arguments: { path: file } })).structuredContent.mission_id;
  const both = await client.callTool({ name: "save_miz", arguments: { mission_id: a } });
  assert.equal(both.isError, true);
  assert.match(textOf(both), new RegExp(`is open in another session \\(${b}\\)`));
  await client.callTool({ name: "close_miz", arguments: { mission_id: b } });
  appendFileSync(file, "changed by the Mission Editor");
  const changed = await client.callTool({ name: "save_miz", arguments: { mission_id: a } });
  assert.equal(changed.isError, true);
  assert.match(textOf(changed), /has changed on disk since this session opened or last saved it/);

  const readonly = join(scratch, "readonly.miz");
  writeFileSync(readonly, "a user's file");
  chmodSync(readonly, 0o444);
  const over = await client.callTool({ name: "save_miz", arguments: { mission_id: a, path: readonly } });
  assert.equal(over.isError, true);
  assert.match(textOf(over), /is read-only, so it is not replaced/);
  assert.equal(statSync(readonly).mode & 0o777, 0o444);

  const nul = await client.callTool({ name: "save_miz", arguments: { mission_id: a, path: join(scratch, "newfile\u0000b.miz") } });
  assert.equal(nul.isError, true);
  assert.match(textOf(nul), /must not hold a NUL character/);
  assert.equal(existsSync(join(scratch, "newfile")), false);

  const elsewhere = join(scratch, "elsewhere.miz");
  writeFileSync(elsewhere, "another mission of the user's");
  const replaced = await client.callTool({ name: "save_miz", arguments: { mission_id: a, path: elsewhere } });
  assert.equal(replaced.isError, false, textOf(replaced));
  assert.equal(replaced.structuredContent.replaced_existing_file.size_bytes, "another mission of the user's".length);
});

// The mission as the raw reads show it, to compare before and after a refusal.
async function wholeMission(id) {
  const out = {};
  for (const path of ["coalition", "weather", "triggers", "trig", "drawings", "maxDictId"]) {
    const r = await client.callTool({ name: "get_raw_lua", arguments: { mission_id: id, path } });
    assert.equal(r.isError, false, textOf(r));
    out[path] = textOf(r);
  }
  return out;
}

test("the smallest 64-bit integer is written, saved and opened again; one past either end is refused", async () => {
  const id = (await client.callTool({ name: "new_miz", arguments: { terrain: "Caucasus" } })).structuredContent.mission_id;
  const call = (name, args) => client.callTool({ name, arguments: { mission_id: id, ...args } });
  const statics = { country: "USA", static_type: "FARP Ammo Dump Coating", position: { x: -281000, y: 641000 }, terrain_check: false };
  for (const [name, args, pattern] of [
    ["add_static", { ...statics, effect_preset: "__PAST_INT64_MIN__" }, /effect_preset must be a whole number, not -9\.223372036854776e\+18\. Nothing was changed\./],
    ["add_static", { ...statics, effect_preset: "__PAST_INT64_MAX__" }, /effect_preset must be a whole number, not 9223372036854775808\. Nothing was changed\./],
  ]) {
    const before = await wholeMission(id);
    const r = await call(name, args);
    assert.equal(r.isError, true, `${name} ${JSON.stringify(args)}: ${textOf(r)}`);
    assert.match(textOf(r), pattern);
    assert.deepEqual(await wholeMission(id), before, name);
  }
  const placed = await call("add_static", { ...statics, effect_preset: "__INT64_MIN__" });
  assert.equal(placed.isError, false, textOf(placed));
  // A cyclone's centre, a number the weather holds in no range of its own (the clouds' density now has one).
  const written = await call("set_raw_lua", { path: "weather.cyclones", value: [{ centerX: "__INT64_MIN__", centerZ: 0,
    ellipticity: 1, pressure_excess: 1000, pressure_spread: 100000, rotation: 0 }] });
  assert.equal(written.isError, false, textOf(written));
  const file = join(scratch, "int64-min.miz");
  const saved = await call("save_miz", { path: file });
  assert.equal(saved.isError, false, textOf(saved));
  const reopened = await client.callTool({ name: "open_miz", arguments: { path: file } });
  assert.equal(reopened.isError, false, textOf(reopened));
  const again = reopened.structuredContent.mission_id;
  const centre = await client.callTool({ name: "get_raw_lua", arguments: { mission_id: again, path: "weather.cyclones[1].centerX" } });
  assert.match(textOf(centre), /^-9223372036854775808$/m);
  const coalition = await client.callTool({ name: "get_raw_lua", arguments: { mission_id: again, path: "coalition" } });
  assert.match(textOf(coalition), /"effectPreset": -9223372036854775808,/);
});

test("lists far past their tops are refused by their length, and long lists of bad items in a few sentences", async () => {
  const id = (await client.callTool({ name: "new_miz", arguments: { terrain: "Caucasus" } })).structuredContent.mission_id;
  const zone = (await client.callTool({ name: "add_zone", arguments: { mission_id: id, name: "Z", position: { x: -281000, y: 641000 }, radius_m: 500 } })).structuredContent;
  const group = (await client.callTool({ name: "add_vehicle_group", arguments: {
    mission_id: id, name: "G", coalition: "blue", country: "USA", vehicle_type: "M-113", position: { x: -281000, y: 641000 }, terrain_check: false } })).structuredContent;
  const many = (n, item) => Array.from({ length: n }, () => item);
  const bad = { lat: "x" };
  const cases = [
    ["is_water_batch", { theater: "Caucasus", points: many(100000, { lat: 42, lon: 42 }) }, /^Maximum 500 points per batch call\.$/],
    ["is_water_batch", { theater: "Caucasus", points: many(100000, bad) }, /^Maximum 500 points per batch call\.$/],
    ["sample_terrain_batch", { theater: "Caucasus", points: many(100000, bad) }, /^Maximum 500 points per batch call\.$/],
    ["points_in_zone", { mission_id: id, zone_id: zone.id, points: many(100000, { x: "x" }) },
      /^points_in_zone accepts at most 100 points per call, got 100000\. Split into multiple calls\.$/],
    ["is_water_batch", { theater: "Caucasus", points: many(500, bad) }, /points\[4\].*Nothing was changed\.$/],
    ["points_in_zone", { mission_id: id, zone_id: zone.id, points: many(100, { x: "x" }) }, /points\[4\].*Nothing was changed\.$/],
    ["add_polygon_zone", { mission_id: id, name: "P", vertices: many(100000, { x: "x" }) },
      /^Polygon zones must have exactly 4 vertices; got 100000\. Nothing was changed\.$/],
    ["modify_zone", { mission_id: id, zone_id: zone.id, vertices: many(100000, { x: "x" }) },
      /^Polygon zones must have exactly 4 vertices; got 100000\. Nothing was changed\.$/],
    ["set_route", { mission_id: id, group_id: group.group_id, waypoints: many(1000, { x: "x" }) }, /waypoints\[4\].*Nothing was changed\.$/],
  ];
  for (const [name, args, pattern] of cases) {
    const before = await wholeMission(id);
    const { result } = await promptly(client.callTool({ name, arguments: args }));
    assert.equal(result.isError, true, name);
    const text = textOf(result).replace(/^Error executing tool \S+: /, "");
    assert.match(text, pattern, name);
    // The first five bad items are named, and no more.
    assert.doesNotMatch(text, /\[5\]/, name);
    assert.ok(text.length < 2000, `${name}: ${text.length} characters`);
    assert.deepEqual(await wholeMission(id), before, name);
  }
});

// Every list argument of a tool's input schema, and every list a mapping argument holds by its keys: [argument,
// the argument's schema, true for the mapping's lists].
function listArguments(tool) {
  const out = [];
  for (const [name, schema] of Object.entries(tool.inputSchema.properties ?? {})) {
    const forms = schema.anyOf ?? [schema];
    if (forms.some((f) => f.type === "array")) out.push([name, schema, false]);
    else if (forms.some((f) => f.type === "object" && f.additionalProperties?.type === "array")) out.push([name, schema, true]);
  }
  return out;
}

test("every list argument has a top, stated in its description and held by its length before any item is read", async () => {
  const id = (await client.callTool({ name: "new_miz", arguments: { terrain: "Caucasus" } })).structuredContent.mission_id;
  const call = (name, args) => client.callTool({ name, arguments: args });
  const before = await savedMission(call, id, scratch);
  const { tools } = await client.listTools();
  const long = Array.from({ length: 100000 }, () => 0);
  let checked = 0;
  for (const tool of tools) {
    for (const [name, schema, keyed] of listArguments(tool)) {
      // A train's wagons are held to a top of their own, told with the train's sentences.
      if (name === "wagons") continue;
      const what = `${tool.name}.${name}`;
      const args = { [name]: keyed ? { 1: long } : long };
      if (tool.inputSchema.properties.mission_id) args.mission_id = id;
      const { result } = await promptly(call(tool.name, args));
      assert.equal(result.isError, true, what);
      const text = textOf(result).replace(/^Error executing tool \S+: /, "");
      // Refused for its length: no item of it is named.
      assert.doesNotMatch(text, /\[\d+\]/, `${what}: ${text}`);
      const top = /(?:at most|Maximum|exactly) (\d+)/.exec(text);
      assert.ok(top, `${what} is refused naming its top: ${text}`);
      const described = `${tool.description} ${schema.description ?? ""}`;
      const spelled = { 4: "four" }[top[1]] ?? top[1];
      assert.match(described, new RegExp(`(at most|exactly) (${top[1]}|${spelled})\\b`, "i"), `${what}'s description states its top`);
      ++checked;
    }
  }
  assert.ok(checked >= 37, `${checked} list arguments`);
  assert.deepEqual(await savedMission(call, id, scratch), before);
});

test("a route and a drawing at their tops are answered promptly and the mission saves", async () => {
  const id = (await client.callTool({ name: "new_miz", arguments: { terrain: "Caucasus" } })).structuredContent.mission_id;
  const call = (name, args) => client.callTool({ name, arguments: { mission_id: id, ...args } });
  const group = (await call("add_vehicle_group", { name: "G", coalition: "blue", country: "USA", vehicle_type: "M-113",
    position: { x: -281000, y: 641000 }, terrain_check: false })).structuredContent;
  const along = (n) => Array.from({ length: n }, (_, i) => ({ x: -281000 + 10 * i, y: 641000 + 10 * (i % 50) }));
  const cases = [
    ["set_route", { group_id: group.group_id, waypoints: along(1000).map((position) => ({ position })) }],
    ["add_drawing_line_freeform", { layer: "Author", anchor: { x: -281000, y: 641000 }, points: along(5000) }],
    ["add_drawing_freeform_polygon", { layer: "Author", anchor: { x: -281000, y: 641000 }, points: along(5000) }],
  ];
  for (const [name, args] of cases) {
    const { result } = await promptly(call(name, args));
    assert.equal(result.isError, false, `${name}: ${textOf(result)}`);
  }
  const saved = await promptly(call("save_miz", { path: join(scratch, "tops.miz") }));
  assert.equal(saved.result.isError, false, textOf(saved.result));
  const route = await call("get_route", { group_id: group.group_id });
  assert.equal(route.structuredContent.waypoint_count, 1000);
});

// A server spoken to line by line, for what the official client never sends: batches, lines past the bound.
function rawServer() {
  const child = spawn(binary, [], { env: serverEnv(scratch), stdio: ["pipe", "pipe", "ignore"] });
  const lines = [];
  let waiting = null;
  let buffer = "";
  child.stdout.setEncoding("utf8");
  child.stdout.on("data", (chunk) => {
    buffer += chunk;
    for (let nl; (nl = buffer.indexOf("\n")) >= 0; buffer = buffer.slice(nl + 1)) lines.push(buffer.slice(0, nl));
    if (waiting && lines.length) waiting();
  });
  const next = async () => {
    while (!lines.length) await new Promise((resolve) => (waiting = resolve));
    waiting = null;
    return lines.shift();
  };
  const send = (message) =>
    new Promise((resolve) => child.stdin.write((typeof message === "string" ? message : JSON.stringify(message)) + "\n", resolve));
  const ask = async (message) => {
    await send(message);
    return next();
  };
  // The most memory the server has held, from the system's record of the process.
  const peakBytes = () => Number(/VmHWM:\s+(\d+) kB/.exec(readFileSync(`/proc/${child.pid}/status`, "utf8"))[1]) * 1024;
  const initialize = (protocolVersion) =>
    ask({ jsonrpc: "2.0", id: 0, method: "initialize",
      params: { protocolVersion, capabilities: {}, clientInfo: { name: "wendral-e2e-raw", version: "1.0.0" } } });
  let calls = 100;
  // A tool call's result (a JSON-RPC error's object when it was answered with one).
  const call = async (name, args) => {
    const reply = JSON.parse(await ask({ jsonrpc: "2.0", id: ++calls, method: "tools/call", params: { name, arguments: args } }));
    return reply.result ?? reply.error;
  };
  return { ask, send, next, call, peakBytes, initialize, close: () => child.kill() };
}

// The calls of a raw server whose replies must fit: each call's whole reply line, held to the bound, and its
// result, answered as no error.
function fitting(raw) {
  let next = 100;
  return async (name, args) => {
    const line = await raw.ask({ jsonrpc: "2.0", id: ++next, method: "tools/call", params: { name, arguments: args } });
    assert.ok(line.length <= MAX_REPLY, `${name}: ${line.length} bytes`);
    const { result } = JSON.parse(line);
    assert.equal(result.isError, false, `${name}: ${textOf(result).slice(0, 500)}`);
    return result;
  };
}

test("a batch's answer is held to 4 MiB, and batches are refused under the protocols that dropped them", async () => {
  const listings = Array.from({ length: 64 }, (_, id) => ({ jsonrpc: "2.0", id, method: "tools/list" }));
  const older = rawServer();
  try {
    await older.initialize("2025-03-26");
    const line = await older.ask(listings);
    assert.ok(line.length <= MAX_REPLY, `${line.length} bytes`);
    const replies = JSON.parse(line);
    assert.equal(replies.length, 64);
    assert.ok(replies[0].result.tools.some((t) => t.name === "save_miz"));
    const past = replies.filter((r) => r.error);
    assert.ok(past.length > 0);
    for (const r of past) assert.match(r.error.message, /left of the 4 MiB (it|a batch's answer) may hold/);
  } finally {
    older.close();
  }
  const newer = rawServer();
  try {
    await newer.initialize("2025-06-18");
    const refusal = JSON.parse(await newer.ask(listings));
    assert.deepEqual(refusal, { jsonrpc: "2.0", id: null, error: { code: -32600, message:
      "Invalid Request: MCP protocol 2025-06-18 has no batches; send each message on a line of its own. None of the batch's messages was read." } });
    assert.deepEqual(JSON.parse(await newer.ask({ jsonrpc: "2.0", id: 5, method: "ping" })), { jsonrpc: "2.0", id: 5, result: {} });
  } finally {
    newer.close();
  }
});

test("a request line past 16 MiB is answered with its id without being read, and an unknown tool's long name is cut", async () => {
  const raw = rawServer();
  try {
    await raw.initialize("2025-11-25");
    const before = raw.peakBytes();
    // A million small points: 22 MB of text, which read whole would take over a gigabyte.
    const points = Array.from({ length: 1000000 }, () => ({ x: -281000.25, y: 1 }));
    const line = JSON.stringify({ method: "tools/call", params: { name: "points_in_zone", arguments: { points } }, jsonrpc: "2.0", id: 9 });
    assert.ok(line.length > 16 * MIB);
    const reply = JSON.parse(await raw.ask(line));
    assert.equal(reply.id, 9);
    assert.equal(reply.error.code, -32600);
    assert.match(reply.error.message, /^Invalid Request: the message is \d+\.\d MiB long, past the 16 MiB a message may be, so it was not read\. Send less in one message\.$/);
    assert.ok(raw.peakBytes() - before < 64 * MIB, `the peak grew by ${(raw.peakBytes() - before) / MIB} MiB`);
    const unknown = JSON.parse(await raw.ask({ jsonrpc: "2.0", id: 10, method: "tools/call", params: { name: "q".repeat(6000000), arguments: {} } }));
    assert.equal(unknown.result.isError, true);
    assert.equal(unknown.result.content[0].text, `Unknown tool: ${"q".repeat(128)}... (cut here: 5999872 more characters)`);
    assert.deepEqual(JSON.parse(await raw.ask({ jsonrpc: "2.0", id: 11, method: "ping" })), { jsonrpc: "2.0", id: 11, result: {} });
  } finally {
    raw.close();
  }
});

test("a mission whose texts are megabytes opens, lists and answers within 4 MiB, its long texts cut and marked", async () => {
  const raw = rawServer();
  try {
    await raw.initialize("2025-11-25");
    const fits = fitting(raw);
    const description = "d".repeat(6000000);
    const shown = `${"d".repeat(256)}... (cut here: 5999744 more characters)`;
    const made = (await fits("new_miz", { terrain: "Caucasus" })).structuredContent.mission_id;
    await fits("set_briefing", { mission_id: made, description });
    // A change whose reply repeats the mission's long text, not one the call gave.
    const red = await fits("set_briefing", { mission_id: made, red_task: "Hold the bridge." });
    assert.equal(red.structuredContent.red_task, "Hold the bridge.");
    assert.equal(red.structuredContent.description, shown);
    const path = join(scratch, "long-briefing.miz");
    await fits("save_miz", { mission_id: made, path });
    await fits("close_miz", { mission_id: made });

    // Each open makes one session, whose id its answer gives and every later call takes.
    const opened = await fits("open_miz", { path });
    const mission_id = opened.structuredContent.mission_id;
    assert.equal(opened.structuredContent.mission.title, shown);
    assert.match(opened.content.at(-1).text, /^This reply holds 1 text too long to repeat whole, each cut here after its first 256 bytes: whole, the reply would be \d+\.\d MiB, past the 4 MiB a reply may hold\.$/);
    const listed = (await fits("list_sessions", {})).structuredContent;
    assert.equal(listed.truncated, undefined);
    assert.deepEqual(listed.result.map((s) => [s.mission_id, s.mission.title]), [[mission_id, shown]]);
    assert.equal((await fits("get_mission_info", { mission_id })).structuredContent.mission.title, shown);
    // The text itself is whole in the session: the next save writes it as it was.
    const again = join(scratch, "long-briefing-again.miz");
    await fits("save_miz", { mission_id, path: again });
    await fits("close_miz", { mission_id });
    const reopened = (await fits("open_miz", { path: again })).structuredContent.mission_id;
    const members = unzipped(again);
    assert.ok(members.some(([, text]) => text.includes(description)));
    assert.deepEqual((await fits("list_sessions", {})).structuredContent.result.map((s) => s.mission_id), [reopened]);
  } finally {
    raw.close();
  }
});

// The refusal of a message whose id is `bytes` long.
const longIdRefusal = (bytes) => ({ jsonrpc: "2.0", id: null, error: { code: -32600, message:
  `Invalid Request: the message's id is ${bytes} bytes long, past the 1024 bytes an id may be, so the message was not ` +
  "run. Send it again with a shorter id." } });

test("a message whose id is past 1 KiB is refused with a null id before it runs, alone or in a batch", async () => {
  const raw = rawServer();
  try {
    await raw.initialize("2025-03-26");
    const id = (await raw.call("new_miz", { terrain: "Caucasus" })).structuredContent.mission_id;
    const before = await savedMission(raw.call, id, scratch);
    const zone = { jsonrpc: "2.0", id: "z".repeat(4 * MIB), method: "tools/call",
      params: { name: "add_zone", arguments: { mission_id: id, name: "Z", position: { x: -281000, y: 641000 }, radius_m: 500 } } };
    assert.deepEqual(JSON.parse(await raw.ask(zone)), longIdRefusal(4 * MIB));
    const ping = await raw.ask({ jsonrpc: "2.0", id: "p".repeat(15 * MIB), method: "ping" });
    assert.ok(ping.length < 1024, `${ping.length} bytes`);
    assert.deepEqual(JSON.parse(ping), longIdRefusal(15 * MIB));
    const pings = Array.from({ length: 64 }, (_, k) => ({ jsonrpc: "2.0", id: String(k).padEnd(200000, "b"), method: "ping" }));
    const answer = await raw.ask(pings);
    assert.ok(answer.length < 64 * 1024, `${answer.length} bytes`);
    assert.deepEqual(JSON.parse(answer), pings.map(() => longIdRefusal(200000)));
    assert.deepEqual(await savedMission(raw.call, id, scratch), before);
    // An id at the bound is answered as any other.
    const at = "a".repeat(1024);
    assert.deepEqual(JSON.parse(await raw.ask({ jsonrpc: "2.0", id: at, method: "ping" })), { jsonrpc: "2.0", id: at, result: {} });
  } finally {
    raw.close();
  }
});

test("under the protocols with batches, a batch's message naming a zone or group with a lone surrogate is refused as it is alone", async () => {
  const raw = rawServer();
  try {
    await raw.initialize("2025-03-26");
    const id = (await raw.call("new_miz", { terrain: "Caucasus" })).structuredContent.mission_id;
    const here = { x: -281000, y: 641000 };
    const vehicles = { coalition: "blue", country: "USA", vehicle_type: "M-113", position: here, terrain_check: false };
    const group = (await raw.call("add_vehicle_group", { mission_id: id, name: "G", ...vehicles })).structuredContent;
    const calls = [
      ["add_zone", { mission_id: id, name: "Z\udc00Y", position: here, radius_m: 500 }],
      ["add_vehicle_group", { mission_id: id, name: "Z\udc00Y", ...vehicles }],
      ["modify_group", { mission_id: id, group_id: group.group_id, name: "Z\udc00Y" }],
    ];
    const before = await savedMission(raw.call, id, scratch);
    const alone = [];
    for (const [name, args] of calls) alone.push(await raw.call(name, args));
    const batch = calls.map(([name, args], k) => ({ jsonrpc: "2.0", id: k, method: "tools/call", params: { name, arguments: args } }));
    const batched = JSON.parse(await raw.ask(batch));
    assert.equal(batched.length, calls.length);
    for (const [k, [name]] of calls.entries()) {
      assert.equal(alone[k].isError, true, name);
      assert.match(textOf(alone[k]), /name holds a lone surrogate escape .* Nothing was changed\.$/, name);
      assert.deepEqual(batched[k].result, alone[k], name);
    }
    assert.deepEqual(await savedMission(raw.call, id, scratch), before);
  } finally {
    raw.close();
  }
});

test("set_raw_lua refuses a path the weather, the triggers or the goals do not keep before it reads the value, at no more cost than an unknown session", async () => {
  const raw = rawServer();
  try {
    await raw.initialize("2025-11-25");
    const id = (await raw.call("new_miz", { terrain: "Caucasus" })).structuredContent.mission_id;
    const before = await savedMission(raw.call, id, scratch);
    // 240,000 small tables: 720,000 JSON values weighing 1.44 million, within the bound on a request's values.
    const value = Array.from({ length: 240000 }, () => ({ x: 1, y: 2 }));
    const line = (mission_id, path) => JSON.stringify({ jsonrpc: "2.0", id: 3, method: "tools/call",
      params: { name: "set_raw_lua", arguments: { mission_id, path, value } } });
    let started = Date.now();
    const unknown = JSON.parse(await raw.ask(line("no-such-mission", "weather.big")));
    const lookupTook = Date.now() - started;
    assert.equal(unknown.result.isError, true);
    const lookupPeak = raw.peakBytes();
    for (const [path, section] of [["weather.big", "weather"], ["triggers.big", "triggers"], ["goals.big", "goals"],
                                   ["triggers.zones.big", "triggers"]]) {
      started = Date.now();
      const dropped = JSON.parse(await raw.ask(line(id, path)));
      const pathTook = Date.now() - started;
      assert.equal(dropped.result.isError, true, path);
      assert.equal(textOf(dropped.result).replace(/^Error executing tool \S+: /, ""), `set_raw_lua did not write ` +
        `'${path}': kestrix's model of the '${section}' section does not keep that path, so it would never reach the ` +
        `saved mission. The section is unchanged. get_raw_lua('${section}') shows the paths it keeps.`);
      assert.ok(raw.peakBytes() - lookupPeak < 64 * MIB, `${path}: the peak grew by ${(raw.peakBytes() - lookupPeak) / MIB} MiB`);
      assert.ok(pathTook < 2 * lookupTook + 1000, `${path}: ${pathTook} ms, where an unknown mission took ${lookupTook} ms`);
    }
    assert.deepEqual(await savedMission(raw.call, id, scratch), before);
  } finally {
    raw.close();
  }
});

// A tools/call line whose arguments hold, beside `args`, a list "value" of `count` times `item`.
const callOfItems = (name, args, item, count) => {
  const line = JSON.stringify({ jsonrpc: "2.0", id: 7, method: "tools/call", params: { name, arguments: { ...args, value: "__ITEMS__" } } });
  return line.replace('"__ITEMS__"', `[${Array(count).fill(item).join(",")}]`);
};

test("a request line whose JSON values weigh more than 1,500,000 is refused unrun within 512 MB, whatever its shape, and a large zone still runs", async () => {
  const LINE = 15 * MIB;
  const refusal = /^Invalid Request: the message holds JSON values weighing (\d+) \(a list or an object weighs 4, any other value 1\), past the 1500000 a message may weigh, so it was not run\. Send less in one message\.$/;
  const tenObjects = `[${Array(10).fill("{}").join(",")}]`;
  const shapes = [
    ["an unknown tool with one text", false, (id) => JSON.stringify({ jsonrpc: "2.0", id: 7, method: "tools/call",
      params: { name: "no_such_tool", arguments: { text: "t".repeat(LINE) } } })],
    ["an unknown tool with a list of zeros", true, () => callOfItems("no_such_tool", {}, "0", LINE / 2)],
    ["an unknown tool with a list of lists", true, () => callOfItems("no_such_tool", {}, "[[0]]", LINE / 6)],
    ["set_raw_lua at triggers.big with a list of lists", true,
      (id) => callOfItems("set_raw_lua", { mission_id: id, path: "triggers.big" }, "[[0]]", LINE / 6)],
    ["set_raw_lua at goals.big with lists of ten objects", true,
      (id) => callOfItems("set_raw_lua", { mission_id: id, path: "goals.big" }, tenObjects, Math.floor(LINE / (tenObjects.length + 1)))],
  ];
  for (const [what, refused, make] of shapes) {
    const raw = rawServer();
    try {
      await raw.initialize("2025-11-25");
      const id = (await raw.call("new_miz", { terrain: "Caucasus" })).structuredContent.mission_id;
      const before = await savedMission(raw.call, id, scratch);
      const line = make(id);
      assert.ok(line.length > 14 * MIB && line.length < 16 * MIB, `${what}: ${line.length} bytes`);
      const reply = JSON.parse(await raw.ask(line));
      assert.equal(reply.id, 7, what);
      if (!refused) {
        assert.equal(reply.result.isError, true, what);
        assert.equal(reply.result.content[0].text, "Unknown tool: no_such_tool");
      } else {
        assert.equal(reply.error.code, -32600, what);
        const [, count] = refusal.exec(reply.error.message) ?? [];
        assert.ok(Number(count) > 1500000, `${what}: ${reply.error.message}`);
      }
      assert.ok(raw.peakBytes() <= 512 * MIB, `${what}: a peak of ${Math.round(raw.peakBytes() / MIB)} MiB`);
      assert.deepEqual(await savedMission(raw.call, id, scratch), before, what);
    } finally {
      raw.close();
    }
  }
  // A zone of 45,000 properties (some 135,000 values) is written.
  const raw = rawServer();
  try {
    await raw.initialize("2025-11-25");
    const id = (await raw.call("new_miz", { terrain: "Caucasus" })).structuredContent.mission_id;
    const zone = await raw.call("add_zone", { mission_id: id, name: "Big", position: { x: -281000, y: 641000 }, radius_m: 500 });
    assert.equal(zone.isError, false, textOf(zone));
    const held = (await raw.call("get_raw_lua", { mission_id: id, path: "triggers.zones[1]" })).structuredContent.result;
    const properties = Array.from({ length: 45000 }, (_, k) => ({ key: `k${k}`, value: `v${k}` }));
    const written = JSON.parse(await raw.ask({ jsonrpc: "2.0", id: 8, method: "tools/call",
      params: { name: "set_raw_lua", arguments: { mission_id: id, path: "triggers.zones[1]",
        value: { ...held, color: Object.values(held.color), properties } } } }));
    assert.equal(written.error, undefined, JSON.stringify(written.error));
    assert.ok(raw.peakBytes() <= 512 * MIB, `the zone's write: a peak of ${Math.round(raw.peakBytes() / MIB)} MiB`);
    const saved = await savedMission(raw.call, id, scratch);
    assert.ok(saved.some(([name, text]) => name === "mission" && text.includes('"k44999"')), "the last property is saved");
  } finally {
    raw.close();
  }
  // As many properties as the bound lets through are written within 512 MB; a third more are refused unrun.
  for (const [count, written] of [[249990, true], [333320, false]]) {
    const big = rawServer();
    try {
      await big.initialize("2025-11-25");
      const id = (await big.call("new_miz", { terrain: "Caucasus" })).structuredContent.mission_id;
      assert.equal((await big.call("add_zone", { mission_id: id, name: "Big", position: { x: -281000, y: 641000 }, radius_m: 500 })).isError, false);
      const reply = JSON.parse(await big.ask(callOfItems("set_raw_lua", { mission_id: id, path: "triggers.zones[1].properties" },
        '{"key":"k","value":"v"}', count)));
      if (written) assert.equal(reply.result?.isError, false, JSON.stringify(reply).slice(0, 300));
      else assert.match(reply.error?.message ?? "", /^Invalid Request: the message holds JSON values weighing/, `${count}`);
      assert.ok(big.peakBytes() <= 512e6, `${count} properties: a peak of ${Math.round(big.peakBytes() / 1e6)} MB`);
    } finally {
      big.close();
    }
  }
});

test("a request whose id is null is refused unrun, alone or in a batch, and one with no id is a notification", async () => {
  const raw = rawServer();
  try {
    await raw.initialize("2025-03-26");
    const id = (await raw.call("new_miz", { terrain: "Caucasus" })).structuredContent.mission_id;
    const before = await savedMission(raw.call, id, scratch);
    const zone = (requestId) => ({ jsonrpc: "2.0", ...(requestId === undefined ? {} : { id: requestId }), method: "tools/call",
      params: { name: "add_zone", arguments: { mission_id: id, name: "Z", position: { x: -281000, y: 641000 }, radius_m: 500 } } });
    const refused = { jsonrpc: "2.0", id: null, error: { code: -32600, message: "Invalid Request" } };
    assert.deepEqual(JSON.parse(await raw.ask(zone(null))), refused);
    assert.deepEqual(JSON.parse(await raw.ask([zone(null), { jsonrpc: "2.0", id: 5, method: "ping" }])),
      [refused, { jsonrpc: "2.0", id: 5, result: {} }]);
    // A notification gets no answer: the next line answers the ping after it.
    await raw.send(zone(undefined));
    assert.deepEqual(JSON.parse(await raw.ask({ jsonrpc: "2.0", id: 6, method: "ping" })), { jsonrpc: "2.0", id: 6, result: {} });
    assert.deepEqual(await savedMission(raw.call, id, scratch), before);
  } finally {
    raw.close();
  }
});

test("a list's top is checked before its items: a route past it whose first name is past its own is refused for its length", async () => {
  const id = (await client.callTool({ name: "new_miz", arguments: { terrain: "Caucasus" } })).structuredContent.mission_id;
  const call = (name, args) => client.callTool({ name, arguments: { mission_id: id, ...args } });
  const group = (await call("add_vehicle_group", { name: "G", coalition: "blue", country: "USA", vehicle_type: "M-113",
    position: { x: -281000, y: 641000 }, terrain_check: false })).structuredContent;
  const whole = () => savedMission((name, args) => client.callTool({ name, arguments: args }), id, scratch);
  const before = await whole();
  const waypoints = Array.from({ length: 1001 }, (_, i) => ({ position: { x: -281000 + 10 * i, y: 641000 } }));
  waypoints[0].name = "w".repeat(1001);
  const { result } = await promptly(call("set_route", { group_id: group.group_id, waypoints }));
  assert.equal(result.isError, true);
  assert.equal(textOf(result).replace(/^Error executing tool \S+: /, ""),
    "waypoints holds 1001 waypoints; a call takes at most 1000. Nothing was changed.");
  assert.deepEqual(await whole(), before);
});

test("an unknown command-line argument is named in a warning and ignored", async () => {
  stderrText = "";
  const typo = await connect(["--readonly"]);
  const { tools } = await typo.listTools();
  assert.ok(tools.some((t) => t.name === "set_raw_lua"), "the writing server, as without the argument");
  await typo.close();
  assert.match(stderrText, /Ignoring the command-line argument '--readonly'/);
});

test("a zone written with more properties than a reply can echo is written, answered with excerpts, saved and listed", async () => {
  const raw = rawServer();
  try {
    await raw.initialize("2025-11-25");
    const fits = fitting(raw);
    // The value given echoes as given, a list; the one replaced as the mission holds it, keyed from 1.
    const given = /^\[\{"key":"k1","value":"v{40}"\},.*\.\.\. \(cut here: \d+ more characters\)$/s;
    const held = /^\{"1":\{"key":"k1","value":"v{40}"\},.*\.\.\. \(cut here: \d+ more characters\)$/s;
    const note = (values) => new RegExp(`^This reply holds ${values} too long to repeat whole, each cut here after its ` +
      "first 256 bytes, a value as its JSON text: whole, the reply would be \\d+\\.\\d MiB, past the 4 MiB a reply may hold\\.$");
    const made = (await fits("new_miz", { terrain: "Caucasus" })).structuredContent.mission_id;
    await fits("add_zone", { mission_id: made, name: "Wide", position: { x: -281000, y: 641000 }, radius_m: 500 });
    const zone = (await fits("get_raw_lua", { mission_id: made, path: "triggers.zones[1]" })).structuredContent.result;
    zone.properties = Array.from({ length: 50000 }, (_, k) => ({ key: `k${k + 1}`, value: "v".repeat(40) }));
    // The colour read keyed by the texts "1" to "4" is written back as the list its channels are.
    zone.color = Object.values(zone.color);
    // The first write echoes one long value, the second two: the one it wrote and the one it replaced.
    for (const [time, values] of [[1, "1 value"], [2, "2 values"]]) {
      const written = await fits("set_raw_lua", { mission_id: made, path: "triggers.zones[1]", value: zone });
      const echo = written.structuredContent;
      assert.equal(echo.path, "triggers.zones[1]");
      assert.equal(echo.new_value.name, "Wide");
      assert.match(echo.new_value.properties, given);
      if (time === 2) assert.match(echo.old_value.properties, held);
      assert.equal(echo.warning, undefined);
      assert.match(written.content.at(-1).text, note(values));
    }
    // Each entry reads by the index the saved file holds it under, before the save and after it.
    const reads = async (mission_id) => {
      const read = async (path) => (await fits("get_raw_lua", { mission_id, path })).structuredContent.result;
      assert.equal(await read("triggers.zones[1].properties[49999].key"), "k49999");
      assert.equal(await read("triggers.zones[1].properties[50000].key"), "k50000");
      const listed = (await fits("list_zones", { mission_id })).structuredContent;
      assert.equal(listed.truncated, undefined);
      assert.equal(listed.result.length, 1);
      assert.equal(listed.result[0].name, "Wide");
      assert.match(listed.result[0].properties, /^\{"k1":"v{40}","k2":.*\.\.\. \(cut here: \d+ more characters\)$/s);
      // The table itself, too long for a reply, reads as the JSON text of its first entries, marked where it is cut.
      const whole = (await fits("get_raw_lua", { mission_id, path: "triggers.zones[1].properties" })).structuredContent;
      assert.equal(whole.truncated.count, 50000);
      assert.ok(whole.truncated.returned > 10000, `${whole.truncated.returned} entries shown`);
      assert.match(whole.result, new RegExp(`^\\{"1":\\{"key":"k1","value":"v{40}"\\},.*,"${whole.truncated.returned}":` +
        `\\{"key":"k${whole.truncated.returned}","value":"v{40}"\\}\\.\\.\\. \\(cut here: ${50000 - whole.truncated.returned} more entries\\)$`, "s"));
    };
    await reads(made);
    const path = join(scratch, "wide-zone.miz");
    await fits("save_miz", { mission_id: made, path });
    await reads((await fits("open_miz", { path })).structuredContent.mission_id);
  } finally {
    raw.close();
  }
});

test("the official client takes a write's reply whose echoes are cut, as its output schema declares it", async () => {
  const { ok } = session(client);
  const mission_id = (await ok("new_miz", { terrain: "Caucasus" })).mission_id;
  await ok("add_zone", { mission_id, name: "Wide", position: { x: -281000, y: 641000 }, radius_m: 500 });
  const properties = Array.from({ length: 50000 }, (_, k) => ({ key: `k${k + 1}`, value: "v".repeat(40) }));
  const written = await ok("set_raw_lua", { mission_id, path: "triggers.zones[1].properties", value: properties });
  assert.match(written.new_value, /^\[\{"key":"k1","value":"v{40}"\},.*\.\.\. \(cut here: \d+ more characters\)$/s);
  assert.deepEqual(written.old_value, {});
});

test("a refusal of a line of megabytes says what is wrong, repeating what the call gave up to its first 256 bytes, and changes nothing", async () => {
  const raw = rawServer();
  try {
    await raw.initialize("2025-11-25");
    const id = (await raw.call("new_miz", { terrain: "Caucasus" })).structuredContent.mission_id;
    const at = { x: -281000, y: 641000 };
    const group = (await raw.call("add_vehicle_group", { mission_id: id, name: "G", coalition: "blue", country: "USA",
      vehicle_type: "M-113", position: at, terrain_check: false })).structuredContent;
    assert.equal((await raw.call("add_zone", { mission_id: id, name: "Z", position: at, radius_m: 500 })).isError, false);
    // 15,000 keys of 1,000 bytes: a line of some 15 MiB, which no reply could repeat.
    const keys = Object.fromEntries(Array.from({ length: 15000 }, (_, k) => [String(k).padEnd(1000, "k"), 1]));
    // The keys as a refusal repeats them: their first 256 bytes (of a quoted list, or of a table's literal form).
    const cut = (opening) => `${opening.replace(/[[{]/g, "\\$&")}0${"k".repeat(255 - opening.length)}... \\(cut here: \\d+ more characters\\)`;
    const cases = [
      ["set_route", { group_id: group.group_id, waypoints: [keys] },
        new RegExp(`^waypoints\\[0\\]: A waypoint takes position, .* -- not ${cut("'")}\\. Nothing was changed\\.$`)],
      ["add_drawing_line_freeform", { layer: "Author", anchor: at, points: [keys] },
        new RegExp(`^points\\[0\\]: A position takes .* -- not ${cut("'")}\\. Nothing was changed\\.$`)],
      ["add_drawing_freeform_polygon", { layer: "Author", anchor: at, points: [keys, at] },
        new RegExp(`^points\\[0\\]: A position takes .* -- not ${cut("'")}\\. Nothing was changed\\.$`)],
      ["set_raw_lua", { path: "triggers.zones[1].properties", value: [keys] },
        new RegExp(`triggers\\.zones\\[1\\]\\.properties\\[1\\] must be a table of a key and a value, each a text, as ` +
          `modify_zone writes a property; got ${cut("{'")}\\. The section is unchanged\\.`)],
      ["set_raw_lua", { path: "triggers.zones[1].name", value: `\u0001${"n".repeat(15000000)}` },
        /A name may hold at most 1000 characters, and this one holds 15000001\. The section is unchanged\./],
      ["add_trigger", { trigger_type: "once", conditions: [], actions: [{ type: "MessageToAll", params: { text: "x" }, ...keys }] },
        new RegExp(`^action 'MessageToAll': unrecognised keys ${cut("['")} beside 'type' and 'params'\\. Every parameter ` +
          "goes INSIDE 'params' -- a key beside it is never read\\.")],
    ];
    const before = await savedMission(raw.call, id, scratch);
    for (const [name, args, reason] of cases) {
      const line = await raw.ask({ jsonrpc: "2.0", id: 9, method: "tools/call", params: { name, arguments: { mission_id: id, ...args } } });
      assert.ok(line.length < 4096, `${name}: a reply of ${line.length} bytes`);
      const { result } = JSON.parse(line);
      assert.equal(result.isError, true, name);
      assert.match(textOf(result).replace(/^Error executing tool \S+: /, ""), reason, name);
    }
    assert.deepEqual(await savedMission(raw.call, id, scratch), before);
  } finally {
    raw.close();
  }
});

test("a value too large for a reply is answered with a text block that is its structured answer's JSON", async () => {
  const { ok, call } = session(client);
  const mission_id = (await ok("new_miz", { terrain: "Caucasus" })).mission_id;
  await ok("add_zone", { mission_id, name: "Wide", position: { x: -281000, y: 641000 }, radius_m: 500 });
  const properties = Array.from({ length: 50000 }, (_, k) => ({ key: `k${k + 1}`, value: "v".repeat(40) }));
  await ok("set_raw_lua", { mission_id, path: "triggers.zones[1].properties", value: properties });
  const read = await call("get_raw_lua", { mission_id, path: "triggers.zones[1].properties" });
  assert.equal(read.isError, false, textOf(read));
  assert.equal(read.structuredContent.truncated.count, 50000);
  assert.match(read.structuredContent.result, /\.\.\. \(cut here: \d+ more entries\)$/);
  // A client reading the text block takes it as JSON, as it takes every other reply's.
  assert.deepEqual(JSON.parse(read.content[0].text), read.structuredContent);
  assert.equal(read.content.at(-1).text, read.structuredContent.truncated.note);
});
