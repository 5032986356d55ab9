// The shipped tables read one constant or one row at a time give exactly what the whole parse gives. This
// executable holds only these tests, so each read below is the first of its process: a constant before its
// document is parsed, a row before its table is unpacked.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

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
  };
  const std::vector<std::string> flags = {"EPLRS", "TACAN", "ICLS", "no such flag"};
  auto ask = [&](const std::string& id) {
    Answer a{id, {}, gates::category_of(id), gates::name_of(id), gates::attributes(id), gates::has_attribute(id, "Planes")};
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
  }
  // A row added to the whole table (as mod support adds them) is what a later question sees.
  gates::UNITS()["Added-Mod-Type"] = gates::UnitGate{"Added", {"EPLRS"}, {}, std::string("plane")};
  EXPECT_EQ(gates::has_flag("Added-Mod-Type", "EPLRS"), std::optional<bool>(true));
  EXPECT_EQ(gates::category_of("Added-Mod-Type"), std::optional<std::string>("plane"));
  gates::UNITS().erase("Added-Mod-Type");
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
