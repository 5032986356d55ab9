// add_template_group of one user template of N vehicles, through the official MCP client: the template file is
// written into a scratch folder at the start, each size placed once into a new mission of its own, and the
// mission saved after it. Run by hand:
//   node bench/template_group.mjs [path-to-wendral]   (default build/wendral; SIZES= a comma list, default
//   2000,8000,20000)
// Wall times of whole round trips (client, pipe, server); noisy on a shared machine.
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { e2e, ms, timed } from "./support.mjs";

const { connectClient, closeAll, makeScratch, serverEnv, session } = e2e;
const sizes = (process.env.SIZES ?? "2000,8000,20000").split(",").map(Number);

// A square of vehicles 20 m apart, as the editor writes a user's template.
function templateOf(name, count) {
  const side = Math.ceil(Math.sqrt(count));
  const units = [];
  for (let i = 0; i < count; i++)
    units.push(`[${i + 1}] = { name = "BTR-80", dx = ${20 * Math.floor(i / side)}, dy = ${20 * (i % side)}, heading = 0 }`);
  return `["${name}"] = { type = "vehicle", country = 0, units = {\n${units.join(",\n")} } }`;
}

const scratch = makeScratch("wendral-bench-templates-");
const file = join(scratch, "templates.lua");
writeFileSync(file, `templates = {\n${sizes.map((n) => templateOf(`Block ${n}`, n)).join(",\n")}\n}\n`);
const client = await connectClient({
  name: "bench-templates",
  env: serverEnv(scratch, { DCS_TEMPLATES_FILE: undefined, DCS_USER_TEMPLATES_FILE: file }),
});
const { ok } = session(client);
try {
  await ok("list_templates", {});
  console.log("| units | add_template_group | save_miz |\n|---|---|---|");
  for (const n of sizes) {
    const { mission_id: id } = await ok("new_miz", { terrain: "Caucasus" });
    let reply;
    const place = await timed(async () => {
      reply = await ok("add_template_group", {
        mission_id: id, template: `Block ${n}`, coalition: "red", country: "Russia", name: "Block",
        position: { x: -280000, y: 640000 }, terrain_check: false,
      });
    });
    if (reply.unit_count !== n) throw new Error(`placed ${reply.unit_count} of ${n}`);
    const save = await timed(() => ok("save_miz", { mission_id: id, path: join(scratch, `block${n}.miz`) }));
    console.log(`| ${n} | ${ms(place)} | ${ms(save)} |`);
  }
} finally {
  await closeAll([client], scratch);
}
