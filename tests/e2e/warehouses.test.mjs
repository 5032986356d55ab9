// End-to-end: the warehouse tools through the official MCP client on editor-saved missions.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { existsSync } from "node:fs";
import { join } from "node:path";
import { sharedFixtures, makeScratch, serverEnv, connectClient, closeAll, textOf, replyOf, session, savedMission } from "./support.mjs";

const missions = join(sharedFixtures, "miz");
const fixture = (name) => join(missions, name);

let client;
let scratch;

before(async () => {
  scratch = makeScratch("wendral-e2e-warehouses-");
  client = await connectClient({ name: "wendral-e2e-warehouses", env: serverEnv(scratch, { DCS_INSTALL_PATH: join(scratch, "no-install") }) });
});

after(() => closeAll([client], scratch));

const { call, ok, refused } = session(() => client);
const open = async (name) => (await ok("open_miz", { path: fixture(name) })).mission_id;

test("the Sierra Hotel mission's FARPs, warehouse static and carrier have warehouses; a ship without parking is refused", async (t) => {
  if (!existsSync(fixture("SierraHotel_Training_Mission_04.miz"))) return t.skip("no shared fixture missions");
  const id = await open("SierraHotel_Training_Mission_04.miz");
  const list = await ok("list_warehouses", { mission_id: id });
  assert.equal(list.airport_count, list.airports.length);
  const units = list.unit_warehouses.map((u) => u.unit_id);
  for (const unit of [129, 393, 158, 773, 398]) assert.ok(units.includes(unit), `unit ${unit} listed`);
  assert.deepEqual(units, [...units].sort((a, b) => a - b));
  const red = await ok("list_warehouses", { mission_id: id, coalition: "Red" });
  assert.ok(red.airports.every((a) => a.coalition === "RED") && red.unit_warehouses.every((u) => u.coalition === "RED"));
  assert.equal(red.unit_warehouse_count, red.unit_warehouses.length);

  const farp = await ok("get_warehouse", { mission_id: id, unit_id: 129 });
  assert.equal(farp.warehouse_kind, "unit");
  assert.equal(farp.synthesized, false);
  assert.equal(Object.keys(farp.warehouse).length, 20);

  for (const [args, pattern] of [
    [{ unit_id: 310 }, /^Unit 310 \('.*', type 'REZKY'\) is not warehouse-capable\./],
    [{ unit_id: 999999 }, /^Unit id 999999 not found in this mission\./],
    [{ airdrome_id: 0 }, /^Airdrome id 0 not found on this terrain\./],
    [{ airdrome_id: 12, unit_id: 129 }, /^get_warehouse: provide airdrome_id OR unit_id, not both\.$/],
    [{}, /^get_warehouse: must provide either airdrome_id or unit_id\.$/],
  ])
    await refused("get_warehouse", { mission_id: id, ...args }, pattern);
  for (const coalition of ["neutrals", "", " blue"])
    await refused("list_warehouses", { mission_id: id, coalition }, /^coalition must be 'red', 'blue', or 'neutral'; got '.*'\.$/);
});

test("edits survive save and reopen, and refused edits change nothing", async (t) => {
  if (!existsSync(fixture("SierraHotel_Training_Mission_04.miz"))) return t.skip("no shared fixture missions");
  const id = await open("SierraHotel_Training_Mission_04.miz");
  const before = await ok("get_warehouse", { mission_id: id, unit_id: 129 });

  // Refusals: the warehouse reads the same afterwards.
  const refusals = [
    ["set_warehouse_properties", { unit_id: 129, size: 5, coalition: "purple" }, /^coalition must be/],
    ["set_warehouse_properties", { unit_id: 129, size: 5, speed: 300 }, /speed/],
    ["set_warehouse_properties", { unit_id: 129, unlimited_munitions: false }, /only \d+ of 709 weapons .* others_amount=0/],
    ["set_warehouse_inventory", { unit_id: 129 }, /^Nothing to set: give aircrafts, weapons or both\. Nothing was changed\.$/],
    ["set_warehouse_inventory", { unit_id: 129, weapons: {}, others_amount: 5 }, /only \d+ of 709 weapons/],
    ["set_warehouse_inventory", { unit_id: 129, aircrafts: { planes: { "UH-1H": { initialAmount: 4 } } } },
      /^UH-1H goes under aircrafts\['helicopters'\], not aircrafts\['planes'\]\. Nothing was changed\.$/],
    ["set_warehouse_inventory", { unit_id: 129, aircrafts: { tanks: {} } }, /^aircrafts\['tanks'\] is not a warehouse category\./],
    ["set_warehouse_inventory", { unit_id: 129, aircrafts: { planes: [] } }, /^aircrafts\['planes'\] must be an object; got array\. Nothing was changed\.$/],
    ["set_warehouse_inventory", { unit_id: 129, weapons: { "SUU-23": { initialAmount: 1 } }, others_amount: 0 },
      /names 3 different weapons: '4\.15\.46\.2143', '4\.15\.46\.3106', '4\.15\.46\.3107'/],
    ["set_warehouse_inventory", { unit_id: 129, weapons: { "Kh-22 (AS-4 Kitchen)": { initialAmount: 1 } }, others_amount: 0 },
      /is the name DCS 2\.9\.30 gave 4\.4\.8\.41; DCS 2\.9\.33 calls it 'Kh-22'/],
    ["set_warehouse_inventory", { unit_id: 129, weapons: { "AIM-120C": { initialAmount: 1 }, "4.4.7.106": { initialAmount: 2 } }, others_amount: 0 },
      /^weapons\['4\.4\.7\.106'\] is 4\.4\.7\.106 \(AIM-120C\), which another entry already gives\./],
    ["add_warehouse_supplier", { unit_id: 129, supplier_airdrome_id: 9999 }, /^Supplier airdrome_id 9999 not found\./],
    ["add_warehouse_supplier", { unit_id: 129, supplier_unit_id: 999999 }, /^Supplier unit_id 999999 not found/],
    ["add_warehouse_supplier", { unit_id: 129 }, /^add_warehouse_supplier \(supplier\): must provide either airdrome_id or unit_id\. Nothing was changed\.$/],
    ["remove_warehouse_supplier", { unit_id: 129, supplier_airdrome_id: 7 },
      /^Supplier airdrome id=7 is not in the suppliers list for warehouse 'FARP Dallas'\./],
    ["remove_warehouse_supplier", { airdrome_id: 12, unit_id: 129, supplier_airdrome_id: 7 }, /^remove_warehouse_supplier \(target\): provide/],
  ];
  for (const [tool, args, pattern] of refusals) await refused(tool, { mission_id: id, ...args }, pattern);
  assert.deepEqual(await ok("get_warehouse", { mission_id: id, unit_id: 129 }), before);

  const props = await ok("set_warehouse_properties", { mission_id: id, airdrome_id: 12, coalition: "red", size: 1000, jet_init: 5000 });
  assert.deepEqual(props.changed_fields, ["coalition", "size", "jet_init"]);
  const inv = await ok("set_warehouse_inventory", {
    mission_id: id, unit_id: 129, others_amount: 0,
    aircrafts: { helicopters: { "UH-1H": { initialAmount: 4 } } },
    weapons: { "AIM-120C": { initialAmount: 20 }, "4.4.7.9": { initialAmount: 3 } },
  });
  assert.ok(inv.warnings.some((w) => w.startsWith("4.4.7.9 is not among")));
  assert.ok(inv.warnings.includes("unlimited_aircrafts was true; automatically set to false because an explicit aircrafts inventory was provided."));
  assert.ok(inv.warnings.includes("unlimited_munitions was true; automatically set to false because an explicit weapons inventory was provided."));
  assert.equal((await ok("add_warehouse_supplier", { mission_id: id, unit_id: 129, supplier_airdrome_id: 12 })).added, true);
  assert.equal((await ok("add_warehouse_supplier", { mission_id: id, unit_id: 129, supplier_airdrome_id: 12 })).added, false);
  assert.equal((await ok("add_warehouse_supplier", { mission_id: id, unit_id: 129, supplier_unit_id: 773 })).added, true);
  assert.equal((await ok("remove_warehouse_supplier", { mission_id: id, unit_id: 129, supplier_airdrome_id: 12 })).removed, true);
  const farp = await ok("get_warehouse", { mission_id: id, unit_id: 129 });
  assert.deepEqual(farp.warehouse.suppliers, { 2: { Id: 773, type: "warehouses" } });
  // What the warnings say was set is set.
  assert.equal(before.warehouse.unlimited_aircrafts, true);
  assert.equal(before.warehouse.unlimited_munitions, true);
  assert.equal(farp.warehouse.unlimited_aircrafts, false);
  assert.equal(farp.warehouse.unlimited_munitions, false);

  const target = join(scratch, "edited.miz");
  await ok("save_miz", { mission_id: id, path: target });
  const again = (await ok("open_miz", { path: target })).mission_id;
  const airfield = await ok("get_warehouse", { mission_id: again, airdrome_id: 12 });
  assert.equal(airfield.warehouse.coalition, "RED");
  assert.equal(airfield.warehouse.size, 1000);
  assert.equal(airfield.warehouse.jet_init, 5000);
  const reopened = await ok("get_warehouse", { mission_id: again, unit_id: 129 });
  assert.deepEqual(reopened.warehouse, farp.warehouse);
  assert.equal(reopened.warehouse.aircrafts.helicopters["UH-1H"].initialAmount, 4);
  const weapons = Object.values(reopened.warehouse.weapons);
  assert.ok(weapons.some((w) => w.initialAmount === 20 && w.wsType[4] === 106));
});

test("open and save keep every unit warehouse of the fixture missions", async (t) => {
  const names = ["SierraHotel_Training_Mission_04.miz", "TTI_GC_SC_1.68a.miz", "LUNA.miz", "Forestry_Operations.miz"];
  if (!names.every((n) => existsSync(fixture(n)))) return t.skip("no shared fixture missions");
  for (const name of names) {
    const id = await open(name);
    const list = await ok("list_warehouses", { mission_id: id });
    const target = join(scratch, `kept-${name}`);
    await ok("save_miz", { mission_id: id, path: target });
    const again = await ok("list_warehouses", { mission_id: (await ok("open_miz", { path: target })).mission_id });
    const ids = new Set(again.unit_warehouses.map((u) => u.unit_id));
    for (const u of list.unit_warehouses) assert.ok(ids.has(u.unit_id), `${name}: unit warehouse ${u.unit_id} kept`);
    assert.equal(again.airport_count, list.airport_count, `${name}: airfields`);
    if (name === "LUNA.miz") {
      const tarawa = list.unit_warehouses.find((u) => u.unit_id === 47);
      assert.equal(tarawa.coalition, "RED");
    }
    if (name === "TTI_GC_SC_1.68a.miz")
      assert.ok(list.unit_warehouses.filter((u) => u.name === `unit_${u.unit_id}`).length >= 19);
  }
});

test("a new mission's airfield warehouse is written whole, and the tools exist only for the writing set", async () => {
  const id = (await ok("new_miz", { terrain: "Caucasus" })).mission_id;
  const first = (await ok("list_warehouses", { mission_id: id })).airports[0];
  const got = await ok("get_warehouse", { mission_id: id, airdrome_id: first.airdrome_id });
  assert.equal(got.warehouse.dynamic_cargo, true);
  assert.equal(got.warehouse.speed, 16.666666);
  await ok("set_warehouse_properties", { mission_id: id, airdrome_id: first.airdrome_id, periodicity: 7 });
  const target = join(scratch, "new.miz");
  await ok("save_miz", { mission_id: id, path: target });
  const again = (await ok("open_miz", { path: target })).mission_id;
  const back = await ok("get_warehouse", { mission_id: again, airdrome_id: first.airdrome_id });
  assert.deepEqual(back.warehouse, { ...got.warehouse, periodicity: 7 });
  const wwii = (await ok("new_miz", { terrain: "MarianaIslandsWWII" })).mission_id;
  assert.equal((await ok("list_warehouses", { mission_id: wwii })).airport_count, 0);
  await refused("get_warehouse", { mission_id: wwii, airdrome_id: 1 },
    /^Airdrome id 1 not found on this terrain: the shipped airfield catalogue holds no airfields for MarianaIslandsWWII, so/);
  const names = (await client.listTools()).tools.map((tool) => tool.name);
  const six = ["list_warehouses", "get_warehouse", "set_warehouse_properties", "set_warehouse_inventory",
    "add_warehouse_supplier", "remove_warehouse_supplier"];
  assert.deepEqual(names.filter((n) => six.includes(n)), six);
});

test("no warehouse tool is offered read-only, the reading ones included", async () => {
  const ro = await connectClient({ name: "wendral-e2e-warehouses-ro", args: ["--read-only"], env: { ...process.env, LOCALAPPDATA: scratch, APPDATA: scratch } });
  const { tools } = await ro.listTools();
  assert.equal(tools.some((tool) => tool.name.includes("warehouse")), false);
  await ro.close();
});

test("a carrier placed without a warehouse gets its default only when asked for, never by a refused call", async () => {
  const id = (await ok("new_miz", { terrain: "Caucasus" })).mission_id;
  const ships = await ok("add_ship_group", {
    mission_id: id, coalition: "red", country: "Russia", ship_type: "KUZNECOW", name: "Kuz", position: { x: -60000, y: -90000 },
  });
  const unit = ships.unit_ids[0];
  const listed = async () => (await ok("list_warehouses", { mission_id: id })).unit_warehouses.map((u) => u.unit_id);
  assert.deepEqual(await listed(), []);
  await refused("remove_warehouse_supplier", { mission_id: id, unit_id: unit, supplier_airdrome_id: 12 },
    new RegExp(`^Unit id ${unit} has no warehouse entry in this mission\\. Nothing was changed\\.$`));
  await refused("set_warehouse_inventory", { mission_id: id, unit_id: unit, aircrafts: { tanks: {} } }, /not a warehouse category/);
  await refused("set_warehouse_properties", { mission_id: id, unit_id: unit, coalition: "green" }, /^coalition must be/);
  assert.deepEqual(await listed(), []);

  const first = await ok("get_warehouse", { mission_id: id, unit_id: unit });
  assert.equal(first.synthesized, true);
  assert.equal(first.name, "Kuz-1");
  assert.equal(first.warehouse.coalition, "RED");
  assert.equal(first.warehouse.dynamic_cargo, true);
  const second = await ok("get_warehouse", { mission_id: id, unit_id: unit });
  assert.equal(second.synthesized, false);
  assert.deepEqual(second.warehouse, first.warehouse);
  assert.deepEqual(await listed(), [unit]);
});

test("a supplier unit is one that has or may have a warehouse: a vehicle, a helicopter or a plain static is refused and changes nothing", async () => {
  const id = (await ok("new_miz", { terrain: "Caucasus" })).mission_id;
  const ships = await ok("add_ship_group", {
    mission_id: id, coalition: "red", country: "Russia", ship_type: "KUZNECOW", name: "Kuz", position: { x: -60000, y: -90000 },
  });
  const trucks = await ok("add_vehicle_group", {
    mission_id: id, name: "Trucks", coalition: "blue", country: "USA", vehicle_type: "M 818", position: { x: -281000, y: 647000 }, terrain_check: false,
  });
  const helos = await ok("create_transport_flight", {
    mission_id: id, name: "Lift", aircraft_type: "UH-1H", coalition: "blue", country: "USA", spawn_position: { x: -281000, y: 648000 },
    spawn_altitude_m: 500, spawn_speed_kmh: 200,
  });
  const tower = await ok("add_static", { mission_id: id, country: "USA", static_type: "TV tower", position: { x: -281000, y: 649000 }, terrain_check: false });
  const whole = () => savedMission(call, id, scratch);
  const cases = [
    [trucks.unit_ids[0], "Trucks-1", "M 818"],
    [helos.unit_ids[0], "Lift-1", "UH-1H"],
    [tower.unit_id ?? tower.unit_ids[0], null, "TV tower"],
  ];
  for (const [unit, name, type] of cases) {
    const before = await whole();
    await refused("add_warehouse_supplier", { mission_id: id, airdrome_id: 12, supplier_unit_id: unit },
      new RegExp(`^Unit ${unit} \\('${name ?? "[^']*"}', type '${type}'\\) is not warehouse-capable\\. .*Nothing was changed\\.$`));
    assert.deepEqual(await whole(), before, type);
  }
  const added = await ok("add_warehouse_supplier", { mission_id: id, airdrome_id: 12, supplier_unit_id: ships.unit_ids[0] });
  assert.equal(added.added, true);
  assert.deepEqual(added.warehouse.suppliers, { 1: { Id: ships.unit_ids[0], type: "warehouses" } });
});
