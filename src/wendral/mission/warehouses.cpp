// The unit warehouses of the mission's warehouses member.
#include "wendral/mission/warehouses.h"

namespace wendral::warehouses {

using kestrix::Table;
using kestrix::TableRef;
using kestrix::Value;

namespace {

// Each call makes a new table, so the four fuels of a warehouse get one each and do not share a
// single table.
TableRef fuel() {
  TableRef t = Table::make();
  t->set("InitFuel", Value(std::int64_t{100}));
  return t;
}

// The warehouse the Mission Editor writes for a unit it has just placed.
TableRef default_warehouse(std::string_view side) {
  TableRef w = Table::make();
  w->set("gasoline", Value(fuel()));
  w->set("unlimitedMunitions", Value(true));
  w->set("methanol_mixture", Value(fuel()));
  w->set("OperatingLevel_Air", Value(std::int64_t{10}));
  w->set("diesel", Value(fuel()));
  w->set("speed", Value(16.666666));
  w->set("size", Value(std::int64_t{100}));
  w->set("periodicity", Value(std::int64_t{30}));
  w->set("suppliers", Value(Table::make()));
  // An empty side becomes "NEUTRAL"; any other text is stored just as it was passed, with no
  // change of case.
  w->set("coalition", Value(side.empty() ? std::string("NEUTRAL") : std::string(side)));
  w->set("jet_fuel", Value(fuel()));
  w->set("OperatingLevel_Eqp", Value(std::int64_t{10}));
  w->set("unlimitedFuel", Value(true));
  w->set("aircrafts", Value(Table::make()));
  w->set("weapons", Value(Table::make()));
  w->set("OperatingLevel_Fuel", Value(std::int64_t{10}));
  w->set("unlimitedAircrafts", Value(true));
  return w;
}

}  // namespace

void add_for_placed_unit(kestrix::Mission& mission, std::int64_t unit_id, std::string_view side) {
  // The mission must already have its warehouses member, as it is used here without a test.
  Value* list = mission.warehouses->find("warehouses");
  if (!list || !list->is_table()) {
    // A list that is absent or not a table is replaced by an empty one, then looked up again so
    // that the pointer refers to the new value.
    mission.warehouses->set("warehouses", Value(Table::make()));
    list = mission.warehouses->find("warehouses");
  }
  // A second call for the same id leaves the first entry and its side as they are.
  if (list->table()->contains(unit_id)) return;
  list->table()->set(unit_id, Value(default_warehouse(side)));
}

}  // namespace wendral::warehouses
