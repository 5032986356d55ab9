// Times set_country_coalition moving a country to the other side and back, beside a list_groups of the same mission,
// builds side by side in one run, through the official MCP client. Run by hand:
//   node bench/country_moves.mjs build/wendral [other/wendral ...]   (RUNS= the repetitions, default 5; MOVES= the
//   moves as file:country pairs joined by ",", default every country holding a group in every editor-saved mission
//   of ../shared/fixtures/miz)
// Each build opens each file in a server of its own; the calls then alternate build by build: a list_groups, the
// country to the other side (blue to red, red to blue, neutrals to blue) and back. Medians printed per move (the
// mean of the two ways), with its ratio to list_groups, and the sum of every move's median per build.
import { existsSync, readdirSync } from "node:fs";
import { basename, join, resolve } from "node:path";
import { e2e, median, ms, runs, timed, startBuild } from "./support.mjs";

const binaries = process.argv.slice(2);
if (!binaries.length) binaries.push("build/wendral");
const scratch = e2e.makeScratch("wendral-bench-moves-");
const fixtures = resolve("../shared/fixtures/miz");

// The moves asked for: [file, country], or every country holding a group in every fixture, as the first build lists them.
async function moves() {
  if (process.env.MOVES)
    return process.env.MOVES.split(",").map((m) => {
      const at = m.lastIndexOf(":");
      return [resolve(m.slice(0, at)), m.slice(at + 1)];
    });
  if (!existsSync(fixtures)) throw new Error(`${fixtures} is absent: give MOVES`);
  const out = [];
  const { client, ok } = await startBuild(binaries[0], scratch, "bench-moves");
  try {
    for (const name of readdirSync(fixtures).filter((f) => f.endsWith(".miz")).sort()) {
      const path = join(fixtures, name);
      const mission_id = (await ok("open_miz", { path })).mission_id;
      const countries = new Set((await ok("list_groups", { mission_id })).result.map((g) => g.country));
      for (const c of countries) out.push([path, c]);
    }
  } finally {
    await client.close();
  }
  return out;
}

const other = (side) => (side === "blue" ? "red" : "blue");

try {
  const list = await moves();
  const totals = new Map(binaries.map((b) => [b, 0]));
  const rows = [];
  for (const [path, country] of list) {
    const servers = [];
    for (const binary of binaries) {
      const s = await startBuild(binary, scratch, "bench-moves");
      s.binary = binary;
      s.id = (await s.ok("open_miz", { path })).mission_id;
      const groups = (await s.ok("list_groups", { mission_id: s.id })).result;
      s.side = groups.find((g) => g.country === country)?.coalition ?? "blue";
      s.times = { list: [], move: [] };
      servers.push(s);
    }
    for (let r = 0; r < runs; r++)
      for (const s of servers) {
        s.times.list.push(await timed(() => s.ok("list_groups", { mission_id: s.id })));
        const there = await timed(() => s.ok("set_country_coalition", { mission_id: s.id, country, coalition: other(s.side) }));
        const back = await timed(() => s.ok("set_country_coalition", { mission_id: s.id, country, coalition: s.side }));
        s.times.move.push((there + back) / 2);
      }
    for (const s of servers) {
      const list = median(s.times.list), move = median(s.times.move);
      totals.set(s.binary, totals.get(s.binary) + move);
      rows.push(`${basename(path)} | ${country} | ${s.binary} | ${ms(move)} | ${ms(list)} | ${(move / list).toFixed(2)}`);
      await s.client.close();
    }
  }
  console.log("mission | country | build | move | list_groups | move / list_groups");
  for (const r of rows) console.log(r);
  for (const [b, t] of totals) console.log(`all ${list.length} moves | ${b} | ${ms(t)}`);
} finally {
  await e2e.closeAll([], scratch);
}
