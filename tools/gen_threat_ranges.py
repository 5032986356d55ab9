#!/usr/bin/env python3
"""Writes data/threat_ranges.json from the unit-database export: every vehicle and ship type whose ThreatRange is
above 0 or that is a SAM or early-warning radar element, with that range in metres (0 where it has none) and the
kind it is ("SAM" for a type with the SAM attributes, "EWR" for an early-warning radar, "AAA" for a gun (a type
firing flak and no missiles, whatever radar attributes it carries) and for other air defence, "other" for the rest), stamped with the export's version.

Usage: gen_threat_ranges.py UNIT_DB OUT_JSON
"""
import json
import os
import pathlib
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import dcsdump  # noqa: E402

BUILT = "2026-12-31"
FOLDERS = [("Cars/Car", "vehicle"), ("Ships/Ship", "ship")]


def kind_of(attributes):
    names = {a for a in attributes if isinstance(a, str)}
    if "EWR" in names:
        return "EWR"
    # A gun is a gun, though it carries a SAM site's radar attributes (the Shilka's "SAM TR"): only a type that also
    # fires missiles is a SAM element.
    if "AA_flak" in names and "AA_missile" not in names:
        return "AAA"
    if names & {"SAM", "SAM SR", "SAM TR", "SAM LL", "SAM CC", "SAM AUX", "SAM elements", "IR Guided SAM", "SR SAM",
                 "MR SAM", "LR SAM"}:
        return "SAM"
    if "Air Defence" in names or "AAA" in names:
        return "AAA"
    return "other"


def main(unit_db, out_path):
    root = pathlib.Path(unit_db)
    version = (root / "__DCS_VERSION__.lua").read_text(encoding="utf-8").strip()
    rows = {}
    for folder, category in FOLDERS:
        for f in sorted((root / "db" / "Units" / folder).glob("*.lua")):
            _, unit = dcsdump.load(str(f))
            unit = dcsdump.plain(unit)
            name = unit.get("type")
            threat = unit.get("ThreatRange")
            if not isinstance(name, str):
                continue
            threat = threat if isinstance(threat, (int, float)) and threat > 0 else 0
            attributes = unit.get("attribute")
            kind = kind_of(attributes.values() if isinstance(attributes, dict) else attributes or [])
            if threat == 0 and kind not in ("SAM", "EWR"):
                continue
            rows[name] = {"category": category, "threat_range_m": threat, "kind": kind}
    doc = {
        "BUILT": BUILT,
        "DCS_VERSION": version,
        "EXPORT_DCS_VERSION": version,
        "SOURCE": f"the game's unit database of DCS {version}, dumped from the running game (unit-db/), vehicles' "
                  "and ships' ThreatRange and their air-defence attributes",
        "TYPES": dict(sorted(rows.items(), key=lambda kv: kv[0].lower())),
    }
    pathlib.Path(out_path).write_text(json.dumps(doc, indent=1, ensure_ascii=False) + "\n", encoding="utf-8")


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
