"""Cases of the unit-database dump reader (tools/dcsdump.py): text in, value out."""
import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
import dcsdump  # noqa: E402

HEAD = '_G["db"]["Units"]["Planes"]["Plane"]["#Index"] = '

# (what the case shows, dump body after the header, expected plain value)
CASES = [
    ("a back-reference is the labelled table",
     '{ DefaultTask = <1>{ Name = "CAS", WorldID = 31 }, Tasks = { <table 1>, { Name = "SEAD" } } }',
     {"DefaultTask": {"Name": "CAS", "WorldID": 31}, "Tasks": [{"Name": "CAS", "WorldID": 31}, {"Name": "SEAD"}]}),
    ("a labelled table inside a list",
     '{ Awards = { <1>{ countryID = 18 }, <table 1> } }',
     {"Awards": [{"countryID": 18}, {"countryID": 18}]}),
    ("a function is a present marker",
     '{ getDefault = <function 3>, id = "SADL_TN" }',
     {"getDefault": True, "id": "SADL_TN"}),
    ("single-quoted key holding double quotes, and boolean keys",
     """{ ['Orden "Za Zaslugy"'] = 1, [false] = "f", [true] = "t" }""",
     {'Orden "Za Zaslugy"': 1, "false": "f", "true": "t"}),
    ("escapes in strings",
     r'{ a = "say \"hi\"\nnext", b = "back\\slash\ttab", c = ' + r"'it\'s' }",
     {"a": 'say "hi"\nnext', "b": "back\\slash\ttab", "c": "it's"}),
    ("a sparse integer-keyed table is a map",
     '{ Damage = { [0] = { critical_damage = 5 }, [3] = { critical_damage = 20 } } }',
     {"Damage": {"0": {"critical_damage": 5}, "3": {"critical_damage": 20}}}),
    ("numbers: integral stay whole, others real, exponents and negatives",
     '{ a = 4, b = 236.11111111111, c = -0.5, d = 1e-05, e = -3 }',
     {"a": 4, "b": 236.11111111111, "c": -0.5, "d": 1e-05, "e": -3}),
    ("text-valued numbers stay text; Redacted stays in the list",
     '{ MaxSpeed = "2500", attribute = { 1, 1, 6, "Redacted", "Battleplanes" } }',
     {"MaxSpeed": "2500", "attribute": [1, 1, 6, "Redacted", "Battleplanes"]}),
    ("an empty table, UTF-8 text, trailing separators",
     '{ Categories = {}, name = "Réunion", list = { 1, 2, }, }',
     {"Categories": {}, "name": "Réunion", "list": [1, 2]}),
]


class ReaderCases(unittest.TestCase):
    def test_cases(self):
        for what, body, want in CASES:
            with self.subTest(what):
                path, value = dcsdump.loads(HEAD + body)
                self.assertEqual(path, ["db", "Units", "Planes", "Plane", "#Index"])
                self.assertEqual(dcsdump.plain(value), want)

    def test_back_reference_is_the_same_object(self):
        _, v = dcsdump.loads(HEAD + '{ DefaultTask = <1>{ Name = "CAS" }, Tasks = { <table 1> } }')
        self.assertIs(v["Tasks"][1], v["DefaultTask"])

    def test_self_reference_does_not_hang(self):
        _, v = dcsdump.loads('_G["db"]["Units"]["Cars"]["Car"]["#Index"] = <1>{ _replace_origin_ = '
                             '{ ["Type_94_Truck"] = <table 1> }, type = "Type_94_Truck" }')
        self.assertIs(v["_replace_origin_"]["Type_94_Truck"], v)
        self.assertEqual(dcsdump.plain(v), {"_replace_origin_": {"Type_94_Truck": None}, "type": "Type_94_Truck"})

    def test_headers(self):
        for text, want in [
            ('_G["launcher"]["MK_82*28"] = {}', ["launcher", "MK_82*28"]),
            ('_G["launcher"]["{HB_F4E_CBU-1/A}"] = {}', ["launcher", "{HB_F4E_CBU-1/A}"]),
            ('_G["db"]["Countries"]["#Index"] = {}', ["db", "Countries", "#Index"]),
        ]:
            with self.subTest(text):
                self.assertEqual(dcsdump.loads(text)[0], want)

    def test_plain_lua_assignments(self):
        text = ('airports = \n{\n    [12] = \n    {\n        ["name"] = "Anapa",\n    }, -- end of [12]\n}'
                ' -- end of airports\nbeacons = \n{\n    [1] = { ["type"] = 4, },\n}\n')
        got = dcsdump.loads_assignments(text)
        self.assertEqual(list(got), ["airports", "beacons"])
        self.assertEqual(dcsdump.plain(got["airports"]), {"12": {"name": "Anapa"}})
        self.assertEqual(dcsdump.plain(got["beacons"]), [{"type": 4}])
        with self.assertRaises(dcsdump.DumpError):
            dcsdump.loads_assignments("airports = ")

    def test_faults_are_refused(self):
        for what, text in [
            ("a reference to no earlier table", HEAD + "{ a = <table 2> }"),
            ("an unclosed table", HEAD + "{ a = 1"),
            ("no header", "{ a = 1 }"),
            ("text after the table", HEAD + "{} {}"),
            ("a table as a key", HEAD + "{ [{}] = 1 }"),
        ]:
            with self.subTest(what), self.assertRaises(dcsdump.DumpError):
                dcsdump.loads(text)


if __name__ == "__main__":
    unittest.main()
