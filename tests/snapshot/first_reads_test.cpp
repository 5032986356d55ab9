// The shipped tables read one constant or one row at a time give exactly what the whole parse gives. This
// executable holds only these tests, so each read below is the first of its process: a constant before its
// document is parsed, a row before its table is unpacked.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <sstream>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "kestrix/aircraft_types.h"
#include "kestrix/lua_table.h"
#include "wendral/gamedata/aircraft_registry.h"
#include "wendral/gamedata/ed_aircraft_types.h"
#include "wendral/gamedata/ed_airfield_data.h"
#include "wendral/gamedata/ed_callnames_data.h"
#include "wendral/gamedata/ed_unit_gates.h"
#include "wendral/gamedata/ed_launcher_settings.h"
#include "wendral/gamedata/embedded_data.h"
#include "wendral/gamedata/snapshot.h"

namespace {

using json = nlohmann::ordered_json;
namespace snapshot = wendral::snapshot;

// The modules shipped as data/<module>.json at the top level.
std::vector<std::string> modules() {
  std::vector<std::string> out;
  for (const auto& f : wendral::embedded::files()) {
    const std::string name(f.name);
    if (name.find('/') == std::string::npos && name.size() > 5 && name.substr(name.size() - 5) == ".json")
      out.push_back(name.substr(0, name.size() - 5));
  }
  return out;
}

// What a tool can read of an aircraft type, as text to compare.
std::string described(const kestrix::FlyingType& t) {
  std::ostringstream out;
  auto v = [&](const kestrix::Value& x) { out << kestrix::dumps(x) << ";"; };
  out << t.id << ";" << t.class_name << ";" << t.name << ";" << t.helicopter << t.flyable << t.eplrs << t.tacan << ";";
  for (const auto* x : {&t.width, &t.length, &t.height, &t.fuel_max, &t.max_speed, &t.chaff, &t.flare, &t.charge_total,
                        &t.chaff_charge_size, &t.flare_charge_size, &t.radio_frequency, &t.origin})
    v(*x);
  out << (t.panel_radio ? kestrix::dumps(kestrix::Value(t.panel_radio)) : std::string("none")) << ";" << t.livery_name << ";";
  for (const auto& [key, d] : t.properties) {
    out << key << "=" << d.identifier << d.player_only << ",";
    for (const auto* x : {&d.control, &d.label, &d.minimum, &d.maximum, &d.default_value, &d.weight_when_on,
                          &d.dimension, &d.x_lbl, &d.w_ctrl})
      v(*x);
    if (d.values)
      for (const auto& [a, b] : *d.values) v(a), v(b);
  }
  for (const auto& [key, value] : t.property_defaults) out << key << "=", v(value);
  for (auto p : t.pylons) out << p << ",";
  for (const auto* task : t.tasks) out << task->name << ",";
  out << t.task_default->name << ";" << t.group_size_max << ";" << t.category << ";" << t.built_from_ed_data;
  return out.str();
}

// What a listing reads of a type, as text to compare.
std::string outlined(const kestrix::TypeOutline& o) {
  std::string out = o.id + ";" + std::to_string(o.flyable) + std::to_string(o.placeholder) + ";";
  for (const auto* task : o.tasks) out += task->name + ",";
  return out + ";" + o.task_default->name;
}

TEST(FirstReads, EveryAircraftTypeBuiltOnItsFirstLookUpEqualsTheTypeOfTheWholeTable) {
  namespace types = wendral::ed_aircraft_types;
  namespace registry = wendral::aircraft_registry;
  // Installed before the table is unpacked: each type listed now and built from its own row when first looked up.
  const std::vector<std::string_view>* rows = types::row_texts();
  ASSERT_NE(rows, nullptr);
  const std::vector<std::string> installed = registry::register_types();
  // One field of a type read from its row alone, before anything builds the type or unpacks the table.
  std::vector<std::string> keys = registry::RECORD_KEYS();
  keys.push_back("no_such_field");
  const std::vector<std::string> listed = types::ids();
  std::vector<std::optional<json>> fields;
  for (const std::string& id : listed)
    for (const std::string& key : keys) fields.push_back(types::field(id, key));
  EXPECT_EQ(types::field("No-Such-Type", "charge_total"), std::nullopt);
  // Several fields of a row read in one walk, a missing one and one the record lacks among them.
  const auto several = [](const std::string& id) {
    return types::fields(id, {"flare_charge_size", "id", "no_such_field", "charge_total", "livery_name"});
  };
  std::vector<std::optional<std::vector<json>>> read_together;
  for (const std::string& id : listed) read_together.push_back(several(id));
  EXPECT_EQ(types::fields("No-Such-Type", {"charge_total", "id"}), std::nullopt);
  for (const std::string& id : installed)
    EXPECT_TRUE(kestrix::plane_map().pending(id) || kestrix::helicopter_map().pending(id)) << id;

  // Each type's outline, read before any type is built: what the built type gives.
  std::vector<std::string> outlines;
  for (std::string_view row : *rows) {
    const json record = types::record_of_text(row);
    const kestrix::TypeMap& map = record["helicopter"].get<bool>() ? kestrix::helicopter_map() : kestrix::plane_map();
    std::optional<kestrix::TypeOutline> o = map.outline(record["id"].get<std::string>());
    ASSERT_TRUE(o) << record["id"];
    outlines.push_back(outlined(*o));
  }
  std::vector<json> alone;
  for (std::string_view row : *rows) alone.push_back(types::record_of_text(row));
  std::vector<std::string> built;
  for (const json& record : alone) {
    const kestrix::TypeMap& map = record["helicopter"].get<bool>() ? kestrix::helicopter_map() : kestrix::plane_map();
    kestrix::FlyingTypeRef t = map.find(record["id"].get<std::string>());
    ASSERT_NE(t, nullptr) << record["id"];
    built.push_back(described(*t));
    EXPECT_EQ(map.find(t->id), t) << "built once";
    EXPECT_FALSE(map.pending(t->id)) << "built";
    EXPECT_EQ(outlines[built.size() - 1], outlined(kestrix::outline_of(*t))) << t->id;
    EXPECT_EQ(outlined(*map.outline(t->id)), outlined(kestrix::outline_of(*t))) << "a built type's own";
  }

  // The whole table, then every record and type made from it.
  const std::vector<json>& whole = types::TYPES();
  EXPECT_EQ(types::row_texts(), nullptr) << "once unpacked, the rows come from the whole table";
  ASSERT_EQ(whole.size(), alone.size());
  ASSERT_GT(whole.size(), 150u);
  std::vector<std::string> ids, planes, helicopters;
  for (std::size_t k = 0; k < whole.size(); ++k) {
    EXPECT_EQ(alone[k].dump(), whole[k].dump()) << k;
    EXPECT_EQ(built[k], described(registry::class_for(whole[k]))) << whole[k]["id"];
    const std::string id = whole[k]["id"].get<std::string>();
    ids.push_back(id);
    (whole[k]["helicopter"].get<bool>() ? helicopters : planes).push_back(id);
  }
  EXPECT_EQ(installed, ids);
  EXPECT_EQ(listed, ids);
  EXPECT_EQ(types::ids(), ids);
  for (std::size_t k = 0, at = 0; k < listed.size(); ++k)
    for (const std::string& key : keys) {
      const json* record = types::find(listed[k]);
      ASSERT_NE(record, nullptr);
      const json expected = record->contains(key) ? (*record)[key] : json(nullptr);
      ASSERT_TRUE(fields[at].has_value()) << listed[k] << " " << key;
      EXPECT_EQ(fields[at]->dump(), expected.dump()) << listed[k] << " " << key;
      EXPECT_EQ(types::field(listed[k], key)->dump(), expected.dump()) << "from the whole table";
      ++at;
    }
  for (std::size_t k = 0; k < listed.size(); ++k) {
    const json* record = types::find(listed[k]);
    ASSERT_NE(record, nullptr);
    const std::vector<std::string> together = {"flare_charge_size", "id", "no_such_field", "charge_total",
                                               "livery_name"};
    json expected = json::array();
    for (const std::string& key : together) expected.push_back(record->contains(key) ? (*record)[key] : json(nullptr));
    ASSERT_TRUE(read_together[k].has_value()) << listed[k];
    EXPECT_EQ(json(*read_together[k]).dump(), expected.dump()) << listed[k];
    EXPECT_EQ(json(*several(listed[k])).dump(), expected.dump()) << "from the whole table";
  }
  EXPECT_EQ(kestrix::plane_map().ids(), planes);
  EXPECT_EQ(kestrix::helicopter_map().ids(), helicopters);
  EXPECT_TRUE(registry::register_types().empty()) << "a second register changes nothing";
}

TEST(FirstReads, APendingTypeIsReplacedRemovedAndCopiedLikeABuiltOne) {
  kestrix::TypeMap map;
  int builds = 0;
  auto pending = [&](const std::string& name) {
    return [&builds, name] {
      ++builds;
      auto t = std::make_shared<kestrix::FlyingType>(kestrix::plane_type_base());
      t->name = name;
      return kestrix::FlyingTypeRef(t);
    };
  };
  map.set_pending("A", pending("a"));
  map.set_pending("B", pending("b"));
  map.set_pending("C", pending("c"));
  auto own = std::make_shared<kestrix::FlyingType>(kestrix::plane_type_base());
  map.set("B", own);                  // a stored type replaces a pending one
  map.set_pending("C", pending("c2"));  // and a later pending one the first
  EXPECT_TRUE(map.erase("A"));
  EXPECT_FALSE(map.erase("A"));
  EXPECT_EQ(map.ids(), (std::vector<std::string>{"B", "C"}));
  EXPECT_EQ(builds, 0);
  kestrix::TypeMap copy = map;
  EXPECT_EQ(map.find("A"), nullptr);
  EXPECT_EQ(map.find("B"), own);
  EXPECT_EQ(map.find("C")->name, "c2");
  EXPECT_EQ(map.find("C"), map.find("C"));
  EXPECT_EQ(builds, 1);
  EXPECT_EQ(copy.find("C")->name, "c2") << "a copy keeps its own pending type";
  EXPECT_EQ(builds, 2);
  map.set_pending("B", pending("b2"));
  EXPECT_EQ(map.find("B")->name, "b2");
  EXPECT_EQ(map.ids(), (std::vector<std::string>{"B", "C"}));

  // An outline is read by the pending type's own step without building it, else from the type find() gives.
  builds = 0;
  map.set_pending("D", pending("d"), [] { return kestrix::TypeOutline{"D", true, false, {}, &kestrix::nothing_task()}; });
  map.set_pending("E", pending("e"));
  EXPECT_TRUE(map.outline("D")->flyable);
  EXPECT_EQ(builds, 0);
  EXPECT_FALSE(map.outline("E")->flyable);
  EXPECT_EQ(builds, 1) << "a pending type without an outline step is built";
  EXPECT_FALSE(map.outline("D2"));
  map.set("D", own);  // stored over the pending one: its outline is the stored type's
  EXPECT_FALSE(map.outline("D")->flyable);
  EXPECT_TRUE(map.erase("D"));
  EXPECT_FALSE(map.outline("D"));
  EXPECT_EQ(builds, 1);
}

TEST(FirstReads, SeveralMembersReadInOneWalkAreEachMembersText) {
  const std::string text = R"({"a": 1, "b\u0041": [1, {"x": "}"}], "c": "t", "a": {"y": 2}})";
  const auto found = snapshot::member_texts(text, {"a", "bA", "d", "c"});
  ASSERT_EQ(found.size(), 4u);
  EXPECT_EQ(found[0], snapshot::member_text(text, "a"));
  EXPECT_EQ(*found[0], R"({"y": 2})") << "a later member of the same key wins";
  EXPECT_EQ(*found[1], R"([1, {"x": "}"}])");
  EXPECT_FALSE(found[2]);
  EXPECT_EQ(*found[3], R"("t")");
  EXPECT_THROW(snapshot::member_texts("[1]", {"a"}), std::runtime_error);
}

TEST(FirstReads, ATextParsedWithoutGrowingItsObjectsEqualsJsonParse) {
  // Every shipped JSON table, then the cases a table may hold: repeated keys, unsorted and escaped keys, numbers
  // of each kind, and texts that do not parse.
  std::size_t tables = 0;
  for (const auto& file : wendral::embedded::files()) {
    if (!file.name.ends_with(".json")) continue;
    ++tables;
    EXPECT_EQ(snapshot::parse(file.bytes).dump(), json::parse(file.bytes).dump()) << file.name;
  }
  EXPECT_GT(tables, 10u);
  for (const std::string text :
       {R"({"b": 1, "a": {"y": [1, 2.5, -3, 18446744073709551615]}, "b": {"z": null}})",
        R"({"a\u00e9": true, "A": false, "": "", "a": [{}, []]})", R"([1, "x", {"k": {"k": {"k": 0}}}])", "7"}) {
    const json whole = json::parse(text);
    const json read = snapshot::parse(text);
    EXPECT_EQ(read.dump(), whole.dump()) << text;
    EXPECT_EQ(read, whole) << text;
  }
  for (const char* bad : {"{", R"({"a": })", "[1,]", ""}) EXPECT_THROW(snapshot::parse(bad), json::parse_error) << bad;
}

TEST(FirstReads, TheAirfieldCatalogueReadByMapEqualsTheWholeDocument) {
  namespace airfields = wendral::ed_airfield_data;
  // Each map's record first, decoded from its own packed text, then the whole document to compare with.
  std::vector<std::pair<std::string, json>> alone;
  for (const std::string& theatre : airfields::THEATRES()) alone.emplace_back(theatre, airfields::unpacked(theatre));
  EXPECT_THROW(airfields::unpacked("NoSuchMap"), std::runtime_error);
  const json whole = json::parse(*wendral::embedded::find("ed_airfield_data.json"));
  EXPECT_EQ(airfields::THEATRES(), whole.at("THEATRES").get<std::vector<std::string>>());
  EXPECT_EQ(airfields::DCS_VERSION(), whole.at("DCS_VERSION"));
  EXPECT_EQ(airfields::EXPORT_DCS_VERSION(), whole.at("EXPORT_DCS_VERSION"));
  EXPECT_EQ(airfields::BUILT(), whole.at("BUILT"));
  EXPECT_EQ(airfields::SOURCE(), whole.at("SOURCE"));
  auto date = airfields::EDITOR_DEFAULT_DATE();
  EXPECT_EQ(json::array({date[0], date[1], date[2]}), whole.at("EDITOR_DEFAULT_DATE"));
  ASSERT_EQ(alone.size(), whole.at("packed").size());
  for (const auto& [theatre, record] : alone)
    EXPECT_EQ(record.dump(), snapshot::unpack(whole.at("packed").at(theatre).get<std::string>()).dump()) << theatre;
}

TEST(FirstReads, EveryAirframesExportTasksReadAloneEqualTheWholeTables) {
  // The task lists and default tasks by type id, each entry alone before the document is read whole.
  const json whole = json::parse(*wendral::embedded::find("ed_export_data.json"));
  for (const char* name : {"TASKS", "DEFAULT_TASK"}) {
    const json& table = whole.at(name);
    ASSERT_GT(table.size(), 100u) << name;
    for (auto it = table.begin(); it != table.end(); ++it) {
      const json* entry = snapshot::literal_member("ed_export_data", name, it.key());
      ASSERT_NE(entry, nullptr) << name << " " << it.key();
      EXPECT_EQ(entry->dump(), it.value().dump()) << name << " " << it.key();
    }
    EXPECT_EQ(snapshot::literal_member("ed_export_data", name, "no such airframe"), nullptr) << name;
  }
}

TEST(FirstReads, EveryEntryOfAConstantReadAloneEqualsTheWholeConstantsEntry) {
  // Before anything reads the store labels whole: each label alone, then the whole constant to compare with.
  const json whole = json::parse(*wendral::embedded::find("ed_launcher_settings_data.json")).at("STORE_LABELS");
  ASSERT_GT(whole.size(), 100u);
  std::vector<json> alone;
  for (auto it = whole.begin(); it != whole.end(); ++it) {
    const json* entry = snapshot::literal_member("ed_launcher_settings_data", "STORE_LABELS", it.key());
    ASSERT_NE(entry, nullptr) << it.key();
    alone.push_back(*entry);
  }
  EXPECT_EQ(snapshot::literal_member("ed_launcher_settings_data", "STORE_LABELS", "{no such store}"), nullptr);
  EXPECT_THROW(snapshot::literal_member("ed_launcher_settings_data", "NO_SUCH_CONSTANT", "x"), std::runtime_error);
  const json& read = snapshot::literal("ed_launcher_settings_data", "STORE_LABELS");
  std::size_t i = 0;
  for (auto it = read.begin(); it != read.end(); ++it, ++i) EXPECT_EQ(alone.at(i).dump(), it.value().dump()) << it.key();
  // Once the constant is read whole, an entry comes from it.
  EXPECT_EQ(snapshot::literal_member("ed_launcher_settings_data", "STORE_LABELS", read.begin().key()), &read.begin().value());
}

TEST(FirstReads, AConstantsMembersReadLastFirstEqualTheWholeConstant) {
  // The last member first (the walk goes to the end), then the rest from the first, then a key it lacks; a
  // constant that is no object has no members.
  const json whole = json::parse(*wendral::embedded::find("ed_callnames_data.json"));
  const json& countries = whole.at("COUNTRIES");
  ASSERT_GT(countries.size(), 50u);
  std::vector<std::string> keys;
  for (auto it = countries.begin(); it != countries.end(); ++it) keys.push_back(it.key());
  std::rotate(keys.begin(), keys.end() - 1, keys.end());
  for (const auto& key : keys) {
    const json* entry = snapshot::literal_member("ed_callnames_data", "COUNTRIES", key);
    ASSERT_NE(entry, nullptr) << key;
    EXPECT_EQ(entry->dump(), countries.at(key).dump()) << key;
    EXPECT_EQ(snapshot::literal_member("ed_callnames_data", "COUNTRIES", key), entry) << key;  // read once
  }
  EXPECT_EQ(snapshot::literal_member("ed_callnames_data", "COUNTRIES", "no such country"), nullptr);
  EXPECT_EQ(snapshot::literal_member("ed_callnames_data", "LISTS", "0"), nullptr);  // an array
  EXPECT_EQ(snapshot::literal_member("ed_callnames_data", "SOURCE", "0"), nullptr);  // a text
  EXPECT_THROW(snapshot::literal_member("ed_callnames_data", "NO_SUCH_CONSTANT", "2"), std::runtime_error);
}

TEST(FirstReads, EveryCallsignListPositionReadAloneEqualsTheWholeTables) {
  // Each country's row read alone, before the table is read whole, then the whole table to compare with.
  namespace callnames = wendral::ed_callnames_data;
  const json whole = json::parse(*wendral::embedded::find("ed_callnames_data.json")).at("COUNTRIES");
  ASSERT_GT(whole.size(), 50u);
  std::vector<std::tuple<std::int64_t, std::string, std::optional<std::size_t>>> alone;
  for (auto c = whole.begin(); c != whole.end(); ++c)
    for (auto t = c.value().begin(); t != c.value().end(); ++t)
      alone.emplace_back(std::stoll(c.key()), t.key(), callnames::list_index(std::stoll(c.key()), t.key()));
  EXPECT_EQ(callnames::list_index(14, "A-10C"), std::nullopt);     // no such country
  EXPECT_EQ(callnames::list_index(-1, "A-10C"), std::nullopt);
  EXPECT_EQ(callnames::list_index(2, "no such type"), std::nullopt);
  const auto& table = callnames::COUNTRIES();
  std::size_t entries = 0;
  for (const auto& [id, types] : table) entries += types.size();
  EXPECT_EQ(entries, alone.size());
  for (const auto& [id, type, at] : alone) {
    ASSERT_TRUE(at.has_value()) << id << " " << type;
    EXPECT_EQ(*at, table.at(id).at(type)) << id << " " << type;
    EXPECT_EQ(callnames::list_index(id, type), at) << id << " " << type;  // and after the whole read
  }
}

TEST(FirstReads, EveryCallsignListReadAloneEqualsTheWholeTablesList) {
  // Each list read alone by its position, before the lists are read whole, then the whole table to compare with.
  namespace callnames = wendral::ed_callnames_data;
  const json whole = json::parse(*wendral::embedded::find("ed_callnames_data.json")).at("LISTS");
  ASSERT_GT(whole.size(), 10u);
  std::vector<std::optional<callnames::List>> alone;
  for (std::size_t i = whole.size(); i-- > 0;) alone.push_back(callnames::list_at(i));  // the last list first
  EXPECT_EQ(callnames::list_at(whole.size()), std::nullopt);
  const auto& lists = callnames::LISTS();
  ASSERT_EQ(lists.size(), alone.size());
  for (std::size_t i = 0; i < lists.size(); ++i) {
    const auto& read = alone.at(lists.size() - 1 - i);
    ASSERT_TRUE(read.has_value()) << i;
    EXPECT_EQ(*read, lists[i]) << i;
    EXPECT_EQ(callnames::list_at(i), read) << i;  // and after the whole read
  }
  EXPECT_EQ(callnames::list_at(lists.size()), std::nullopt);
}

TEST(FirstReads, EveryUnitGateReadAloneEqualsTheWholeTablesRow) {
  // Each type's flags, category, name and attributes asked before the unit table is decoded whole.
  namespace gates = wendral::ed_unit_gates;
  const json whole = json::parse(*wendral::embedded::find("ed_unit_gates_data.json")).at("UNITS");
  ASSERT_GT(whole.size(), 500u);
  struct Answer {
    std::string id;
    std::vector<std::optional<bool>> flags;
    std::optional<std::string> category;
    std::string name;
    std::vector<std::string> attributes;
    std::optional<bool> attribute;
    bool listed;
  };
  const std::vector<std::string> flags = {"EPLRS", "TACAN", "ICLS", "no such flag"};
  auto ask = [&](const std::string& id) {
    Answer a{id,
             {},
             gates::category_of(id),
             gates::name_of(id),
             gates::attributes(id),
             gates::has_attribute(id, "Planes"),
             gates::listed(id)};
    for (const std::string& f : flags) a.flags.push_back(gates::has_flag(id, f));
    return a;
  };
  std::vector<Answer> alone;
  for (auto it = whole.begin(); it != whole.end(); ++it) alone.push_back(ask(it.key()));
  alone.push_back(ask("no such type"));
  EXPECT_EQ(alone.back().name, "no such type");
  EXPECT_EQ(alone.back().flags.front(), std::nullopt);
  ASSERT_EQ(gates::UNITS().size(), whole.size());
  for (const Answer& a : alone) {
    const Answer after = ask(a.id);  // now from the whole table
    EXPECT_EQ(a.flags, after.flags) << a.id;
    EXPECT_EQ(a.category, after.category) << a.id;
    EXPECT_EQ(a.name, after.name) << a.id;
    EXPECT_EQ(a.attributes, after.attributes) << a.id;
    EXPECT_EQ(a.attribute, after.attribute) << a.id;
    EXPECT_EQ(a.listed, gates::UNITS().count(a.id) == 1) << a.id;
    EXPECT_EQ(after.listed, a.listed) << a.id;
  }
  EXPECT_FALSE(alone.back().listed);
  // A row added to the whole table (as mod support adds them) is what a later question sees.
  gates::UNITS()["Added-Mod-Type"] = gates::UnitGate{"Added", {"EPLRS"}, {}, std::string("plane")};
  EXPECT_EQ(gates::has_flag("Added-Mod-Type", "EPLRS"), std::optional<bool>(true));
  EXPECT_EQ(gates::category_of("Added-Mod-Type"), std::optional<std::string>("plane"));
  EXPECT_TRUE(gates::listed("Added-Mod-Type"));
  gates::UNITS().erase("Added-Mod-Type");
  EXPECT_FALSE(gates::listed("Added-Mod-Type"));
}

TEST(FirstReads, EveryElementAndStoreTableReadAloneEqualsTheWholeConstants) {
  // The stores' settings tables: each store's table, then each element, asked before the constants are read whole.
  const json doc = json::parse(*wendral::embedded::find("ed_launcher_settings_data.json"));
  const json& tables = doc.at("TABLES");
  const json& store_table = doc.at("STORE_TABLE");
  ASSERT_GT(tables.size(), 10u);
  ASSERT_GT(store_table.size(), 100u);
  std::vector<std::pair<std::string, json>> by_store;
  for (auto it = store_table.begin(); it != store_table.end(); ++it) {
    const json* t = wendral::ed_launcher_settings::table(it.key());
    ASSERT_NE(t, nullptr) << it.key();
    by_store.emplace_back(it.key(), *t);
  }
  EXPECT_EQ(wendral::ed_launcher_settings::table("{no such store}"), nullptr);
  std::vector<json> alone;
  for (std::size_t i = 0; i < tables.size(); ++i) {
    const json* e = snapshot::literal_element("ed_launcher_settings_data", "TABLES", i);
    ASSERT_NE(e, nullptr) << i;
    alone.push_back(*e);
  }
  EXPECT_EQ(snapshot::literal_element("ed_launcher_settings_data", "TABLES", tables.size()), nullptr);
  EXPECT_EQ(snapshot::literal_element("ed_launcher_settings_data", "STORE_TABLE", 0), nullptr);  // no array
  EXPECT_THROW(snapshot::literal_element("ed_launcher_settings_data", "NO_SUCH_CONSTANT", 0), std::runtime_error);
  const json& read = snapshot::literal("ed_launcher_settings_data", "TABLES");
  ASSERT_EQ(read.size(), alone.size());
  for (std::size_t i = 0; i < alone.size(); ++i) EXPECT_EQ(alone[i].dump(), read[i].dump()) << i;
  for (const auto& [clsid, t] : by_store) {
    EXPECT_EQ(t.dump(), tables.at(store_table.at(clsid).get<std::size_t>()).dump()) << clsid;
    EXPECT_EQ(wendral::ed_launcher_settings::table(clsid)->dump(), t.dump()) << clsid;  // after the whole read
  }
  // Once the constant is read whole, an element comes from it.
  EXPECT_EQ(snapshot::literal_element("ed_launcher_settings_data", "TABLES", 0), &read[0]);
}

TEST(FirstReads, EveryConstantReadAloneEqualsTheWholeDocumentsMember) {
  const std::vector<std::string> names = modules();
  std::size_t documents = 0;
  for (const std::string& module : names) {
    // Every constant first, one at a time, then the whole document to compare with.
    const json whole_text = json::parse(*wendral::embedded::find(module + ".json"));
    if (!whole_text.is_object()) continue;  // a list file, not a snapshot document
    ++documents;
    std::vector<const json*> alone;
    for (auto it = whole_text.begin(); it != whole_text.end(); ++it) alone.push_back(&snapshot::literal(module, it.key()));
    const json& doc = snapshot::document(module);
    std::size_t i = 0;
    for (auto it = doc.begin(); it != doc.end(); ++it, ++i) {
      ASSERT_LT(i, alone.size()) << module;
      EXPECT_EQ(*alone[i], it.value()) << module << "." << it.key();
      EXPECT_EQ(alone[i]->dump(), it.value().dump()) << module << "." << it.key();  // key order too
    }
    EXPECT_EQ(i, alone.size()) << module;
    EXPECT_THROW(snapshot::literal(module, "NO_SUCH_CONSTANT"), std::runtime_error) << module;
  }
  EXPECT_GT(documents, 20u);
  EXPECT_THROW(snapshot::literal("no_such_module", "TYPES"), std::runtime_error);
}

TEST(FirstReads, EveryRowReadAloneEqualsTheUnpackedTablesRow) {
  // The packed object tables read by row: the pylons and the countries of the export.
  for (const char* name : {"PYLONS", "COUNTRIES"}) {
    const json reference = snapshot::unpack(snapshot::literal("ed_export_data", std::string("_") + name).get<std::string>());
    ASSERT_TRUE(reference.is_object()) << name;
    ASSERT_GT(reference.size(), 10u) << name;
    // A row from the middle first (the table is inflated and walked only so far), then every row in order.
    auto middle = std::next(reference.begin(), static_cast<std::ptrdiff_t>(reference.size() / 2));
    const json* first = snapshot::packed_member("ed_export_data", name, middle.key());
    ASSERT_NE(first, nullptr) << name;
    EXPECT_EQ(first->dump(), middle.value().dump()) << name;
    std::vector<std::pair<std::string, json>> alone;
    for (auto it = reference.begin(); it != reference.end(); ++it) {
      const json* row = snapshot::packed_member("ed_export_data", name, it.key());
      ASSERT_NE(row, nullptr) << name << " " << it.key();
      alone.emplace_back(it.key(), *row);
    }
    EXPECT_EQ(snapshot::packed_member("ed_export_data", name, "no such row"), nullptr);
    // Once the whole table is unpacked, a row added to it is what a row read gives.
    json& table = snapshot::packed("ed_export_data", name);
    for (const auto& [key, row] : alone) {
      EXPECT_EQ(row, table.at(key)) << name << " " << key;
      EXPECT_EQ(row.dump(), table.at(key).dump()) << name << " " << key;
    }
    table["added by a mod"] = json::array({1});
    const json* added = snapshot::packed_member("ed_export_data", name, "added by a mod");
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(*added, json::array({1}));
    table.erase("added by a mod");
  }
}

}  // namespace
