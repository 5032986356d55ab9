// Drives the server through the official MCP client on a mission of many trigger zones: the tools that read every
// zone, and one raw write of one zone beside modify_zone's change of the same radius. Run by hand:
//   node bench/many_zones.mjs [path-to-wendral]   (default build/wendral; ZONES= the zone count, default 45000;
//   RUNS= the repetitions, default 5)
// The mission is a new Caucasus mission saved once, its zones written into the file's text, and opened. Wall times
// of whole round trips (client, pipe, server), medians; noisy on a shared machine.
import { join } from "node:path";
import { e2e, median, ms, runs, timed } from "./support.mjs";

const { connectClient, closeAll, makeScratch, serverEnv, session, unzipped, zip } = e2e;
const count = Number(process.env.ZONES ?? 45000);

const scratch = makeScratch("wendral-bench-zones-");
const client = await connectClient({ name: "bench-zones", env: serverEnv(scratch) });
const { ok } = session(client);

// The zones as the editor writes them: circles of 1 km in a grid around the map's centre, each named and numbered.
function zonesText(n) {
  const out = [];
  for (let i = 1; i <= n; i++) {
    const x = -300000 + (i % 300) * 1000, y = 600000 + Math.floor(i / 300) * 1000;
    out.push(`[${i}]={["radius"]=1000,["zoneId"]=${i},["color"]={[1]=1,[2]=1,[3]=1,[4]=0.15},` +
      `["properties"]={},["hidden"]=false,["y"]=${y},["x"]=${x},["name"]="zone ${i}",["heading"]=0,["type"]=0}`);
  }
  return `["zones"]={${out.join(",")}}`;
}

try {
  const made = (await ok("new_miz", { terrain: "Caucasus" })).mission_id;
  const blank = join(scratch, "blank.miz");
  await ok("save_miz", { mission_id: made, path: blank });
  await ok("close_miz", { mission_id: made });
  const members = unzipped(blank).map(([name, text]) => {
    if (name !== "mission") return [name, text];
    const at = text.indexOf('["zones"]');
    if (at < 0) throw new Error("the new mission's text holds no zones table");
    const end = text.indexOf("}", at) + 1;
    return [name, text.slice(0, at) + zonesText(count) + text.slice(end)];
  });
  const path = join(scratch, "zones.miz");
  (await import("node:fs")).writeFileSync(path, zip(members));
  let mission_id;
  const open = await timed(async () => { mission_id = (await ok("open_miz", { path })).mission_id; });

  const cases = [
    ["`set_raw_lua` `triggers.zones[2].radius`", (i) => ok("set_raw_lua", { mission_id, path: "triggers.zones[2].radius", value: 150 + i })],
    ["`modify_zone` radius of zone 2", (i) => ok("modify_zone", { mission_id, zone_id: 2, radius: 160 + i })],
    ["`list_zones`", () => ok("list_zones", { mission_id })],
    ["`validate`", () => ok("validate", { mission_id })],
    ["`mission_report`", () => ok("mission_report", { mission_id })],
  ];
  console.log(`${count} zones; \`open_miz\` ${ms(open)}\n\n| call | median of ${runs} |\n|---|---|`);
  for (const [what, call] of cases) {
    const times = [];
    for (let i = 0; i < runs; i++) times.push(await timed(() => call(i)));
    console.log(`| ${what} | ${ms(median(times))} |`);
  }
} finally {
  await closeAll([client], scratch);
}
