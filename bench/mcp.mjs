// Drives the server through the official MCP client: open and save of a large editor-saved mission, the latency
// of the common tools on it, and the cost of add_vehicle_group and of a flight tool as a new mission grows. Run by hand:
//   node bench/mcp.mjs [path-to-wendral]   (default build/wendral; RUNS= sets the repetitions, default 5)
// Wall times of whole round trips (client, pipe, server), medians; noisy on a shared machine.
import { existsSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { e2e, median, ms, runs, timed } from "./support.mjs";

const { connectClient, closeAll, makeScratch, serverEnv, session, sharedFixtures } = e2e;
const fixture = join(sharedFixtures, "miz", "TTI_GC_SC_1.68a.miz");
if (!existsSync(fixture)) throw new Error(`no fixture at ${fixture}`);

const scratch = makeScratch("wendral-bench-");
const client = await connectClient({ name: "bench", env: serverEnv(scratch) });
const { ok } = session(client);
try {
  // Open and save.
  const opens = [], saves = [];
  let id;
  for (let i = 0; i < runs; i++) {
    // Each round's session is closed before the next opens: the server holds one TTI, as a client that is done
    // with a mission leaves it.
    if (id !== undefined) await ok("close_miz", { mission_id: id });
    opens.push(await timed(async () => { id = (await ok("open_miz", { path: fixture })).mission_id; }));
    saves.push(await timed(() => ok("save_miz", { mission_id: id, path: join(scratch, `out${i}.miz`) })));
  }
  console.log(`open_miz TTI: ${ms(median(opens))}; save_miz TTI: ${ms(median(saves))}; open+save ${ms(median(opens) + median(saves))}`);

  // Latency of reading and writing tools on TTI (and, below, on the grown mission).
  async function latencies(label, id) {
    const groups = (await ok("list_groups", { mission_id: id })).result;
    const gid = groups[0].group_id;
    const group = await ok("get_group", { mission_id: id, group_id: gid });
    const uid = Object.values(group.units)[0].unit_id ?? Number(Object.keys(group.units)[0]);
    const calls = [
      ["list_groups", { mission_id: id }],
      ["get_group", { mission_id: id, group_id: gid }],
      ["get_unit", { mission_id: id, unit_id: uid }],
      ["get_raw_lua", { mission_id: id, path: "weather" }],
      ["get_mission_options", { mission_id: id }],
      ["set_mission_options", { mission_id: id, options: { birds: 10 } }],
      ["set_raw_lua", { mission_id: id, path: "weather.clouds.density", value: 3 }],
    ];
    console.log(`\n| tool on ${label} | median |\n|---|---|`);
    for (const [name, args] of calls) {
      const times = [];
      for (let i = 0; i < runs; i++) times.push(await timed(() => ok(name, args)));
      console.log(`| \`${name}\` | ${ms(median(times))} |`);
    }
    // The first read after a change builds the saved mission again.
    const after = [];
    for (let i = 0; i < runs; i++) {
      await ok("set_mission_options", { mission_id: id, options: { birds: 10 + 10 * (i % 2) } });
      after.push(await timed(() => ok("get_group", { mission_id: id, group_id: gid })));
    }
    console.log(`| \`get_group\` right after a change | ${ms(median(after))} |`);
    // Raw reads and writes right after a change: inside the first group, and under the trigger section.
    const side = { neutral: "neutrals" }[groups[0].coalition] ?? groups[0].coalition;
    const countries = (await ok("get_raw_lua", { mission_id: id, path: `coalition.${side}.country` })).result;
    const [country, held] = Object.entries(countries).find(([, c]) => c.name === groups[0].country);
    const [index] = Object.entries(held[groups[0].category].group).find(([, g]) => g.groupId === gid);
    const raw = [["get_raw_lua", `coalition.${side}.country[${country}].${groups[0].category}.group[${index}].units`],
                 ["get_raw_lua", "trig"]];
    const zones = (await ok("get_raw_lua", { mission_id: id, path: "triggers.zones" })).result;
    if (zones["1"]) raw.push(["set_raw_lua", "triggers.zones[1].radius", zones["1"].radius]);
    for (const [name, path, value] of raw) {
      const times = [];
      for (let i = 0; i < runs; i++) {
        await ok("set_mission_options", { mission_id: id, options: { birds: 10 + 10 * (i % 2) } });
        times.push(await timed(() => ok(name, { mission_id: id, path, ...(value === undefined ? {} : { value }) })));
      }
      console.log(`| \`${name}\` (\`${path}\`) right after a change | ${ms(median(times))} |`);
    }
  }
  await latencies("TTI", id);
  await ok("close_miz", { mission_id: id });

  // add_vehicle_group as a new mission grows.
  const fresh = (await ok("new_miz", { terrain: "Caucasus" })).mission_id;
  const marks = new Set([10, 20, 100, 200, 400, 1000]);
  const top = Number(process.env.BENCH_GROUPS ?? 1000);
  const window = [];
  console.log("\n| groups in the mission | add_vehicle_group (median of the last 5) |\n|---|---|");
  for (let n = 1; n <= top; n++) {
    window.push(await timed(() => ok("add_vehicle_group", {
      mission_id: fresh, coalition: "blue", country: "USA", vehicle_type: "M-1 Abrams", name: `G${n}`,
      position: { x: -15000 + (n % 40) * 200, y: -54000 + Math.floor(n / 40) * 200 }, count: 2,
    })));
    if (window.length > 5) window.shift();
    if (marks.has(n)) console.log(`| ${n} | ${ms(median(window))} |`);
  }
  if (top > 0) await latencies(`the new mission of ${top} groups`, fresh);

  // A flight tool (create_cap_flight_v2, two F-16s started in the air) as a new mission grows.
  const flights = (await ok("new_miz", { terrain: "Caucasus" })).mission_id;
  const flightWindow = [];
  console.log("\n| flights in the mission | create_cap_flight_v2 (median of the last 5) |\n|---|---|");
  for (let n = 1; n <= top; n++) {
    flightWindow.push(await timed(() => ok("create_cap_flight_v2", {
      mission_id: flights, coalition: "blue", country: "USA", aircraft_type: "F-16C_50", name: `F${n}`,
      spawn_position: { x: -300000 + (n % 40) * 2000, y: 600000 + Math.floor(n / 40) * 2000 }, count: 2,
    })));
    if (flightWindow.length > 5) flightWindow.shift();
    if (marks.has(n)) console.log(`| ${n} | ${ms(median(flightWindow))} |`);
  }
} finally {
  await closeAll([client], scratch);
}

// Resident memory of a server of its own: idle after initialize, after opening TTI, and after saving it
// (VmRSS of /proc/<pid>/status, in MB of 10^6 bytes).
{
  const rss = (pid) => Number(/VmRSS:\s+(\d+) kB/.exec(readFileSync(`/proc/${pid}/status`, "utf8"))[1]) * 1024 / 1e6;
  const memScratch = makeScratch("wendral-bench-mem-");
  const memClient = await connectClient({ name: "bench-memory", env: serverEnv(memScratch) });
  try {
    const pid = memClient.transport.pid;
    const idle = rss(pid);
    const opened = (await session(memClient).ok("open_miz", { path: fixture })).mission_id;
    const afterOpen = rss(pid);
    await session(memClient).ok("save_miz", { mission_id: opened, path: join(memScratch, "out.miz") });
    const afterSave = rss(pid);
    const text = 4468865 / 1e6;  // TTI's mission member
    console.log(`\n| resident memory | MB | above idle | against the mission text (${text.toFixed(2)} MB) |\n|---|---|---|---|`);
    console.log(`| idle | ${idle.toFixed(1)} | | |`);
    for (const [what, v] of [["after open_miz TTI", afterOpen], ["after save_miz", afterSave]])
      console.log(`| ${what} | ${v.toFixed(1)} | ${(v - idle).toFixed(1)} | ${((v - idle) / text).toFixed(1)}x |`);
  } finally {
    await closeAll([memClient], memScratch);
  }
}
