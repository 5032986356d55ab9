// Map names in every spelling, and the shipped airfield catalogue's records, frames and lookups.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "kestrix/terrain.h"
#include "wendral/gamedata/ed_airfield_data.h"
#include "wendral/mission/maps/terrain_registry.h"
#include "wendral/gamedata/theater_names.h"

namespace tn = wendral::theater_names;
namespace ed = wendral::ed_airfield_data;
using json = nlohmann::ordered_json;

namespace {

// A spelling as a user may type it and the three names it must lead to. The three can all differ:
// "germany" is Germany as a library class, GermanyColdWar as a terrain folder and GermanyCW in the
// catalogue.
struct NameCase {
  const char* given;
  const char* cls;
  const char* folder;
  const char* catalog;
};

TEST(TheaterNames, EverySpellingGivesItsThreeNames) {
  // The PersianGulf and Germany rows show what a lookup ignores: letter case, blanks at the ends,
  // and blanks, hyphens or underscores inside the name. A name with no alias must come back with
  // only its ends trimmed, and an empty one stays empty.
  const std::vector<NameCase> cases = {
      {"pg", "PersianGulf", "PersianGulf", "PersianGulf"},
      {"  PG ", "PersianGulf", "PersianGulf", "PersianGulf"},
      {"Persian Gulf", "PersianGulf", "PersianGulf", "PersianGulf"},
      {"persian-gulf", "PersianGulf", "PersianGulf", "PersianGulf"},
      {"Persian_Gulf", "PersianGulf", "PersianGulf", "PersianGulf"},
      {"GermanyCW", "Germany", "GermanyColdWar", "GermanyCW"},
      {"germany", "Germany", "GermanyColdWar", "GermanyCW"},
      {"GERMANY", "Germany", "GermanyColdWar", "GermanyCW"},
      {"germany cold war", "Germany", "GermanyColdWar", "GermanyCW"},
      {"GermanyColdWar", "Germany", "GermanyColdWar", "GermanyCW"},
      {"SinaiMap", "Sinai", "Sinai", "Sinai"},
      {"marianas", "MarianaIslands", "MarianaIslands", "MarianaIslands"},
      {"marianaswwii", "MarianaIslandsWWII", "MarianasWWII", "MarianaIslandsWWII"},
      {"Marianas WWII", "MarianaIslandsWWII", "MarianasWWII", "MarianaIslandsWWII"},
      {"MarianasWWII", "MarianaIslandsWWII", "MarianasWWII", "MarianaIslandsWWII"},
      {"ntts", "Nevada", "Nevada", "Nevada"},
      {"channel", "TheChannel", "TheChannel", "TheChannel"},
      {"falkland", "Falklands", "Falklands", "Falklands"},
      {"Iraq", "Iraq", "Iraq", "Iraq"},
      {"  Some  Map\t", "Some  Map", "Some  Map", "Some  Map"},  // unknown: trimmed, case and inner blanks kept
      {"", "", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.given);
    EXPECT_EQ(tn::class_name(c.given), c.cls);
    EXPECT_EQ(tn::terrain_folder(c.given), c.folder);
    EXPECT_EQ(tn::catalog_name(c.given), c.catalog);
    // The combined lookup must agree with the three single ones, so a change to one path that
    // misses the other fails here.
    auto all = tn::all_spellings(c.given);
    EXPECT_EQ(all.catalog, c.catalog);
    EXPECT_EQ(all.kestrix_class, c.cls);
    EXPECT_EQ(all.terrain_folder, c.folder);
  }
}

TEST(TheaterNames, TablesHoldTheirRowsInOrder) {
  // A fatal check, because front() and back() below are undefined on an empty table.
  ASSERT_EQ(tn::TO_CLASS().size(), 24u);
  EXPECT_EQ(tn::TO_CLASS().front(), tn::Row("caucasus", "Caucasus"));
  EXPECT_EQ(tn::TO_CLASS().back(), tn::Row("germanycoldwar", "Germany"));
  EXPECT_EQ(tn::TO_FOLDER().size(), 7u);
  ASSERT_EQ(tn::CLASS_TO_CATALOG().size(), 1u);
  // Every class name of the alias table leads to a catalogue name of the shipped list.
  for (const auto& [spelling, cls] : tn::TO_CLASS()) {
    SCOPED_TRACE(spelling);
    // Each key must already be in normal form. A key with a capital or a hyphen would differ from
    // the normalised text of the very name it stands for.
    EXPECT_EQ(tn::norm(spelling), spelling);
    // Follows the whole chain for each alias: "ntts" gives the class Nevada, which names a
    // catalogue record, and "germany" gives Germany, which becomes GermanyCW before the record is
    // found.
    EXPECT_NE(ed::theatre_data(tn::catalog_name(cls)), nullptr);
  }
}

TEST(TheaterNames, AliasTablesRowByRow) {
  // Vectors compare element by element, so the order of rows counts as well as their content. A
  // new alias has to be added here at the same position as in the table.
  const std::vector<tn::Row> to_class = {
      {"caucasus", "Caucasus"},          {"syria", "Syria"},
      {"kola", "Kola"},                  {"pg", "PersianGulf"},
      {"persiangulf", "PersianGulf"},    {"marianas", "MarianaIslands"},
      {"mariana", "MarianaIslands"},     {"marianaislands", "MarianaIslands"},
      {"marianaislandswwii", "MarianaIslandsWWII"}, {"marianaswwii", "MarianaIslandsWWII"},
      {"nevada", "Nevada"},              {"ntts", "Nevada"},
      {"normandy", "Normandy"},          {"channel", "TheChannel"},
      {"thechannel", "TheChannel"},      {"sinai", "Sinai"},
      {"sinaimap", "Sinai"},             {"falklands", "Falklands"},
      {"falkland", "Falklands"},         {"iraq", "Iraq"},
      {"afghanistan", "Afghanistan"},    {"germanycw", "Germany"},
      {"germany", "Germany"},            {"germanycoldwar", "Germany"},
  };
  EXPECT_EQ(tn::TO_CLASS(), to_class);
  // The folder table need not list every map. "pg" has no row here, yet its folder is expected to
  // be PersianGulf, the same as its class name.
  const std::vector<tn::Row> to_folder = {
      {"germanycw", "GermanyColdWar"}, {"germany", "GermanyColdWar"}, {"germanycoldwar", "GermanyColdWar"},
      {"sinai", "Sinai"},              {"sinaimap", "Sinai"},         {"marianaislandswwii", "MarianasWWII"},
      {"marianaswwii", "MarianasWWII"},
  };
  EXPECT_EQ(tn::TO_FOLDER(), to_folder);
  // Germany is the one class whose catalogue name differs, so a class without a row keeps its own
  // name in the catalogue.
  EXPECT_EQ(tn::CLASS_TO_CATALOG(), (std::vector<tn::Row>{{"Germany", "GermanyCW"}}));
}

// Each of the 14 maps under every one of its spellings, as typed (upper case, blanks, hyphens,
// underscores) and as its catalogue, class and folder names.
TEST(TheaterNames, EveryMapUnderEveryOneOfItsSpellings) {
  // The three names of one map with the normalised aliases that lead to it. The loop below derives
  // the typed variants from these aliases, so they are written here in plain lower case.
  struct Row {
    const char* catalog;
    const char* cls;
    const char* folder;
    std::vector<const char*> spellings;
  };
  const std::vector<Row> rows = {
      {"Caucasus", "Caucasus", "Caucasus", {"caucasus"}},
      {"Syria", "Syria", "Syria", {"syria"}},
      {"Kola", "Kola", "Kola", {"kola"}},
      {"PersianGulf", "PersianGulf", "PersianGulf", {"pg", "persiangulf"}},
      {"MarianaIslands", "MarianaIslands", "MarianaIslands", {"marianas", "mariana", "marianaislands"}},
      {"MarianaIslandsWWII", "MarianaIslandsWWII", "MarianasWWII", {"marianaislandswwii", "marianaswwii"}},
      {"Nevada", "Nevada", "Nevada", {"nevada", "ntts"}},
      {"Normandy", "Normandy", "Normandy", {"normandy"}},
      {"TheChannel", "TheChannel", "TheChannel", {"channel", "thechannel"}},
      {"Sinai", "Sinai", "Sinai", {"sinai", "sinaimap"}},
      {"Falklands", "Falklands", "Falklands", {"falklands", "falkland"}},
      {"Iraq", "Iraq", "Iraq", {"iraq"}},
      {"Afghanistan", "Afghanistan", "Afghanistan", {"afghanistan"}},
      {"GermanyCW", "Germany", "GermanyColdWar", {"germanycw", "germany", "germanycoldwar"}},
  };
  // Counts the aliases listed above, to be held against the size of the alias table at the end.
  std::size_t spellings = 0;
  for (const auto& r : rows) {
    // The three proper names are inputs too: GermanyColdWar, a folder name, must still give the
    // class Germany and the catalogue name GermanyCW.
    std::vector<std::string> given = {r.catalog, r.cls, r.folder};
    for (const char* s : r.spellings) {
      ++spellings;
      std::string upper = s, spaced = std::string(" ") + s + "\t", dashed, underscored;
      // The cast keeps the argument in the range toupper accepts; a negative char would be
      // undefined behaviour.
      for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
      // Builds two spellings that nobody would type but that normalising must undo. From "ntts"
      // come "n-tts", with one hyphen before the second letter, and "n_t_t_s", with an underscore
      // between each pair. Reading s[i + 1] is in range because s[i] is not the terminator, and at
      // the last letter it finds the terminator and adds nothing.
      for (std::size_t i = 0; s[i]; ++i) {
        dashed += (i == 1 ? "-" : "") + std::string(1, s[i]);
        underscored += std::string(1, s[i]) + (s[i + 1] ? "_" : "");
      }
      given.insert(given.end(), {s, upper, spaced, dashed, underscored});
    }
    for (const auto& g : given) {
      SCOPED_TRACE(g);
      EXPECT_EQ(tn::class_name(g), r.cls);
      EXPECT_EQ(tn::terrain_folder(g), r.folder);
      EXPECT_EQ(tn::catalog_name(g), r.catalog);
    }
  }
  // Ties this list to the table: both hold 24 spellings, so an alias added to the table without a
  // row here fails the test even if it resolves well.
  EXPECT_EQ(spellings, tn::TO_CLASS().size());
}

// The frames and new-mission defaults of every map, as the catalogue ships them.
struct FrameRow {
  const char* theatre;
  const char* miz;
  const char* cls;  // "" for none
  // Central meridian in degrees, then false easting and false northing, in the order the
  // projection checks read them.
  double cm, fe, fn;
  double top, left, bottom, right;
  int utc;
  // Year, month, day, hour, minute. The checks pick the parts by index, so a date that is present
  // needs all five.
  std::vector<int> date;  // empty for none
  // The camera position is in kilometres, the two bullseye positions are in map units like the
  // bounds.
  double cam_x, cam_y, blue_x, blue_y, red_x, red_y;
};

// The one table behind both frame tests below. Its rows stand in the order of THEATRES(), because
// the record test pairs the two lists by index.
const std::vector<FrameRow>& frames() {
  static const std::vector<FrameRow> rows = {
      {"Caucasus", "Caucasus", "Caucasus", 33, -99517, -4998115, 380000, -560000, -600000, 1130000, 4, {}, -355, 618, -291014, 617414, 11557, 371700},
      {"Syria", "Syria", "Syria", 39, 282801, -3879866, 380000, -400000, -460000, 500000, 3, {2020, 6, 1, 8, 0}, -135.697593, -42.321408, -379712, -111473, -130663, 111865},
      {"PersianGulf", "PersianGulf", "PersianGulf", 57, 75756, -2894933, 800000, -900000, -460000, 800000, 4, {2020, 6, 1, 8, 0}, 67.35, -35.61, 0, 0, 0, 0},
      {"Nevada", "Nevada", "Nevada", -117, -193996.81, -4410028.064, 0, -450000, -600000, 225000, -8, {}, -288.62, -88.323, -409931.344, -14024.097, -288293.969, -88022.641},
      {"MarianaIslands", "MarianaIslands", "MarianaIslands", 147, 238418, -1491840, 1000000, -800000, -300000, 800000, 10, {2020, 6, 1, 8, 0}, -0.812833, 0.106048, 0, 0, 0, 0},
      {"Falklands", "Falklands", "Falklands", -57, 147640, 5815417, 350000, -2000000, -600000, 1300000, -3, {2024, 10, 1, 11, 0}, -144.09615, -777.244157, 0, 0, 0, 0},
      {"Sinai", "SinaiMap", "Sinai", 33, 169222, -3325313, 500000, -280000, -500000, 560000, 2, {2022, 10, 1, 7, 0}, 0, 0, 217809.531, 347211.281, 7598.523, 15460.493},
      {"Kola", "Kola", "Kola", 21, -62702, -7543625, 900000, -900000, -315000, 856000, 3, {2024, 5, 11, 11, 0}, 15.483534, -190.829417, 0, 0, 0, 0},
      {"GermanyCW", "GermanyCW", "Germany", 21, 35427.62, -6061633.128, 180000, -1050000, -650000, -240000, 2, {1999, 6, 1, 9, 0}, -215.173905, -478.511112, -469122, -977867, -35732, -483164},
      {"Iraq", "Iraq", "", 45, 72290, -3680057, 440000, -500000, -950000, 850000, 3, {2014, 6, 30, 18, 0}, -4.403531, 0.809167, 10000, 15000, 320000, -15000},
      {"Afghanistan", "Afghanistan", "", 63, -300150, -3759657, 532000, -534000, -1180000, 757000, 5, {2011, 5, 2, 8, 0}, 23.011019, -371.996469, -258000, -42500, 41660, -372200},
      {"Normandy", "Normandy", "Normandy", -3, -195526, -5484813, 260000, -230000, -130000, 260000, 0, {1944, 6, 6, 6, 30}, -61.790974, 193.760709, 181390, -20374, -78118, 141824},
      {"TheChannel", "TheChannel", "TheChannel", 3, 99376, -5636889, 75000, -115000, -130000, 130000, 2, {}, 28, -29.67, 0, 0, 0, 0},
      {"MarianaIslandsWWII", "MarianaIslandsWWII", "", 147, 238418, -1491840, 1000000, -500000, -300000, 500000, 10, {1944, 6, 1, 8, 0}, 182.793459, 98.98608, -985, -5020, 190335, 100854},
  };
  return rows;
}

TEST(AirfieldCatalogue, EveryRecordHoldsItsFrameAndNewMissionDefaults) {
  // Fatal, since the loop indexes THEATRES() by the row number of a table with 14 rows.
  ASSERT_EQ(ed::THEATRES().size(), 14u);
  for (std::size_t i = 0; i < frames().size(); ++i) {
    const FrameRow& f = frames()[i];
    SCOPED_TRACE(f.theatre);
    EXPECT_EQ(ed::THEATRES()[i], f.theatre);
    const json* rec = ed::theatre_data(f.theatre);
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ((*rec)["format"], 3);
    EXPECT_EQ((*rec)["theatre"], f.theatre);
    // The name used in mission files can differ from the catalogue name: Sinai is stored there as
    // SinaiMap.
    EXPECT_EQ((*rec)["miz_theatre"], f.miz);
    // An empty string in the table stands for a JSON null in the record. Iraq, Afghanistan and
    // MarianaIslandsWWII have no library class.
    if (*f.cls) EXPECT_EQ((*rec)["kestrix_class"], f.cls);
    else EXPECT_TRUE((*rec)["kestrix_class"].is_null());
    const json& p = (*rec)["projection"];
    EXPECT_EQ(p["central_meridian"].get<double>(), f.cm);
    // The value is read as a double above, which would also accept 33.0. This line requires the
    // record to hold a whole number.
    EXPECT_TRUE(p["central_meridian"].is_number_integer());
    EXPECT_EQ(p["false_easting"].get<double>(), f.fe);
    EXPECT_EQ(p["false_northing"].get<double>(), f.fn);
    EXPECT_EQ(p["scale_factor"].get<double>(), 0.9996);
    // The braces make a JSON array in the order top, left, bottom, right. JSON numbers compare by
    // value, so a double here equals a whole number in the record.
    EXPECT_EQ((*rec)["bounds"], json({f.top, f.left, f.bottom, f.right}));
    // The offset is a pair of hours and minutes; the minutes are zero for each shipped map.
    EXPECT_EQ((*rec)["utc_offset"], json({f.utc, 0}));
    EXPECT_EQ((*rec)["bounds_source"], "terrain_config SW_bound / NE_bound (km)");
    EXPECT_EQ((*rec)["utc_offset_source"], "terrain_config SummerTimeDelta");
    EXPECT_TRUE((*rec)["projection_source"].is_string());
    const json& nm = (*rec)["new_mission"];
    if (f.date.empty()) {
      EXPECT_TRUE(nm["date_time"].is_null());
    } else {
      // An ordered_json object keeps its keys in insertion order and compares them in that order,
      // so the keys are written here alphabetically, as the record has them.
      EXPECT_EQ(nm["date_time"], json({{"day", f.date[2]}, {"hour", f.date[3]}, {"minute", f.date[4]},
                                       {"month", f.date[1]}, {"year", f.date[0]}}));
    }
    EXPECT_EQ(nm["camera_km"], json({f.cam_x, f.cam_y}));
    EXPECT_EQ(nm["bullseye"]["blue"]["x"].get<double>(), f.blue_x);
    EXPECT_EQ(nm["bullseye"]["blue"]["y"].get<double>(), f.blue_y);
    EXPECT_EQ(nm["bullseye"]["red"]["x"].get<double>(), f.red_x);
    EXPECT_EQ(nm["bullseye"]["red"]["y"].get<double>(), f.red_y);
    EXPECT_FALSE(nm["bullseye"].contains("neutrals"));
    EXPECT_TRUE((*rec)["airports"].is_array());
  }
}

// Every map's instance carries its frame exactly as shipped: the four projection parameters, the
// bounds, the time offset, the names and the default view at the centre of the bounds.
TEST(AirfieldCatalogue, EveryMapInstanceCarriesItsShippedFrame) {
  namespace reg = wendral::terrain_registry;
  for (const FrameRow& f : frames()) {
    SCOPED_TRACE(f.theatre);
    // Looked up by catalogue name, which works for the maps without a library class as well.
    auto type = reg::terrain_class(f.theatre);
    ASSERT_NE(type, nullptr);
    EXPECT_TRUE(type->ed_airfields);
    EXPECT_TRUE(type->data_driven);
    // Without a library class the type takes the catalogue name as its class name, so Iraq becomes
    // "Iraq" and not an empty string.
    EXPECT_EQ(type->class_name, *f.cls ? f.cls : f.theatre);
    EXPECT_EQ(type->miz_theatre_name, f.miz);
    // rfind with position 0 can only match at the start, so this is a test for the prefix. What
    // follows names the source of the projection and is left open.
    EXPECT_EQ(type->description.rfind(std::string(f.theatre) + ", built at runtime from ", 0), 0u) << type->description;
    auto map = kestrix::make_terrain(type);
    EXPECT_EQ(map->name(), f.theatre);
    const auto& p = map->projection()->params();
    EXPECT_EQ(p.central_meridian, f.cm);
    EXPECT_EQ(p.false_easting, f.fe);
    EXPECT_EQ(p.false_northing, f.fn);
    EXPECT_EQ(p.scale_factor, 0.9996);
    EXPECT_EQ(map->bounds().top, f.top);
    EXPECT_EQ(map->bounds().left, f.left);
    EXPECT_EQ(map->bounds().bottom, f.bottom);
    EXPECT_EQ(map->bounds().right, f.right);
    EXPECT_EQ(map->utc_offset(), std::chrono::hours(f.utc));
    // For Caucasus the centre is (380000 - 600000) / 2 = -110000 in x and (-560000 + 1130000) / 2
    // = 285000 in y.
    EXPECT_EQ(map->map_view().center.x, (f.top + f.bottom) / 2);
    EXPECT_EQ(map->map_view().center.y, (f.left + f.right) / 2);
    EXPECT_EQ(map->map_view().zoom, 1000000);
    // A new instance has its bullseyes at zero even where the record gives new-mission positions,
    // such as x -291014 for blue on Caucasus. Those defaults are not applied by building the map.
    EXPECT_EQ(map->bullseye_blue.x, 0);
    EXPECT_EQ(map->bullseye_red.y, 0);
    // The scale factor on the central meridian: 1 degree of latitude north of the equator.
    auto pt = kestrix::Point::from_latlng({1, f.cm}, map->projection());
    // One degree north from the equator is 110574.388 m along the meridian, and the scale factor
    // shrinks it to about 110530.158 m. The false northing is taken off first, which leaves the
    // bare distance.
    EXPECT_NEAR(pt.x - f.fn, 0.9996 * 110574.388, 0.01);
    // A point on the central meridian has no easting of its own, so y must be the false easting
    // alone.
    EXPECT_NEAR(pt.y, f.fe, 1e-6);
  }
}

TEST(AirfieldCatalogue, StampsAndConstants) {
  EXPECT_EQ(ed::FORMAT, 3);
  // The two version stamps are kept apart: this one has one more part than the export's.
  EXPECT_EQ(ed::DCS_VERSION(), "2.9.33.31054.1");
  EXPECT_EQ(ed::EXPORT_DCS_VERSION(), "2.9.33.31054");
  EXPECT_EQ(ed::EDITOR_DEFAULT_DATE(), (std::array<int, 3>{2016, 6, 21}));
  EXPECT_EQ(ed::BUILT().size(), 10u);
  EXPECT_FALSE(ed::SOURCE().empty());
}

// This lookup ignores letter case but does not trim or drop blanks, and it knows no aliases. "pg"
// and " Caucasus" find nothing, so typed names have to go through theater_names first.
TEST(AirfieldCatalogue, NamesResolveByCatalogueNameThenLibraryClass) {
  struct Case {
    const char* name;
    const char* theatre;  // nullptr: none
  };
  // "Germany" is no catalogue name and is found through the record's library class. "SinaiMap" is
  // the mission-file name, which is not searched.
  const std::vector<Case> cases = {
      {"caucasus", "Caucasus"}, {"CAUCASUS", "Caucasus"}, {"cAuCaSuS", "Caucasus"}, {" Caucasus", nullptr},
      {"Caucasus ", nullptr},   {"Germany", "GermanyCW"}, {"GERMANY", "GermanyCW"}, {"GermanyCW", "GermanyCW"},
      {"Germany CW", nullptr},  {"Sinai", "Sinai"},       {"SinaiMap", nullptr},     {"Iraq", "Iraq"},
      {"iraq", "Iraq"},         {"MarianaIslandsWWII", "MarianaIslandsWWII"},        {"", nullptr},
      {"Nowhere", nullptr},     {"pg", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const json* rec = ed::theatre_data(c.name);
    if (!c.theatre) {
      EXPECT_EQ(rec, nullptr);
    } else {
      ASSERT_NE(rec, nullptr);
      EXPECT_EQ((*rec)["theatre"], c.theatre);
    }
  }
  // Compares addresses, not contents: a lookup hands out a pointer to one record and makes no copy
  // for each spelling.
  EXPECT_EQ(ed::theatre_data("Syria"), ed::theatre_data("SYRIA"));  // one shared record
}

TEST(AirfieldCatalogue, AnapaVityazevoRowAsKnown) {
  const json& rec = *ed::theatre_data("Caucasus");
  const json* anapa = nullptr;
  // The loop variable must be a reference. The address of a copy would dangle after the loop,
  // while this one points into the shared record.
  for (const auto& a : rec["airports"]) {
    if (a["name"] == "Anapa-Vityazevo") anapa = &a;
  }
  ASSERT_NE(anapa, nullptr);
  EXPECT_EQ((*anapa)["id"], 12);
  EXPECT_EQ((*anapa)["civilian"], true);
  EXPECT_EQ((*anapa)["x"].get<double>(), -5412.409668);
  EXPECT_EQ((*anapa)["y"].get<double>(), 243128.820312);  // the editor's export rounds the float32 tie down
  // Frequencies are in hertz, so vhf_low is 38.4 MHz. The keys are in alphabetical order because
  // the comparison depends on it.
  EXPECT_EQ((*anapa)["atc"], json({{"hf", 3750000}, {"uhf", 250000000}, {"vhf_high", 121000000}, {"vhf_low", 38400000}}));
  EXPECT_EQ((*anapa)["atc_none_in_dcs"], false);
  EXPECT_TRUE((*anapa)["tacan"].is_null());
  EXPECT_EQ((*anapa)["runways"], json::parse(R"([{"end":"04","id":1,"name":"22-04","start":"22"}])"));
}

TEST(AirfieldCatalogue, PackedFormDecodesAndRefusesDamage) {
  // zlib of {"a":1} at level 9, in base64.
  EXPECT_EQ(ed::decode_packed("eNqrVkpUsjKsBQAIKgIJ"), json({{"a", 1}}));
  // The first entry is the sound text above without its last character and the last is its first
  // eight characters. Each kind of damage must end in the same exception type, with no partial
  // result.
  for (const char* bad : {"eNqrVkpUsjKsBQAIKgI", "eNqrVkpUsj==", "!!!!", "AAAA", "eNqrVkpU"}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(ed::decode_packed(bad), std::runtime_error);
  }
}

}  // namespace
