#!/usr/bin/env python3
"""Writes data/ed_ship_parking_data.json from db/Units/Ships/Ship/*.lua of the unit-database export: every ship
type with parking places (numParking above 0), and every ship type's deck capacity for planes and helicopters
(Plane_Num_, Helicopter_Num_; absent reads as 0), and every ship type's hull length in metres (Length)."""
import json, pathlib, re, sys

def main(export_root, out_path):
    ships = pathlib.Path(export_root) / "db" / "Units" / "Ships" / "Ship"
    parking = {}
    capacity = {}
    length = {}
    for f in sorted(ships.glob("*.lua")):
        text = f.read_text(encoding="utf-8", errors="replace")
        n = re.search(r"^\tnumParking = (\d+)", text, re.M)
        t = re.search(r'^\ttype = "([^"]*)"', text, re.M)
        if n and t and int(n.group(1)) > 0:
            parking[t.group(1)] = int(n.group(1))
        if t:
            num = lambda key: int(m.group(1)) if (m := re.search(r"^\t" + key + r" = (\d+)", text, re.M)) else 0
            capacity[t.group(1)] = {"plane_num": num("Plane_Num_"), "helicopter_num": num("Helicopter_Num_")}
            if m := re.search(r"^\tLength = ([0-9.]+)", text, re.M):
                length[t.group(1)] = float(m.group(1))
    doc = {
        "BUILT": "2026-12-19",
        "DCS_VERSION": "2.9.27.25183",
        "EXPORT_DCS_VERSION": "2.9.27.25183",
        "SOURCE": "the game's unit database of DCS 2.9.27.25183, dumped from the running game (unit-db/), ships' numParking, Plane_Num_, Helicopter_Num_ and Length",
        "PARKING": dict(sorted(parking.items(), key=lambda kv: kv[0].lower())),
        "CAPACITY": dict(sorted(capacity.items(), key=lambda kv: kv[0].lower())),
        "LENGTH": dict(sorted(length.items(), key=lambda kv: kv[0].lower())),
    }
    pathlib.Path(out_path).write_text(json.dumps(doc, indent=1) + "\n", encoding="utf-8")

if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
