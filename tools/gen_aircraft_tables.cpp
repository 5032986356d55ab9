// Builds data/ed_aircraft_types.json and data/ed_aircraft_wstypes_data.json from the game's unit-database export.
//
//   gen_aircraft_tables EXPORT.json DATA_DIR BUILT DCS_VERSION EXPORT_DCS_VERSION SOURCE
//   gen_aircraft_tables --rows ROWS.json DATA_DIR
//
// EXPORT.json is the export the running game writes: a list of aircraft rows, or an object whose
// "aircraft" list holds them (each row with `type`, `category`, `definition` and the rest that
// record_from_export reads). Every row becomes a record; the records, sorted by id, are packed as
// _TYPES, and WSTYPES takes each definition's wsType (the first four numbers of its `attribute`, the
// fourth from `WorldID` where the attribute does not show it).
// With --rows, ROWS.json is an object with the four stamps and "TYPES", a list of records already
// made (the rows this build knows); they are packed as they are, and WSTYPES is left alone.
#include <algorithm>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>

#include <nlohmann/json.hpp>

#include "wendral/gamedata/aircraft_registry.h"
#include "wendral/gamedata/snapshot.h"

using json = nlohmann::ordered_json;

namespace {

json read_json(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::stringstream ss;
  ss << in.rdbuf();
  return json::parse(ss.str());
}

void write_text(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  if (!out) throw std::runtime_error("cannot write " + path);
}

json stamped(const std::string& built, const std::string& dcs, const std::string& exported, const std::string& source) {
  return json{{"BUILT", built}, {"DCS_VERSION", dcs}, {"EXPORT_DCS_VERSION", exported}, {"SOURCE", source}};
}

void sort_by_id(std::vector<json>& records) {
  std::stable_sort(records.begin(), records.end(), [](const json& a, const json& b) {
    return a["id"].get<std::string>() < b["id"].get<std::string>();
  });
}

std::string types_file(json doc, const std::vector<json>& records) {
  doc["_TYPES"] = wendral::snapshot::pack(json(records));
  return doc.dump(1) + "\n";
}

// Levels 1 to 3 of the definition's attribute and level 4, the type's own number: the fourth number of
// the attribute where the export shows it, else the definition's WorldID (a dump of the game's
// database writes the fourth number as the text "Redacted"; WorldID holds the same number).
std::optional<json> wstype_of(const json& definition) {
  json numbers = json::array();
  for (const json& a : definition.value("attribute", json::array())) {
    if (numbers.size() == 3 && !a.is_number_integer()) {
      auto world = definition.find("WorldID");
      if (world == definition.end() || !world->is_number_integer()) return std::nullopt;
      numbers.push_back(*world);
    } else if (a.is_number_integer() && numbers.size() < 4) {
      numbers.push_back(a);
    }
    if (numbers.size() == 4) return numbers;
  }
  return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    if (argc == 4 && std::string(argv[1]) == "--rows") {
      json rows = read_json(argv[2]);
      std::vector<json> records(rows.at("TYPES").begin(), rows.at("TYPES").end());
      sort_by_id(records);
      json doc = stamped(rows.at("BUILT"), rows.at("DCS_VERSION"), rows.at("EXPORT_DCS_VERSION"), rows.at("SOURCE"));
      write_text(std::string(argv[3]) + "/ed_aircraft_types.json", types_file(doc, records));
      return 0;
    }
    if (argc != 7) {
      std::cerr << "usage: gen_aircraft_tables EXPORT.json DATA_DIR BUILT DCS_VERSION EXPORT_DCS_VERSION SOURCE\n"
                   "       gen_aircraft_tables --rows ROWS.json DATA_DIR\n";
      return 2;
    }
    json exported = read_json(argv[1]);
    const json& rows = exported.is_array() ? exported : exported.at("aircraft");
    std::vector<json> records;
    json wstypes = json::object();
    std::vector<std::pair<std::string, json>> ws;
    for (const json& row : rows) {
      json record = wendral::aircraft_registry::record_from_export(row);
      if (auto numbers = wstype_of(row["definition"])) ws.emplace_back(record["id"].get<std::string>(), *numbers);
      records.push_back(std::move(record));
    }
    sort_by_id(records);
    // The warehouse table is ordered by type name without regard to case.
    auto folded = [](std::string s) {
      std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
      return s;
    };
    std::stable_sort(ws.begin(), ws.end(), [&](auto& a, auto& b) { return folded(a.first) < folded(b.first); });
    for (auto& [id, numbers] : ws) wstypes[id] = numbers;
    std::string dir = argv[2];
    write_text(dir + "/ed_aircraft_types.json", types_file(stamped(argv[3], argv[4], argv[5], argv[6]), records));
    json wsdoc = stamped(argv[3], argv[4], argv[5], argv[6]);
    wsdoc["WSTYPES"] = wstypes;
    write_text(dir + "/ed_aircraft_wstypes_data.json", wsdoc.dump(1) + "\n");
    std::cerr << records.size() << " aircraft records, " << ws.size() << " wsTypes\n";
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "gen_aircraft_tables: " << e.what() << "\n";
    return 1;
  }
}
