// End-to-end: the map picture as a client receives it, and a side's briefing picture made from it, saved and reopened.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { makeScratch, serverEnv, connectClient, closeAll, sharedFixtures, session, unzipped, zip } from "./support.mjs";
import { decodePng } from "./png.mjs";

let client;
let scratch;

async function call(name, args) {
  return client.callTool({ name, arguments: args });
}

// The width and height a PNG's header gives, after checking its signature.
function pngSize(base64) {
  const bytes = Buffer.from(base64, "base64");
  assert.deepEqual([...bytes.subarray(0, 8)], [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
  return { width: bytes.readUInt32BE(16), height: bytes.readUInt32BE(20) };
}

function image(answer) {
  assert.ok(!answer.isError, answer.content?.[0]?.text);
  const block = answer.content.find((b) => b.type === "image");
  assert.ok(block, "an image block");
  assert.equal(block.mimeType, "image/png");
  return pngSize(block.data);
}

before(async () => {
  scratch = makeScratch("wendral-e2e-map-");
  mkdirSync(join(scratch, "DCS", "Missions"), { recursive: true });
  client = await connectClient({ name: "wendral-e2e", env: serverEnv(scratch) });
});

after(() => closeAll([client], scratch));

test("render_map answers a PNG of the width asked and its record, for a new mission and shared ones", async () => {
  const made = await call("new_miz", { terrain: "caucasus" });
  const id = made.structuredContent.mission_id;
  const answer = await call("render_map", { mission_id: id, width_px: 640 });
  const size = image(answer);
  assert.equal(size.width, 640);
  assert.equal(answer.structuredContent.width_px, 640);
  assert.equal(answer.structuredContent.height_px, size.height);
  // A client that shows no image still gets the whole record as text.
  const text = answer.content.find((b) => b.type === "text");
  assert.deepEqual(JSON.parse(text.text), answer.structuredContent);

  const shared = ["Draw_tool_test.miz", "TTI_GC_SC_1.68a.miz", "Forestry_Operations.miz"].map((f) => join(sharedFixtures, "miz", f));
  for (const file of shared.filter((f) => existsSync(f))) {
    const opened = await call("open_miz", { path: file });
    assert.ok(!opened.isError, opened.content?.[0]?.text);
    const sid = opened.structuredContent.mission_id;
    for (const args of [{}, { coalition: "red", width_px: 512 }]) {
      const pic = await call("render_map", { mission_id: sid, ...args });
      assert.equal(image(pic).width, args.width_px ?? 1024, file);
    }
  }
});

test("the picture a client receives shows each side's group where its record says it stands", async () => {
  const id = (await call("new_miz", { terrain: "caucasus" })).structuredContent.mission_id;
  // Inland Georgia, on land: a blue column and, 3 km east, a red one.
  const blue = { x: -250000, y: 760000 }, red = { x: -250000, y: 763000 };
  for (const [name, coalition, country, position] of [["Armor Blue", "blue", "USA", blue], ["Armor Red", "red", "CJTF Red", red]]) {
    const added = await call("add_vehicle_group", { mission_id: id, name, coalition, country, vehicle_type: "M-113", position });
    assert.ok(!added.isError, added.content?.[0]?.text);
  }
  const answer = await call("render_map", { mission_id: id, width_px: 512, layers: ["terrain", "groups"],
    area: { position: { x: -250000, y: 761500 }, radius_m: 4000 } });
  assert.ok(!answer.isError, answer.content?.[0]?.text);
  const png = decodePng(Buffer.from(answer.content.find((b) => b.type === "image").data, "base64"));
  const rec = answer.structuredContent;
  assert.deepEqual([png.width, png.height], [rec.width_px, rec.height_px]);
  // The pixel of a map point by the record's bounds and scale, and whether it shows a colour ("#rrggbb").
  const pixel = ({ x, y }) => [Math.floor((y - rec.bounds.y_min) / rec.metres_per_px), Math.floor((rec.bounds.x_max - x) / rec.metres_per_px)];
  const shows = (at, hex) => png.at(...at).reduce((d, v, i) => d + Math.abs(v - parseInt(hex.slice(1 + 2 * i, 3 + 2 * i), 16)), 0) < 60;
  const { blue: blueColour, red: redColour } = rec.legend.sides;
  assert.ok(shows(pixel(blue), blueColour), `blue's group at ${pixel(blue)}: ${png.at(...pixel(blue))}`);
  assert.ok(shows(pixel(red), redColour), `red's group at ${pixel(red)}: ${png.at(...pixel(red))}`);
  // Half-way between them and a kilometre south, the land.
  const between = pixel({ x: -251000, y: 761500 });
  assert.ok(shows(between, rec.legend.land), `between them: ${png.at(...between)}`);
});

test("bad requests are refused in plain sentences", async () => {
  const id = (await call("new_miz", { terrain: "caucasus" })).structuredContent.mission_id;
  await call("add_zone", { mission_id: id, name: "Landing Zone", position: { x: -281000, y: 641000 }, radius_m: 500 });
  await call("add_vehicle_group", { mission_id: id, name: "Armor East", coalition: "blue", country: "USA",
    vehicle_type: "M-113", position: { x: -281000, y: 641000 }, terrain_check: false });
  for (const [args, says] of [
    [{ width_px: 10 }, /width_px must be a whole number of pixels from 256 to 2048/],
    // A name close to a zone's or a group's gets it as a hint; one close to none gets none.
    [{ area: { zone_name: "landing zone" } }, /is named 'landing zone'; list_zones lists the zones\. Did you mean: 'Landing Zone'\?/],
    [{ area: { group_name: "Armor Est" } }, /has group_name 'Armor Est'; list_groups lists the groups\. Did you mean: 'Armor East'\?/],
    [{ area: { zone_name: "Nowhere" } }, /named 'Nowhere'; list_zones lists the zones\.( Nothing|$)/],
    [{ layers: ["sky"] }, /Unknown layer 'sky'/],
    [{ area: { zone_name: "Nowhere" } }, /No trigger zone in this mission is named 'Nowhere'/],
    [{ area: { position: { x: 0, y: 0 }, radius_m: -1 } }, /radius_m must be more than 0/],
  ]) {
    const answer = await call("render_map", { mission_id: id, ...args });
    assert.equal(answer.isError, true);
    assert.match(answer.content[0].text, says);
  }
  const answer = await call("add_map_briefing_picture", { mission_id: id, coalition: "everyone" });
  assert.equal(answer.isError, true);
  // Worded as the other briefing picture tools word their refusals.
  assert.match(answer.content[0].text, /coalition must be one of 'blue', 'red', 'neutral'; got 'everyone'\.$/);
});

test("a side's briefing picture is saved, reopened and listed", async () => {
  const id = (await call("new_miz", { terrain: "caucasus" })).structuredContent.mission_id;
  const added = await call("add_map_briefing_picture", { mission_id: id, coalition: "red", width_px: 512 });
  assert.equal(image(added).width, 512);
  assert.equal(added.structuredContent.filename, "map_red_1.png");
  const target = join(scratch, "briefed.miz");
  const saved = await call("save_miz", { mission_id: id, path: target });
  assert.ok(!saved.isError, saved.content?.[0]?.text);
  const reopened = (await call("open_miz", { path: target })).structuredContent.mission_id;
  const listed = (await call("list_resources", { mission_id: reopened })).structuredContent;
  assert.deepEqual(listed.briefing_pictures.red.map((p) => p.filename), ["map_red_1.png"]);
  assert.equal(listed.briefing_pictures.red[0].resource_key, added.structuredContent.resource_key);
});

test("the read-only server lists render_map and not the writing picture tool", async () => {
  const ro = await connectClient({ name: "wendral-e2e-ro", args: ["--read-only"], env: serverEnv(scratch) });
  const names = (await ro.listTools()).tools.map((t) => t.name);
  assert.ok(names.includes("render_map"));
  assert.ok(!names.includes("add_map_briefing_picture"));
  await ro.close();
});

test("render_map writes output_path only as a PNG inside the Missions folder, and the read-only server writes none", async () => {
  const missions = join(scratch, "DCS", "Missions");
  const id = (await call("new_miz", { terrain: "caucasus" })).structuredContent.mission_id;
  for (const [path, says, where] of [
    [join(scratch, "outside.png"), /lies outside the DCS Missions folder/, join(scratch, "outside.png")],
    ["../escape.png", /lies outside the DCS Missions folder/, join(scratch, "DCS", "escape.png")],
    ["new/picture.png", /does not exist, and render_map makes no folder/, join(missions, "new")],
  ]) {
    const answer = await call("render_map", { mission_id: id, width_px: 256, output_path: path });
    assert.equal(answer.isError, true, path);
    assert.match(answer.content[0].text, says);
    assert.match(answer.content[0].text, /Nothing was written\.$/);
    assert.ok(!existsSync(where), where);
  }
  const written = await call("render_map", { mission_id: id, width_px: 256, output_path: "whole.png" });
  assert.equal(image(written).width, 256);
  assert.equal(written.structuredContent.output_path, join(missions, "whole.png"));
  assert.deepEqual([...readFileSync(join(missions, "whole.png")).subarray(1, 4)], [0x50, 0x4e, 0x47]);

  const ro = await connectClient({ name: "wendral-e2e-ro-picture", args: ["--read-only"], env: serverEnv(scratch) });
  const tool = (await ro.listTools()).tools.find((t) => t.name === "render_map");
  assert.match(tool.description, /output_path: refused, since this read-only server writes no file/);
  const rid = (await ro.callTool({ name: "new_miz", arguments: { terrain: "caucasus" } })).structuredContent.mission_id;
  const refused = await ro.callTool({ name: "render_map", arguments: { mission_id: rid, output_path: "ro.png" } });
  assert.equal(refused.isError, true);
  assert.match(refused.content[0].text, /this server is read-only: it writes no file\..* Nothing was written\.$/);
  assert.ok(!existsSync(join(missions, "ro.png")));
  await ro.close();
});

test("on a new profile a bare output_path makes the Missions folder, as save_miz's bare path does", async () => {
  // A Saved Games folder of the game's with no Missions folder in it yet.
  const home = makeScratch("wendral-e2e-new-profile-");
  mkdirSync(join(home, "DCS"));
  const fresh = await connectClient({ name: "wendral-e2e-new-profile", env: serverEnv(home) });
  try {
    const missions = join(home, "DCS", "Missions");
    const id = (await fresh.callTool({ name: "new_miz", arguments: { terrain: "caucasus" } })).structuredContent.mission_id;
    const written = await fresh.callTool({ name: "render_map", arguments: { mission_id: id, width_px: 256,
      output_path: "first.png" } });
    assert.ok(!written.isError, written.content?.[0]?.text);
    assert.equal(written.structuredContent.output_path, join(missions, "first.png"));
    assert.deepEqual([...readFileSync(join(missions, "first.png")).subarray(1, 4)], [0x50, 0x4e, 0x47]);
    // A folder inside it is still made by no picture.
    const deeper = await fresh.callTool({ name: "render_map", arguments: { mission_id: id, width_px: 256,
      output_path: "new/picture.png" } });
    assert.equal(deeper.isError, true);
    assert.match(deeper.content[0].text, /does not exist, and render_map makes no folder/);
  } finally {
    await closeAll([fresh], home);
  }
});

test("a hidden group as the area of a side's picture is framed where it stands, on render_map and a briefing picture", async (t) => {
  const file = join(sharedFixtures, "miz", "LUNA.miz");
  if (!existsSync(file)) return t.skip("the shared LUNA mission is not here");
  const id = (await call("open_miz", { path: file })).structuredContent.mission_id;
  const shown = await call("render_map", { mission_id: id, area: { group_id: 6 }, coalition: "blue", width_px: 512 });
  const stored = await call("add_map_briefing_picture", { mission_id: id, area: { group_id: 6 }, coalition: "blue", width_px: 512 });
  for (const record of [shown.structuredContent, stored.structuredContent.picture]) {
    assert.ok(record.bounds.y_max - record.bounds.y_min >= 4999, JSON.stringify(record.bounds));
    assert.notEqual(record.bounds.x_min + record.bounds.x_max, 0);
    assert.match(record.area_note, /^Group '.*' is hidden on the map, and a side's picture never draws a hidden group/);
  }
  assert.equal(image(stored).width, 512);
});

test("a side the game does not read is named at the open and by validate, and every picture draws the mission without it", async () => {
  const { ok } = session(client);
  const { mission_id } = await ok("new_miz", { terrain: "Caucasus" });
  const flight = await ok("create_untasked_flight", { mission_id, name: "Viper", aircraft_type: "F-16C_50",
    coalition: "blue", country: "USA", airdrome_id: 22 });
  const made = join(scratch, "sides.miz");
  await ok("save_miz", { mission_id, path: made });
  // The file's coalition given two sides of its own, one holding a group.
  const stray = `["locald"] = { ["name"] = "locald", ["country"] = { [1] = { ["id"] = 2, ["name"] = "USA",
    ["vehicle"] = { ["group"] = { [1] = { ["groupId"] = 90, ["name"] = "Stray", ["x"] = -284000, ["y"] = 640000,
      ["units"] = { [1] = { ["unitId"] = 90, ["name"] = "Stray-1", ["type"] = "M-1 Abrams", ["skill"] = "Average",
        ["x"] = -284000, ["y"] = 640000, ["heading"] = 0 } } } } } } } }, ["bule"] = { ["name"] = "bule" }, `;
  const members = unzipped(made).map(([name, text]) =>
    [name, name === "mission" ? text.replace(/\["coalition"\]\s*=\s*\{/, (m) => m + stray) : text]);
  assert.ok(members.find(([n]) => n === "mission")[1].includes("locald"));
  const path = join(scratch, "stray.miz");
  writeFileSync(path, zip(members));
  const opened = await ok("open_miz", { path });
  const named = opened.unknown_types.filter((u) => u.category === "coalition").map((u) => u.type);
  assert.deepEqual(named.sort(), ["bule", "locald"], JSON.stringify(opened.unknown_types));
  const id = opened.mission_id;
  const validated = await ok("validate", { mission_id: id });
  assert.equal(validated.ok, true);
  const said = validated.warnings.filter((w) => w.includes("that DCS does not read"));
  assert.equal(said.length, 2, JSON.stringify(validated.warnings));
  assert.match(said.join("\n"), /'locald' that DCS does not read \(it reads only blue, red and neutrals\), with 1 group \(Stray\)/);
  for (const side of ["all", "blue"]) {
    const picture = await ok("render_map", { mission_id: id, coalition: side });
    assert.equal(picture.left_out.groups_of_unread_sides, 1, JSON.stringify(picture.left_out));
  }
  const briefing = await ok("add_map_briefing_picture", { mission_id: id, coalition: "blue" });
  assert.equal(briefing.picture.left_out.groups_of_unread_sides, 1, JSON.stringify(briefing.picture));
  await ok("add_flight_kneeboard", { mission_id: id, group_id: flight.group_id });
  // The sides stay in the file as it held them.
  const again = join(scratch, "stray-saved.miz");
  await ok("save_miz", { mission_id: id, path: again });
  const text = unzipped(again).find(([n]) => n === "mission")[1];
  assert.ok(text.includes('["locald"]') && text.includes('["bule"]') && text.includes("Stray-1"));
});
