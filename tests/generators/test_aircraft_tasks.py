"""The group tasks the generator reads from an aircraft of the unit database (tools/build_game_tables.py).

A type's `Tasks` list may skip an index (the CH-47F holds its CAS at [5]) and may hold a back-reference to its
`DefaultTask` table instead of writing it out again: every entry counts, in index order. The real-data check
compares every aircraft of the dump, and the shipped tables, with the entries its `Tasks` holds.
"""
import base64
import json
import os
import sys
import unittest
import zlib

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
sys.path.insert(0, os.path.join(ROOT, "tools"))
import build_game_tables  # noqa: E402
import dcsdump  # noqa: E402

UNIT_DB = os.path.join(ROOT, "..", "shared", "gamedata", "unit-db")
HEAD = '_G["db"]["Units"]["Helicopters"]["Helicopter"]["#Index"] = '

# (what the case shows, dump body after the header, the task names read)
CASES = [
    ("a plain list", '{ DefaultTask = { Name = "CAS" }, Tasks = { { Name = "CAS" }, { Name = "Transport" } } }',
     ["CAS", "Transport"]),
    ("a gap, and the default task as a back-reference (the CH-47F)",
     '{ DefaultTask = <1>{ Name = "Transport", WorldID = 35 }, Tasks = { { Name = "Reconnaissance", WorldID = 17 },'
     ' { Name = "Escort", WorldID = 18 }, <table 1>, [5] = { Name = "CAS", WorldID = 31 } } }',
     ["Reconnaissance", "Escort", "Transport", "CAS"]),
    ("the back-reference first, then entries after a gap (the C-47)",
     '{ DefaultTask = <1>{ Name = "Transport", WorldID = 35 }, Tasks = { <table 1>,'
     ' [3] = { Name = "Escort", WorldID = 18 }, [4] = { Name = "AFAC", WorldID = 16 } } }',
     ["Transport", "Escort", "AFAC"]),
    ("entries written out of index order", '{ DefaultTask = { Name = "CAS" }, Tasks = { [4] = { Name = "SEAD" },'
     ' [2] = { Name = "CAS" } } }', ["CAS", "SEAD"]),
    ("no tasks", '{ DefaultTask = { Name = "Nothing" }, Tasks = {} }', []),
]


def unpack(text):
    return json.loads(zlib.decompress(base64.b64decode(text)))


def data_table(name):
    with open(os.path.join(ROOT, "data", name + ".json"), encoding="utf-8") as f:
        return json.load(f)


class TasksRead(unittest.TestCase):
    def test_cases(self):
        for what, body, want in CASES:
            with self.subTest(what):
                _, value = dcsdump.loads(HEAD + body)
                self.assertEqual([t["Name"] for t in build_game_tables.tasks_of(dcsdump.plain(value))], want)


@unittest.skipUnless(os.path.isdir(UNIT_DB), "the unit database dump (../shared/gamedata/unit-db) is absent")
class EveryAircraftOfTheGameData(unittest.TestCase):
    """Each aircraft's tasks read, and the shipped export and catalogue rows, equal the entries of its Tasks."""

    @classmethod
    def setUpClass(cls):
        cls.dumped = {}
        for folder, _ in build_game_tables.AIRCRAFT_FOLDERS:
            path = os.path.join(UNIT_DB, "db", "Units", folder)
            for name in sorted(os.listdir(path)):
                if name.endswith(".lua"):
                    _, value = dcsdump.load(os.path.join(path, name))
                    cls.dumped.setdefault(value["type"], value)

    def entries(self, unit):
        tasks = unit["Tasks"]
        return [tasks[k] for k in sorted(tasks)]

    def test_the_generator_reads_every_entry(self):
        for type_id, unit in self.dumped.items():
            with self.subTest(type_id):
                got = [t["Name"] for t in build_game_tables.tasks_of(dcsdump.plain(unit))]
                self.assertEqual(got, [t["Name"] for t in self.entries(unit)])

    def test_the_shipped_tables_hold_every_entry(self):
        export = data_table("ed_export_data")
        catalogue = {row["id"]: row for row in unpack(data_table("ed_aircraft_types")["_TYPES"])}
        for type_id, unit in self.dumped.items():
            with self.subTest(type_id):
                names = [t["Name"] for t in self.entries(unit)]
                self.assertEqual(export["TASKS"][type_id], names)
                self.assertEqual(catalogue[type_id]["task_ids"], [t["WorldID"] for t in self.entries(unit)])
                # The default task is offered: among the tasks, or the editor's "Nothing".
                self.assertIn(export["DEFAULT_TASK"][type_id], names + ["Nothing"])


if __name__ == "__main__":
    unittest.main()
