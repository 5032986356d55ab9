// The shoreline reader: land and water by the rings' nesting, the distance to the shore, damaged files refused,
// the shipped theatres, and that the generator gives the committed bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>
#include <zlib.h>

#include "wendral/gamedata/ed_airfield_data.h"
#include "wendral/mission/maps/shoreline.h"

namespace fs = std::filesystem;
namespace sl = wendral::shoreline;

namespace {

sl::Ring square(int level, double x0, double y0, double size) {
  return {level, {{x0, y0}, {x0, y0 + size}, {x0 + size, y0 + size}, {x0 + size, y0}, {x0, y0}}};
}

// An island 0..10 km with a lake 2..8 km holding an islet 4..6 km, and a coast closed along the area's north edge
// (land from x 15 km to the edge at 20 km), in an area of 0..20 km both ways.
sl::Shoreline small_world() {
  sl::Ring coast{1, {{15000, 0}, {15000, 20000}, {20000, 20000}, {20000, 0}, {15000, 0}}};
  return sl::Shoreline("Test", "test rings", 0, 20000, 0, 20000,
                       {square(1, 0, 0, 10000), square(2, 2000, 2000, 6000), square(3, 4000, 4000, 2000), coast});
}

TEST(Shoreline, ReadsEachSideOfNestedRings) {
  const sl::Shoreline s = small_world();
  struct Case {
    const char* where;
    double x, y;
    std::optional<bool> water;
  } cases[] = {
      {"the sea between island and coast", 12000, 5000, true},
      {"the island", 1000, 1000, false},
      {"the lake", 3000, 3000, true},
      {"the islet in the lake", 5000, 5000, false},
      {"the coast", 17000, 10000, false},
      {"the coast on the area's north edge", 20000, 500, false},
      {"the coast on the area's north-east corner", 20000, 20000, false},
      {"the sea level with the island's corner", 10000, 15000, true},
      {"the island level with its own corner", 2000, 1000, false},
      {"outside the area", -1, 5000, std::nullopt},
      {"outside the area east", 5000, 20001, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(s.is_water(c.x, c.y), c.water) << c.where;
}

TEST(Shoreline, MeasuresTheShoreNotTheAreaEdge) {
  const sl::Shoreline s = small_world();
  struct Case {
    const char* where;
    double x, y, within;
    std::optional<double> distance;
  } cases[] = {
      {"250 m off the island's north shore", 10250, 5000, 300, 250},
      {"on the shore", 10000, 5000, 300, 0},
      {"400 m off, asked within 300", 10400, 5000, 300, std::nullopt},
      {"near the island's corner, diagonally", 10300, 10400, 1000, 500},
      // The coast ring's north side lies along the area's edge: 100 m from it and 5 km from the coast's shore.
      {"beside the area's edge", 19900, 10000, 300, std::nullopt},
      {"outside the area", 25000, 0, 300, std::nullopt},
  };
  for (const Case& c : cases) {
    const auto d = s.distance_to_shore(c.x, c.y, c.within);
    ASSERT_EQ(d.has_value(), c.distance.has_value()) << c.where;
    if (d) EXPECT_NEAR(*d, *c.distance, 1e-6) << c.where;
  }
}

// An island's shore is of the water round it: an island of an inland sea (a lake cut by the area's edge) reads
// that sea's shore, an islet of a lake the area holds whole the sea's, as its lake's own shore does.
TEST(Shoreline, AnIslandsShoreIsOfTheWaterRoundIt) {
  // Land closed along the area's edge round an inland sea x 5..15 km, y 10 km to the east edge, which holds an
  // island x 9..11 km, y 14..16 km; a lake x 1..4 km, y 1..4 km holds an islet x 2..3 km, y 2..3 km.
  sl::Ring land{1,
                {{0, 0}, {0, 20000}, {5000, 20000}, {5000, 10000}, {15000, 10000}, {15000, 20000}, {20000, 20000},
                 {20000, 0}, {0, 0}},
                {{2, 3, 2}}};
  const sl::Shoreline s("Test", "test rings", 0, 20000, 0, 20000,
                        {land, square(3, 9000, 14000, 2000), square(2, 1000, 1000, 3000), square(3, 2000, 2000, 1000)});
  struct Case {
    const char* where;
    double x, y;
    double distance;
    bool lake;
  } cases[] = {
      {"200 m off the inland sea's island", 8800, 15000, 200, true},
      {"1.5 km off that island, 2.5 km off the sea's shore", 9900, 12500, 1500, true},
      {"on that island, 300 m inside its shore", 9300, 15000, 300, true},
      {"100 m off the lake's islet", 1900, 2500, 100, false},
      {"the inland sea's own shore", 6000, 15000, 1000, true},
  };
  ASSERT_EQ(s.is_water(8800, 15000), true);
  ASSERT_EQ(s.is_water(9300, 15000), false);
  for (const Case& c : cases) {
    const auto shore = s.shore_within(c.x, c.y, 500, 8000);
    ASSERT_TRUE(shore.has_value()) << c.where;
    EXPECT_NEAR(shore->distance_m, c.distance, 1e-6) << c.where;
    EXPECT_EQ(shore->lake, c.lake) << c.where;
  }
}

// The file layout: a JSON header line, then the zlib stream of varint rings.
void varint(std::uint64_t v, std::string& out) {
  do {
    unsigned char b = v & 0x7f;
    v >>= 7;
    out.push_back(static_cast<char>(v ? b | 0x80 : b));
  } while (v);
}
// Each ring as level, count, the points' zigzag deltas, then its runs (first edge, edge count, level), none unless
// given.
std::string file_of(const std::string& header, const std::vector<std::vector<std::int64_t>>& rings, bool damage_stream = false,
                    const std::vector<std::uint64_t>& runs = {}) {
  std::string body;
  for (const auto& r : rings) {
    varint(static_cast<std::uint64_t>(r[0]), body);
    varint(static_cast<std::uint64_t>(r[1]), body);
    for (std::size_t k = 2; k < r.size(); ++k)
      varint(r[k] >= 0 ? static_cast<std::uint64_t>(r[k]) << 1 : (static_cast<std::uint64_t>(-r[k]) << 1) - 1, body);
    varint(runs.size() / 3, body);
    for (std::uint64_t v : runs) varint(v, body);
  }
  uLongf size = compressBound(static_cast<uLong>(body.size()));
  std::string packed(size, '\0');
  compress(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(body.data()),
           static_cast<uLong>(body.size()));
  packed.resize(size);
  if (damage_stream) packed.resize(packed.size() / 2);
  return header + "\n" + packed;
}

TEST(Shoreline, DecodesAFileAndRefusesDamagedOnes) {
  const std::string header =
      R"({"AREA":{"x_max":100,"x_min":0,"y_max":100,"y_min":0},"SOURCE":"hand made","THEATRE":"Tiny"})";
  // A square 10..20 as deltas: (10,10) (0,+10) (+10,0) (0,-10) (-10,0).
  const std::vector<std::int64_t> ring = {1, 5, 10, 10, 0, 10, 10, 0, 0, -10, -10, 0};
  const sl::Shoreline s = sl::decode(file_of(header, {ring}));
  EXPECT_EQ(s.theatre(), "Tiny");
  EXPECT_EQ(s.source(), "hand made");
  ASSERT_EQ(s.rings().size(), 1u);
  EXPECT_EQ(s.rings()[0].points.size(), 5u);
  EXPECT_EQ(s.is_water(15, 15), false);
  EXPECT_EQ(s.is_water(50, 50), true);
  // Its second and third edges (y = 20 and x = 20) a lake's shore: a point 5 m off them reads a lake's shore, one nearer a sea edge the sea's.
  const sl::Shoreline lake = sl::decode(file_of(header, {ring}, false, {1, 2, 2}));
  ASSERT_EQ(lake.rings()[0].runs.size(), 1u);
  EXPECT_EQ(lake.shore_within(15, 25, 1, 6).value_or(sl::Shore{}).lake, true);
  EXPECT_EQ(lake.shore_within(5, 15, 6, 10).value_or(sl::Shore{0, true}).lake, false);

  const std::vector<std::int64_t> open_ring = {1, 4, 10, 10, 0, 10, 10, 0, 0, -10};
  const std::vector<std::int64_t> truncated = {1, 5, 10, 10, 0, 10};
  struct Bad {
    const char* what;
    std::string bytes;
  } bad[] = {
      {"no header line", "{}"},
      {"a header without its area", file_of(R"({"THEATRE":"Tiny"})", {ring})},
      {"an area that is no rectangle",
       file_of(R"({"AREA":{"x_max":0,"x_min":100,"y_max":100,"y_min":0},"THEATRE":"Tiny"})", {ring})},
      {"a ring that is not closed", file_of(header, {open_ring})},
      {"a ring cut short", file_of(header, {truncated})},
      {"a cut stream", file_of(header, {ring, ring, ring}, true)},
      {"a run past its ring's last edge", file_of(header, {ring}, false, {2, 3, 2})},
  };
  for (const Bad& b : bad) EXPECT_THROW(sl::decode(b.bytes), std::runtime_error) << b.what;
}

TEST(Shoreline, EveryTheatreShipsOneStampedAndCoveringItsMap) {
  for (const std::string& name : wendral::ed_airfield_data::THEATRES()) {
    const sl::Shoreline* s = sl::of(name);
    ASSERT_NE(s, nullptr) << name;
    EXPECT_EQ(s->theatre(), name);
    EXPECT_NE(s->source().find("GSHHG"), std::string::npos) << s->source();
    EXPECT_FALSE(s->rings().empty()) << name;
    const auto& bounds = wendral::ed_airfield_data::unpacked(name)["bounds"];
    const double top = bounds[0].get<double>(), left = bounds[1].get<double>();
    const double bottom = bounds[2].get<double>(), right = bounds[3].get<double>();
    EXPECT_TRUE(s->covers(top, left) && s->covers(bottom, right)) << name;
  }
  // A mission names a theatre as its file does, or by the mission library's map name.
  EXPECT_EQ(sl::of("SinaiMap"), sl::of("Sinai"));
  EXPECT_EQ(sl::of("caucasus"), sl::of("Caucasus"));
  EXPECT_EQ(sl::of("Atlantis"), nullptr);
}

// The index answers as a walk over every edge of every ring would: the side by the crossings of an eastward ray,
// the distance to the nearest edge that does not run along the area's edge, at random points of real theatres
// (long rings, edges along the area's edge, bands and cells holding many edges).
TEST(Shoreline, TheIndexAnswersAsEveryEdgeWould) {
  for (const char* theatre : {"Caucasus", "Kola", "MarianaIslands"}) {
    const sl::Shoreline& s = *sl::of(theatre);
    auto walk = [&](double x, double y, double within) {
      bool land = false;
      std::optional<double> nearest;
      const double rx = std::min(x, s.x_max() - 0.5), ry = std::min(y, s.y_max() - 0.5);
      for (const sl::Ring& ring : s.rings())
        for (std::size_t k = 1; k < ring.points.size(); ++k) {
          const sl::Point a = ring.points[k - 1], b = ring.points[k];
          if ((a.x > rx) != (b.x > rx) && a.y + (rx - a.x) * (b.y - a.y) / (b.x - a.x) > ry) land = !land;
          if ((a.x == b.x && (a.x == s.x_min() || a.x == s.x_max())) ||
              (a.y == b.y && (a.y == s.y_min() || a.y == s.y_max())))
            continue;
          const double dx = b.x - a.x, dy = b.y - a.y;
          const double len2 = dx * dx + dy * dy;
          const double t = len2 > 0 ? std::clamp(((x - a.x) * dx + (y - a.y) * dy) / len2, 0.0, 1.0) : 0.0;
          const double d = std::hypot(x - (a.x + t * dx), y - (a.y + t * dy));
          if (d <= within && (!nearest || d < *nearest)) nearest = d;
        }
      return std::pair{!land, nearest};
    };
    std::mt19937 rnd(11);
    std::uniform_real_distribution<double> px(s.x_min(), s.x_max()), py(s.y_min(), s.y_max());
    for (int i = 0; i < 300; ++i) {
      const double x = px(rnd), y = py(rnd);
      // Far points and points near a shore, where the distance has an answer.
      const double within = i % 2 ? 2000.0 : 30000.0;
      const auto [water, nearest] = walk(x, y, within);
      EXPECT_EQ(s.is_water(x, y), water) << theatre << " at " << x << ", " << y;
      EXPECT_EQ(s.distance_to_shore(x, y, within), nearest) << theatre << " at " << x << ", " << y;
    }
  }
}

// The game's airfield data wins over the shoreline: every airfield's reference point and every stand and helipad
// of the theatres that ship airfield data reads as land (a drained lake under Hatay, islands and piers the
// shoreline leaves out).
TEST(Shoreline, EveryAirfieldAndStandOfTheShippedAirfieldDataStandsOnLand) {
  std::size_t theatres = 0, points = 0;
  std::string wet;
  for (const std::string& name : wendral::ed_airfield_data::THEATRES()) {
    const auto& airports = wendral::ed_airfield_data::unpacked(name)["airports"];
    if (airports.empty()) continue;
    ++theatres;
    const sl::Shoreline* s = sl::of(name);
    ASSERT_NE(s, nullptr) << name;
    for (const auto& a : airports) {
      const std::string field = name + " " + a["name"].get<std::string>() + " (" + std::to_string(a["id"].get<int>()) + ")";
      auto check = [&](const std::string& what, double x, double y) {
        ++points;
        const auto water = s->is_water(x, y);
        if (water != std::optional<bool>(false)) wet += "\n  " + field + " " + what + (water ? " in water" : " outside the area");
      };
      check("reference point", a["x"].get<double>(), a["y"].get<double>());
      for (const auto& slot : a["slots"])
        check("stand " + slot["n"].get<std::string>(), slot["x"].get<double>(), slot["y"].get<double>());
    }
  }
  EXPECT_EQ(theatres, 13u);
  EXPECT_GT(points, 10000u);
  EXPECT_TRUE(wet.empty()) << "not on land:" << wet;
}

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

TEST(Shoreline, RegeneratedFromTheShorelinesGivesTheCommittedBytes) {
  if (std::system("command -v gmt >/dev/null 2>&1 && command -v cs2cs >/dev/null 2>&1") != 0 ||
      !fs::is_regular_file("/usr/share/gmt-gshhg/binned_GSHHS_h.nc"))
    GTEST_SKIP() << "GMT, the GSHHG shorelines or PROJ are not installed (apt-get install gmt gmt-gshhg-high proj-bin)";
  const fs::path source = WENDRAL_SOURCE_DIR;
  const fs::path out = fs::temp_directory_path() / ("wendral-shorelines-" + std::to_string(::getpid()));
  const std::string cmd = "'" + (source / "tools" / "gen_shorelines").string() + "' '" + out.string() +
                          "' TheChannel >/dev/null 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  EXPECT_TRUE(slurp(out / "TheChannel.bin") == slurp(source / "data" / "shorelines" / "TheChannel.bin"))
      << "the generator's output differs";
  fs::remove_all(out);
}

}  // namespace
