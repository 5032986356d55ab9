// End-to-end: the aircraft radio tools (presets and the intra-flight frequency) on editor-saved missions through
// the official MCP client, saved, reopened and read back; refusals leave the mission as it was.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { existsSync } from "node:fs";
import { join } from "node:path";
import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { sharedFixtures, makeScratch, serverEnv, connectClient, closeAll, textOf, replyOf, session, savedMission } from "./support.mjs";

const miz = (name) => join(sharedFixtures, "miz", name);
// F-16C_50 Client (group 1, unit 1) at 305 MHz with two 20-channel radios.
const draw = miz("Draw_tool_test.miz");
// Client C-101EB flight at 127.5 MHz; convoy unit 703, ship group 192.
const sierra = miz("SierraHotel_Training_Mission_04.miz");

let client;
let scratch;

before(async () => {
  scratch = makeScratch("wendral-e2e-radios-");
  client = await connectClient({ name: "wendral-e2e-radios", env: serverEnv(scratch, { DCS_INSTALL_PATH: join(scratch, "no-install") }) });
});

after(() => closeAll([client], scratch));

const { call, ok, refused } = session(() => client);
const open = async (path) => (await ok("open_miz", { path })).mission_id;
async function reopen(id) {
  const path = join(scratch, `saved-${id}.miz`);
  await ok("save_miz", { mission_id: id, path });
  return (await ok("open_miz", { path })).mission_id;
}
const dirty = async (id) => (await ok("get_mission_info", { mission_id: id })).dirty;

test("the radio tools are listed in their order", async () => {
  const names = (await client.listTools()).tools.map((t) => t.name);
  const order = ["list_radios", "set_radio_channel_preset", "set_radio_presets", "set_default_preset_channel",
    "reset_radio_presets", "set_intra_flight_frequency", "num_radio_channels"];
  const at = order.map((n) => names.indexOf(n));
  assert.ok(at.every((i) => i >= 0), `missing: ${order.filter((n, k) => at[k] < 0)}`);
  assert.deepEqual([...at].sort((a, b) => a - b), at);
  assert.equal(at[6] - at[0], 6, "the seven register together");
});

test("40 MHz turns the F-16 flight FM and writes channel 1 of radio 2; presets survive save and reopen", async (t) => {
  if (!existsSync(draw)) return t.skip("no shared fixture missions");
  const id = await open(draw);

  const listed = await ok("list_radios", { mission_id: id, unit_id: 1 });
  assert.equal(listed.is_client_or_player, true);
  assert.deepEqual(listed.radios.map((r) => [r.radio_id, r.channel_count]), [[1, 20], [2, 20]]);
  assert.equal(listed.radios[0].channels["1"], 305);
  assert.equal(await dirty(id), false, "listing marks nothing");
  assert.equal((await ok("num_radio_channels", { mission_id: id, unit_id: 1, radio_id: 7 })).channel_count, 0);

  const set = await ok("set_intra_flight_frequency", { mission_id: id, group_id: 1, frequency_mhz: 40 });
  assert.equal(set.modulation, 1);
  assert.equal(set.previous_modulation, 0);
  assert.equal(set.radio_choice, "editor");
  assert.deepEqual(set.channels_written, [{ unit: set.channels_written[0].unit, radio: 2, channel: 1, frequency_mhz: 40, previous_mhz: 127 }]);
  assert.equal(set.waypoint_tasks_updated, 0);
  assert.ok(set.warnings.some((w) => w.startsWith("The group's modulation is now FM (was AM)")), set.warnings.join("\n"));

  const presets = await ok("set_radio_presets", {
    mission_id: id, unit_id: 1, radio_id: 1, presets: { "5": 252.5, "2": 251.25 },
  });
  assert.deepEqual(Object.keys(presets.presets_applied), ["2", "5"]);
  assert.equal(presets.previous_presets["2"], 264);
  const one = await ok("set_radio_channel_preset", { mission_id: id, unit_id: 1, radio_id: 2, channel: 3, frequency_mhz: 20 });
  assert.equal(one.previous_frequency_mhz, 136);
  assert.match(one.warnings[0], /^20 MHz is outside every band of radio 2 \(COMM 2 \(VHF\) AN\/ARC-222\) on F-16C_50: 30-87.975 MHz, 116-155.975 MHz/);

  const again = await reopen(id);
  const back = await ok("list_radios", { mission_id: again, unit_id: 1 });
  assert.equal(back.radios[0].channels["1"], 305, "radio 1 is not connected at FM");
  assert.equal(back.radios[0].channels["2"], 251.25);
  assert.equal(back.radios[0].channels["5"], 252.5);
  assert.equal(back.radios[1].channels["1"], 40);
  assert.equal(back.radios[1].channels["3"], 20);
  const validated = await ok("validate", { mission_id: again });
  assert.ok(!validated.errors.some((e) => e.includes("Invalid frequency")), validated.errors.join("\n"));

  const reset = await ok("reset_radio_presets", { mission_id: again, unit_id: 1 });
  assert.equal(reset.radios_reset, 2);
  assert.equal((await ok("list_radios", { mission_id: again, unit_id: 1 })).radios[0].channels["2"], 264);
});

test("refusals name what is wrong and change nothing", async (t) => {
  if (!existsSync(draw)) return t.skip("no shared fixture missions");
  const id = await open(draw);
  const m = { mission_id: id };
  await refused("list_radios", { ...m, unit_id: 999 }, /^Unit id 999 not found in mission\. Use list_groups \+ get_group/);
  await refused("set_radio_channel_preset", { ...m, unit_id: 1, radio_id: 3, channel: 1, frequency_mhz: 251 },
    /^Radio id 3 not found on unit .* \(type 'F-16C_50'\)\. Valid radio ids: \[1, 2\]\. Nothing was changed\.$/);
  await refused("set_radio_channel_preset", { ...m, unit_id: 1, radio_id: 1, channel: 21, frequency_mhz: 251 },
    /^Channel 21 not found on radio 1 of unit .*\. Valid channels: \[1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20\]\. Nothing was changed\.$/);
  await refused("set_radio_channel_preset", { ...m, unit_id: 1, radio_id: 1, channel: 1, frequency_mhz: 0 }, /frequency_mhz/);
  await refused("set_radio_presets", { ...m, unit_id: 1, radio_id: 1, presets: { abc: 251 } },
    /^presets keys must be integer channel numbers and values must be numeric frequencies \(MHz\)\. Parsing error: /);
  await refused("set_radio_presets", { ...m, unit_id: 1, radio_id: 1, presets: { "1": true } }, /Parsing error: a boolean/);
  await refused("set_radio_presets", { ...m, unit_id: 1, radio_id: 1, presets: { "2": 250, "3": -1 } },
    /^frequency_mhz must be > 0 for channel 3, got -1\.0\. Nothing was changed\.$/);
  await refused("set_intra_flight_frequency", { ...m, group_id: 1, frequency_mhz: 251, radio_id: 3 },
    /^radio_id 3 is not a radio of .*\. Leave radio_id out to write the frequency where the Mission Editor writes it\. Nothing was changed\.$/);
  await refused("set_intra_flight_frequency", { ...m, group_id: 1, frequency_mhz: 100 },
    /^100 MHz is outside the bands the Mission Editor allows for the group frequency on F-16C_50: 30-87.975 MHz, 116-155.975 MHz, 225-399.975 MHz\. .* is one\. Nothing was changed\.$/);
  await refused("modify_group", { ...m, group_id: 1, frequency: 100 }, /is one\. Nothing was changed\.$/);
  await refused("set_intra_flight_frequency", { ...m, group_id: 999, frequency_mhz: 251 }, /^Group id 999 not found in mission\. Nothing was changed\.$/);
  assert.equal(await dirty(id), false);
  const back = await ok("list_radios", { mission_id: id, unit_id: 1 });
  assert.equal(back.radios[0].channels["1"], 305);
  assert.equal(back.radios[0].channels["2"], 264);
});

test("a preset of the wrong kind is refused naming its kind as JSON names it, and the mission is as it was", async (t) => {
  if (!existsSync(draw)) return t.skip("no shared fixture missions");
  const id = await open(draw);
  const parse = "presets keys must be integer channel numbers and values must be numeric frequencies (MHz). Parsing error: ";
  const whole = () => savedMission(call, id, scratch);
  const before = await whole();
  for (const [presets, said] of [
    [{ "1": null }, "null is not a frequency: null"],
    [{ "1": [251] }, "an array is not a frequency: [251]"],
    [{ "1": { mhz: 251 } }, "an object is not a frequency: {'mhz': 251}"],
    [{ abc: 251 }, "the channel 'abc' is not a whole number"],
    // A long value is repeated as its first 256 bytes, the cut marked.
    [{ "1": Array(100000).fill(251) }, `an array is not a frequency: [${"251, ".repeat(51)}... (cut here: 499744 more characters)`],
  ])
    assert.equal(await refused("set_radio_presets", { mission_id: id, unit_id: 1, radio_id: 1, presets }),
      `${parse}${said}. Nothing was changed.`);
  assert.deepEqual(await whole(), before);
});

test("ground and naval objects are refused; validate flags the Client C-101EB flight", async (t) => {
  if (!existsSync(sierra)) return t.skip("no shared fixture missions");
  const id = await open(sierra);
  await refused("list_radios", { mission_id: id, unit_id: 703 }, /^Unit 703 \(.*\) is a Vehicle, not a flying unit\./);
  await refused("set_intra_flight_frequency", { mission_id: id, group_id: 192, frequency_mhz: 251 },
    /^Group 192 \(.*\) is a ShipGroup, not a flying group\./);
  const v = await ok("validate", { mission_id: id });
  assert.equal(v.ok, false);
  assert.ok(v.errors.some((e) => /^Group .*: 127\.5 MHz is outside the bands the Mission Editor allows for the group frequency on C-101EB: 225-399\.975 MHz\. .*\("Invalid frequency"\)\.$/.test(e)),
    v.errors.join("\n"));
  assert.equal(await dirty(id), false);
});

test("an AI-led flight takes an invalid frequency with a warning, and its lead is then not made Client", async (t) => {
  if (!existsSync(draw)) return t.skip("no shared fixture missions");
  const id = await open(draw);
  await ok("modify_unit", { mission_id: id, unit_id: 1, skill: "Average" });
  const set = await ok("set_intra_flight_frequency", { mission_id: id, group_id: 1, frequency_mhz: 100 });
  assert.deepEqual(set.channels_written, []);
  assert.equal(set.ai_units_in_group, 1);
  assert.match(set.warnings[0], /^100 MHz is outside the bands .* It was written as asked; the editor shows it as an invalid frequency\.$/);
  await refused("modify_unit", { mission_id: id, unit_id: 1, skill: "Client" },
    /That is the frequency of .*, and .* is its first aircraft: made Client, the group is one the Mission Editor verifies.* Nothing was changed\.$/);
  const listed = await ok("list_radios", { mission_id: id, unit_id: 1 });
  assert.equal(listed.is_client_or_player, false);
  assert.match(listed.warnings.at(-1), /has skill 'Average' \(AI\)\. Preset will be persisted/);
  assert.equal((await ok("validate", { mission_id: id })).errors.some((e) => e.includes("Invalid frequency")), false);
});
