// Drives the server through the official MCP client on missions of many flights all starting in the air at one
// point: validate and mission_report, each in a fresh server run under /usr/bin/time -v. Run by hand:
//   node bench/stacked_air_starts.mjs [path-to-wendral]   (default build/wendral; FLIGHTS= the flight counts,
//   default "1000,10000"; TIMEOUT= seconds a call may take, default 600; TOOLS= the calls, comma-separated, default
//   "validate,mission_report"; KEEP=1 keeps the missions written)
// Each mission is a new Caucasus mission holding one flight of one F-15C in the air at 6,000 m, made by
// create_cap_flight_v2, copied in the file's text to the count asked, every copy at the same point (support.mjs's
// copiedFlights). Prints, per call, the wall time of the call (client, pipe, server), the server's resident set once it
// has opened the file (the mission's own) and its peak over the whole process (the maximum resident set size
// /usr/bin/time gives), and what the call said of the stack.
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { airTemplate, copiedFlights, e2e, timed } from "./support.mjs";

// The end-to-end tests' check of the shapes of every group a mission opened from a file holds is left out: it
// holds thousands of flights.
process.env.WENDRAL_E2E_SHAPES = "off";
const { connectClient, closeAll, makeScratch, serverEnv, session } = e2e;
const { StdioClientTransport } = await import(join(e2e.here, "node_modules/@modelcontextprotocol/sdk/dist/esm/client/stdio.js"));
const counts = (process.env.FLIGHTS ?? "1000,10000").split(",").map(Number);
const timeout = Number(process.env.TIMEOUT ?? 600) * 1000;
const scratch = makeScratch("wendral-bench-stacked-");

// A server of its own under /usr/bin/time -v: its client, calls, the pid of the server itself and its standard
// error (where time writes its figures when the server ends).
async function fresh(name) {
  let transport;
  const client = await connectClient({
    name, env: serverEnv(scratch),
    transport: (p) => (transport = new StdioClientTransport({ ...p, command: "/usr/bin/time", args: ["-v", p.command, ...p.args] })),
  });
  let stderr = "";
  transport.stderr.on("data", (d) => { stderr += d; });
  const { call } = session({ callTool: (params) => client.callTool(params, undefined, { timeout }) });
  const ok = async (tool, args) => {
    const r = await call(tool, args);
    if (r.isError) throw new Error(`${tool}: ${e2e.textOf(r)}`);
    return e2e.replyOf(r);
  };
  const server = () => Number(readFileSync(`/proc/${transport.pid}/task/${transport.pid}/children`, "utf8").trim().split(/\s+/)[0]);
  const rss = () => Number(/VmRSS:\s+(\d+) kB/.exec(readFileSync(`/proc/${server()}/status`, "utf8"))[1]) / 1024;
  const close = async () => {
    await client.close();
    for (let i = 0; i < 100 && !/Maximum resident/.test(stderr); i++) await new Promise((r) => setTimeout(r, 50));
    return Number(/Maximum resident set size \(kbytes\): (\d+)/.exec(stderr)?.[1] ?? NaN) / 1024;
  };
  return { ok, rss, close };
}

// The template mission, made in a server of its own.
async function template() {
  const { ok, close } = await fresh("bench-stacked-template");
  try {
    return await airTemplate(ok, scratch, 1);
  } finally {
    await close();
  }
}

try {
  const t = await template();
  console.log("| call | flights | wall | resident after `open_miz` | peak (max RSS) | what it said of the stack |\n|---|---|---|---|---|---|");
  for (const n of counts) {
    const path = copiedFlights(t, n, join(scratch, `stacked-${n}.miz`));
    for (const tool of (process.env.TOOLS ?? "validate,mission_report").split(",").filter(Boolean)) {
      const { ok, rss, close } = await fresh("bench-stacked");
      let row;
      try {
        const mission_id = (await ok("open_miz", { path })).mission_id;
        const held = rss();
        let reply;
        const wall = await timed(async () => { reply = await ok(tool, { mission_id }); });
        const said = tool === "validate" ? reply.warnings : (reply.issues ?? []).map((i) => i.message);
        const stack = said.filter((w) => / start in the air/.test(w));
        const cut = reply.truncated ? ` (the reply cut to ${reply.truncated.returned} of ${reply.truncated.count})` : "";
        row = [`${(wall / 1000).toFixed(2)} s`, `${held.toFixed(0)} MiB`, (stack.length === 1
          ? stack[0].slice(0, 100).replace(/\|/g, "/") + " ..." : `${stack.length} sentences`) + cut];
      } catch (e) {
        row = [`failed: ${String(e.message ?? e).slice(0, 80)}`, "", ""];
      }
      const peak = await close();
      console.log(`| \`${tool}\` | ${n.toLocaleString("en")} | ${row[0]} | ${row[1]} | ${peak.toFixed(0)} MiB | ${row[2]} |`);
    }
  }
} finally {
  if (process.env.KEEP) console.error(`missions kept in ${scratch}`);
  else await closeAll([], scratch);
}
