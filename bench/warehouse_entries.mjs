// Times validate and list_warehouses of missions holding many unit warehouse entries of no unit (ids no unit of the
// mission holds, as TTI_GC_SC_1.68a.miz holds 19), builds side by side in one run, through the official MCP client.
// Run by hand:
//   node bench/warehouse_entries.mjs build/wendral [other/wendral ...]   (RUNS= the repetitions, default 5;
//   ENTRIES= the entry counts, default "1000,10000"; BASE= the mission file to add them to, default a new Caucasus
//   mission saved by the first build)
// Each mission is the base mission, its warehouses member's unit entries replaced by ENTRIES copies of the editor's
// own entry of its first airfield, each under a unit id no unit holds. Each build opens the file in a server
// of its own, then the calls alternate build by build, RUNS times each; medians printed, with the time per entry.
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { closing, e2e, median, ms, runs, timed, startBuild } from "./support.mjs";

const binaries = process.argv.slice(2);
if (!binaries.length) binaries.push("build/wendral");
const counts = (process.env.ENTRIES ?? "1000,10000").split(",").filter(Boolean).map(Number);
const scratch = e2e.makeScratch("wendral-bench-entries-");

const start = (binary) => startBuild(binary, scratch, "bench-entries");

// A new Caucasus mission's file, saved by the first build.
async function template() {
  const { client, ok } = await start(binaries[0]);
  try {
    const mission_id = (await ok("new_miz", { terrain: "Caucasus" })).mission_id;
    const path = join(scratch, "template.miz");
    await ok("save_miz", { mission_id, path });
    return path;
  } finally {
    await client.close();
  }
}

// The template's file with `n` unit entries of no unit in its warehouses member.
function withEntries(path, n, out) {
  const members = e2e.unzipped(path).map(([name, text]) => {
    if (name !== "warehouses") return [name, text];
    // The first unit entry, else the first airfield's.
    const at = text.indexOf('["warehouses"]');
    const open = text.indexOf("{", at), end = closing(text, open);
    const held = text.indexOf("[", open);
    const from = held > 0 && held < end ? open : text.indexOf("{", text.indexOf('["airports"]'));
    const first = text.indexOf("{", text.indexOf("=", text.indexOf("[", from + 1)));
    const entry = text.slice(first, closing(text, first));
    const entries = [];
    for (let i = 0; i < n; i++) entries.push(`[${500000 + i}]=${entry}`);
    return [name, text.slice(0, open) + `{${entries.join(",")}}` + text.slice(end)];
  });
  writeFileSync(out, e2e.zip(members));
  return out;
}

try {
  const t = process.env.BASE ?? (await template());
  const rows = [];
  for (const n of counts) {
    const path = withEntries(t, n, join(scratch, `entries-${n}.miz`));
    const servers = [];
    for (const binary of binaries) {
      const s = await start(binary);
      s.binary = binary;
      s.id = (await s.ok("open_miz", { path })).mission_id;
      const v = await s.ok("validate", { mission_id: s.id });
      if (!v.truncated && v.notes.length < n) throw new Error(`${binary}: ${v.notes.length} notes for ${n} entries`);
      s.times = { validate: [], list_warehouses: [] };
      servers.push(s);
    }
    for (let r = 0; r < runs; r++)
      for (const s of servers) {
        s.times.validate.push(await timed(() => s.ok("validate", { mission_id: s.id })));
        s.times.list_warehouses.push(await timed(() => s.ok("list_warehouses", { mission_id: s.id })));
      }
    for (const s of servers) {
      for (const [tool, xs] of Object.entries(s.times))
        rows.push(`${n.toLocaleString("en")} entries | ${s.binary} | ${tool} | ${ms(median(xs))} | ${(median(xs) / n * 1000).toFixed(1)} µs`);
      await s.client.close();
    }
  }
  console.log("entries | build | tool | median | per entry");
  for (const r of rows) console.log(r);
} finally {
  if (process.env.KEEP) console.error(`missions kept in ${scratch}`);
  else await e2e.closeAll([], scratch);
}
