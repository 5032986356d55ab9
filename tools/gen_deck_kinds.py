#!/usr/bin/env python3
"""Writes data/ed_deck_kinds_data.json from the unit-database export: the deck kinds each plane type takes off
from (TakeOffRWCategories) and lands on (LandRWCategories), keyed by the export's `type` (a type listing none
takes no deck), and the deck kinds each ship type is (those of its attributes that some aircraft names).

Usage: gen_deck_kinds.py UNIT_DB OUT
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import build_game_tables  # noqa: E402


def kind_names(unit, key):
    entries = unit.get(key) or []
    if isinstance(entries, dict):
        entries = [entries[k] for k in sorted(entries)]
    return [e["Name"] for e in entries if isinstance(e, dict) and isinstance(e.get("Name"), str)]


def attributes(unit):
    attrs = unit.get("attribute") or []
    values = attrs.values() if isinstance(attrs, dict) else attrs
    return [a for a in values if isinstance(a, str)]


def main(unit_db, out_path):
    dump = build_game_tables.Dump(unit_db)
    named = set()
    aircraft = {}
    for folder in ("Planes/Plane", "Helicopters/Helicopter"):
        for type_id, unit in dump.folder(folder).items():
            take_off, land = kind_names(unit, "TakeOffRWCategories"), kind_names(unit, "LandRWCategories")
            named.update(take_off + land)
            if folder.startswith("Planes"):
                aircraft[type_id] = {"take_off": take_off, "land": land}
    ships = {}
    for type_id, unit in dump.folder("Ships/Ship").items():
        ships[type_id] = [a for a in attributes(unit) if a in named]
    by_name = lambda kv: kv[0].lower()
    doc = build_game_tables.stamps(
        dump.version,
        f"the game's unit database of DCS {dump.version}, dumped from the running game (unit-db/), planes' "
        "TakeOffRWCategories and LandRWCategories and the deck kinds among ships' attributes",
        KINDS=sorted(named),
        PLANES=dict(sorted(aircraft.items(), key=by_name)),
        SHIPS=dict(sorted(ships.items(), key=by_name)))
    folder, name = os.path.split(out_path)
    build_game_tables.write(folder or ".", name[:-len(".json")], doc)


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
