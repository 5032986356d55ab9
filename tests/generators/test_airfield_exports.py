"""The per-map airfield exports the table builder passes on to the catalogue packer (tools/build_game_tables.py):
every export folder is read, each map's file passed on as it stands, and a map that two sources hold is refused,
naming both."""
import json
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
import build_game_tables  # noqa: E402


def put(folder, name, doc):
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "w", encoding="utf-8") as f:
        json.dump(doc, f)


class AirfieldExports(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.gamedata = os.path.join(self.tmp.name, "gamedata")
        self.out = os.path.join(self.tmp.name, "airfields")
        os.makedirs(self.out)
        # What airdromes/ gave already.
        put(self.out, "Syria.json", {"airports": [{"id": 1}]})

    def tearDown(self):
        self.tmp.cleanup()

    def test_every_export_folder_is_passed_on_as_it_stands(self):
        put(os.path.join(self.gamedata, "airfields-export"), "Kola.json", {"airports": [{"id": 9}]})
        put(os.path.join(self.gamedata, "airfields-export-2025"), "Iraq.json", {"airports": [{"id": 2}]})
        put(os.path.join(self.gamedata, "airfields-export-2025"), "README.txt", {})
        build_game_tables.copy_airfield_exports(self.gamedata, self.out)
        self.assertEqual(sorted(os.listdir(self.out)), ["Iraq.json", "Kola.json", "Syria.json"])
        with open(os.path.join(self.out, "Iraq.json"), encoding="utf-8") as f:
            self.assertEqual(json.load(f), {"airports": [{"id": 2}]})

    def test_a_map_in_two_folders_is_refused_naming_both(self):
        for folder, expected in [("airfields-export", "Kola is in both airfields-export/ and airfields-export-2025/"),
                                 ("airdromes", "Syria is in both airdromes/ and airfields-export-2025/")]:
            with self.subTest(folder=folder):
                put(os.path.join(self.gamedata, "airfields-export"), "Kola.json", {"airports": []})
                put(os.path.join(self.gamedata, "airfields-export-2025"), "Kola.json" if folder != "airdromes"
                    else "Syria.json", {"airports": []})
                with self.assertRaises(SystemExit) as caught:
                    build_game_tables.copy_airfield_exports(self.gamedata, self.out)
                self.assertIn(expected, str(caught.exception))
                for name in os.listdir(os.path.join(self.gamedata, "airfields-export-2025")):
                    os.remove(os.path.join(self.gamedata, "airfields-export-2025", name))
                for name in set(os.listdir(self.out)) - {"Syria.json"}:
                    os.remove(os.path.join(self.out, name))

    def test_without_export_folders_nothing_is_passed_on(self):
        build_game_tables.copy_airfield_exports(self.gamedata, self.out)
        self.assertEqual(os.listdir(self.out), ["Syria.json"])


if __name__ == "__main__":
    unittest.main()
