#!/usr/bin/env python3
"""Writes the snapshot tables under data/ from an export taken in a running game.

The shipped tables hold the rows known without a game; run this on a machine with DCS World to
regenerate them in full. Input: one JSON export written by the game-side export script, shaped

  {
    "dcs_version": "2.9.33.31054.1",          # the installation's full version
    "export_dcs_version": "2.9.33.31054",     # what the running game reported
    "built": "2026-12-09",
    "units": {type_id: {"kind": "plane"|"helicopter"|"vehicle"|"ship",
                        "MaxSpeed": km/h (aircraft, optional), "Tasks": [...], "DefaultTask": "...",
                        "Rate": number or text, "category": "...",
                        "enablePlayerCanDrive": bool, "isPutToWater": bool, "canSwim": bool,
                        "SeaShelfObject": bool, "radios": [...], "pylons": [...],
                        "required_module": plugin id (optional), "community": bool}},
    "static_objects": {type_id: {"Rate": int (optional), "ShapeName": text (optional)}},
    "task_ids": {display name: task id},
    "countries": {id: {"name": display name, "unit_types": [...]}},
    "callnames": {"lists": [[[number, name], ...], ...], "countries": {id: {type_id: list position}}},
    "plugins": [{"id": plugin id, "community": bool}]
  }

Community content ("community": true) is left out of every table except TYPES_NOT_SHIPPED.
Usage: build_snapshot_tables.py EXPORT.json DATA_DIR
"""
import base64
import collections
import json
import sys
import zlib

O = collections.OrderedDict
UNITDB = "the Mission Editor's unit database, read through the game export (unit_db_v4_after_editor.json)"


def pack(value):
    text = json.dumps(value, sort_keys=True, separators=(",", ":"), ensure_ascii=True)
    return base64.b64encode(zlib.compress(text.encode("utf-8"), 9)).decode("ascii")


def stamps(ex, source):
    return O(BUILT=ex["built"], DCS_VERSION=ex["dcs_version"], EXPORT_DCS_VERSION=ex["export_dcs_version"],
             SOURCE=source)


def write(folder, name, doc):
    with open(f"{folder}/{name}.json", "w", encoding="utf-8") as f:
        json.dump(doc, f, indent=1, ensure_ascii=False)
        f.write("\n")


def compact(name):
    return name.replace(" ", "").replace("-", "")


def main(export_path, folder):
    with open(export_path, encoding="utf-8") as f:
        ex = json.load(f)
    units = {k: v for k, v in ex["units"].items() if not v.get("community")}
    community = sorted(k for k, v in ex["units"].items() if v.get("community") and v.get("kind") == "vehicle")
    aircraft = {k: v for k, v in units.items() if v["kind"] in ("plane", "helicopter")}
    vehicles = {k: v for k, v in units.items() if v["kind"] == "vehicle"}

    e = stamps(ex, UNITDB)
    e["MAX_SPEED_KMH"] = O(sorted((k, float(v["MaxSpeed"])) for k, v in aircraft.items() if "MaxSpeed" in v))
    e["TASKS"] = O(sorted((k, list(v.get("Tasks", []))) for k, v in aircraft.items()))
    e["DEFAULT_TASK"] = O(sorted((k, v["DefaultTask"]) for k, v in aircraft.items()))
    e["TASK_IDS"] = O(sorted((compact(k), v) for k, v in ex["task_ids"].items()))
    e["AIR_DEFENCE"] = sorted(k for k, v in vehicles.items() if v.get("category") == "Air Defence")
    e["_RADIOS"] = pack({k: v["radios"] for k, v in aircraft.items() if v.get("radios")})
    e["_PYLONS"] = pack({k: sorted(v["pylons"], key=lambda p: p["number"]) for k, v in aircraft.items() if v.get("pylons")})
    e["_COUNTRIES"] = pack({str(k): {"name": v["name"],
                                     "unit_types": sorted(t for t in v["unit_types"] if ex["units"].get(t, {}).get("community") is not True)}
                            for k, v in ex["countries"].items()})
    write(folder, "ed_export_data", e)

    t = stamps(ex, UNITDB)
    t["TYPES"] = O(sorted((k, v["kind"]) for k, v in units.items()))
    write(folder, "ed_unit_types", t)

    v = stamps(ex, UNITDB)
    v["VEHICLES"] = O(sorted(
        (k, O(player_can_drive=bool(u.get("enablePlayerCanDrive", False)),
              may_stand_on_water=bool((u.get("isPutToWater") or u.get("canSwim")) and not u.get("SeaShelfObject")),
              category=u.get("category")))
        for k, u in vehicles.items()))
    v["TYPES_NOT_SHIPPED"] = community
    write(folder, "ed_vehicles_data", v)

    r = stamps(ex, UNITDB)
    r["RATES"] = O(sorted((k, u["Rate"]) for k, u in units.items()))
    statics = ex.get("static_objects", {})
    r["STATIC_OBJECT_RATES"] = O(sorted((k, s["Rate"]) for k, s in statics.items() if "Rate" in s))
    r["STATIC_OBJECT_SHAPES"] = O(sorted((k, s["ShapeName"]) for k, s in statics.items() if "ShapeName" in s))
    write(folder, "ed_unit_rates_data", r)

    q = stamps(ex, UNITDB + " and the installation's plugin list")
    q["REQUIRED"] = O(sorted((k, u["required_module"]) for k, u in units.items() if u.get("required_module")))
    q["ED_PLUGINS"] = sorted(p["id"] for p in ex["plugins"] if not p.get("community"))
    write(folder, "ed_required_modules_data", q)

    c = stamps(ex, "the running game's DB.db.getCallnames and DB.db.getUnitCallnames, walked in the editor's order")
    c["LISTS"] = ex["callnames"]["lists"]
    c["COUNTRIES"] = O(sorted(((str(k), O(sorted((t, p) for t, p in m.items() if t in aircraft)))
                               for k, m in ex["callnames"]["countries"].items()), key=lambda kv: int(kv[0])))
    write(folder, "ed_callnames_data", c)


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    main(sys.argv[1], sys.argv[2])
