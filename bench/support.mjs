// What the benches driving the server through the MCP client share: the server's path from the command line
// (set before the end-to-end support module is loaded, as it reads the path when it loads), the repetitions,
// medians and wall times, the Lua text of values get_raw_lua answers, and a mission grown in its file from a
// template's one flight.
import { writeFileSync } from "node:fs";
import { performance } from "node:perf_hooks";

if (process.argv[2]) process.env.WENDRAL_BINARY = process.argv[2];
export const e2e = await import("../tests/e2e/support.mjs");
export const runs = Number(process.env.RUNS ?? 5);
export const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
export const ms = (x) => `${x.toFixed(1)} ms`;
export async function timed(f) {
  const t = performance.now();
  await f();
  return performance.now() - t;
}

// A server of the build at `binary` (its user folders under `scratch`) and a caller of its tools through the official
// MCP client, named `name`: {client, ok}, ok(tool, args) answering the structured result or throwing the refusal.
export async function startBuild(binary, scratch, name) {
  const { Client } = await import("../tests/e2e/node_modules/@modelcontextprotocol/sdk/dist/esm/client/index.js");
  const { StdioClientTransport } = await import("../tests/e2e/node_modules/@modelcontextprotocol/sdk/dist/esm/client/stdio.js");
  const client = new Client({ name, version: "1.0.0" });
  const t = new StdioClientTransport({ command: binary, args: [], env: e2e.serverEnv(scratch), stderr: "pipe" });
  await client.connect(t);
  t.stderr?.on("data", () => {});
  const ok = async (tool, args) => {
    const r = await client.callTool({ name: tool, arguments: args }, undefined, { timeout: 600000 });
    if (r.isError) throw new Error(`${tool}: ${r.content?.[0]?.text}`);
    return r.structuredContent;
  };
  return { client, ok };
}

// A Lua constructor of a value get_raw_lua answered (an array is a list from 1; a key of digits an integer key).
export function lua(v) {
  if (v === null) return "nil";
  if (Array.isArray(v)) return `{${v.map((e, i) => `[${i + 1}]=${lua(e)}`).join(",")}}`;
  if (typeof v === "object")
    return `{${Object.entries(v).map(([k, e]) => `[${/^-?\d+$/.test(k) ? k : JSON.stringify(k)}]=${lua(e)}`).join(",")}}`;
  return JSON.stringify(v);
}

// The end of the Lua constructor opening at `at` (a "{"), strings skipped.
export function closing(text, at) {
  let depth = 0;
  for (let i = at; i < text.length; i++) {
    const c = text[i];
    if (c === '"') {
      for (i++; text[i] !== '"'; i++) if (text[i] === "\\") i++;
    } else if (c === "{") depth++;
    else if (c === "}" && --depth === 0) return i + 1;
  }
  throw new Error("unclosed table");
}

// The template mission of copiedFlights, made through `ok` (a server's tool caller): a new Caucasus mission holding
// one flight of `count` F-15Cs in the air at 6,000 m (create_cap_flight_v2), saved in `folder`; its file and its blue
// USA country as get_raw_lua answers it.
export async function airTemplate(ok, folder, count) {
  const mission_id = (await ok("new_miz", { terrain: "Caucasus" })).mission_id;
  await ok("create_cap_flight_v2", { mission_id, name: "Air", aircraft_type: "F-15C", coalition: "blue", country: "USA",
    count, airdrome_id: null, spawn_position: { x: -200000, y: 600000 }, spawn_altitude_m: 6000 });
  const country = (await ok("get_raw_lua", { mission_id, path: "coalition.blue.country[1]" })).result;
  const path = `${folder}/template.miz`;
  await ok("save_miz", { mission_id, path });
  return { path, country };
}

// The template mission of airTemplate (`count` F-15Cs), made in a server of the build at `binary` started for it alone.
export async function builtTemplate(binary, scratch, name, count) {
  const { client, ok } = await startBuild(binary, scratch, name);
  try {
    return await airTemplate(ok, scratch, count);
  } finally {
    await client.close();
  }
}

// A mission file at `path` grown from the template mission `t` ({path, country}: its file and its blue country as
// get_raw_lua answers it, holding one flight): the country's flights replaced by `n` copies of that flight, 'Air'
// then 'L0', 'L1', ..., each with ids of its own and copy i moved with its route by `shift(i)` ({dx, dy} in metres),
// then given to `each(copy, i)` to change as it likes.
export function copiedFlights(t, n, path, shift = () => ({ dx: 0, dy: 0 }), each = () => {}) {
  const { unzipped, zip } = e2e;
  const air = Object.values(t.country.plane.group)[0];
  const units = Object.keys(air.units).length;
  const copies = [];
  for (let i = 0; i < n; i++) {
    const name = i === 0 ? "Air" : `L${i - 1}`;
    const { dx, dy } = shift(i);
    const copy = structuredClone(air);
    copy.groupId = 100000 + i;
    copy.name = name;
    if (typeof copy.x === "number") copy.x += dx, copy.y += dy;
    for (const p of Object.values(copy.route.points)) p.x += dx, p.y += dy;
    Object.entries(copy.units).forEach(([k, u], j) => {
      u.unitId = 100000 + i * units + j;
      u.name = `${name}-${k}`;
      u.x += dx, u.y += dy;
    });
    each(copy, i);
    copies.push(`[${i + 1}]=` + lua(copy));
  }
  const country = lua([{ ...t.country, plane: { ...t.country.plane, group: "@GROUPS@" } }]).replace('"@GROUPS@"', () => `{${copies.join(",")}}`);
  const members = unzipped(t.path).map(([name, text]) => {
    if (name !== "mission") return [name, text];
    const at = text.indexOf('["coalition"]=');
    const start = text.indexOf("{", at), end = closing(text, start);
    const sides = text.slice(start, end);
    const blue = sides.indexOf('["blue"]=');
    const list = sides.indexOf('["country"]=', blue), lstart = sides.indexOf("{", list), lend = closing(sides, lstart);
    return [name, text.slice(0, start) + sides.slice(0, lstart) + country + sides.slice(lend) + text.slice(end)];
  });
  writeFileSync(path, zip(members));
  return path;
}
