#!/usr/bin/env python3
"""Packs the airfield catalogue: checks every theatre record and writes data/ed_airfield_data.json.

Each record is serialised as compact JSON with sorted keys, ASCII only, compressed with zlib at its
highest level and encoded in standard base64. The source holds the stamps, the fourteen records in
catalogue order and facts known about single airfields. With --export DIR, the airports of a record
are taken from DIR/<theatre>.json (a per-map airfield export in the record's layout) when that file
exists, and every known fact about an airfield of an exported map is checked against what is packed
(the source's own partial rows are not held to the facts, which describe the full export).

Usage: pack_airfield_data.py [--export DIR] SOURCE OUT
"""
import argparse
import base64
import json
import os
import sys
import zlib

THEATRES = ["Caucasus", "Syria", "PersianGulf", "Nevada", "MarianaIslands", "Falklands", "Sinai",
            "Kola", "GermanyCW", "Iraq", "Afghanistan", "Normandy", "TheChannel", "MarianaIslandsWWII"]
RECORD_KEYS = {"format", "theatre", "miz_theatre", "kestrix_class", "projection", "projection_source",
               "bounds", "bounds_source", "utc_offset", "utc_offset_source", "new_mission", "airports"}
PROJECTION_KEYS = {"central_meridian", "false_easting", "false_northing", "scale_factor"}
AIRPORT_KEYS = {"id", "name", "x", "y", "civilian", "atc", "atc_none_in_dcs", "tacan", "runways", "slots"}
ATC_BANDS = {"hf", "vhf_low", "vhf_high", "uhf"}
RUNWAY_KEYS = {"id", "name", "start", "end"}
SLOT_KEYS = {"i", "n", "x", "y", "len", "wid", "hgt", "air", "heli", "large", "shelter"}


class Bad(Exception):
    pass


def is_int(v):
    return isinstance(v, int) and not isinstance(v, bool)


def is_num(v):
    return (is_int(v) or isinstance(v, float))


def need(cond, where, what):
    if not cond:
        raise Bad(f"{where}: {what}")


def keys_exactly(obj, keys, where):
    need(isinstance(obj, dict), where, "is not an object")
    missing, extra = keys - obj.keys(), obj.keys() - keys
    need(not missing, where, f"lacks {sorted(missing)}")
    need(not extra, where, f"has unexpected {sorted(extra)}")


def check_designator(d, where):
    need(isinstance(d, str), where, "is not text")
    rest = d.rstrip("LCR")
    need(rest == "" or (rest.isdigit() and rest.isascii()), where, f"{d!r} is not a runway designator")


def check_airport(a, where):
    keys_exactly(a, AIRPORT_KEYS, where)
    need(is_int(a["id"]), where, "id is not a whole number")
    need(isinstance(a["name"], str) and a["name"], where, "name is not a text")
    need(is_num(a["x"]) and is_num(a["y"]), where, "x, y are not numbers")
    need(isinstance(a["civilian"], bool), where, "civilian is not a boolean")
    atc = a["atc"]
    if atc is not None:
        need(isinstance(atc, dict) and atc and atc.keys() <= ATC_BANDS, where, "atc is not a band table")
        need(all(is_int(v) and v > 0 for v in atc.values()), where, "an atc band is not a frequency in Hz")
    need(a["atc_none_in_dcs"] is (atc is None), where, "atc_none_in_dcs disagrees with atc")
    tacan = a["tacan"]
    if tacan is not None:
        keys_exactly(tacan, {"channel", "callsign", "lat", "lon"}, where + ".tacan")
        need(is_int(tacan["channel"]) and isinstance(tacan["callsign"], str), where, "tacan is malformed")
    need(isinstance(a["runways"], list), where, "runways is not a list")
    for k, r in enumerate(a["runways"]):
        rw = f"{where}.runways[{k}]"
        keys_exactly(r, RUNWAY_KEYS, rw)
        need(r["id"] is None or is_int(r["id"]), rw, "id is not a whole number or null")
        check_designator(r["start"], rw + ".start")
        check_designator(r["end"], rw + ".end")
        need(r["name"] == f'{r["start"]}-{r["end"]}', rw, "name is not start-end")
    need(isinstance(a["slots"], list), where, "slots is not a list")
    seen = []
    for k, s in enumerate(a["slots"]):
        sw = f"{where}.slots[{k}]"
        keys_exactly(s, SLOT_KEYS, sw)
        need(is_int(s["i"]), sw, "i is not a whole number")
        need(isinstance(s["n"], str), sw, "n is not a text")
        need(all(is_num(s[f]) for f in ("x", "y", "len", "wid")), sw, "a size or position is not a number")
        need(s["hgt"] is None or is_num(s["hgt"]), sw, "hgt is not a number or null")
        need(all(isinstance(s[f], bool) for f in ("air", "heli", "large", "shelter")), sw, "a flag is not a boolean")
        seen.append(s["i"])
    need(seen == sorted(set(seen)), where, "stands are not ordered by a unique i")


def check_record(rec, theatre):
    where = theatre
    keys_exactly(rec, RECORD_KEYS, where)
    need(rec["format"] == 3, where, "format is not 3")
    need(rec["theatre"] == theatre, where, "theatre does not match its place in the catalogue")
    need(isinstance(rec["miz_theatre"], str) and rec["miz_theatre"], where, "miz_theatre is not a text")
    need(rec["kestrix_class"] is None or isinstance(rec["kestrix_class"], str), where, "kestrix_class")
    keys_exactly(rec["projection"], PROJECTION_KEYS, where + ".projection")
    need(all(is_num(v) for v in rec["projection"].values()), where, "a projection value is not a number")
    need(is_int(rec["projection"]["central_meridian"]), where, "central_meridian is not a whole number")
    b = rec["bounds"]
    need(isinstance(b, list) and len(b) == 4 and all(map(is_num, b)), where, "bounds are not 4 numbers")
    need(b[0] > b[2] and b[3] > b[1], where, "bounds are not top, left, bottom, right")
    u = rec["utc_offset"]
    need(isinstance(u, list) and len(u) == 2 and all(map(is_int, u)), where, "utc_offset is not 2 whole numbers")
    nm = rec["new_mission"]
    keys_exactly(nm, {"date_time", "bullseye", "camera_km"}, where + ".new_mission")
    if nm["date_time"] is not None:
        keys_exactly(nm["date_time"], {"year", "month", "day", "hour", "minute"}, where + ".date_time")
    keys_exactly(nm["bullseye"], {"blue", "red"}, where + ".bullseye")
    need(isinstance(nm["camera_km"], list) and len(nm["camera_km"]) == 2, where, "camera_km is not 2 numbers")
    ids, names = [], set()
    for k, a in enumerate(rec["airports"]):
        check_airport(a, f"{where}.airports[{k}]")
        need(a["name"] not in names, where, f"airport name {a['name']!r} repeats")
        names.add(a["name"])
        ids.append(a["id"])
    need(ids == sorted(set(ids)), where, "airports are not ordered by a unique id")


def fact_value(value, path):
    for seg in path:
        if seg == "length":
            value = len(value)
        elif seg == "*":
            return [fact_value(v, path[path.index("*") + 1:]) for v in value]
        elif isinstance(value, list):
            value = value[int(seg)]
        else:
            value = value[seg]
    return value


def check_facts(records, exported, facts):
    checked = 0
    for f in facts:
        if f["theatre"] not in exported:
            continue
        airports = [a for a in records[f["theatre"]]["airports"] if a["name"] == f["airport"]]
        if not airports:
            continue
        got = fact_value(airports[0], f["path"].split("."))
        want = f["value"]
        if isinstance(want, dict) and isinstance(got, dict):
            got = {k: got.get(k) for k in want}
        need(got == want, f'{f["theatre"]}.{f["airport"]}.{f["path"]}', f"is {got!r}, known to be {want!r}")
        checked += 1
    return checked


def pack(record):
    text = json.dumps(record, sort_keys=True, separators=(",", ":"), ensure_ascii=True)
    return base64.b64encode(zlib.compress(text.encode("ascii"), 9)).decode("ascii")


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--export", help="folder of per-map airfield exports named <theatre>.json")
    ap.add_argument("source")
    ap.add_argument("out")
    args = ap.parse_args()
    with open(args.source, encoding="utf-8") as f:
        src = json.load(f)
    records, exported = {}, set()
    try:
        need([r.get("theatre") for r in src["records"]] == THEATRES, "records", "are not the 14 theatres in order")
        for rec in src["records"]:
            t = rec["theatre"]
            if args.export:
                path = os.path.join(args.export, t + ".json")
                if os.path.isfile(path):
                    with open(path, encoding="utf-8") as f:
                        rec = dict(rec, airports=json.load(f)["airports"])
                    exported.add(t)
            check_record(rec, t)
            records[t] = rec
        checked = check_facts(records, exported, src["known_facts"])
    except (Bad, KeyError, IndexError, TypeError, ValueError) as e:
        print(f"pack_airfield_data: {e}", file=sys.stderr)
        return 1
    out = dict(src["stamps"])
    out["FORMAT"] = 3
    out["THEATRES"] = THEATRES
    out["packed"] = {t: pack(records[t]) for t in THEATRES}
    with open(args.out, "w", encoding="ascii") as f:
        json.dump(out, f, indent=1)
        f.write("\n")
    n = sum(len(r["airports"]) for r in records.values())
    print(f"packed {len(records)} theatres, {n} airports; {checked} known facts checked", file=sys.stderr)
    return 0


if __name__ == "__main__":
    sys.exit(main())
