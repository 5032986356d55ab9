// End-to-end: values no mission can hold are refused by the tool that would write them, with the whole mission left
// as it was (a static type the game cannot place, a FARP frequency no radio tunes, a group start far past the
// mission's day, an icon scale past its bound, texts of megabytes, weather a raw write puts past the editor's range),
// and validate names each such value a file holds, and none of the Mission Editor's own files.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { existsSync, readdirSync } from "node:fs";
import { join } from "node:path";
import { makeScratch, serverEnv, connectClient, closeAll, session, savedMission, sharedFixtures, unzipped, zip }
  from "./support.mjs";

// The FARP and the trigger need the Mission Editor's trigger definitions: the shared install's.
const install = join(sharedFixtures, "dcs-install");
const haveInstall = existsSync(join(install, "MissionEditor"));

let scratch, client;

before(async () => {
  scratch = makeScratch("wendral-e2e-held-values-");
  if (haveInstall)
    client = await connectClient({ name: "wendral-e2e-held-values", env: serverEnv(scratch, { DCS_INSTALL_PATH: install }) });
});

after(() => closeAll([client].filter(Boolean), scratch));

const { call, ok, refused } = session(() => client);

const at = { x: -281000, y: 641000 };
// validate's sentence of a value past what the tool writing it takes.
const heldValue = (warning) => / would not write it\.$/.test(warning);
const MIB3 = "L".repeat(3 * 1024 * 1024);

// A mission with a flight, a vehicle group, a FARP, an icon and a trigger, the objects the cases below write.
async function mission() {
  const mission_id = (await ok("new_miz", { terrain: "Caucasus" })).mission_id;
  const flight = await ok("create_untasked_flight", { mission_id, name: "Viper", aircraft_type: "F-16C_50",
    coalition: "blue", country: "USA", airdrome_id: 22, start_type: "cold" });
  const vehicles = await ok("add_vehicle_group", { mission_id, name: "Armor", coalition: "blue", country: "USA",
    vehicle_type: "M-113", position: at, terrain_check: false });
  const farp = await ok("create_farp", { mission_id, coalition: "blue", country: "USA", name: "Pad",
    position: { x: at.x + 500, y: at.y }, terrain_check: false });
  await ok("add_drawing_icon", { mission_id, layer: "Blue", position: at, icon: "Armor", scale: 1 });
  await ok("add_trigger", { mission_id, trigger_type: "once", comment: "T" });
  return { mission_id, flight, vehicles, farp };
}

test("values no mission can hold are refused, naming the range and its source, and the whole mission stays as it was",
  { skip: !haveInstall }, async () => {
    const { mission_id, flight, vehicles, farp } = await mission();
    const unit = flight.unit_ids[0];
    const cases = [
      ["add_static", { country: "USA", static_type: "no_such_static_type", position: at },
        /^Unknown static type 'no_such_static_type': no catalogue of the game holds it, so the game cannot place it\. Use list_unit_types.*Nothing was added\.$/],
      ["add_static", { country: "USA", static_type: "Bunker_Not_In_Any_Catalogue", position: at },
        /^Unknown static type 'Bunker_Not_In_Any_Catalogue': .* The closest is '[^']+'\. /],
      ["create_farp", { coalition: "blue", country: "USA", name: "Far", position: at, frequency_mhz: 1e15 },
        /^frequency_mhz must lie in a band some aircraft's radio tunes \(0\.2-0\.5, 3-10 or 30-400 MHz.*\), not 1e\+15\. Nothing was changed\.$/],
      ["create_farp", { coalition: "blue", country: "USA", name: "Far", position: at, frequency_mhz: 25 },
        /not 25\. Nothing was changed\.$/],
      ["modify_group", { group_id: farp.group_id, frequency: 1e15 },
        /^frequency must lie in a band some aircraft's radio tunes \(0\.2-0\.5, 3-10 or 30-400 MHz.*\), not 1e\+15\. Nothing was changed\.$/],
      ["modify_group", { group_id: vehicles.group_id, start_time: 2 ** 53 },
        /^start_time must be from 0 to 86400 s, .*Nothing was changed\.$/],
      ["modify_group", { group_id: vehicles.group_id, start_time: 86401 },
        /^start_time must be from 0 to 86400 s/],
      ["add_drawing_icon", { layer: "Blue", position: at, icon: "Armor", scale: 1e308 },
        /^scale must be more than 0 and at most 100.*not 1e\+308\. Nothing was changed\.$/],
      ["add_trigger", { trigger_type: "once", comment: "c".repeat(100000) },
        /^A comment may hold at most 1000 characters, and this one holds 100000\. Nothing was changed\.$/],
      ["add_unit_to_group", { group_id: flight.group_id, callsign: MIB3 },
        /^A callsign may hold at most 1000 characters, and this one holds 3145728\. Nothing was changed\.$/],
      ["add_unit_to_group", { group_id: flight.group_id, livery: MIB3 },
        /^A livery may hold at most 1000 characters, and this one holds 3145728\. Nothing was changed\.$/],
      ["modify_unit", { unit_id: unit, livery_id: MIB3 },
        /^A livery may hold at most 1000 characters, and this one holds 3145728\. Nothing was changed\.$/],
      ["set_livery", { unit_id: unit, livery_name: MIB3 },
        /^A livery may hold at most 1000 characters, and this one holds 3145728\. Nothing was changed\.$/],
      ["set_raw_lua", { path: "weather.qnh", value: 0 },
        /^weather\.qnh must be from 720 to 790 mmHg.*not 0\. Nothing was changed\.$/],
      ["set_raw_lua", { path: "weather.clouds.base", value: -5000 },
        /^weather\.clouds\.base must be from 0 to 5000 m.*not -5000\. Nothing was changed\.$/],
      ["set_raw_lua", { path: "weather.halo.preset", value: "nosuch" },
        /^weather\.halo\.preset: 'nosuch' is not one of the halo presets .*'auto', 'off'.* Nothing was changed\.$/],
      ["set_raw_lua", { path: "weather.type_weather", value: 99 },
        /^weather\.type_weather must be one of 0, 1 or 2.*not 99\. Nothing was changed\.$/],
    ];
    for (const [tool, args, pattern] of cases) {
      const before = await savedMission(call, mission_id, scratch);
      const text = await refused(tool, { mission_id, ...args }, pattern);
      assert.ok(text.length < 2048, `${tool}: a refusal of ${text.length} characters`);
      assert.deepEqual(await savedMission(call, mission_id, scratch), before, `${tool} ${JSON.stringify(args).slice(0, 80)}`);
    }
  });

test("the ends of each range are written", { skip: !haveInstall }, async () => {
  const { mission_id, flight, vehicles } = await mission();
  await ok("create_farp", { mission_id, coalition: "blue", country: "USA", name: "Low", position: { x: at.x, y: at.y + 900 },
    terrain_check: false, frequency_mhz: 30 });
  await ok("modify_group", { mission_id, group_id: vehicles.group_id, start_time: 86400 });
  await ok("add_drawing_icon", { mission_id, layer: "Blue", position: at, icon: "Armor", scale: 100 });
  await ok("add_trigger", { mission_id, trigger_type: "once", comment: "c".repeat(1000) });
  await ok("set_livery", { mission_id, unit_id: flight.unit_ids[0], livery_name: "l".repeat(1000) });
  for (const [path, value] of [["weather.qnh", 720], ["weather.qnh", 790], ["weather.clouds.base", 0],
    ["weather.halo.preset", "auto"], ["weather.halo.preset", "off"], ["weather.type_weather", 2]])
    assert.equal((await ok("set_raw_lua", { mission_id, path, value })).warning, undefined, path);
  assert.deepEqual(((await ok("validate", { mission_id })).warnings ?? []).filter(heldValue), []);
});

// The mission's Lua with `edits` ([pattern, replacement]) made, each of which must match.
function edited(text, edits) {
  for (const [pattern, replacement] of edits) {
    assert.match(text, pattern);
    text = text.replace(pattern, replacement);
  }
  return text;
}

test("validate names each value past its range that a file holds", { skip: !haveInstall }, async () => {
  const { mission_id } = await mission();
  const saved = join(scratch, "held.miz");
  await ok("save_miz", { mission_id, path: saved });
  const members = unzipped(saved).map(([name, text]) => [name, name !== "mission" ? text : edited(text, [
    [/\["heliport_frequency"\]=127\.5,/, '["heliport_frequency"]=1000000000000000,'],
    [/(\["name"\]="Armor",[^]*?)\["start_time"\]=0,/, '$1["start_time"]=9223372036854775807,'],
    [/\["scale"\]=1,/, '["scale"]=1e308,'],
    [/\["comment"\]="Tree clearing"/, `["comment"]="${"c".repeat(100000)}"`],
    [/(\["callsign"\]=\s*\{[^}]*\["name"\]=)"[^"]*"/, `$1"${"V".repeat(5000)}"`],
    [/\["qnh"\]=760/, '["qnh"]=0'],
    [/\["type_weather"\]=0/, '["type_weather"]=99'],
    [/\["base"\]=2500/, '["base"]=-5000'],
    [/\["preset"\]="off"/, '["preset"]="nosuch"'],
  ])]);
  const crafted = join(scratch, "crafted.miz");
  (await import("node:fs")).writeFileSync(crafted, zip(members));
  const opened = (await ok("open_miz", { path: crafted })).mission_id;
  const messages = ((await ok("validate", { mission_id: opened })).warnings ?? []).join("\n");
  for (const named of [/heliport_frequency 1e\+15 .*no aircraft's radio tunes/,
    /Group 'Armor': start_time must be from 0 to 86400 s.*not 9223372036854775807: modify_group would not write it/,
    /scale must be more than 0 and at most 100.*not 1e\+308: add_drawing_icon would not write it/,
    /The comment of trigger 1 holds 100000 characters, past the 1000 the tools take: add_trigger would not write it/,
    /The callsign of unit 'Viper-1' holds 5000 characters, past the 1000 the tools take/, /weather\.qnh must be from 720 to 790/,
    /weather\.type_weather must be one of 0, 1 or 2/, /weather\.clouds\.base must be from 0 to 5000/,
    /weather\.halo\.preset: 'nosuch'/])
    assert.match(messages, named);
});

const mizDir = join(sharedFixtures, "miz");
test("validate names no held value in the Mission Editor's own files", { skip: !existsSync(mizDir) || !haveInstall }, async () => {
  for (const file of readdirSync(mizDir).filter((f) => f.endsWith(".miz"))) {
    const opened = (await ok("open_miz", { path: join(mizDir, file) })).mission_id;
    const warnings = (await ok("validate", { mission_id: opened })).warnings ?? [];
    const held = warnings.filter(heldValue);
    assert.deepEqual(held, [], file);
    await ok("close_miz", { mission_id: opened });
  }
});
