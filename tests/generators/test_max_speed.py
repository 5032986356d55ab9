"""The top speeds the generator reads from an aircraft of the unit database (tools/build_game_tables.py).

The game declares an aircraft's `MaxSpeed` in km/h as a number (the A-10C's 720) or as a text holding one (the
UH-1H's "200", the F-15C's "2650"): both are the airframe's figure. A text that is not a plain decimal number is
no figure and gives no row. The real-data check holds every aircraft of the dump to a row of the shipped table.
"""
import json
import os
import sys
import unittest

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
sys.path.insert(0, os.path.join(ROOT, "tools"))
import build_game_tables  # noqa: E402
import dcsdump  # noqa: E402

UNIT_DB = os.path.join(ROOT, "..", "shared", "gamedata", "unit-db")
HEAD = '_G["db"]["Units"]["Helicopters"]["Helicopter"]["#Index"] = '

# (what the case shows, the MaxSpeed as the dump writes it, the km/h figure read or None)
CASES = [
    ("a whole number", "720", 720.0),
    ("a real number, unrounded", "2203.2000000000003", 2203.2000000000003),
    ("a text holding a whole number (the UH-1H)", '"200"', 200.0),
    ("a text holding a decimal number", '"365.5"', 365.5),
    ("a text with a unit", '"200 km/h"', None),
    ("a text with blanks around the number", '" 200"', None),
    ("a text in exponent form", '"2e3"', None),
    ("a text Python would read as a number", '"1_000"', None),
    ("a text naming no number", '"inf"', None),
    ("an empty text", '""', None),
    ("a flag", "true", None),
    ("a function", "<function 1>", None),
]


def max_speeds(body):
    _, value = dcsdump.loads(HEAD + "{ " + body + " }")
    return build_game_tables.max_speeds({"X": dcsdump.plain(value)})


class MaxSpeedRead(unittest.TestCase):
    def test_cases(self):
        for what, given, want in CASES:
            with self.subTest(what):
                got = max_speeds("MaxSpeed = " + given)
                if want is None:
                    self.assertEqual(got, {})
                else:
                    self.assertEqual(got, {"X": want})
                    self.assertIs(type(got["X"]), float)

    def test_no_max_speed(self):
        self.assertEqual(max_speeds("Name = 'X'"), {})


@unittest.skipUnless(os.path.isdir(UNIT_DB), "the unit database dump (../shared/gamedata/unit-db) is absent")
class EveryAircraftOfTheGameData(unittest.TestCase):
    """Every aircraft of the dump declares a MaxSpeed the shipped table holds, whether as a number or as text."""

    def test_every_aircraft_has_its_row(self):
        dump = build_game_tables.Dump(UNIT_DB)
        declared = {}
        for rel, _ in build_game_tables.AIRCRAFT_FOLDERS:
            for k, u in dump.folder(rel).items():
                declared[k] = u.get("MaxSpeed")
        with open(os.path.join(ROOT, "data", "ed_export_data.json"), encoding="utf-8") as f:
            shipped = json.load(f)["MAX_SPEED_KMH"]
        self.assertEqual(len(declared), 169)
        self.assertEqual(sorted(shipped), sorted(declared))
        for k, v in declared.items():
            with self.subTest(k):
                self.assertEqual(shipped[k], float(v))
        self.assertEqual(sum(isinstance(v, str) for v in declared.values()), 57)
        for k, kmh in [("UH-1H", 200.0), ("Mi-8MT", 250.0), ("F-15C", 2650.0), ("A-10C", 720.0), ("AJS37", 2203.2)]:
            self.assertEqual(shipped[k], kmh, k)


if __name__ == "__main__":
    unittest.main()
