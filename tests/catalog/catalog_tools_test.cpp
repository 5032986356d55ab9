// The catalogue tools through the server: categories and their refusals, the type lists' rules, weapons and store
// settings, liveries of a fixture install, runways and helipads of a new mission's airfield.
#include <gtest/gtest.h>

#include <set>

#include "../support/test_env.h"
#include "../write/support.h"
#include "wendral/text/pyfmt.h"
#include "kestrix/aircraft_types.h"
#include "kestrix/lua_table.h"
#include "wendral/gamedata/aircraft_registry.h"
#include "wendral/gamedata/ed_static_objects_data.h"
#include "wendral/gamedata/ed_unit_gates.h"
#include "wendral/gamedata/ed_unit_types.h"
#include "wendral/install/dcs_paths.h"
#include "wendral/mission/groups/railway.h"
#include "wendral/mission/groups/vehicle_registry.h"

namespace {

using mcp::json;
using write_test::Call;
using write_test::Server;

// Namespace-scope initialisation registers the types before a test body runs; the comma operator
// drops both results, and the true only gives the calls a variable to hang on.
const bool types_installed = (wendral::aircraft_registry::register_types(), wendral::vehicle_registry::register_types(),
                              true);

const std::string kInstall = std::string(WENDRAL_TEST_FIXTURES) + "/catalog-install";

// A server with no installation and no profile in sight.
struct Bare {
  // Declared before the server, so it is built first and destroyed last.
  test_support::ScopedEnv env;
  Server server;
  // The body runs after the server member is built, so the server exists before the variables are
  // cleared. install_changed() comes last: a path or library read earlier in the process is
  // forgotten only then, with the new values already in place.
  Bare() {
    env.set("DCS_INSTALL_PATH", std::nullopt);
    env.set("DCS_SAVED_GAMES", std::nullopt);
    env.set("WENDRAL_MOD_EXPORT", "off");
    wendral::dcs_paths::install_changed();
  }
  // The restore is called by hand because the env member is destroyed only after this body.
  // Leaving it to the member would send install_changed() out while this test's values still
  // stood, and the next test could inherit them.
  ~Bare() {
    env.restore();
    wendral::dcs_paths::install_changed();
  }
  Call call(const std::string& tool, json args) { return server.call(tool, std::move(args)); }
};

// Keeps the list's own order, so callers can test the order as well as the membership.
std::vector<std::string> ids_of(const json& list) {
  std::vector<std::string> out;
  for (const json& e : list) out.push_back(e["id"].get<std::string>());
  return out;
}

// The whole list result of a tool (the server's reply carries it as structured content).
json list_result(Server& s, const std::string& tool, json args) {
  // Built by hand and passed to the server's handler, so that the caller gets the list exactly as
  // the structured content carries it.
  json request = {{"jsonrpc", "2.0"}, {"id", 1}, {"method", "tools/call"},
                  {"params", {{"name", tool}, {"arguments", std::move(args)}}}};
  json reply = s.server().handle(request);
  // EXPECT rather than ASSERT, because gtest's fatal assertions need a function returning void.
  // After a refusal the failure is recorded with the whole reply and the function still goes on.
  EXPECT_FALSE(reply["result"].value("isError", false)) << reply.dump();
  return reply["result"]["structuredContent"]["result"];
}

// The lower-case answer is the reference, and the other spellings must equal it entry for entry,
// order included. In a refusal the text comes back with its case and spaces untouched.
TEST(UnitTypeCatalogue, CategoriesInAnyCaseAndTheRefusalQuotesTheTextAsGiven) {
  Bare b;
  const json plane = list_result(b.server, "list_unit_types", {{"category", "plane"}});
  // Without a floor on the size, two empty lists would compare equal and the loop below would
  // prove nothing.
  ASSERT_GT(plane.size(), 100u);
  for (const char* same : {"PLANE", "Plane"}) EXPECT_EQ(list_result(b.server, "list_unit_types", {{"category", same}}), plane);
  const json train = list_result(b.server, "list_unit_types", {{"category", "train"}});
  for (const char* same : {"Train", "TRAIN"}) EXPECT_EQ(list_result(b.server, "list_unit_types", {{"category", same}}), train);
  struct Case {
    const char* category;
    const char* quoted;
  };
  // A leading space is not trimmed and "trains" is not taken for "train". The quoting follows
  // Python's repr: single quotes, unless the text holds an apostrophe, as in pilot's, which
  // switches to double quotes.
  for (const Case& c : {Case{" plane", "' plane'"}, Case{"tank", "'tank'"}, Case{"", "''"},
                        Case{"pilot's", "\"pilot's\""}, Case{"trains", "'trains'"}}) {
    Call r = b.call("list_unit_types", {{"category", c.category}});
    ASSERT_TRUE(r.refused) << c.category;
    EXPECT_EQ(r.text, std::string("Unknown category ") + c.quoted +
                          ". Must be one of: plane, helicopter, vehicle, ship, static, train.");
  }
}

// Train is left out of the loop and checked at the end, since its entries carry a kind and are not
// held to id order.
TEST(UnitTypeCatalogue, EachCategoryListsWhatItsBuildersTakeSortedByCodePoint) {
  Bare b;
  // Ids that none of the five lists may show. The successor check further down is the other half:
  // the lists must still hold the types to use instead.
  const std::set<std::string> refused = {"F-14A", "F-4E", "SH-3W"};
  for (const char* category : {"plane", "helicopter", "vehicle", "ship", "static"}) {
    const json list = list_result(b.server, "list_unit_types", {{"category", category}});
    ASSERT_FALSE(list.empty()) << category;
    const std::vector<std::string> ids = ids_of(list);
    // std::string compares bytes as unsigned values, which for UTF-8 text is the same as code
    // point order. Capitals therefore sort before small letters.
    EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end())) << category;
    const bool aircraft = std::string(category) == "plane" || std::string(category) == "helicopter";
    for (const json& e : list) {
      EXPECT_EQ(e["name"], e["id"]) << category;
      // The keys are gathered in the order the reply writes them and compared as a vector, so a
      // moved key fails just as a missing or extra one does.
      std::vector<std::string> keys;
      for (auto it = e.begin(); it != e.end(); ++it) keys.push_back(it.key());
      const std::vector<std::string> want = aircraft ? std::vector<std::string>{"id", "name", "default_task", "human_cockpit"}
                                                     : std::vector<std::string>{"id", "name"};
      EXPECT_EQ(keys, want) << category << " " << e["id"];
      EXPECT_FALSE(refused.count(e["id"].get<std::string>())) << category << " lists " << e["id"];
    }
  }
  const std::vector<std::string> planes = ids_of(list_result(b.server, "list_unit_types", {{"category", "plane"}}));
  for (const char* successor : {"F-14A-135-GR-Early", "F-4E-45MC", "F-16C_50"})
    EXPECT_NE(std::find(planes.begin(), planes.end(), successor), planes.end()) << successor;

  // Railway cars are trains' only.
  const std::vector<std::string> vehicles = ids_of(list_result(b.server, "list_unit_types", {{"category", "vehicle"}}));
  for (const std::string& car : wendral::railway::RAILWAY_CAR_TYPES())
    EXPECT_EQ(std::find(vehicles.begin(), vehicles.end(), car), vehicles.end()) << car;
  // Shows that the vehicle list still holds ordinary vehicles, so the absence of the railway cars
  // above is not merely that of an empty list.
  EXPECT_NE(std::find(vehicles.begin(), vehicles.end(), "T-72B"), vehicles.end());
  const json train = list_result(b.server, "list_unit_types", {{"category", "train"}});
  // Fatal, because front() and back() below need a list that is not empty.
  ASSERT_EQ(train.size(), wendral::railway::RAILWAY_CAR_TYPES().size());
  for (const json& car : train) {
    std::vector<std::string> keys;
    for (auto it = car.begin(); it != car.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "name", "kind"}));
    EXPECT_TRUE(car["kind"] == "locomotive" || car["kind"] == "wagon") << car.dump();
  }
  // The ends are checked by kind: the list opens with a locomotive and closes with a wagon.
  EXPECT_EQ(train.front()["kind"], "locomotive");
  EXPECT_EQ(train.back()["kind"], "wagon");
}

// The expected set is rebuilt here from the game data tables and compared as a whole, so an id too
// many fails just as one too few does.
TEST(UnitTypeCatalogue, TheStaticMapIsTheStaticCataloguesTheEffectObjectAndTheGamesOtherStaticObjects) {
  Bare b;
  const std::vector<std::string> statics = ids_of(list_result(b.server, "list_unit_types", {{"category", "static"}}));
  EXPECT_EQ(std::count(statics.begin(), statics.end(), "big_smoke"), 1);
  // The row categories that count as static objects. A row of another category gets into the
  // expected set only if the static catalogues above the loop name it too.
  const std::set<std::string> categories = {"ADEquipment", "Animal",     "Cargo",     "Effect",
                                            "Fortification", "GrassAirfield", "Heliport", "LTAvehicle",
                                            "Personnel", "Warehouse", "WWIIstructure"};
  // Every type of the four static object catalogues, whatever else it is, the effect object, and the game's other
  // static objects that are no vehicle types.
  std::set<std::string> expected = {"big_smoke"};
  // These ids go in with no vehicle test, unlike the rows of the second loop: being in a static
  // catalogue is enough.
  for (const auto& [id, object] : wendral::ed_static_objects_data::STATIC_OBJECTS()) expected.insert(id);
  const auto& types = wendral::ed_unit_types::TYPES();
  for (const auto& [id, row] : wendral::ed_unit_gates::UNITS()) {
    // count() comes first because at() throws on a missing key. An id without a type row therefore
    // counts as no vehicle and stays eligible.
    const bool vehicle = types.count(id) && types.at(id) == "vehicle";
    // The category may be absent, so it is tested before it is dereferenced. An id already taken
    // from the catalogues is not doubled, the target being a set.
    if (row.category && categories.count(*row.category) && !vehicle) expected.insert(id);
  }
  EXPECT_EQ(std::set<std::string>(statics.begin(), statics.end()), expected);
  // Turning the list into a set hides repeats, so the sizes are compared as well.
  EXPECT_EQ(statics.size(), expected.size()) << "an id listed twice";
}

// The type goes into the process-wide plane map, which other tests read too. All three calls are
// made first, then the entry is erased, and only then are the results checked, so no failed check
// can leave it behind.
TEST(UnitTypeCatalogue, APlaceholderTypeIsNeitherListedNorResolved) {
  Bare b;
  auto placeholder = std::make_shared<kestrix::FlyingType>(kestrix::plane_type_base());
  placeholder->id = "ZZ-Placeholder";
  // Apart from the id, this flag is all that differs from the base type.
  placeholder->synthesized_mod_type = true;
  // Stored under its own id, so that both a walk over the map and a lookup by name would come upon
  // it.
  kestrix::plane_map().set(placeholder->id, placeholder);
  const std::vector<std::string> planes = ids_of(list_result(b.server, "list_unit_types", {{"category", "plane"}}));
  const Call weapons = b.call("list_weapons", {{"unit_type", "ZZ-Placeholder"}});
  const Call liveries = b.call("list_liveries", {{"unit_type", "ZZ-Placeholder"}});
  kestrix::plane_map().erase("ZZ-Placeholder");
  EXPECT_EQ(std::find(planes.begin(), planes.end(), "ZZ-Placeholder"), planes.end());
  EXPECT_TRUE(weapons.refused);
  EXPECT_TRUE(liveries.refused);
}

// The reply is an object keyed by pylon number as text, and its key order is part of what is
// promised.
TEST(WeaponCatalogue, PylonsInNumericOrderStoresByLabelAndSettingsOnlyWhereATableExists) {
  Bare b;
  const Call f16 = b.call("list_weapons", {{"unit_type", "F-16C_50"}});
  ASSERT_FALSE(f16.refused) << f16.text;
  std::vector<std::string> keys;
  for (auto it = f16.reply.begin(); it != f16.reply.end(); ++it) keys.push_back(it.key());
  // Number order and text order differ only from ten pylons on: sorted as text, "10" would follow
  // "1" and take the place of "2".
  ASSERT_GE(keys.size(), 10u);
  // Also requires the numbers to run from 1 without a gap.
  for (std::size_t i = 0; i < keys.size(); ++i) EXPECT_EQ(keys[i], std::to_string(i + 1)) << "pylon keys in number order";
  for (const auto& [pylon, stores] : f16.reply.items()) {
    // A pylon that takes no store must not appear with an empty list.
    ASSERT_FALSE(stores.empty()) << pylon;
    for (std::size_t i = 1; i < stores.size(); ++i)
      EXPECT_LE(stores[i - 1]["name"].get<std::string>(), stores[i]["name"].get<std::string>()) << pylon;
    for (const json& s : stores) {
      ASSERT_TRUE(s.contains("weight")) << s.dump();
      // The flag is either true or left out; a false is never written.
      if (s.contains("settings")) {
        EXPECT_EQ(s["settings"], true) << s.dump();
      }
    }
  }
  const json& pylon1 = f16.reply["1"];
  const auto aim9l = std::find_if(pylon1.begin(), pylon1.end(), [](const json& s) { return s["clsid"] == "{AIM-9L}"; });
  ASSERT_NE(aim9l, pylon1.end());
  // value() with a default turns a missing flag into a failed comparison instead of an exception.
  EXPECT_EQ(aim9l->value("settings", false), true);
  // The flag in the weapons list and the describing tool must agree: a store marked as having
  // settings has to be known there and yield at least one.
  const json described = b.call("list_weapon_settings", {{"clsid", "{AIM-9L}"}}).reply;
  EXPECT_EQ(described["clsid"], "{AIM-9L}");
  EXPECT_EQ(described["known"], true);
  EXPECT_FALSE(described["settings"].empty());

  // Every aircraft refusal names the type as given.
  for (const char* type : {"T-72B", "PERRY", "f-16c_50", "F-16C_50 ", "big_smoke"}) {
    const Call r = b.call("list_weapons", {{"unit_type", type}});
    ASSERT_TRUE(r.refused) << type;
    EXPECT_EQ(r.text, "Unknown aircraft type " + wendral::pyfmt::repr(std::string(type)) +
                          ". Use list_unit_types with category='plane' or 'helicopter'.");
  }
  // An unknown store is answered, not refused: the id is echoed, known is false, and settings is
  // an empty array rather than null.
  const json unknown = b.call("list_weapon_settings", {{"clsid", ""}}).reply;
  EXPECT_EQ(unknown, json({{"clsid", ""}, {"known", false}, {"settings", json::array()}}));
}

TEST(LiveryCatalogue, TheInstallsLiveriesByNameThenIdAndTheAircraftRefusal) {
  Bare b;
  // Without an installation an aircraft has none; a vehicle is refused.
  EXPECT_EQ(list_result(b.server, "list_liveries", {{"unit_type", "F-16C_50"}}), json::array());
  // Refused even with no installation to look in, so an empty list always means an aircraft
  // without liveries and never a wrong type.
  const Call vehicle = b.call("list_liveries", {{"unit_type", "T-72B"}});
  ASSERT_TRUE(vehicle.refused);
  EXPECT_EQ(vehicle.text, "Unknown aircraft type 'T-72B'. Use list_unit_types with category='plane' or 'helicopter'.");

  // The installation appears in the middle of the test. The variable must be set before
  // install_changed(), or the next call could still answer from the state without an install.
  // Bare's destructor undoes both.
  b.env.set("DCS_INSTALL_PATH", kInstall);
  wendral::dcs_paths::install_changed();
  const json liveries = list_result(b.server, "list_liveries", {{"unit_type", "F-16C_50"}});
  // The names are ordered by bytes, so "Zeta" comes before "alpha" because capitals sort first.
  // The two liveries named "Twin" are told apart by their ids.
  EXPECT_EQ(liveries, json::parse(R"([{"name":"Twin","id":"twin_a"},{"name":"Twin","id":"twin_b"},
                                      {"name":"Zeta","id":"zeta"},{"name":"alpha","id":"alpha"}])"));
}

// A new Caucasus mission's session id.
std::string caucasus(Bare& b) {
  // Each call opens a mission on the given server, and the returned id is what the airfield tools
  // need as mission_id.
  const Call made = b.call("new_miz", {{"terrain", "Caucasus"}});
  EXPECT_FALSE(made.refused) << made.text;
  return made.reply["mission_id"].get<std::string>();
}

TEST(AirfieldCatalogue, RunwaysAndTheirMainApproach) {
  Bare b;
  const std::string id = caucasus(b);
  // The airfield is picked by its number, and this one must have a single runway for the checks
  // below.
  const json runways = list_result(b.server, "list_runways", {{"mission_id", id}, {"airdrome_id", 12}});
  ASSERT_EQ(runways.size(), 1u);
  const json& r = runways[0];
  std::vector<std::string> keys;
  for (auto it = r.begin(); it != r.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"name", "heading", "id", "main"}));
  EXPECT_EQ(r["name"], "22-04");
  // The runway has no heading of its own to offer: it repeats that of the main approach.
  EXPECT_EQ(r["heading"], r["main"]["heading"]);
  EXPECT_EQ(r["main"]["beacons"], json::array());
  const std::string end = r["main"]["name"].get<std::string>();
  // The runway end's number times ten gives the heading: "22" gives 220 and "04" gives 40, as stoi
  // reads base ten despite the leading zero. Which end is the main one is left open.
  EXPECT_EQ(r["main"]["heading"], std::stoi(end) * 10);
  // Each refusal is met alone: first an open mission with an unknown airfield, then a good
  // airfield number with an unknown mission.
  for (const char* tool : {"list_runways", "list_helipads"}) {
    const Call missing = b.call(tool, {{"mission_id", id}, {"airdrome_id", 999}});
    ASSERT_TRUE(missing.refused) << tool;
    EXPECT_EQ(missing.text, "No airfield with id 999.");
    const Call closed = b.call(tool, {{"mission_id", "nope"}, {"airdrome_id", 12}});
    ASSERT_TRUE(closed.refused) << tool;
    EXPECT_EQ(closed.text, "mission_id 'nope' is not an open mission: open_miz or new_miz opens one, and list_sessions "
                           "lists those open.");
  }
}

TEST(AirfieldCatalogue, HelipadsAreTheHelicopterStandsAndAStaticOnOneIsMarkedAtOnce) {
  Bare b;
  const std::string id = caucasus(b);
  // The session's live mission, not a copy: the edit below is seen by the tools without passing
  // through one of them.
  kestrix::Mission& m = *b.server.session(id).mission;
  // The first airfield with a stand that takes helicopters.
  const kestrix::Airport* field = nullptr;
  for (const auto& a : m.terrain->airport_list())
    if (std::any_of(a->parking_slots.begin(), a->parking_slots.end(), [](const auto& s) { return s.helicopter; })) {
      field = a.get();
      break;
    }
  ASSERT_TRUE(field);
  // The first helicopter stand in slot order. The tool keeps that order, which is why pads[0] has
  // to be this stand.
  const auto stand = std::find_if(field->parking_slots.begin(), field->parking_slots.end(),
                                  [](const auto& s) { return s.helicopter; });
  const json pads = list_result(b.server, "list_helipads", {{"mission_id", id}, {"airdrome_id", field->id}});
  const auto wanted = std::count_if(field->parking_slots.begin(), field->parking_slots.end(),
                                    [](const auto& s) { return s.helicopter; });
  ASSERT_EQ(pads.size(), static_cast<std::size_t>(wanted));
  std::vector<std::string> keys;
  for (auto it = pads[0].begin(); it != pads[0].end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"parking_id", "slot_name", "free", "large", "lat", "lon"}));
  EXPECT_EQ(pads[0]["parking_id"], stand->crossroad_idx);
  // The stand must start out free, or finding it taken later would show nothing.
  EXPECT_EQ(pads[0]["free"], true);

  // A static put on the stand's centre: list_helipads itself marks it, before list_parking_spots ever ran.
  kestrix::Table& blue = *m.mission->find("coalition")->table()->find("blue")->table();
  // Replaces blue's whole country list with one country holding a single static. std::to_string
  // writes six decimals, so the static lands within a millionth of a unit of the stand's centre.
  blue.set("country", *kestrix::loads("c = { { id = 2, name = 'USA', static = { group = { { groupId = 900, units = { "
                                       "{ unitId = 901, type = 'Hangar', x = " + std::to_string(stand->position.x) +
                                       ", y = " + std::to_string(stand->position.y) + " } } } } } } }")->find("c"));
  // Read after the direct edit, so the comparison below sees only what the list calls do to the
  // flag.
  const bool dirty = b.server.session(id).dirty;
  // The second call shows that the mark stays put and neither flips back nor drops the stand from
  // the list.
  for (int twice = 0; twice < 2; ++twice) {
    const json marked = list_result(b.server, "list_helipads", {{"mission_id", id}, {"airdrome_id", field->id}});
    EXPECT_EQ(marked[0]["free"], false) << "call " << twice;
    EXPECT_EQ(marked.size(), pads.size());
  }
  EXPECT_EQ(b.server.session(id).dirty, dirty) << "a stand mark is no change to the mission";
  const json spots = list_result(b.server, "list_parking_spots", {{"mission_id", id}, {"airdrome_id", field->id}});
  // The two tools may list different stands in a different order, so the stand is found by its
  // parking id.
  const auto same = std::find_if(spots.begin(), spots.end(), [&](const json& s) { return s["parking_id"] == stand->crossroad_idx; });
  ASSERT_NE(same, spots.end());
  EXPECT_EQ((*same)["free"], false);
}

TEST(AirfieldCatalogue, GivenATypeOnlyFreeStandsItFitsInAllocationOrder) {
  Bare b;
  const std::string id = caucasus(b);
  const kestrix::FlyingTypeRef a10 = kestrix::known_type(kestrix::plane_map(), "A-10A");
  ASSERT_TRUE(a10);
  // A size may be held as a real or as an integer; anything else becomes 0.0, which nearly any
  // stand would satisfy.
  const auto metres = [](const kestrix::Value& v) {
    return v.if_real() ? *v.if_real() : v.if_integer() ? static_cast<double>(*v.if_integer()) : 0.0;
  };
  const double width = metres(a10->width), length = metres(a10->length), height = metres(a10->height);
  // Pins one size, so that the lookup cannot quietly fall back to 0.0 and make the fit checks
  // meaningless.
  ASSERT_DOUBLE_EQ(width, 17.53);
  for (const auto& a : b.server.session(id).mission->terrain->airport_list()) {
    const json all = list_result(b.server, "list_parking_spots", {{"mission_id", id}, {"airdrome_id", a->id}});
    const json fits = list_result(b.server, "list_parking_spots",
                                  {{"mission_id", id}, {"airdrome_id", a->id}, {"aircraft_type", "A-10A"}});
    // The expected count is worked out from the tool's own unfiltered list, so the filter is held
    // to the figures it publishes.
    std::size_t expected = 0;
    for (const json& s : all) {
      // A height that is missing, zero or negative means no known limit, and 1000 stands in for it
      // so that the comparison passes.
      const double h = s["height_m"].is_number() && s["height_m"].get<double>() > 0 ? s["height_m"].get<double>() : 1000;
      // Strictly greater: a stand exactly 17.53 wide is too narrow for the A-10A.
      if (s["free"] == true && s["airplanes"] == true && s["width_m"].get<double>() > width &&
          s["length_m"].get<double>() > length && h > height)
        ++expected;
    }
    EXPECT_EQ(fits.size(), expected) << a->name;
    for (std::size_t i = 1; i < fits.size(); ++i) {
      // false sorts before true, so stands closed to helicopters lead. Within each group the names
      // compare as text, which puts "10" before "9".
      const auto key = [](const json& s) { return std::make_pair(s["helicopter"].get<bool>(), s["slot_name"].get<std::string>()); };
      EXPECT_LE(key(fits[i - 1]), key(fits[i])) << a->name << ": stands closed to helicopters first, then by name as text";
    }
    for (const json& s : fits) EXPECT_GT(s["width_m"].get<double>(), width) << a->name << " " << s["parking_id"];
  }
}

TEST(TheatreCatalogue, EveryTheatreInCodePointOrderWithoutPacks) {
  Bare b;
  // A folder that is not expected to exist, so no terrain pack can be found whatever the machine
  // has installed. Bare's destructor restores the variable.
  b.env.set("WENDRAL_DATA_DIR", (std::filesystem::temp_directory_path() / "wendral-no-packs-here").string());
  const json theatres = list_result(b.server, "list_theaters", json::object());
  std::vector<std::string> names;
  for (const json& t : theatres) {
    names.push_back(t["name"].get<std::string>());
    EXPECT_EQ(t["terrain_data_installed"], false);
    // Exactly the two keys checked above, with nothing more added when the data is absent.
    EXPECT_EQ(t.size(), 2u);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"Afghanistan", "Caucasus", "Falklands", "GermanyCW", "Iraq", "Kola",
                                             "MarianaIslands", "MarianaIslandsWWII", "Nevada", "Normandy",
                                             "PersianGulf", "Sinai", "Syria", "TheChannel"}));
}

}  // namespace
