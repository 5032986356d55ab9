"""The Mission Editor's airfield tables turned into the airfield catalogue's airports (tools/airdromes.py)."""
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
import airdromes  # noqa: E402

# One airfield as the editor's export writes it: stands out of order, a stand without height, a runway the
# game gives no id, the UHF frequency first, a VOR/TACAN beacon before the TACAN one.
MAP = '''airports =
{
    [4] =
    {
        ["standlist"] =
        {
            [1] =
            {
                ["y"] = 20.5, ["x"] = -10.25, ["name"] = "B2", ["flag"] = 32, ["crossroad_index"] = 7,
                ["params"] = { ["SHELTER"] = "0", ["FOR_HELICOPTERS"] = "0", ["LENGTH"] = "26.000000",
                               ["HEIGHT"] = "", ["WIDTH"] = "22.5", ["FOR_AIRPLANES"] = "1", },
            }, -- end of [1]
            [2] =
            {
                ["y"] = 21, ["x"] = -11, ["name"] = "H1", ["flag"] = 64, ["crossroad_index"] = 0,
                ["params"] = { ["SHELTER"] = "1", ["FOR_HELICOPTERS"] = "1", ["LENGTH"] = "40",
                               ["HEIGHT"] = "8", ["WIDTH"] = "40", ["FOR_AIRPLANES"] = "0", },
            },
        }, -- end of ["standlist"]
        ["frequencies"] = { ["frequencyList"] = { [1] = { [1] = 360600000, [2] = 0 }, [2] = { [1] = 3750000, [2] = 0 },
                                                  [3] = { [1] = 38600000, [2] = 1 }, [4] = { [1] = 126200000, [2] = 0 } } },
        ["airport"] =
        {
            ["display_name"] = "Testfield", ["id"] = "Test", ["civilian"] = false,
            ["reference_point"] = { ["x"] = -5412.409668, ["y"] = 243128.820312 },
            ["runways"] = { [0] = { ["start"] = "27", ["id"] = -1, ["name"] = "27-09", ["end"] = "09" },
                            [1] = { ["start"] = "13L", ["id"] = 2, ["name"] = "13L-31R", ["end"] = "31R" } },
            ["beacons"] = { [0] = { ["beaconId"] = "airfield4_0" }, [1] = { ["beaconId"] = "airfield4_1" } },
        },
    },
    [2] =
    {
        ["standlist"] = {},
        ["frequencies"] = { ["frequencyList"] = {} },
        ["airport"] = { ["display_name"] = "Quiet", ["civilian"] = true, ["reference_point"] = { ["x"] = 1, ["y"] = 2 } },
    },
} -- end of airports
beacons =
{
    [1] = { ["beaconId"] = "airfield4_0", ["type"] = 5, ["channel"] = 99, ["callsign"] = "VOR" },
    [2] = { ["beaconId"] = "airfield4_1", ["type"] = 4, ["channel"] = 16, ["callsign"] = "tst",
            ["positionGeo"] = { ["latitude"] = 41.5, ["longitude"] = 41.25 } },
}
'''


class AirfieldExport(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        with tempfile.TemporaryDirectory() as d:
            path = os.path.join(d, "Caucasus.lua")
            with open(path, "w", encoding="utf-8") as f:
                f.write(MAP)
            cls.exported = airdromes.convert_all(d)

    def test_only_the_maps_present_are_converted(self):
        self.assertEqual(list(self.exported), ["Caucasus"])

    def test_airports_by_id(self):
        airports = self.exported["Caucasus"]["airports"]
        self.assertEqual([a["id"] for a in airports], [2, 4])
        quiet = airports[0]
        self.assertEqual((quiet["atc"], quiet["atc_none_in_dcs"], quiet["tacan"], quiet["runways"], quiet["slots"]),
                         (None, True, None, [], []))

    def test_fields(self):
        a = self.exported["Caucasus"]["airports"][1]
        cases = [
            ("name", a["name"], "Testfield"),
            ("civilian", a["civilian"], False),
            ("reference point", (a["x"], a["y"]), (-5412.409668, 243128.820312)),
            ("bands by frequency", a["atc"], {"uhf": 360600000, "hf": 3750000, "vhf_low": 38600000,
                                              "vhf_high": 126200000}),
            ("TACAN is the type 4 beacon", a["tacan"], {"channel": 16, "callsign": "tst", "lat": 41.5, "lon": 41.25}),
            ("runways in key order, id -1 as null", a["runways"],
             [{"id": None, "name": "27-09", "start": "27", "end": "09"},
              {"id": 2, "name": "13L-31R", "start": "13L", "end": "31R"}]),
            ("stands by crossroad index", [s["i"] for s in a["slots"]], [0, 7]),
            ("a helipad stand", a["slots"][0],
             {"i": 0, "n": "H1", "x": -11, "y": 21, "len": 40.0, "wid": 40.0, "hgt": 8.0, "air": False, "heli": True,
              "large": False, "shelter": True}),
            ("no height is null", (a["slots"][1]["hgt"], a["slots"][1]["len"], a["slots"][1]["wid"]),
             (None, 26.0, 22.5)),
        ]
        for what, got, want in cases:
            with self.subTest(what):
                self.assertEqual(got, want)


if __name__ == "__main__":
    unittest.main()
