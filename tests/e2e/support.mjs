// What every end-to-end test shares: the server binary, a scratch folder standing in for the user's folders,
// MCP clients connected to the server over stdio, and reading their answers.
import assert from "node:assert/strict";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, dirname } from "node:path";
import { fileURLToPath } from "node:url";
import { inflateRawSync } from "node:zlib";
import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StdioClientTransport } from "@modelcontextprotocol/sdk/client/stdio.js";
import { missionOfFile, newShapeFaults, shapeFaults } from "./shapes.mjs";

export const here = dirname(fileURLToPath(import.meta.url));
export const binary = process.env.WENDRAL_BINARY ?? join(here, "..", "..", "build", "wendral");
// The editor-saved missions and the partial game install, when this machine has them.
export const sharedFixtures = join(here, "..", "..", "..", "shared", "fixtures");

export const makeScratch = (prefix) => mkdtempSync(join(tmpdir(), prefix));

// The server's environment with the user's folders under `home`; `extra` adds or overrides variables, and a
// variable given as undefined is left out.
export function serverEnv(home, extra = {}) {
  const env = { ...process.env, LOCALAPPDATA: home, APPDATA: home, DCS_SAVED_GAMES: join(home, "DCS"), ...extra };
  for (const [key, value] of Object.entries(extra)) if (value === undefined) delete env[key];
  return env;
}

// A client named `name` connected to a new server process; `transport` builds the transport from its parameters
// when a test needs its own.
export async function connectClient({ name, env, args = [], transport = (params) => new StdioClientTransport(params) }) {
  const client = new Client({ name, version: "1.0.0" });
  const t = transport({ command: binary, args, env, stderr: "pipe" });
  await client.connect(t);
  // The server logs every call to its standard error: read it, so that a long session never fills the pipe
  // and stops the server in the middle of a write.
  t.stderr?.on("data", () => {});
  if (process.env.WENDRAL_E2E_SHAPES !== "off") checkShapesOnSave(client);
  return client;
}

// Every mission file a tool of `client` saves is checked for the shapes the editor's files keep (shapes.mjs), so
// that a tool breaking one fails the test that calls it. A mission opened from a file is held only to the rules
// its groups kept there; one built by new_miz to every rule and to the heading rule.
function checkShapesOnSave(client) {
  const origins = new Map(); // mission id: the rules the file it came from broke, "new", or "unread"
  const callTool = client.callTool.bind(client);
  client.callTool = async (params, ...rest) => {
    const r = await callTool(params, ...rest);
    if (r.isError) return r;
    const args = params.arguments ?? {};
    const id = args.mission_id ?? args.session_id;
    const saved = params.name === "save_miz" ? replyOf(r).saved_to
      : params.name === "build_diagnostic_miz" ? replyOf(r).output_path : null;
    if (params.name === "new_miz") origins.set(replyOf(r).mission_id, "new");
    else if (params.name === "open_miz") {
      const { mission_id, source_path } = replyOf(r);
      let origin;
      try {
        origin = shapeFaults(missionOfFile(source_path));
      } catch {
        origin = "unread"; // a hand-made file this reader does not read: nothing to hold its groups to
      }
      origins.set(mission_id, origin);
    } else if (saved && origins.get(id) !== "unread") {
      const origin = origins.get(id);
      const faults = newShapeFaults(missionOfFile(saved), origin === "new" ? null : origin ?? []);
      if (faults.length > 0)
        assert.fail(`${params.name} of ${id} saved ${saved}, which breaks shapes the editor's files keep:` +
          faults.map((f) => `\n  ${f.rule}: group ${f.group}: ${f.detail}`).join(""));
    }
    return r;
  };
}

// Closes the clients and removes the scratch folder.
export async function closeAll(clients, scratch) {
  for (const c of clients) await c?.close();
  rmSync(scratch, { recursive: true, force: true });
}

export const textOf = (result) => result.content.filter((b) => b.type === "text").map((b) => b.text).join("");
export const replyOf = (result) => result.structuredContent ?? JSON.parse(textOf(result));

// The calls of one client, or of the client a function answers (one connected in `before`): `call` gives the raw
// result, `ok` the reply of a call that must succeed, `refused` the text (without the client's prefix) of a call
// that must be refused, matched against `pattern` when one is given.
export function session(of) {
  const client = () => (typeof of === "function" ? of() : of);
  const call = (name, args) => client().callTool({ name, arguments: args });
  const ok = async (name, args) => {
    const r = await call(name, args);
    assert.ok(!r.isError, `${name}: ${textOf(r)}`);
    return replyOf(r);
  };
  const refused = async (name, args, pattern) => {
    const r = await call(name, args);
    assert.equal(r.isError, true, `${name} ${JSON.stringify(args)} was not refused: ${textOf(r)}`);
    const text = textOf(r).replace(/^Error executing tool \S+: /, "");
    if (pattern) assert.match(text, pattern);
    return text;
  };
  return { call, ok, refused };
}

// The named sections of a mission as the raw reads show them (null for one the mission does not hold) and the
// mission's summary: what a refusal must leave as it was.
export async function missionSections(call, mission_id, sections) {
  const out = {};
  for (const path of sections) {
    const r = await call("get_raw_lua", { mission_id, path });
    out[path] = r.isError ? null : textOf(r);
  }
  out.info = textOf(await call("get_mission_info", { mission_id }));
  return out;
}

// A tool call that must be refused; answers the refusal without the client's prefix.
export async function refused(client, name, args) {
  const r = await client.callTool({ name, arguments: args });
  assert.equal(r.isError, true, `${name} was not refused: ${textOf(r)}`);
  return textOf(r).replace(/^Error executing tool \w+: /, "");
}

// Every member of the mission as a save writes it, to a new file under `folder` each time: the whole mission a
// refusal must leave as it was. `call` gives the raw result of a tool call.
let wholeSaves = 0;
export async function savedMission(call, mission_id, folder) {
  const path = join(folder, `whole-${++wholeSaves}.miz`);
  const r = await call("save_miz", { mission_id, path });
  assert.ok(!r.isError, textOf(r));
  return unzipped(path);
}

// A zip archive of stored members, enough for a mission file.
const crcTable = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
const crc32 = (buf) => {
  let c = 0xffffffff;
  for (const b of buf) c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
};
export function zip(members) {
  const locals = [], centrals = [];
  let offset = 0;
  for (const [name, text] of members) {
    const data = Buffer.from(text, "utf8"), fname = Buffer.from(name, "utf8"), crc = crc32(data);
    const local = Buffer.alloc(30);
    local.writeUInt32LE(0x04034b50, 0); local.writeUInt16LE(20, 4); local.writeUInt32LE(crc, 14);
    local.writeUInt32LE(data.length, 18); local.writeUInt32LE(data.length, 22); local.writeUInt16LE(fname.length, 26);
    const central = Buffer.alloc(46);
    central.writeUInt32LE(0x02014b50, 0); central.writeUInt16LE(20, 4); central.writeUInt16LE(20, 6);
    central.writeUInt32LE(crc, 16); central.writeUInt32LE(data.length, 20); central.writeUInt32LE(data.length, 24);
    central.writeUInt16LE(fname.length, 28); central.writeUInt32LE(offset, 42);
    locals.push(local, fname, data);
    centrals.push(central, fname);
    offset += 30 + fname.length + data.length;
  }
  const dir = Buffer.concat(centrals), end = Buffer.alloc(22);
  end.writeUInt32LE(0x06054b50, 0); end.writeUInt16LE(members.length, 8); end.writeUInt16LE(members.length, 10);
  end.writeUInt32LE(dir.length, 12); end.writeUInt32LE(offset, 16);
  return Buffer.concat([...locals, dir, end]);
}

// The text of a mission with every group's route points emptied, as scripted files can hold them.
export function emptyPoints(text) {
  let out = "", at = 0;
  for (let i; (i = text.indexOf('["points"]=', at)) >= 0;) {
    const open = text.indexOf("{", i);
    let end = open, depth = 0;
    do depth += text[end] === "{" ? 1 : text[end] === "}" ? -1 : 0; while (++end < text.length && depth > 0);
    out += text.slice(at, open) + "{}";
    at = end;
  }
  return out + text.slice(at);
}

// A Caucasus mission file at `path` holding the mission table `text` and empty options and warehouses.
export function writeMissionFile(path, text) {
  writeFileSync(path, zip([
    ["mission", text],
    ["options", "options = {}\n"],
    ["warehouses", 'warehouses = { ["airports"] = {}, ["warehouses"] = {} }\n'],
    ["theatre", "Caucasus"],
  ]));
  return path;
}

// A Caucasus mission file whose blue country (USA) holds `groups`, the text of its group kinds.
export const missionText = (groups) => `mission = {
  ["version"] = 23, ["theatre"] = "Caucasus", ["currentKey"] = 1, ["start_time"] = 28800,
  ["date"] = { ["Year"] = 2016, ["Month"] = 6, ["Day"] = 21 }, ["failures"] = {}, ["forcedOptions"] = {},
  ["map"] = { ["centerX"] = 0, ["centerY"] = 0, ["zoom"] = 1000000 },
  ["weather"] = { ["atmosphere_type"] = 0, ["clouds"] = { ["preset"] = "Preset1", ["iprecptns"] = 0 } },
  ["coalitions"] = { ["blue"] = { [1] = 2 }, ["red"] = { [1] = 0 }, ["neutrals"] = {} },
  ["coalition"] = {
    ["blue"] = { ["name"] = "blue", ["bullseye"] = { ["x"] = 0, ["y"] = 0 },
      ["country"] = { [1] = { ["id"] = 2, ["name"] = "USA", ${groups} } } },
    ["red"] = { ["name"] = "red", ["country"] = { [1] = { ["id"] = 0, ["name"] = "Russia" } } },
  },
}
`;
// A group's first route point as the file holds it, with no tasks.
export const firstPoint = (x, y, action) => `{ ["x"] = ${x}, ["y"] = ${y}, ["alt"] = 0, ["type"] = "Turning Point",
  ["action"] = "${action}", ["speed"] = 0, ["ETA"] = 0, ["ETA_locked"] = true, ["speed_locked"] = true,
  ["task"] = { ["id"] = "ComboTask", ["params"] = { ["tasks"] = {} } } }`;
// That file with one vehicle group (by default "Squad") of soldiers standing at x (north) `xs` and at y, its own
// point and its one waypoint where the first stands.
export const groupMission = (xs, { name = "Squad", y = 640000 } = {}) => missionText(`["vehicle"] = { ["group"] = {
  [1] = { ["groupId"] = 1, ["name"] = "${name}", ["x"] = ${xs[0]}, ["y"] = ${y}, ["units"] = {
${xs.map((x, i) => `    [${i + 1}] = { ["unitId"] = ${i + 1}, ["name"] = "${name}-${i + 1}", ["type"] = "Soldier M4", ["skill"] = "Average", ["x"] = ${x}, ["y"] = ${y}, ["heading"] = 0 }`).join(",\n")} },
    ["route"] = { ["points"] = { [1] = ${firstPoint(xs[0], y, "Off Road")} } } } } }`);


const ROAD = new Set(["Off Road", "On Road", "Fly Over Point", "On Railroads"]);
// A waypoint of get_route's answer as a set_route waypoint: the same place, type, altitude, speed (get_route's m/s
// times 3.6), airfield, pad unit, name and fixed times.
export const specOf = (w, i) => ({
  position: { x: w.x, y: w.y },
  type: ROAD.has(w.action) ? w.action : w.type,
  altitude_m: Math.min(40000, Math.max(0, w.alt)),
  alt_type: w.alt_type ?? "BARO",
  speed_kmh: w.speed * 3.6,
  ...(w.name ? { name: w.name } : {}),
  ...(w.airdromeId != null ? { airdrome_id: w.airdromeId } : {}),
  ...(w.helipadId != null ? { pad_unit_id: w.helipadId } : {}),
  ...(i > 0 && w.ETA_locked ? { ETA: w.ETA } : {}),
  ...(i > 0 && w.speed_locked === false ? { speed_locked: false } : {}),
});

// The members of a saved mission file: [name, text] in archive order; with `bytes`, [name, Buffer], which zip()
// writes back as they were (sounds and pictures too).
export function unzipped(path, { bytes = false } = {}) {
  const buf = readFileSync(path);
  const end = buf.lastIndexOf(Buffer.from([0x50, 0x4b, 0x05, 0x06]));
  const count = buf.readUInt16LE(end + 10);
  let at = buf.readUInt32LE(end + 16);
  const out = [];
  for (let k = 0; k < count; k++) {
    const method = buf.readUInt16LE(at + 10), size = buf.readUInt32LE(at + 20);
    const nameLength = buf.readUInt16LE(at + 28), extra = buf.readUInt16LE(at + 30), comment = buf.readUInt16LE(at + 32);
    const local = buf.readUInt32LE(at + 42);
    const name = buf.toString("utf8", at + 46, at + 46 + nameLength);
    const start = local + 30 + buf.readUInt16LE(local + 26) + buf.readUInt16LE(local + 28);
    const data = buf.subarray(start, start + size);
    const member = method === 8 ? inflateRawSync(data) : data;
    out.push([name, bytes ? member : member.toString("utf8")]);
    at += 46 + nameLength + extra + comment;
  }
  return out;
}
