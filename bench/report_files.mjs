// Times mission_report and validate on the shared files the issue of their speed named (TTI_GC_SC_1.68a,
// SierraHotel_Training_Mission_04, Mission_with_required_modules), for one build or for several side by side (the
// builds taking turns call by call, so that each meets the same load), each call on a copy just opened in its own
// session (closed after it), so that nothing a session keeps between reads is timed. Run by hand:
//   node bench/report_files.mjs [path-to-wendral ...]   (default build/wendral; RUNS= the calls of each, default 15)
// Wall times of whole round trips (client, pipe, server), medians; noisy on a shared machine.
import { copyFileSync, existsSync } from "node:fs";
import { join, resolve } from "node:path";
import { e2e, median, ms, timed } from "./support.mjs";

const { connectClient, closeAll, makeScratch, serverEnv, session, sharedFixtures } = e2e;
const { StdioClientTransport } = await import(join(e2e.here, "node_modules/@modelcontextprotocol/sdk/dist/esm/client/stdio.js"));
const runs = Number(process.env.RUNS ?? 15);
const builds = process.argv.length > 2 ? process.argv.slice(2).map((b) => resolve(b)) : [e2e.binary];
const files = ["TTI_GC_SC_1.68a.miz", "SierraHotel_Training_Mission_04.miz", "Mission_with_required_modules.miz"];
const tools = ["mission_report", "validate"];
const scratch = makeScratch("wendral-bench-report-");
try {
  console.log(`| file | build | ${tools.map((t) => `\`${t}\`, median of ${runs}`).join(" | ")} |\n|---|---|${tools.map(() => "---|").join("")}`);
  for (const name of files) {
    const source = join(sharedFixtures, "miz", name);
    if (!existsSync(source)) {
      console.log(`| ${name} | not on this machine | |`);
      continue;
    }
    const path = join(scratch, name);
    copyFileSync(source, path);
    const servers = [];
    try {
      for (const command of builds)
        servers.push(await connectClient({ name: "bench-report", env: serverEnv(scratch),
          transport: (p) => new StdioClientTransport({ ...p, command }) }));
      const times = builds.map(() => Object.fromEntries(tools.map((t) => [t, []])));
      for (let i = 0; i < runs; i++)
        for (const tool of tools)
          for (const [b, client] of servers.entries()) {
            const { ok } = session(client);
            const { mission_id } = await ok("open_miz", { path });
            times[b][tool].push(await timed(() => ok(tool, { mission_id })));
            await ok("close_miz", { mission_id });
          }
      for (const [b, build] of builds.entries())
        console.log(`| ${name} | ${build} | ${tools.map((t) => ms(median(times[b][t]))).join(" | ")} |`);
    } finally {
      for (const client of servers) await client.close();
    }
  }
} finally {
  await closeAll([], scratch);
}
