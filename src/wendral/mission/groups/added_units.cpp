// Datalink tables of aircraft added to file flights, at save.
#include "wendral/mission/groups/added_units.h"

#include <string>
#include <vector>

#include "wendral/mission/groups/aircraft_defaults.h"

namespace wendral::added_units {

using kestrix::Table;
using kestrix::TableRef;
using kestrix::Value;

namespace {


// The plane or helicopter group of that id in any country of the table, or null.
Table* flight_of(const Table& mission_table, std::int64_t group_id) {
  // Goes through every side and country, since the id alone does not tell where the group stands,
  // and stops at the first match. The table returned is the one inside the mission table, so
  // changes made through it are what gets saved.
  const Table* sides = kestrix::child_table(&mission_table, "coalition");
  if (!sides) return nullptr;
  for (const kestrix::Entry& side : *sides)
    if (const Table* countries = kestrix::child_table(side.value.table(), "country"))
      for (const kestrix::Entry& country : *countries)
        for (const char* category : {"plane", "helicopter"})
          if (const Table* groups = kestrix::child_table(kestrix::child_table(country.value.table(), category), "group"))
            for (const kestrix::Entry& g : *groups)
              if (Table* group = g.value.table(); group && kestrix::whole_number(group->find("groupId")) == group_id)
                return group;
  return nullptr;
}

}  // namespace

void join_datalinks(Table& flight, std::int64_t unit_id, const std::string& type) {
  const std::vector<TableRef> units = aircraft_defaults::ordered_units(flight);
  std::vector<Value> ids;
  std::int64_t index = 0;
  TableRef added;
  for (const TableRef& u : units) {
    const Value* id = u->find("unitId");
    // A unit without an id still takes a place in the list, so that positions in `ids` match
    // places in the flight.
    ids.push_back(id ? *id : Value());
    if (kestrix::whole_number(id) == unit_id) {
      // Taken just after the push, so it counts from 1: the third unit gets 3. That is the range
      // default_datalinks demands.
      index = static_cast<std::int64_t>(ids.size());
      added = u;
    }
  }
  if (!added) return;
  std::vector<Table*> mates;
  bool linked = false;
  for (const TableRef& u : units) {
    // The added unit is left out, so a datalink table of its own does not make the flight a linked
    // one.
    if (u == added) continue;
    Table* links = kestrix::child_table(u.get(), "datalinks");
    if (links) linked = true;
    mates.push_back(links);
  }
  if (!linked) return;
  // A mate without datalinks is a null entry here, which add_member passes over.
  for (Table* links : mates) aircraft_defaults::add_member(links, type, Value(unit_id), index);
  // For a type without a default table default_datalinks gives null, and the unit is left without
  // one.
  if (TableRef table = aircraft_defaults::default_datalinks(type, index, ids)) added->set("datalinks", Value(table));
}

void give_datalinks(const kestrix::Mission& mission, Table& mission_table) {
  const auto& records = mission.bookkeeping.added_units;
  if (!mission.opened || !records.is_array() || records.empty()) return;
  for (const auto& record : records) {
    if (!record.is_object() || !record.contains("group") || !record.contains("unit")) continue;
    Table* flight = flight_of(mission_table, record["group"].get<std::int64_t>());
    if (!flight) continue;
    // When several units joined one flight, the first record's new table already lists them all,
    // as its ids come from the whole flight; add_member then finds the later ones listed and adds
    // nothing there. A record without a type passes an empty one, which gets no table.
    join_datalinks(*flight, record["unit"].get<std::int64_t>(), record.value("type", std::string()));
  }
}

}  // namespace wendral::added_units
