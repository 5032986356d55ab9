// Builds data/ed_rule_fields_data.json from the Mission Editor's trigger definitions of an installed game.
//
//   gen_rule_fields INSTALL DCS_VERSION BUILT OUT.json
//
// INSTALL is the game's folder (its MissionEditor/modules/me_predicates.lua and me_trigrules.lua are read through
// the reader the server uses at run time); DCS_VERSION is that game's version and BUILT the date stamped beside it.
// Every condition (rulesDescr) and action (actionsDescr) the files define is written, keyed by its predicate, in the
// files' order, with each field the editor's panel stores: its key, the kind of object it names (by its existence
// test, else by the function that shows its value by name) and whether the editor's save tests that the object is
// there. A field that names nothing is written by its key alone. The same files give the same bytes.
#include <fstream>
#include <iostream>
#include <map>
#include <string>

#include <nlohmann/json.hpp>

#include "wendral/triggers/ed_definitions.h"

using json = nlohmann::ordered_json;
namespace ed = wendral::ed_triggers;

namespace {

// The editor's existence tests and the kind of object each looks for.
const std::map<std::string, std::string> EXISTS_KIND = {
    {"isGroupExists", "group"},     {"isUnitExists", "unit"},          {"isCargoExists", "cargo"},
    {"isZoneExists", "zone"},       {"predicates.isZoneExists", "zone"}, {"isTaskExists", "task"},
    {"isTemplateExists", "template"}, {"isDrawObjectExists", "drawing"}};
// The functions that show a stored id by its object's name, for a field the save does not test.
const std::map<std::string, std::string> DISPLAY_KIND = {{"groupIdToName", "group"},
                                                         {"unitIdToName", "unit"},
                                                         {"zoneIdToName", "zone"},
                                                         {"predicates.zoneIdToName", "zone"},
                                                         {"taskToName", "task"}};

json fields_of(const ed::PredicateDefinition& def) {
  json out = json::array();
  for (const ed::FieldDefinition& f : def.fields) {
    if (!f.id) continue;
    json row = {{"id", *f.id}};
    if (f.exists) {
      const auto kind = EXISTS_KIND.find(*f.exists);
      if (kind == EXISTS_KIND.end())
        throw std::runtime_error(def.name + "'s field " + *f.id + " has the existence test " + *f.exists +
                                 ", which this generator does not know the kind of");
      row["names"] = kind->second;
      row["tested"] = true;
    } else if (const auto kind = f.display ? DISPLAY_KIND.find(*f.display) : DISPLAY_KIND.end();
               kind != DISPLAY_KIND.end()) {
      row["names"] = kind->second;
      row["tested"] = false;
    }
    out.push_back(std::move(row));
  }
  return out;
}

json table_of(const ed::KindMap& map) {
  json out = json::object();
  for (const ed::PredicateDefinition& def : map.all())
    if (!def.pseudo) out[def.name] = fields_of(def);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::cerr << "usage: gen_rule_fields INSTALL DCS_VERSION BUILT OUT.json\n";
    return 2;
  }
  try {
    const ed::DefinitionsRef defs = ed::definitions(std::string(argv[1]));
    const std::string version = argv[2];
    json doc = {{"BUILT", argv[3]},
                {"DCS_VERSION", version},
                {"SOURCE", "the Mission Editor's trigger definitions of DCS " + version +
                               " (MissionEditor/modules/me_predicates.lua, rulesDescr, and me_trigrules.lua, "
                               "actionsDescr): each field of each condition and action, the kind of object it "
                               "names by its existsFunc or else its displayFunc, and whether it has an existsFunc"},
                {"CONDITIONS", table_of(defs->conditions)},
                {"ACTIONS", table_of(defs->actions)}};
    std::ofstream out(argv[4], std::ios::binary);
    out << doc.dump(1) << "\n";
    if (!out) throw std::runtime_error(std::string("cannot write ") + argv[4]);
  } catch (const std::exception& e) {
    std::cerr << "gen_rule_fields: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
