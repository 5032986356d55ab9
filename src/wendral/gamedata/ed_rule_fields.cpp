// The rule field table, read from its data file on first use.
#include "wendral/gamedata/ed_rule_fields.h"

#include <map>
#include <stdexcept>

namespace wendral::ed_rule_fields {

namespace {

using Table = std::map<std::string, std::vector<Field>, std::less<>>;

// Turns the two sections of the rule field data, CONDITIONS and ACTIONS, into lists of Field keyed
// by predicate. fields() builds both on its first call through read(), which hands each named kind
// to kind_of(). An unknown kind throws there, so that table stays unbuilt and the next call tries
// again.
Names kind_of(const std::string& name) {
  static const std::map<std::string, Names> kinds = {
      {"group", Names::Group}, {"unit", Names::Unit},         {"cargo", Names::Cargo},      {"zone", Names::Zone},
      {"task", Names::Task},   {"template", Names::Template}, {"drawing", Names::Drawing}};
  const auto it = kinds.find(name);
  if (it == kinds.end()) throw std::runtime_error(std::string(MODULE) + ": a field names '" + name + "', no known kind");
  return it->second;
}

Table read(const char* name) {
  Table out;
  for (const auto& [predicate, rows] : snapshot::literal(MODULE, name).items()) {
    // Creates the entry even when the predicate has no rows, so fields() returns an empty list for
    // it, as distinct from null for one the data lacks.
    std::vector<Field>& fields = out[predicate];
    for (const auto& row : rows) {
      Field f{row.at("id").get<std::string>(), std::nullopt, false};
      if (row.contains("names")) f.names = kind_of(row["names"].get<std::string>());
      f.tested = row.value("tested", false);
      fields.push_back(std::move(f));
    }
  }
  return out;
}

}  // namespace

snapshot::Stamps stamps() { return snapshot::stamps(MODULE); }

const std::vector<Field>* fields(std::string_view predicate, bool action) {
  static const Table conditions = read("CONDITIONS");
  static const Table actions = read("ACTIONS");
  const Table& table = action ? actions : conditions;
  const auto it = table.find(predicate);
  return it == table.end() ? nullptr : &it->second;
}

}  // namespace wendral::ed_rule_fields
