// Drives the server through the official MCP client on TTI_GC_SC_1.68a.miz: open and save beside the diagnostic
// copy (build_diagnostic_miz, to a new path and again over its own earlier copy) and the coalition attrition
// goal for a whole side. Run by hand:
//   node bench/slow_tools.mjs [path-to-wendral]   (default build/wendral; RUNS= sets the repetitions, default 5)
// The attrition goal needs the game's trigger definitions: the shared partial install is used. Wall times of
// whole round trips (client, pipe, server), medians; noisy on a shared machine.
import { existsSync } from "node:fs";
import { join } from "node:path";
import { e2e, median, ms, runs, timed } from "./support.mjs";

const { connectClient, closeAll, makeScratch, serverEnv, session, sharedFixtures } = e2e;
const fixture = join(sharedFixtures, "miz", "TTI_GC_SC_1.68a.miz");
const install = join(sharedFixtures, "dcs-install");
if (!existsSync(fixture)) throw new Error(`no fixture at ${fixture}`);

const scratch = makeScratch("wendral-bench-slow-");
const client = await connectClient({ name: "bench-slow", env: serverEnv(scratch, { DCS_INSTALL_PATH: install }) });
const { ok } = session(client);
try {
  const id = (await ok("open_miz", { path: fixture })).mission_id;
  const saves = [], opens = [], fresh = [], over = [];
  for (let i = 0; i < runs; i++) {
    const path = join(scratch, `out${i}.miz`);
    saves.push(await timed(() => ok("save_miz", { mission_id: id, path })));
    let other;
    opens.push(await timed(async () => { other = (await ok("open_miz", { path })).mission_id; }));
    await ok("close_miz", { mission_id: other });
    fresh.push(await timed(() => ok("build_diagnostic_miz", { mission_id: id, output_path: join(scratch, `diag${i}.miz`) })));
    over.push(await timed(() => ok("build_diagnostic_miz", { mission_id: id, output_path: join(scratch, `diag${i}.miz`) })));
  }
  const openSave = median(opens) + median(saves);
  console.log(`| what | median |\n|---|---|`);
  console.log(`| \`open_miz\` + \`save_miz\` of TTI | ${ms(openSave)} (${ms(median(opens))} + ${ms(median(saves))}) |`);
  console.log(`| \`build_diagnostic_miz\` to a new path | ${ms(median(fresh))} (${(median(fresh) / openSave).toFixed(2)}x open+save) |`);
  console.log(`| \`build_diagnostic_miz\` over its earlier copy | ${ms(median(over))} (${(median(over) / openSave).toFixed(2)}x) |`);

  // The attrition goal on a whole side, by unit and by group, each on a mission freshly opened.
  const groups = (await ok("list_groups", { mission_id: id })).result;
  const sides = [...new Set(groups.map((g) => g.coalition))];
  await ok("close_miz", { mission_id: id });
  for (const side of sides)
    for (const count_by of ["unit", "group"]) {
      const times = [];
      let reply;
      for (let i = 0; i < runs; i++) {
        const m = (await ok("open_miz", { path: fixture })).mission_id;
        times.push(await timed(async () => {
          reply = await ok("add_coalition_attrition_goal", {
            mission_id: m, side: side === "red" ? "blue" : "red", percent: 50, target_coalition: side, count_by,
          });
        }));
        await ok("close_miz", { mission_id: m });
      }
      const n = count_by === "unit" ? `${reply.n_target_units} units` : `${reply.n_target_groups} groups`;
      console.log(`| \`add_coalition_attrition_goal\` on ${side}, by ${count_by} (${n}) | ${ms(median(times))} |`);
    }
} finally {
  await closeAll([client], scratch);
}
