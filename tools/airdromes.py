"""The Mission Editor's airfield tables (airdromes/<map>.lua) in the airfield catalogue's layout.

Each file is plain Lua: `airports = { [id] = { airport = ..., frequencies = ..., standlist = ... } }` and a
top-level `beacons = { ... }` list. An airport becomes the catalogue's airport object: id, name, reference
point, civilian flag, ATC bands (from the editor's frequency list, band by frequency), TACAN (the airport's
beacon of type 4), runways (id -1, the game's "none", as null) and every stand ordered by its crossroad index.
No input names a large-aircraft stand: `large` is false on every stand.
"""
import os

import dcsdump

MAPS = ["Caucasus", "TheChannel", "MarianaIslands", "Nevada", "PersianGulf", "Falklands", "Normandy", "Sinai",
        "Syria"]
TACAN_BEACON = 4


def band_of(hertz):
    if hertz < 30e6:
        return "hf"
    if hertz < 88e6:
        return "vhf_low"
    if 108e6 <= hertz < 225e6:
        return "vhf_high"
    if 225e6 <= hertz <= 400e6:
        return "uhf"
    return None


def atc_of(frequencies):
    atc = {}
    for entry in in_key_order((frequencies or {}).get("frequencyList")):
        hertz = entry[1]
        band = band_of(hertz)
        if band and band not in atc:
            atc[band] = int(hertz)
    return atc or None


def in_key_order(table):
    if not table:
        return []
    return [table[k] for k in sorted(table, key=lambda k: (not isinstance(k, int), k))]


def size(text):
    if text in (None, ""):
        return None
    return float(text)


def stand_of(s):
    p = s["params"]
    return {"i": s["crossroad_index"], "n": s["name"], "x": s["x"], "y": s["y"],
            "len": size(p.get("LENGTH")), "wid": size(p.get("WIDTH")), "hgt": size(p.get("HEIGHT")),
            "air": p.get("FOR_AIRPLANES") == "1", "heli": p.get("FOR_HELICOPTERS") == "1",
            "large": False, "shelter": p.get("SHELTER") == "1"}


def convert(filename):
    with open(filename, encoding="utf-8") as f:
        data = dcsdump.loads_assignments(f.read())
    beacons = {}
    for b in in_key_order(data.get("beacons")):
        beacons.setdefault(b.get("beaconId"), []).append(b)
    airports = []
    for key, entry in data["airports"].items():
        ap = entry["airport"]
        tacan = None
        for link in in_key_order(ap.get("beacons")):
            for b in beacons.get(link.get("beaconId"), []):
                if b.get("type") == TACAN_BEACON and tacan is None:
                    geo = b.get("positionGeo") or {}
                    tacan = {"channel": b["channel"], "callsign": b["callsign"], "lat": geo.get("latitude"),
                             "lon": geo.get("longitude")}
        runways = [{"id": None if r.get("id") == -1 else r.get("id"), "name": r["name"], "start": r["start"],
                    "end": r["end"]} for r in in_key_order(ap.get("runways"))]
        atc = atc_of(entry.get("frequencies"))
        airports.append({
            "id": key, "name": ap["display_name"], "x": ap["reference_point"]["x"], "y": ap["reference_point"]["y"],
            "civilian": bool(ap.get("civilian")), "atc": atc, "atc_none_in_dcs": atc is None, "tacan": tacan,
            "runways": runways,
            "slots": sorted((stand_of(s) for s in in_key_order(entry.get("standlist"))), key=lambda s: s["i"]),
        })
    airports.sort(key=lambda a: a["id"])
    return {"airports": airports}


def convert_all(folder):
    return {m: convert(os.path.join(folder, m + ".lua")) for m in MAPS
            if os.path.isfile(os.path.join(folder, m + ".lua"))}
