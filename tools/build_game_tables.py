#!/usr/bin/env python3
"""Writes the shipped game-data tables under data/ from the game's own exports.

Inputs (GAMEDATA is a folder holding both):
  GAMEDATA/unit-db/     the game's in-memory unit database, dumped by a table inspector (see dcsdump.py),
                        with its version in __DCS_VERSION__.lua
  GAMEDATA/airdromes/   the Mission Editor's airfield tables, one plain Lua file per map
  GAMEDATA/airfields-export/, GAMEDATA/airfields-export-2025/
                        per-map airfield exports already in the catalogue's layout (<map>.json), for maps
                        airdromes/ lacks; passed on unchanged (a map two of these folders hold stops the build)
  tools/game_tables/kept.json
                        the rows no export holds (base callsign lists, the countries without callsign
                        lists, the water flags of vehicles, random property ranges, plugin ids of maps
                        and modules), kept as the game's documentation gives them

Outputs: every table of the unit database in OUT (normally data/), the aircraft export rows for
gen_aircraft_tables in ROWS, and one <map>.json airfield export per map for pack_airfield_data.py in AIRFIELDS.

Usage: build_game_tables.py GAMEDATA OUT ROWS AIRFIELDS
Run through tools/regenerate_game_tables, which chains the three generators.
"""
import base64
import json
import os
import re
import shutil
import sys
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import dcsdump  # noqa: E402

BUILT = "2026-12-19"
HERE = os.path.dirname(os.path.abspath(__file__))
# The folders of per-map airfield exports in the catalogue's layout, each a source of its own (see SOURCE of
# tools/airfield_data/records.json).
AIRFIELD_EXPORTS = ["airfields-export", "airfields-export-2025"]

AIRCRAFT_FOLDERS = [("Planes/Plane", "plane"), ("Helicopters/Helicopter", "helicopter")]
UNIT_FOLDERS = AIRCRAFT_FOLDERS + [("Cars/Car", "vehicle"), ("Ships/Ship", "ship")]
# Folders of db/Units whose types are units of the capability table (GroundObjects and GT_t are not).
STATIC_FOLDERS = ["ADEquipments/ADEquipment", "Personnel/Personnel", "Animals/Animal", "Heliports/Heliport",
                  "LTAvehicles/LTAvehicle"]
OTHER_FOLDERS = STATIC_FOLDERS + ["Fortifications/Fortification", "Cargos/Cargo", "Warehouses/Warehouse",
                                  "Effects/Effect", "GrassAirfields/GrassAirfield"]
# The mission model's four static object catalogues, in lookup order.
STATIC_OBJECT_CATALOGUES = [("Cargos/Cargo", "cargo"), ("Fortifications/Fortification", "fortification"),
                            ("GroundObjects/GroundObject", "ground_object"), ("Warehouses/Warehouse", "warehouse")]
GATE_FOLDERS = ["Planes/Plane", "Helicopters/Helicopter", "Cars/Car", "Cars/Train.lua", "Ships/Ship"] + OTHER_FOLDERS
REQUIRED_PLUGIN = "WWII Armour and Technics"
FLAG_TESTS = [
    ("EPLRS", lambda u: u.get("EPLRS") is True),
    ("TACAN", lambda u: u.get("TACAN") is True),
    ("TACAN_AA", lambda u: u.get("TACAN_AA") is True),
    ("ICLS", lambda u: u.get("ICLS") is True),
    ("RSBN", lambda u: u.get("RSBN") is True),
    ("PRMG", lambda u: u.get("PRMG") is True),
    ("EWR", lambda u: truthy(u.get("EWR"))),
    ("INTERNAL_CARGO", lambda u: truthy(u.get("InternalCargo"))),
    # The dump holds the hook's position, the export its presence.
    ("HOOK_POS", lambda u: truthy(u.get("helicopter_hook_pos"))),
    ("CAN_TOW", lambda u: truthy(u.get("canTow"))),
    ("OPEN_RAMP", lambda u: u.get("openRamp") == 1),
]


def truthy(v):
    return v is not None and v is not False and v != 0 and v != "" and v != [] and v != {}


def is_num(v):
    return isinstance(v, (int, float)) and not isinstance(v, bool)


def number(v):
    """A number, or a text holding one (the game writes some numbers as text); else None."""
    if is_num(v):
        return v
    if isinstance(v, str):
        s = v.strip()
        if s and "x" not in s.lower():
            try:
                d = float(s)
            except ValueError:
                return None
            return int(d) if d.is_integer() else d
    return None


def real(v):
    return None if v is None else float(v)


def compact(name):
    return name.replace(" ", "").replace("-", "")


def listed(v):
    """A list value of the dump: a list as it stands, an empty table as an empty list, else None."""
    if isinstance(v, list):
        return v
    if v == {}:
        return []
    return None


def pack(value):
    text = json.dumps(value, sort_keys=True, separators=(",", ":"), ensure_ascii=True)
    return base64.b64encode(zlib.compress(text.encode("utf-8"), 9)).decode("ascii")


def write(folder, name, doc):
    with open(os.path.join(folder, name + ".json"), "w", encoding="utf-8") as f:
        json.dump(doc, f, indent=1, ensure_ascii=False)
        f.write("\n")


class Dump:
    def __init__(self, root):
        self.root = root
        with open(os.path.join(root, "__DCS_VERSION__.lua"), encoding="utf-8") as f:
            self.version = f.read().strip()
        self._cache = {}

    def folder(self, rel):
        """The files of db/Units/<rel> (or the one file rel names) as plain values, keyed by type."""
        if rel in self._cache:
            return self._cache[rel]
        path = os.path.join(self.root, "db", "Units", rel)
        files = [path] if rel.endswith(".lua") else sorted(
            os.path.join(path, f) for f in os.listdir(path) if f.endswith(".lua"))
        out = {}
        for fn in files:
            _, value = dcsdump.load(fn)
            unit = dcsdump.plain(value)
            out.setdefault(unit["type"], unit)
        self._cache[rel] = out
        return out

    def files(self, *rel):
        path = os.path.join(self.root, *rel)
        for f in sorted(os.listdir(path)):
            if f.endswith(".lua"):
                yield dcsdump.load(os.path.join(path, f))


def stamps(version, source, **extra):
    doc = {"BUILT": BUILT, "DCS_VERSION": version, "EXPORT_DCS_VERSION": version, "SOURCE": source}
    doc.update(extra)
    return doc


def sorted_map(pairs):
    return dict(sorted(pairs))


# ---------------------------------------------------------------------------------------------------
# The unit database tables

def radios_of(unit):
    out = []
    for i, r in enumerate(listed(unit.get("panelRadio")) or [], 1):
        rng = r.get("range")
        if isinstance(rng, list):
            rng = [band_of(b) for b in rng]
        elif isinstance(rng, dict):
            rng = band_of(rng)
        out.append({"index": i, "name": r.get("name"), "channels": len(listed(r.get("channels")) or []),
                    "range": rng})
    return out


def band_of(b):
    return {k: b[k] for k in ("min", "max", "modulation", "modulationDef") if k in b}


def rules_of(rules):
    out = []
    for rule in listed(rules) or []:
        r = {"station": rule.get("station")}
        if "loadout" in rule:
            r["loadout"] = listed(rule["loadout"]) or []
        out.append(r)
    return out


def pylons_of(unit):
    out = []
    for p in listed(unit.get("Pylons")) or []:
        if not is_num(p.get("Number")):
            continue
        launchers = []
        for entry in listed(p.get("Launchers")) or []:
            if "CLSID" not in entry:
                continue
            s = {"clsid": entry["CLSID"]}
            for k in ("required", "forbidden"):
                if k in entry:
                    s[k] = rules_of(entry[k])
            launchers.append(s)
        out.append({"number": p["Number"], "launchers": launchers})
    return sorted(out, key=lambda p: p["number"])


def indexed(v):
    """The entries of a list value of the dump in index order, a skipped index left out: a gapped list reads as a
    map keyed by its numbers, and the editor walks it whole all the same."""
    if isinstance(v, dict) and v and all(k.isdigit() for k in v):
        return [v[k] for k in sorted(v, key=int)]
    return listed(v)


def tasks_of(unit):
    return [t for t in indexed(unit.get("Tasks")) or [] if isinstance(t, dict) and "Name" in t]


PLAIN_NUMBER = re.compile(r"[0-9]+(?:\.[0-9]+)?")


def max_speeds(aircraft):
    """Each aircraft's MaxSpeed in km/h. The game declares it as a number or as a text holding one ("200" for the
    UH-1H); a text that is not a plain decimal number gives no row."""
    out = []
    for k, u in aircraft.items():
        v = u.get("MaxSpeed")
        if isinstance(v, str) and PLAIN_NUMBER.fullmatch(v):
            v = float(v)
        if is_num(v):
            out.append((k, float(v)))
    return sorted_map(out)


def export_data(dump, aircraft, vehicles, countries, src):
    e = stamps(dump.version, src)
    e["MAX_SPEED_KMH"] = max_speeds(aircraft)
    e["TASKS"] = sorted_map((k, [t["Name"] for t in tasks_of(u)]) for k, u in aircraft.items())
    e["DEFAULT_TASK"] = sorted_map((k, u["DefaultTask"]["Name"]) for k, u in aircraft.items())
    ids = {}
    for u in aircraft.values():
        for t in tasks_of(u) + [u["DefaultTask"]]:
            ids[compact(t["Name"])] = t["WorldID"]
    e["TASK_IDS"] = sorted_map(ids.items())
    e["AIR_DEFENCE"] = sorted(k for k, u in vehicles.items() if u.get("category") == "Air Defence")
    e["_RADIOS"] = pack({k: radios_of(u) for k, u in aircraft.items() if radios_of(u)})
    e["_PYLONS"] = pack({k: pylons_of(u) for k, u in aircraft.items() if pylons_of(u)})
    e["_COUNTRIES"] = pack(countries)
    return e


def countries_of(dump):
    out = {}
    for _, value in dump.files("db", "Countries"):
        c = dcsdump.plain(value)
        names = set()
        for sub in (c.get("Units") or {}).values():
            for lst in (sub or {}).values():
                for entry in listed(lst) or []:
                    if isinstance(entry, dict) and "Name" in entry:
                        names.add(entry["Name"])
        out[str(c["WorldID"])] = {"name": c["Name"], "unit_types": sorted(names)}
    return dict(sorted(out.items(), key=lambda kv: int(kv[0])))


def attribute_names(unit):
    return [a for a in listed(unit.get("attribute")) or [] if isinstance(a, str) and a != "Redacted"]


def callname_lists(kept, aircraft):
    """The callsign lists and, per country, each aircraft type's list position."""
    lists = kept["callnames"]["LISTS"]
    general = [n for _, n in lists[1]]

    def names_for(unit):
        attrs = attribute_names(unit)
        if unit.get("InheriteCommonCallnames") is False:
            base = []
        elif "AWACS" in attrs:
            base = [n for _, n in lists[2]]
        elif "Tankers" in attrs:
            base = [n for _, n in lists[11]]
        elif "Transports" in attrs:
            base = [n for _, n in lists[5]]
        else:
            base = general
        specific = [pair[0] for pair in listed((unit.get("SpecificCallnames") or {}).get("USA")) or []]
        return base + [n for n in specific if n not in base]

    # The game's own names complete a list the documentation leaves one name open in (name 13 of the F-16s).
    position = {}
    for k, u in sorted(aircraft.items()):
        names = names_for(u)
        for p, lst in enumerate(lists):
            have = [n for _, n in lst]
            if names != have and len(names) == len(have) + 1 and [n for n in names if n in have] == have:
                lists[p] = [[i + 1, n] for i, n in enumerate(names)]
                have = names
            if names == have:
                position[k] = p
                break
        else:
            raise SystemExit(f"callsign names of {k} match no list: {names}")
    countries = {}
    for cid, kind in kept["callnames"]["COUNTRIES"].items():
        if kind == "none":
            countries[cid] = {}
            continue
        m = dict(position)
        override = kept["callnames"]["AWACS_OVERRIDES"].get(cid)
        if override is not None:
            for k, p in m.items():
                if p == 2:
                    m[k] = override
        countries[cid] = dict(sorted(m.items()))
    return lists, countries


def human_radio(aircraft):
    human, connected = {}, {}
    for k, u in sorted(aircraft.items()):
        hr = u.get("HumanRadio") or {}
        ranges = listed(hr.get("rangeFrequency"))
        if ranges:
            bands = [[real(b.get("min")), real(b.get("max"))] for b in ranges]
            mods = [[b.get("modulation"), b.get("modulationDef")] for b in ranges]
        else:
            bands = [[real(hr.get("minFrequency")), real(hr.get("maxFrequency"))]]
            mods = None
        human[k] = {"editable": bool(hr.get("editable")), "bands": bands, "modulations": mods}
        records = []
        for i, r in enumerate(listed(u.get("panelRadio")) or [], 1):
            chans = [c for c, ch in enumerate(listed(r.get("channels")) or [], 1)
                     if isinstance(ch, dict) and ch.get("connect") is True]
            if not chans:
                continue
            rng = r.get("range")
            is_list = isinstance(rng, list)
            rbands = rng if is_list else [rng] if isinstance(rng, dict) else []
            records.append({"radio": i, "channels": chans, "list": is_list,
                            "bands": [[real(b.get("min")), real(b.get("max")), b.get("modulation")] for b in rbands]})
        if records:
            connected[k] = records
    return human, connected


def properties(kept, aircraft):
    randoms = kept["property_random"]
    out = {}
    for k, u in sorted(aircraft.items()):
        entries = []
        for p in listed(u.get("AddPropAircraft")) or []:
            if not isinstance(p, dict) or not truthy(p.get("id")) or p.get("control") == "label":
                continue
            e = {"id": p["id"], "control": p.get("control"), "default": p.get("defValue"),
                 "player_only": bool(p.get("playerOnly")), "max_length": p.get("maxLength"),
                 "has_get_default": "getDefault" in p}
            r = randoms.get(k, {}).get(p["id"])
            if r is not None:
                e["default"] = None
                e["random"] = r
            entries.append(e)
        if entries:
            out[k] = entries
    return out


def write_properties(folder, doc):
    """The property lists, one entry a line."""
    head = {k: v for k, v in doc.items() if k != "TYPES"}
    lines = ["{"]
    for k, v in head.items():
        lines.append(f" {json.dumps(k)}: {json.dumps(v, ensure_ascii=False)},")
    lines.append(' "TYPES": {')
    types = list(doc["TYPES"].items())
    for n, (t, entries) in enumerate(types):
        lines.append(f"  {json.dumps(t, ensure_ascii=False)}: [")
        for m, e in enumerate(entries):
            lines.append("   " + json.dumps(e, ensure_ascii=False) + ("," if m + 1 < len(entries) else ""))
        lines.append("  ]" + ("," if n + 1 < len(types) else ""))
    lines.append(" }")
    lines.append("}")
    with open(os.path.join(folder, "ed_aircraft_properties.json"), "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")


def unit_gates(dump):
    units = {}
    for rel in GATE_FOLDERS:
        for k, u in dump.folder(rel).items():
            units.setdefault(k, u)
    attrs = sorted({a for u in units.values() for a in attribute_names(u)})
    index = {a: i for i, a in enumerate(attrs)}
    rows = {}
    for k, u in sorted(units.items()):
        name = next((u[f] for f in ("Name", "DisplayName", "type") if isinstance(u.get(f), str) and u.get(f)), k)
        row = {"name": name, "flags": [f for f, test in FLAG_TESTS if test(u)],
               "attributes": sorted({index[a] for a in attribute_names(u)})}
        if isinstance(u.get("category"), str):
            row["category"] = u["category"]
        rows[k] = row
    return units, attrs, rows


PARAMETER_KEYS = ["id", "control", "label", "defValue", "values", "min", "max", "step", "readOnly", "nLocDim",
                  "dimension", "VisibilityCondition", "minV", "maxV", "tooltip"]


def settings_entry(v):
    e = {"id": v.get("id"), "name": v.get("dispName")}
    extra = v.get("secondaryParams") or {}
    if isinstance(extra.get("tooltip"), str) and extra["tooltip"]:
        e["tooltip"] = extra["tooltip"]
    add = extra.get("addDef")
    if isinstance(add, dict) and "ID" in add:
        e["adds"] = {add["ID"]: add.get("val")}
    return e


def settings_parameter(p):
    out = {}
    for k in PARAMETER_KEYS:
        if k not in p:
            continue
        if k == "values":
            out[k] = [settings_entry(v) for v in listed(p[k]) or []]
        elif k == "VisibilityCondition":
            out[k] = listed(p[k]) or []
        else:
            out[k] = p[k]
    return out


def launcher_settings(dump, aircraft):
    """The settings tables of the stores on the aircraft's pylons, shared by every store that takes one."""
    stores = set()
    for u in aircraft.values():
        for p in listed(u.get("Pylons")) or []:
            for entry in listed(p.get("Launchers")) or []:
                if "CLSID" in entry:
                    stores.add(entry["CLSID"])
    launchers = {}
    for _, value in dump.files("launcher"):
        row = dcsdump.plain(value)
        launchers.setdefault(row.get("CLSID"), row)
    tables, store_table, without, not_exported, labels = [], {}, [], [], {}
    for clsid in sorted(stores):
        row = launchers.get(clsid)
        if row is None:
            not_exported.append(clsid)
            continue
        name = row.get("displayName")
        labels[clsid] = {"name": name if isinstance(name, str) and name else clsid,
                         "weight": row["Weight"] if is_num(row.get("Weight")) else None}
        params = listed(row.get("settings"))
        if not params:
            without.append(clsid)
            continue
        t = {"preset": None, "version": None, "parameters": [settings_parameter(p) for p in params]}
        if t not in tables:
            tables.append(t)
        store_table[clsid] = tables.index(t)
    return tables, store_table, without, not_exported, labels


def without_empty(v):
    """A definition with its empty tables as null: the dump cannot tell an empty list from an empty map,
    and the catalogue reads a null list or table as empty."""
    if isinstance(v, dict):
        return {k: without_empty(x) for k, x in v.items()} if v else None
    if isinstance(v, list):
        return [without_empty(x) for x in v]
    return v


def copy_airfield_exports(gamedata, airfields):
    """Passes each map's file of every export folder on to AIRFIELDS as it stands; a map that airdromes/ or
    another export folder gave already stops the build, naming both sources."""
    source = {name: "airdromes" for name in os.listdir(airfields) if name.endswith(".json")}
    for folder in AIRFIELD_EXPORTS:
        exported = os.path.join(gamedata, folder)
        for name in sorted(os.listdir(exported)) if os.path.isdir(exported) else []:
            if not name.endswith(".json"):
                continue
            if name in source:
                sys.exit(f"build_game_tables: {name[:-5]} is in both {source[name]}/ and {folder}/")
            shutil.copyfile(os.path.join(exported, name), os.path.join(airfields, name))
            source[name] = folder


def main(gamedata, out, rows_file, airfields):
    dump = Dump(os.path.join(gamedata, "unit-db"))
    with open(os.path.join(HERE, "game_tables", "kept.json"), encoding="utf-8") as f:
        kept = json.load(f)
    v = dump.version
    src = f"the game's unit database of DCS {v}, dumped from the running game (unit-db/)"
    kinds, aircraft, helis = {}, {}, set()
    for rel, kind in UNIT_FOLDERS:
        for k, u in dump.folder(rel).items():
            kinds.setdefault(k, (kind, u))
            if kind in ("plane", "helicopter"):
                aircraft[k] = u
                if kind == "helicopter":
                    helis.add(k)
    vehicles = {k: u for k, (kind, u) in kinds.items() if kind == "vehicle"}
    countries = countries_of(dump)

    write(out, "ed_unit_types", dict(stamps(v, src), TYPES=sorted_map((k, kind) for k, (kind, _) in kinds.items())))
    write(out, "ed_export_data", export_data(dump, aircraft, vehicles, countries,
                                             src + " and its country lists (db/Countries)"))

    s = stamps(v, src + ": V_opt, V_max_h and V_max of each aircraft")
    s["SPEEDS"] = sorted_map((k, [None, None, u.get("V_max")] if k in helis else [u.get("V_opt"), u.get("V_max_h"), None])
                             for k, u in aircraft.items())
    write(out, "ed_speed_table", s)

    p = {"BUILT": BUILT, "DCS_VERSION": v, "EXPORT_DCS_VERSION": v}
    p["TYPES"] = properties(kept, aircraft)
    write_properties(out, p)

    a = stamps(v, src + ": ammo_type and ammo_type_default of each aircraft")
    a["AMMO"] = sorted_map((k, {"names": listed(u["ammo_type"]),
                                "default": u["ammo_type_default"] if is_num(u.get("ammo_type_default")) else 1})
                           for k, u in aircraft.items() if listed(u.get("ammo_type")))
    write(out, "ed_gun_ammo_data", a)

    fu = stamps(v, src + ": MaxFuelWeight and defFuelRatio of each aircraft")
    fu["FUEL"] = sorted_map((k, {"max": real(number(u.get("MaxFuelWeight"))),
                                 "ratio": real(u["defFuelRatio"]) if is_num(u.get("defFuelRatio")) else 1.0})
                            for k, u in aircraft.items())
    write(out, "ed_fuel_data", fu)

    q = stamps(v, src + ", and the plugin ids of the game's maps and modules as documented")
    req = {}
    plugins = set(kept["ed_plugins"])
    for rel in GATE_FOLDERS:
        for k, u in dump.folder(rel).items():
            for key in ("_origin", "_origin_flyable", "_origin_interaction_unlock"):
                if isinstance(u.get(key), str):
                    plugins.add(u[key])
            if rel in ("Planes/Plane", "Cars/Car", "Ships/Ship") and u.get("_origin") == REQUIRED_PLUGIN:
                req[k] = REQUIRED_PLUGIN
    q["REQUIRED"] = sorted_map(req.items())
    q["ED_PLUGINS"] = sorted(plugins)
    write(out, "ed_required_modules_data", q)

    lists, by_country = callname_lists(kept, aircraft)
    c = stamps(v, src + ": SpecificCallnames of each aircraft over the editor's base callsign lists")
    c["LISTS"] = lists
    c["COUNTRIES"] = by_country
    write(out, "ed_callnames_data", c)

    water = set(kept["may_stand_on_water"])
    vd = stamps(v, src + ", with the water flags the dump cannot show kept as documented")
    vd["VEHICLES"] = sorted_map(
        (k, {"player_can_drive": bool(u.get("enablePlayerCanDrive", False)),
             "may_stand_on_water": k in water or bool((u.get("isPutToWater") or (u.get("chassis") or {}).get("canSwim"))
                                                      and not u.get("SeaShelfObject")),
             "category": u.get("category")})
        for k, u in vehicles.items())
    vd["TYPES_NOT_SHIPPED"] = []
    write(out, "ed_vehicles_data", vd)

    gate_units, attrs, gate_rows = unit_gates(dump)
    g = stamps(v, src)
    g["ATTRS"] = attrs
    g["UNITS"] = gate_rows
    g["TANKER_TYPE"] = sorted_map((k, u["tanker_type"]) for k, u in aircraft.items() if is_num(u.get("tanker_type")))
    g["ROTOR_DIAMETER"] = sorted_map((k, real(u["rotor_diameter"])) for k, u in aircraft.items()
                                     if k in helis and is_num(u.get("rotor_diameter")))
    ships = dump.folder("Ships/Ship")
    g["TACAN_DEFAULT_CHANNEL"] = sorted_map((k, u["TACAN_def_channel"]) for k, u in ships.items()
                                            if is_num(u.get("TACAN_def_channel")))
    g["DELTA_WATERLINE"] = sorted_map((k, real(u["deltaWaterline"])) for k, u in ships.items()
                                      if is_num(u.get("deltaWaterline")))
    write(out, "ed_unit_gates_data", g)

    t = {"BUILT": BUILT, "DCS_VERSION": v, "EXPORT_DCS_VERSION": v}
    t["CAN_TOW"] = sorted_map((k, listed(u["canTow"])) for k, u in gate_units.items() if listed(u.get("canTow")))
    t["CAN_BE_TOWED_BY"] = sorted_map((k, listed(u["canBeTowedBy"])) for k, u in gate_units.items()
                                      if listed(u.get("canBeTowedBy")))
    write(out, "ed_tow_data", t)

    r = stamps(v, src)
    r["RATES"] = sorted_map((k, u["Rate"]) for k, (_, u) in kinds.items())
    statics = {}
    for rel in STATIC_FOLDERS:
        for k, u in dump.folder(rel).items():
            statics.setdefault(k, u)
    r["STATIC_OBJECT_RATES"] = sorted_map((k, u["Rate"]) for k, u in statics.items() if is_num(u.get("Rate")))
    r["STATIC_OBJECT_SHAPES"] = sorted_map((k, u["ShapeName"]) for k, u in statics.items()
                                           if isinstance(u.get("ShapeName"), str))
    write(out, "ed_unit_rates_data", r)

    so = stamps(v, src + ": the static object types of db/Units Cargos, Fortifications, GroundObjects and "
                         "Warehouses, in that order (the first folder holding a type gives it)")
    objects = {}
    for rel, catalogue in STATIC_OBJECT_CATALOGUES:
        for k, u in dump.folder(rel).items():
            if k in objects:
                continue
            entry = {"catalogue": catalogue}
            if isinstance(u.get("category"), str):
                entry["category"] = u["category"]
            if isinstance(u.get("ShapeName"), str):
                entry["shape_name"] = u["ShapeName"]
            if is_num(u.get("Rate")):
                entry["rate"] = u["Rate"]
            entry["can_cargo"] = u.get("couldCargo") is True
            objects[k] = entry
    so["STATIC_OBJECTS"] = sorted_map(objects.items())
    write(out, "ed_static_objects_data", so)

    tables, store_table, without, not_exported, labels = launcher_settings(dump, aircraft)
    ls = stamps(v, src + ": settings of each store of launcher/ that an aircraft's pylon offers; the dump holds "
                     "no preset ids, so every table's preset and version are null; each store's displayName and "
                     "Weight as its labels")
    ls["TABLES"] = tables
    ls["STORE_TABLE"] = store_table
    ls["STORES_WITHOUT_SETTINGS"] = without
    ls["STORES_NOT_EXPORTED"] = not_exported
    ls["STORE_LABELS"] = labels
    write(out, "ed_launcher_settings_data", ls)

    hr, conn = human_radio(aircraft)
    h = stamps(v, src + ": HumanRadio and panelRadio of each aircraft")
    h["HUMAN_RADIO"] = hr
    h["CONNECTED"] = conn
    write(out, "ed_human_radio_data", h)

    # The aircraft export rows, for gen_aircraft_tables (record_from_export).
    rows = []
    for k, u in sorted(aircraft.items()):
        rows.append({"type": k, "category": "helicopter" if k in helis else "plane", "definition": without_empty(u),
                     "MaxSpeed": u.get("MaxSpeed"),
                     "pylons": [{"number": p["number"]} for p in pylons_of(u)],
                     "task_ids": [{"id": t["WorldID"]} for t in tasks_of(u)],
                     "default_task": u["DefaultTask"]["Name"],
                     "livery_entry": u.get("livery_entry"), "TACAN": u.get("TACAN"), "origin": u.get("_origin")})
    with open(rows_file, "w", encoding="utf-8") as f:
        json.dump({"aircraft": rows}, f, ensure_ascii=False)

    import airdromes
    os.makedirs(airfields, exist_ok=True)
    for theatre, doc in airdromes.convert_all(os.path.join(gamedata, "airdromes")).items():
        with open(os.path.join(airfields, theatre + ".json"), "w", encoding="utf-8") as f:
            json.dump(doc, f, ensure_ascii=False)
    copy_airfield_exports(gamedata, airfields)

if __name__ == "__main__":
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    main(*sys.argv[1:])
