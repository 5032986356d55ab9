// The shapes every mission the Mission Editor saves keeps, checked on a mission file this server saved: where a
// group starts, where its units stand, what a tied static holds to, and which waypoint types each kind of group
// takes. Each rule names beside it where it was measured: 426 editor-saved missions, 7,119 groups (the counts are
// of those files), and the 16 editor-saved missions of the shared fixtures, which all keep every rule.
import { unzipped } from "./support.mjs";

// ---- reading a mission table ----

// The value of `name = <table>` in a Lua data text as the editor and this server write it: a table is an object
// whose keys are the table's keys as text (the number key 1 is "1"); numbers, texts and flags as they stand.
export function luaValue(text, name) {
  let at = 0;
  const fail = (what) => {
    throw new Error(`${what} at character ${at}: ${JSON.stringify(text.slice(at, at + 40))}`);
  };
  const skip = () => {
    for (;;) {
      while (at < text.length && /\s/.test(text[at])) at++;
      if (text.startsWith("--", at)) {
        const long = /^--\[(=*)\[/.exec(text.slice(at, at + 16));
        if (long) {
          const end = text.indexOf(`]${long[1]}]`, at);
          at = end < 0 ? text.length : end + long[1].length + 2;
        } else {
          const end = text.indexOf("\n", at);
          at = end < 0 ? text.length : end + 1;
        }
        continue;
      }
      return;
    }
  };
  const escapes = { n: "\n", t: "\t", r: "\r", a: "\x07", b: "\b", f: "\f", v: "\v", "\\": "\\", '"': '"', "'": "'", "\n": "\n" };
  const string = () => {
    const quote = text[at++];
    const bytes = [];
    let run = at;
    const flush = (end) => bytes.push(Buffer.from(text.slice(run, end), "utf8"));
    while (text[at] !== quote) {
      if (at >= text.length) fail("unfinished text");
      if (text[at] === "\\") {
        flush(at);
        const c = text[++at];
        if (/[0-9]/.test(c)) {
          const digits = /^[0-9]{1,3}/.exec(text.slice(at, at + 3))[0];
          bytes.push(Buffer.from([Number(digits)]));
          at += digits.length;
        } else if (c === "x") {
          bytes.push(Buffer.from([parseInt(text.slice(at + 1, at + 3), 16)]));
          at += 3;
        } else if (c === "\r") {
          bytes.push(Buffer.from("\n"));
          at += text[at + 1] === "\n" ? 2 : 1;
        } else if (c in escapes) {
          bytes.push(Buffer.from(escapes[c], "utf8"));
          at++;
        } else fail("unknown escape");
        run = at;
      } else at++;
    }
    flush(at);
    at++;
    return Buffer.concat(bytes).toString("utf8");
  };
  const longString = () => {
    const open = /^\[(=*)\[\n?/.exec(text.slice(at, at + 16));
    const close = `]${open[1]}]`;
    const end = text.indexOf(close, at + open[0].length);
    if (end < 0) fail("unfinished long text");
    const s = text.slice(at + open[0].length, end);
    at = end + close.length;
    return s;
  };
  const value = () => {
    skip();
    const c = text[at];
    if (c === "{") return table();
    if (c === '"' || c === "'") return string();
    if (c === "[" && /^\[=*\[/.test(text.slice(at, at + 16))) return longString();
    const word = /^(?:true|false|nil)\b/.exec(text.slice(at, at + 6));
    if (word) {
      at += word[0].length;
      return { true: true, false: false, nil: null }[word[0]];
    }
    const number = /^-?\s*(?:0[xX][0-9a-fA-F]+|(?:[0-9]+\.?[0-9]*|\.[0-9]+)(?:[eE][-+]?[0-9]+)?)/.exec(text.slice(at, at + 64));
    if (number) {
      at += number[0].length;
      return Number(number[0].replace(/\s/g, ""));
    }
    const math = /^-?\s*math\.huge\b/.exec(text.slice(at, at + 16));
    if (math) {
      at += math[0].length;
      return math[0].startsWith("-") ? -Infinity : Infinity;
    }
    if (text.startsWith("0/0", at)) {
      at += 3;
      return NaN;
    }
    return fail("no value");
  };
  const table = () => {
    at++;
    const out = {};
    let next = 1;
    for (;;) {
      skip();
      if (text[at] === "}") {
        at++;
        return out;
      }
      let key;
      if (text[at] === "[" && !/^\[=*\[/.test(text.slice(at, at + 16))) {
        at++;
        key = value();
        skip();
        if (text[at] !== "]") fail("no closing bracket");
        at++;
        skip();
        if (text[at] !== "=") fail("no equals sign");
        at++;
      } else {
        const ident = /^[A-Za-z_][A-Za-z0-9_]*\s*=(?!=)/.exec(text.slice(at, at + 256));
        if (ident) {
          key = ident[0].replace(/\s*=$/, "");
          at += ident[0].length;
        } else key = next++;
      }
      const v = value();
      if (v !== null) out[String(key)] = v;
      skip();
      if (text[at] === "," || text[at] === ";") at++;
      else if (text[at] !== "}") fail("no separator");
    }
  };
  const head = new RegExp(`(?:^|\\n)\\s*${name}\\s*=`).exec(text);
  if (!head) throw new Error(`the text holds no ${name} table`);
  at = head.index + head[0].length;
  return value();
}

// The entries of a table under the whole-number keys 1, 2, 3 ..., in that order.
export const items = (t) =>
  t && typeof t === "object"
    ? Object.keys(t).filter((k) => /^[1-9][0-9]*$/.test(k)).sort((a, b) => a - b).map((k) => t[k])
    : [];

// The warehouses table a mission read from a file carries beside it (unlisted: the file held none), where the
// airfields' sides are.
export const WAREHOUSES = Symbol("warehouses");

// The mission table of a mission file's members ([name, text], as `unzipped` gives them), carrying the file's
// warehouses table beside it.
export function missionOfMembers(members) {
  const byName = new Map(members);
  const mission = luaValue(byName.get("mission"), "mission");
  const warehouses = byName.get("warehouses");
  if (warehouses != null) Object.defineProperty(mission, WAREHOUSES, { value: luaValue(warehouses, "warehouses") });
  return mission;
}

// Every group of a mission with its kind ("plane", "helicopter", "vehicle", "ship", "static").
export function groupsOf(mission) {
  const out = [];
  for (const [side, coalition] of Object.entries(mission.coalition ?? {}))
    for (const country of items(coalition?.country))
      for (const category of ["plane", "helicopter", "vehicle", "ship", "static"])
        for (const group of items(country?.[category]?.group)) out.push({ side, category, group });
  return out;
}

// ---- the rules ----

const near = (a, b, within) => typeof a === "number" && typeof b === "number" && Math.abs(a - b) <= within;
const distance = (a, b) => Math.hypot(a.x - b.x, a.y - b.y);
const AIRCRAFT = new Set(["plane", "helicopter"]);
// The types and actions only a flight's waypoints hold, and the actions only a vehicle's hold: a road, a
// railway or a formation.
const FLYING_TYPES = new Set(["TakeOff", "TakeOffParking", "TakeOffParkingHot", "TakeOffGround", "TakeOffGroundHot", "Land", "LandingReFuAr"]);
const FLYING_ACTIONS = new Set(["Fly Over Point", "From Runway", "From Parking Area", "From Parking Area Hot", "From Ground Area", "From Ground Area Hot", "Landing", "LandingReFuAr"]);
const ROAD_ACTIONS = new Set(["On Road", "Off Road", "On Railroads", "Rank", "Cone", "Vee", "Diamond", "EchelonL", "EchelonR", "Custom"]);
const ROAD_TYPES = new Set(["On Road", "Off Road", "On Railroads"]);
// The first actions whose units keep their own headings: a vehicle on a road, a flight spawned on the ground.
const HEADING_KEPT_ACTIONS = new Set(["On Road", "From Ground Area", "From Ground Area Hot"]);

// The waypoint types of a take-off or landing at an airfield, on a deck or on a pad.
const AIRFIELD_TYPES = new Set(["TakeOff", "TakeOffParking", "TakeOffParkingHot", "Land"]);
// The pads of each kind of FARP.
const FARP_PADS = { FARP: 4, SINGLE_HELIPAD: 1, "Invisible FARP": 1, FARP_SINGLE_01: 1 };

// Every ComboTask a table holds at any depth, as [where, task], `where` naming the path to it.
function comboTasks(node, where, out = []) {
  if (!node || typeof node !== "object") return out;
  if (node.id === "ComboTask") out.push([where, node]);
  for (const [key, value] of Object.entries(node)) comboTasks(value, `${where}.${key}`, out);
  return out;
}

// Whether a task list is keyed 1 to n, each task's `number` its key.
const keyedInOrder = (tasks) => {
  const keys = Object.keys(tasks ?? {});
  return keys.every((key, i) => keys.includes(String(i + 1)) && tasks[key]?.number === Number(key));
};

// How a group starts, from its waypoint 0: "air", "runway", "deck or pad", "parking", "ground" or null.
function startOf(category, wp0) {
  if (!AIRCRAFT.has(category) || !wp0) return null;
  if (wp0.type === "Turning Point") return "air";
  if (wp0.type === "TakeOff") return "runway";
  if (wp0.type === "TakeOffGround" || wp0.type === "TakeOffGroundHot") return "ground";
  if (wp0.type === "TakeOffParking" || wp0.type === "TakeOffParkingHot")
    return wp0.airdromeId == null && (wp0.linkUnit != null || wp0.helipadId) ? "deck or pad" : "parking";
  return null;
}

// The bearing from one map point to another in radians, 0 to 2π (x is north, y is east).
const bearing = (from, to) => {
  const b = Math.atan2(to.y - from.y, to.x - from.x);
  return b < 0 ? b + 2 * Math.PI : b;
};
const sameAngle = (a, b, within = 1e-9) => {
  const d = Math.abs(a - b) % (2 * Math.PI);
  return Math.min(d, 2 * Math.PI - d) <= within;
};

// Every shape a mission breaks, as { rule, group, groupId, detail }, `group` naming it by its groupId and name. With
// `headings` (a mission built here from new), also the heading rule: every unit of a group with more than one
// waypoint faces from waypoint 0 to waypoint 1, unless the group keeps its headings.
export function shapeFaults(mission, { headings = false } = {}) {
  const faults = [];
  const unitsById = new Map();
  for (const { group } of groupsOf(mission))
    for (const unit of items(group.units)) if (unit.unitId != null) unitsById.set(unit.unitId, unit);
  for (const { category, group } of groupsOf(mission)) {
    const points = items(group.route?.points);
    const wp0 = points[0];
    const units = items(group.units);
    const lead = units[0];
    const named = `${group.groupId} ${JSON.stringify(group.name)}`;
    const fault = (rule, detail) => faults.push({ rule, group: named, groupId: group.groupId ?? group.name, detail });
    if (!wp0) continue;
    // 7,119 of 7,119 groups (426 editor-saved missions); all 16 shared fixtures.
    if (group.x !== wp0.x || group.y !== wp0.y)
      fault("group at waypoint 0", `the group stands at (${group.x}, ${group.y}), waypoint 0 at (${wp0.x}, ${wp0.y})`);
    const start = startOf(category, wp0);
    // Air starts 1,460 of 1,460, helicopter ground starts 68 of 68, runway 28, deck 24 and pad 81 starts,
    // vehicle groups 3,520 of 3,520 (not ships: 229 of 230); all 16 shared fixtures.
    const leadHeld = category === "vehicle" || ["air", "runway", "deck or pad"].includes(start) ||
      (start === "ground" && category === "helicopter");
    if (leadHeld && lead && !(distance(lead, wp0) <= 1))
      fault("lead at waypoint 0", `the lead ${JSON.stringify(lead.name)} stands ${distance(lead, wp0).toFixed(1)} m from waypoint 0`);
    // A parking start's lead stands on waypoint 0 in 618 of 622 groups of the editor's files, and in every one of a
    // file of version 17 or later (the 4 others are of versions 13 to 16); all 16 shared fixtures.
    if (start === "parking" && lead && !(distance(lead, wp0) <= 1))
      fault("parking start's lead at waypoint 0",
        `the lead ${JSON.stringify(lead.name)} stands ${distance(lead, wp0).toFixed(1)} m from waypoint 0, on stand ${JSON.stringify(lead.parking_id ?? null)}`);
    // 2,061 of 2,061 units of air starts; all 16 shared fixtures.
    if (start === "air")
      for (const unit of units)
        if (!near(unit.alt, wp0.alt, 0.01) || !near(unit.speed, wp0.speed, 0.001))
          fault("air start at waypoint 0's altitude and speed",
            `${JSON.stringify(unit.name)} holds ${unit.alt} m at ${unit.speed} m/s, waypoint 0 ${wp0.alt} m at ${wp0.speed} m/s`);
    // 418 of 418 units starting from a stand, a runway, the ground, a deck or a pad (368, 8, 7 and 35 of them) in
    // the 16 shared fixtures.
    if (start != null && start !== "air")
      for (const unit of units)
        if (!near(unit.alt, wp0.alt, 0.01))
          fault("start on the ground at waypoint 0's altitude",
            `${JSON.stringify(unit.name)} holds ${unit.alt} m, waypoint 0 ${wp0.alt} m`);
    // 593 of 593 waypoints 0 of plane, helicopter, vehicle and ship groups (275, 68, 212 and 38) in the 16 shared
    // fixtures.
    if (category !== "static" && wp0.ETA_locked !== true)
      fault("waypoint 0's time locked", `waypoint 0's ETA_locked is ${JSON.stringify(wp0.ETA_locked ?? null)}`);
    // 5,932 of 5,932 waypoints 0 that hold an ETA; all 16 shared fixtures.
    if (wp0.ETA != null && group.start_time != null && !near(wp0.ETA, group.start_time, 1e-6))
      fault("waypoint 0 at the start time", `waypoint 0's ETA is ${wp0.ETA}, the group starts at ${group.start_time}`);
    // 36 of 36 statics tied to a ship, to 0.0 m (the shared fixtures hold none).
    const ship = unitsById.get(wp0.linkUnit);
    if (category === "static" && group.linkOffset === true && ship)
      for (const unit of units) {
        if (!unit.offsets) continue;
        const h = ship.heading ?? 0, o = unit.offsets;
        const want = { x: ship.x + o.x * Math.cos(h) - o.y * Math.sin(h), y: ship.y + o.x * Math.sin(h) + o.y * Math.cos(h) };
        if (!(distance(unit, want) <= 0.01))
          fault("tied static on its ship",
            `${JSON.stringify(unit.name)} stands ${distance(unit, want).toFixed(1)} m from its place on ${JSON.stringify(ship.name)}`);
        // 36 of 36 statics tied to a ship (426 editor-saved missions) face the ship's heading plus their
        // offsets.angle; the shared fixtures hold none.
        const faces = (ship.heading ?? 0) + (o.angle ?? 0);
        if (typeof unit.heading !== "number" || !sameAngle(unit.heading, faces, 1e-6))
          fault("tied static facing its ship",
            `${JSON.stringify(unit.name)} faces ${unit.heading}, ${JSON.stringify(ship.name)}'s heading plus its offsets.angle ${faces}`);
      }
    // 139 of 139 take-offs and landings at an airfield (133 from a stand, 2 from the runway, 4 landings) in the 16
    // shared fixtures, and every one on a ship's deck or a FARP's pad (the editor's files' 20 pad and deck landings
    // among them).
    points.forEach((p, k) => {
      const pad = p.linkUnit || p.helipadId;
      if (AIRCRAFT.has(category) && (p.airdromeId != null || pad) && AIRFIELD_TYPES.has(p.type) && p.alt_type !== "BARO")
        fault("airfield take-off and landing in BARO",
          `waypoint ${k}, ${JSON.stringify(p.type)} ${pad ? `on unit ${pad}` : `at airfield ${p.airdromeId}`}, is in ${JSON.stringify(p.alt_type ?? null)}`);
    });
    // 1,835 of 1,835 ComboTasks (1,209 tasks in them) in the 16 shared fixtures.
    for (const [where, combo] of comboTasks(group, "the group"))
      if (!keyedInOrder(combo.params?.tasks))
        fault("a ComboTask's tasks keyed and numbered 1 to n",
          `${where}'s tasks are keyed ${JSON.stringify(Object.keys(combo.params?.tasks ?? {}))} and numbered ` +
          `${JSON.stringify(Object.values(combo.params?.tasks ?? {}).map((t) => t?.number ?? null))}`);
    // Every waypoint of the 426 editor-saved missions and of the 16 shared fixtures.
    points.forEach((p, k) => {
      if ((category === "vehicle" || category === "ship") && (FLYING_TYPES.has(p.type) || FLYING_ACTIONS.has(p.action)))
        fault("no flying waypoint on a vehicle or ship", `waypoint ${k} is ${JSON.stringify(p.type)} / ${JSON.stringify(p.action)}`);
      if (AIRCRAFT.has(category) && (ROAD_TYPES.has(p.type) || ROAD_ACTIONS.has(p.action)))
        fault("no road waypoint on an aircraft", `waypoint ${k} is ${JSON.stringify(p.type)} / ${JSON.stringify(p.action)}`);
    });
    // The heading rule, held by 360 of 360 "Off Road" vehicle groups without manualHeading, 512 of 513 plane and
    // 230 of 230 helicopter groups led by a turning point, 98 of 98 cold plane parking starts, 10 of 10 deck and
    // 43 of 43 pad starts, 63 of 63 ships; all 16 shared fixtures. Checked on new missions only: an opened group no
    // tool touched keeps the headings its file holds (7 of the editor's flights do not follow the rule).
    const kept = group.manualHeading === true || wp0.type === "TakeOffGround" || wp0.type === "TakeOffGroundHot" ||
      HEADING_KEPT_ACTIONS.has(wp0.action);
    if (headings && points.length > 1 && !kept && category !== "static") {
      const want = bearing(wp0, points[1]);
      for (const unit of units)
        if (typeof unit.heading !== "number" || !sameAngle(unit.heading, want))
          fault("heading along the first leg", `${JSON.stringify(unit.name)} faces ${unit.heading}, the first leg ${want}`);
    }
  }
  missionWideFaults(mission, faults);
  return faults;
}

// The shapes of the mission as a whole, found where two groups (or two zones) meet: each fault is given to every
// group it names, so that a group that broke the shape in its file is not held to it and a new one is.
function missionWideFaults(mission, faults) {
  const fault = (rule, group, detail) =>
    faults.push({ rule, group: `${group.groupId} ${JSON.stringify(group.name)}`, groupId: group.groupId ?? group.name, detail });
  const unitIds = new Set();
  for (const { group } of groupsOf(mission)) for (const unit of items(group.units)) unitIds.add(unit.unitId);
  // 16 of 16 shared fixtures (1,100 groups, 2,281 units, statics among them) hold no group id twice and no unit id
  // twice.
  const holders = (idOf) => {
    const held = new Map();
    for (const { group } of groupsOf(mission))
      for (const id of idOf(group)) {
        if (!held.has(id)) held.set(id, []);
        held.get(id).push(group);
      }
    return held;
  };
  for (const [id, groups] of holders((g) => [g.groupId]))
    if (groups.length > 1)
      for (const group of groups) fault("group ids unique", group, `${groups.length} groups hold group id ${id}`);
  for (const [id, groups] of holders((g) => items(g.units).map((u) => u.unitId)))
    if (groups.length > 1)
      for (const group of new Set(groups)) fault("unit ids unique", group, `${groups.length} units hold unit id ${id}`);
  const padsHeld = new Map(); // a FARP's unit id: the aircraft groups starting on it
  const parked = [];
  const airborne = [];
  const airfields = mission[WAREHOUSES]?.airports ?? {};
  for (const { category, group } of groupsOf(mission)) {
    const points = items(group.route?.points);
    const start = startOf(category, points[0]);
    const units = items(group.units);
    // 256 of 256 linkUnit and helipadId values of the 426 editor-saved missions name a unit of their file; all 16
    // shared fixtures.
    points.forEach((p, k) => {
      for (const key of ["linkUnit", "helipadId"])
        if (p[key] != null && !unitIds.has(p[key]))
          fault("a link names a unit of the file", group, `waypoint ${k}'s ${key} ${p[key]} names no unit of the mission`);
    });
    if (start === "parking") for (const unit of units) parked.push({ group, unit, airdrome: points[0].airdromeId });
    if (start === "air") for (const unit of units) airborne.push({ group, unit });
    if (start === "deck or pad") {
      const on = points[0].linkUnit ?? points[0].helipadId;
      if (!padsHeld.has(on)) padsHeld.set(on, []);
      padsHeld.get(on).push(group);
    }
    // 0 of 2,129 aircraft starting in the air or on the ground hold a stand; all 16 shared fixtures.
    if (start === "air" || start === "ground")
      for (const unit of units)
        if (unit.parking != null || unit.parking_id != null)
          fault("no stand on an air or ground start", group,
            `${JSON.stringify(unit.name)} starts ${start === "air" ? "in the air" : "on the ground"} and holds stand ` +
            `${JSON.stringify(unit.parking_id ?? unit.parking)}`);
    // 0 of 549 flights starting at an airfield start at a neutral one; all 16 shared fixtures.
    if ((start === "parking" || start === "runway") && points[0].airdromeId != null) {
      const side = airfields[String(points[0].airdromeId)]?.coalition;
      if (typeof side === "string" && side.toUpperCase() === "NEUTRAL")
        fault("no flight at a neutral airfield", group, `it starts at airfield ${points[0].airdromeId}, which is neutral`);
    }
  }
  // 7 of 7 FARPs of the 16 shared fixtures hold no more aircraft than their pads (4 each on 4 pads); of the 426
  // editor-saved missions, one of version 14 holds more.
  for (const { category, group } of groupsOf(mission)) {
    if (category !== "static") continue;
    for (const farp of items(group.units)) {
      const pads = FARP_PADS[farp.type];
      const flights = padsHeld.get(farp.unitId) ?? [];
      const aircraft = flights.reduce((n, g) => n + items(g.units).length, 0);
      if (pads != null && aircraft > pads)
        for (const g of [group, ...flights])
          fault("a FARP's aircraft no more than its pads", g,
            `${JSON.stringify(farp.name)} has ${pads} pad${pads === 1 ? "" : "s"} and ${aircraft} aircraft start on it`);
    }
  }
  const pair = (a, b, rule, detail) => {
    fault(rule, a.group, detail);
    if (b.group !== a.group) fault(rule, b.group, detail);
  };
  // 0 pairs of the 912 parked aircraft of the editor's files stand within 10 m of each other at one airfield; all 16
  // shared fixtures.
  for (let i = 0; i < parked.length; i++)
    for (let j = i + 1; j < parked.length; j++) {
      const a = parked[i], b = parked[j];
      if (a.airdrome === b.airdrome && distance(a.unit, b.unit) < 10)
        pair(a, b, "no two parked aircraft within 10 m",
          `${JSON.stringify(a.unit.name)} and ${JSON.stringify(b.unit.name)} stand ${distance(a.unit, b.unit).toFixed(1)} m apart at airfield ${a.airdrome}`);
    }
  // 0 pairs of the 2,061 aircraft starting in the air (one group or two) within 5 m and 50 m of altitude of each
  // other; all 16 shared fixtures.
  for (let i = 0; i < airborne.length; i++)
    for (let j = i + 1; j < airborne.length; j++) {
      const a = airborne[i], b = airborne[j];
      if (distance(a.unit, b.unit) < 5 && Math.abs((a.unit.alt ?? 0) - (b.unit.alt ?? 0)) < 50)
        pair(a, b, "no two air starts on one point",
          `${JSON.stringify(a.unit.name)} and ${JSON.stringify(b.unit.name)} start ${distance(a.unit, b.unit).toFixed(1)} m and ` +
          `${Math.abs((a.unit.alt ?? 0) - (b.unit.alt ?? 0)).toFixed(1)} m of altitude apart`);
    }
  // 426 of 426 editor-saved missions hold no two zones of one name; all 16 shared fixtures.
  const zoneNames = new Map();
  for (const zone of items(mission.triggers?.zones)) zoneNames.set(zone.name, (zoneNames.get(zone.name) ?? 0) + 1);
  for (const [name, count] of zoneNames)
    if (count > 1)
      faults.push({ rule: "zone names unique", group: `zone ${JSON.stringify(name)}`, groupId: `zone ${name}`,
        detail: `${count} zones are named ${JSON.stringify(name)}` });
}

const faultKey = (f) => `${f.rule}|${f.groupId}`;

// The shapes a saved mission breaks that the mission it came from did not: `before` is what `shapeFaults` found
// in the file it was opened from (a group that broke a rule there is not held to that rule), or null for a mission
// built here from new, held to every rule and the heading rule.
export function newShapeFaults(mission, before) {
  const faults = shapeFaults(mission, { headings: before === null });
  const held = new Set((before ?? []).map(faultKey));
  return faults.filter((f) => !held.has(faultKey(f)));
}

// The mission table of a .miz file.
export const missionOfFile = (path) => missionOfMembers(unzipped(path));
