// End-to-end: the map drawing tools through the official MCP client, on editor-saved missions.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { existsSync } from "node:fs";
import { join } from "node:path";
import { sharedFixtures, makeScratch, serverEnv, connectClient, closeAll, textOf } from "./support.mjs";

const fixtures = join(sharedFixtures, "miz");

let client;
let scratch;

const connect = (args = []) => connectClient({ name: "wendral-e2e-drawings", args, env: serverEnv(scratch) });

async function call(name, args) {
  const result = await client.callTool({ name, arguments: args });
  assert.notEqual(result.isError, true, `${name}: ${textOf(result)}`);
  return result.structuredContent ?? JSON.parse(textOf(result));
}

async function refusal(name, args) {
  const result = await client.callTool({ name, arguments: args });
  assert.equal(result.isError, true, `${name} answered ${textOf(result)}`);
  return textOf(result).replace(`Error executing tool ${name}: `, "");
}

async function open(name) {
  return (await call("open_miz", { path: join(fixtures, name) })).mission_id;
}

const drawingsTable = async (id) => call("get_raw_lua", { mission_id: id, path: "drawings" });

before(async () => {
  scratch = makeScratch("wendral-e2e-drawings-");
  client = await connect();
});

after(() => closeAll([client], scratch));

test("the drawing tools are offered only by a server that may change missions", async () => {
  const { tools } = await client.listTools();
  const names = tools.map((t) => t.name);
  const at = names.indexOf("list_drawings");
  assert.deepEqual(names.slice(at, at + 3), ["list_drawings", "remove_drawing", "clear_layer"]);
  assert.equal(names[at + 13], "add_drawing_text_box");
  const icon = tools.find((t) => t.name === "add_drawing_icon");
  assert.match(icon.description, /P910000065\.png \(Airborne Troops\)/);
  const readOnly = await connect(["--read-only"]);
  try {
    const listed = (await readOnly.listTools()).tools.map((t) => t.name);
    assert.equal(listed.filter((n) => n.includes("drawing") || n === "clear_layer").length, 0);
  } finally {
    await readOnly.close();
  }
});

test("the editor's drawings list in key order, and an added one comes back last after save and reopen", async (t) => {
  if (!existsSync(join(fixtures, "Draw_tool_test.miz"))) return t.skip("shared fixtures are absent");
  const id = await open("Draw_tool_test.miz");
  const listed = await call("list_drawings", { mission_id: id });
  assert.equal(listed.total_drawing_count, 12);
  assert.deepEqual(
    listed.layers.Author.map((d) => d.primitive_type),
    ["LineDrawing", "LineDrawing", "Circle", "Oval", "Rectangle", "Arrow", "TextBox"],
  );
  assert.deepEqual(listed.layers.Common[0].name, "Polygon  4 free");

  const added = await call("add_drawing_arrow", {
    mission_id: id,
    layer: "Author",
    tail: { lat: 42.0, lon: 41.9 },
    angle_deg: 360,
    length_m: 3000,
  });
  assert.equal(added.drawing_index, 7);
  assert.equal(added.angle_deg, 0);
  assert.deepEqual(added.color, { r: 255, g: 0, b: 0, a: 255 });
  assert.ok(Math.abs(added.anchor_position.lat - 42.0) < 1e-9);
  assert.ok(Math.abs(added.anchor_position.lon - 41.9) < 1e-9);

  const target = join(scratch, "drawn.miz");
  await call("save_miz", { mission_id: id, path: target });
  const again = (await call("open_miz", { path: target })).mission_id;
  const reread = await call("list_drawings", { mission_id: again });
  assert.equal(reread.total_drawing_count, 13);
  for (const layer of ["Red", "Blue", "Neutral", "Common"]) assert.deepEqual(reread.layers[layer], listed.layers[layer]);
  assert.deepEqual(reread.layers.Author.slice(0, 7), listed.layers.Author);
  assert.equal(reread.layers.Author[7].name, "Arrow");
  assert.equal(reread.layers.Author[7].primitive_type, "Arrow");
  const arrow = (await call("get_raw_lua", { mission_id: again, path: "drawings.layers[5].objects[8]" })).result;
  assert.equal(arrow.angle, -90);
  assert.equal(arrow.length, 3000);
  assert.deepEqual(arrow.points["4"], { x: 0, y: 3000 });
  assert.equal(arrow.hiddenOnPlanner, undefined);
});

test("Normandy's nineteen drawings list, and refused adds leave the drawings table as it was", async (t) => {
  if (!existsSync(join(fixtures, "Mission_with_required_modules.miz"))) return t.skip("shared fixtures are absent");
  const id = await open("Mission_with_required_modules.miz");
  const listed = await call("list_drawings", { mission_id: id });
  assert.equal(listed.total_drawing_count, 19);
  assert.equal(listed.layers.Red.length, 9);
  assert.equal(listed.layers.Blue.length, 10);
  assert.equal(listed.layers.Blue[8].primitive_type, "Arrow");

  const before = await drawingsTable(id);
  const at = { x: -20000, y: -50000 };
  const refusals = [
    ["add_drawing_circle", { layer: "blue", center: at, radius_m: 500 }, /^Unknown layer 'blue'\. Valid layers: /],
    ["add_drawing_circle", { layer: "Blue", center: at, radius_m: 0 }, /radius_m/],
    ["add_drawing_icon", { layer: "Blue", position: at, icon: "Mechanized" }, /names two icons: .* Nothing was added\.$/],
    ["add_drawing_icon", { layer: "Blue", position: at, icon: "Assault Ship" }, /^icon must be one of /],
    ["add_drawing_text_box", { layer: "Red", position: at, text: "x", font: "Arial.ttf" }, /^font must be one of /],
    [
      "add_drawing_line_segment",
      { layer: "Red", start: at, end: at, color: { r: 1, g: 2, b: 3, a: 4, alpha: 5 } },
      /^A colour takes r, g, b and a \(each 0-255\); \['alpha'\] is not one of them/,
    ],
    ["add_drawing_oblong", { layer: "Red", p1: at, p2: at, radius_m: 10, line_style: "dashed" }, /^Unknown line_style 'dashed'/],
    ["add_drawing_freeform_polygon", { layer: "Red", anchor: at, points: [at] }, /Got 2 total\.$/],
    ["remove_drawing", { layer: "Neutral", drawing_index: 0 }, /which has 0 drawing\(s\) \(the layer has no drawings/],
  ];
  for (const [tool, args, want] of refusals) {
    const text = await refusal(tool, { mission_id: id, ...args });
    assert.match(text, want, tool);
  }
  assert.deepEqual(await drawingsTable(id), before);
  const info = await call("get_mission_info", { mission_id: id });
  assert.equal(info.dirty, false, "no refusal marked the mission unsaved");
});
