// Drives the server through the official MCP client on missions of many flight groups: the calls that read every
// flight's start or the start of a flight linked to another unit, each in a fresh server, and get_raw_lua of the whole `coalition`. Run by hand:
//   node bench/many_flights.mjs [path-to-wendral]   (default build/wendral; FLIGHTS= the flight counts, default
//   "1000,5000,20000"; SKIP= calls to leave out, by name, comma-separated; ONLY= texts the timed calls' names
//   hold, comma-separated, to time those alone; KEEP=1 keeps the missions written)
// Each mission is a new Caucasus mission with ten carriers and ten FARPs placed through the tools, a flight of one
// aircraft parked by them on every stand an F-15C fits but two at each field, and one on a deck, one on a pad and
// one in the air; its flights are then copied in the file's text to the count asked: half parked, in turn on each
// stand, the rest on the decks, on the pads, in the air, and in the air following the air flight before them. Wall times of whole round trips
// (client, pipe, server) of one call in a server that has just opened the file; noisy on a shared machine.
import { readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { closing, e2e, lua, timed } from "./support.mjs";

const { connectClient, closeAll, makeScratch, serverEnv, session, unzipped, zip } = e2e;
const { StdioClientTransport } = await import(join(e2e.here, "node_modules/@modelcontextprotocol/sdk/dist/esm/client/stdio.js"));
const counts = (process.env.FLIGHTS ?? "1000,5000,20000").split(",").map(Number);
const skip = new Set((process.env.SKIP ?? "").split(",").filter(Boolean));

const scratch = makeScratch("wendral-bench-flights-");
// A server of its own, whose calls may take ten minutes.
const fresh = async (name) => {
  let transport;
  const client = await connectClient({ name, env: serverEnv(scratch), transport: (p) => (transport = new StdioClientTransport(p)) });
  const { call } = session({ callTool: (params) => client.callTool(params, undefined, { timeout: 600000 }) });
  const ok = async (tool, args) => {
    const r = await call(tool, args);
    if (r.isError) throw new Error(`${tool}: ${e2e.textOf(r)}`);
    return e2e.replyOf(r);
  };
  return { client, call, ok, pid: transport.pid };
};

// The template: its file, the blue USA country as get_raw_lua answers it and the unit ids of the ships and FARPs.
async function template() {
  const { client, ok } = await fresh("bench-flights-template");
  try {
    const mission_id = (await ok("new_miz", { terrain: "Caucasus" })).mission_id;
    const ships = [], pads = [];
    for (let i = 0; i < 10; i++) {
      ships.push((await ok("add_ship_group", { mission_id, coalition: "blue", country: "USA", ship_type: "CVN_71",
        name: `Carrier ${i}`, position: { x: -330000 - i * 5000, y: 560000 }, terrain_check: false })).group_id);
      pads.push((await ok("add_static", { mission_id, country: "USA", static_type: "FARP",
        position: { x: -250000 + i * 3000, y: 620000 }, name: `Pad ${i}`, terrain_check: false })).group_id);
    }
    const flight = async (tool, name, aircraft_type, start) => (await ok(tool,
      { mission_id, name, aircraft_type, coalition: "blue", country: "USA", count: 1, airdrome_id: null, ...start })).group_id;
    const made = {
      deck: await flight("create_cap_flight_v2", "Deck", "FA-18C_hornet", { pad_group_id: ships[0] }),
      pad: await flight("create_transport_flight", "Pads", "UH-1H", { pad_group_id: pads[0] }),
      air: await flight("create_cap_flight_v2", "Air", "F-15C", { spawn_position: { x: -200000, y: 600000 }, spawn_altitude_m: 6000 }),
    };
    // Parked flights of one aircraft on every stand an F-15C fits, airfield by airfield, but two at each field.
    for (const a of (await ok("list_airfields", { mission_id })).result) {
      const free = (await ok("list_parking_spots", { mission_id, airdrome_id: a.id, aircraft_type: "F-15C" })).result;
      for (let k = 0; k < free.length - 2; k++)
        await ok("create_cap_flight_v2", { mission_id, name: `Parked ${a.id} ${k}`, aircraft_type: "F-15C",
          coalition: "blue", country: "USA", count: 1, airdrome_id: a.id });
    }
    const country = (await ok("get_raw_lua", { mission_id, path: "coalition.blue.country[1]" })).result;
    const ids = { ships: [], pads: [] };
    for (const g of Object.values(country.ship.group)) ids.ships.push(g.units["1"].unitId);
    for (const g of Object.values(country.static.group)) ids.pads.push(g.units["1"].unitId);
    const path = join(scratch, "template.miz");
    await ok("save_miz", { mission_id, path });
    return { path, country, ids, carriers: ships };
  } finally {
    await client.close();
  }
}

// The mission of `n` flight groups built from the template, written to a file of its own.
function grown(t, n) {
  const plane = Object.values(t.country.plane.group), heli = Object.values(t.country.helicopter.group);
  const byName = (list, name) => list.find((g) => g.name === name);
  const tpl = { deck: byName(plane, "Deck"), pad: byName(heli, "Pads"), air: byName(plane, "Air") };
  const parked = plane.filter((g) => g.name.startsWith("Parked"));
  t.field = parked[0].route.points["1"].airdromeId;
  let groupId = 100000, unitId = 100000, lastAirLead = null;
  const planes = [], helis = [];
  for (let i = 0; i < n; i++) {
    const kind = i % 2 === 0 ? "parked" : ["deck", "pad", "air", "follower"][((i - 1) / 2) % 4];
    const g = structuredClone(kind === "parked" ? parked[(i / 2) % parked.length] : tpl[kind === "follower" ? "air" : kind]);
    g.groupId = ++groupId;
    g.name = `${kind} ${i}`;
    const u = g.units["1"];
    u.unitId = ++unitId;
    u.name = `${kind} ${i}-1`;
    const w0 = g.route.points["1"];
    if (kind === "deck") {
      t.deckCarrier ??= t.carriers[i % t.ids.ships.length];
      w0.linkUnit = w0.helipadId = t.ids.ships[i % t.ids.ships.length];
    } else if (kind === "pad") {
      w0.linkUnit = w0.helipadId = t.ids.pads[i % t.ids.pads.length];
    } else if (kind !== "parked") {
      u.x = w0.x = -200000 + (i % 400) * 600;
      u.y = w0.y = 600000 + Math.floor(i / 400) * 600;
      if (kind === "air") lastAirLead = u.unitId;
      else if (lastAirLead) w0.linkUnit = lastAirLead;
    }
    (kind === "pad" ? helis : planes).push(g);
  }
  const country = { ...t.country, plane: { ...t.country.plane, group: planes }, helicopter: { ...t.country.helicopter, group: helis } };
  const members = unzipped(t.path).map(([name, text]) => {
    if (name !== "mission") return [name, text];
    const key = '["coalition"]=';
    const at = text.indexOf(key);
    const start = text.indexOf("{", at), end = closing(text, start);
    const sides = text.slice(start, end);
    const blue = sides.indexOf('["blue"]=');
    const list = sides.indexOf('["country"]=', blue), lstart = sides.indexOf("{", list), lend = closing(sides, lstart);
    const grownSides = sides.slice(0, lstart) + lua([country]) + sides.slice(lend);
    return [name, text.slice(0, start) + grownSides + text.slice(end)];
  });
  const path = join(scratch, `flights-${n}.miz`);
  writeFileSync(path, zip(members));
  return path;
}

// [what, the call on a mission opened fresh]: the group ids are the template's, kept by the copy; the carrier deleted
// is the one the first deck flight starts on (the deck flights stand in turn on every other carrier, a fifth of them
// on each).
const calls = (t) => [
  ["`validate`", (ok, mission_id) => ok("validate", { mission_id })],
  ["`mission_report`", (ok, mission_id) => ok("mission_report", { mission_id })],
  ["`clone_group` of an air start", (ok, mission_id, g) => ok("clone_group", { mission_id, group_id: g.air })],
  ["`add_unit_to_group` of a parked flight", (ok, mission_id, g) => ok("add_unit_to_group", { mission_id, group_id: g.parked })],
  ["`set_airbase_coalition` of a field with flights, to blue then neutral", async (ok, mission_id, g) => {
    for (const coalition of ["blue", "neutral"]) await ok("set_airbase_coalition", { mission_id, airdrome_id: g.field, coalition });
  }],
  ["`delete_group` of a carrier with its deck flights", (ok, mission_id, g) => ok("delete_group", { mission_id, group_id: g.carrier })],
  ["`set_route` of an air flight", (ok, mission_id, g) => ok("set_route", { mission_id, group_id: g.air,
    waypoints: [{ position: { x: -150000, y: 650000 }, altitude_m: 6000 }, { position: { x: -140000, y: 660000 }, altitude_m: 6000 }] })],
  ["`add_waypoint` of an air flight", (ok, mission_id, g) => ok("add_waypoint", { mission_id, group_id: g.air,
    position: { x: -140000, y: 660000 }, altitude_m: 6000 })],
  ["`move_group` of an air flight", (ok, mission_id, g) => ok("move_group", { mission_id, group_id: g.air,
    position: { x: -150000, y: 650000 } })],
  ["`render_map` of the whole mission", (ok, mission_id) => ok("render_map", { mission_id })],
  ["`render_map` of the whole mission, blue", (ok, mission_id) => ok("render_map", { mission_id, coalition: "blue" })],
  ["`add_map_briefing_picture` of blue", (ok, mission_id) => ok("add_map_briefing_picture", { mission_id, coalition: "blue" })],
  ["`add_flight_kneeboard` of one flight", (ok, mission_id, g) => ok("add_flight_kneeboard", { mission_id, group_id: g.parked })],
  ["`get_raw_lua` of `coalition`", (ok, mission_id) => ok("get_raw_lua", { mission_id, path: "coalition" })],
];

try {
  const t = await template();
  console.log(`| call | ${counts.map((n) => `${n.toLocaleString("en")} groups`).join(" | ")} |\n|---|${counts.map(() => "---|").join("")}`);
  const paths = counts.map((n) => grown(t, n));
  const rows = {};
  for (const [i, path] of paths.entries()) {
    for (const [what, call] of calls(t)) {
      if (skip.has(what.replace(/`/g, "").split(" ")[0]) ||
          !(process.env.ONLY ?? "").split(",").some((only) => what.includes(only))) continue;
      const { client, ok } = await fresh("bench-flights");
      try {
        const mission_id = (await ok("open_miz", { path })).mission_id;
        const groups = (await ok("list_groups", { mission_id })).result;
        const first = (prefix) => groups.find((g) => g.name.startsWith(prefix))?.group_id;
        const g = { air: first("air "), parked: first("parked "), carrier: t.deckCarrier };
        g.field = t.field;
        (rows[what] ??= [])[i] = `${(await timed(() => call(ok, mission_id, g)) / 1000).toFixed(2)} s`;
      } catch (e) {
        (rows[what] ??= [])[i] = `failed: ${String(e.message ?? e).slice(0, 80)}`;
      } finally {
        await client.close();
      }
    }
  }
  for (const [what, times] of Object.entries(rows)) console.log(`| ${what} | ${times.join(" | ")} |`);
  // The memory of a read of the whole `coalition` and of a save (MEMORY=0 leaves it out): the server's resident
  // set once it has opened the file, and its peak during the call (the peak reset just before it, Linux only);
  // what the call takes beyond the open mission, divided by the size of the `mission` text.
  if (process.env.MEMORY !== "0") {
    const mib = (kb) => kb / 1024;
    const status = (pid) => Object.fromEntries(readFileSync(`/proc/${pid}/status`, "utf8").split("\n")
      .filter((l) => l.startsWith("Vm")).map((l) => [l.split(":")[0], Number(l.split(/\s+/)[1])]));
    console.log("\n| call | groups | `mission` text | resident after `open_miz` | peak during the call | beyond the open mission, in texts |\n|---|---|---|---|---|---|");
    for (const [i, path] of paths.entries()) {
      const text = mib(Buffer.byteLength(unzipped(path).find(([name]) => name === "mission")[1]) / 1024);
      const measured = [
        ["`get_raw_lua` of `coalition`", (ok, mission_id) => ok("get_raw_lua", { mission_id, path: "coalition" })],
        ["`save_miz`", (ok, mission_id) => ok("save_miz", { mission_id, path: join(scratch, "saved.miz") })],
      ];
      for (const [what, call] of measured) {
        const { client, ok, pid } = await fresh("bench-flights-memory");
        try {
          const mission_id = (await ok("open_miz", { path })).mission_id;
          const held = mib(status(pid).VmRSS);
          writeFileSync(`/proc/${pid}/clear_refs`, "5");
          await call(ok, mission_id);
          const peak = mib(status(pid).VmHWM);
          console.log(`| ${what} | ${counts[i].toLocaleString("en")} | ${text.toFixed(1)} MiB | ${held.toFixed(0)} MiB | ` +
            `${peak.toFixed(0)} MiB | ${((peak - held) / text).toFixed(1)} |`);
        } finally {
          await client.close();
        }
      }
    }
  }
} finally {
  if (process.env.KEEP) console.error(`missions kept in ${scratch}`);
  else await closeAll([], scratch);
}
