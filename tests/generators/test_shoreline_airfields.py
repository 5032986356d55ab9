"""The shoreline generator's airfield corrections (tools/gen_shorelines): the game's airfield data wins where the
shoreline disagrees with it.

A square island stands for the shoreline. Two stands a few metres off the same shore (GermanyCW's Damgarten) are
both taken onto land, the second by the bend round the first; a lake holding an airfield's reference point and its
stands is left out (a drained lake), while a lake holding the reference point alone (an air race flown over a lake)
is kept, its point made land.
"""
import importlib.machinery
import importlib.util
import os
import unittest

TOOL = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "gen_shorelines")
_loader = importlib.machinery.SourceFileLoader("gen_shorelines", TOOL)
gs = importlib.util.module_from_spec(importlib.util.spec_from_loader("gen_shorelines", _loader))
_loader.exec_module(gs)


def square(x0, y0, x1, y1):
    return [(x0, y0), (x0, y1), (x1, y1), (x1, y0), (x0, y0)]


ISLAND = (1, square(0, 0, 4000, 4000), [])
LAKE = (2, square(1000, 1000, 2000, 2000), [])


def land(rings, p):
    return gs.inside_count(rings, p) % 2 == 1


class AirfieldCorrections(unittest.TestCase):
    def test_two_stands_just_off_one_shore_are_both_taken_onto_land(self):
        fields = [("Damgarten", 10, [(3000, 2000), (4002, 2000), (4007.8, 2068)])]
        rings, changes = gs.make_airfield_land([ISLAND], fields)
        self.assertTrue(all(land(rings, p) for p in fields[0][2]))
        self.assertEqual(changes, ["bent the shore out round 1 of Damgarten's (10) points beside it, where 2 of its "
                                   "2 stands stood in water"])

    def test_a_lake_under_the_airfield_goes_and_one_under_its_reference_point_alone_stays(self):
        cases = [
            ("drained", [(1500, 1500), (1400, 1400), (3000, 3000)], False),
            ("flown over", [(1500, 1500), (3000, 3000), (3100, 3000)], True),
        ]
        for what, points, kept in cases:
            with self.subTest(what):
                rings, dropped = gs.drop_airfield_lakes([ISLAND, LAKE], [(what, 1, points)])
                self.assertEqual(any(r is LAKE for r in rings), kept)
                self.assertEqual(dropped, [] if kept else [f"left out the lake of 1.0 km2 holding {what} (1)"])
                rings, _ = gs.make_airfield_land(rings, [(what, 1, points)])
                self.assertTrue(all(land(rings, p) for p in points))
                if kept:
                    self.assertFalse(land(rings, (1800, 1800)), "the rest of the lake stays water")


if __name__ == "__main__":
    unittest.main()
