// The editor's defaults as data (fuel, cargo mass, default ammunition, waypoint panels) and its save rules.
#include "wendral/mission/groups/editor_defaults.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "kestrix/mission.h"
#include "kestrix/table_text.h"
#include "wendral/gamedata/snapshot.h"
#include "wendral/mission/groups/aircraft_defaults.h"

namespace wendral::editor_defaults {

using kestrix::Table;
using kestrix::TableRef;
using kestrix::Value;
using json = nlohmann::ordered_json;

namespace {

const json* member(const json& record, std::string_view key) {
  if (!record.is_object()) return nullptr;
  auto it = record.find(std::string(key));
  return it == record.end() ? nullptr : &*it;
}

// One table of the editor's defaults, read alone (a save's first waypoint list need not parse the ammunition).
const json* editor_table(std::string_view name) {
  try {
    return &snapshot::literal("ed_editor_defaults_data", name);
  } catch (const std::exception&) {
    return nullptr;
  }
}

bool listed(std::string_view list, std::string_view type_id) {
  const json* l = editor_table(list);
  if (!l || !l->is_array()) return false;
  return std::any_of(l->begin(), l->end(), [&](const json& t) { return t.is_string() && t.get<std::string>() == type_id; });
}

// A JSON tree as a Lua tree: keys of digits become whole-number keys, as the game writes the ammo tables.
Value tree_of(const json& j) {
  if (j.is_object()) {
    TableRef t = Table::make();
    for (auto it = j.begin(); it != j.end(); ++it) {
      const std::string& k = it.key();
      const bool digits = !k.empty() && k.size() < 18 && std::all_of(k.begin(), k.end(), [](char c) { return c >= '0' && c <= '9'; });
      if (digits) t->set(kestrix::Key(static_cast<std::int64_t>(std::stoll(k))), tree_of(it.value()));
      else t->set(kestrix::Key(k), tree_of(it.value()));
    }
    return Value(t);
  }
  if (j.is_boolean()) return Value(j.get<bool>());
  if (j.is_number_integer()) return Value(j.get<std::int64_t>());
  if (j.is_number()) return Value(j.get<double>());
  if (j.is_string()) return Value(j.get<std::string>());
  return Value();
}

Table* table_at(Table* t, const kestrix::Key& key) {
  if (!t) return nullptr;
  Value* v = t->find(key);
  return v ? v->table() : nullptr;
}

// Every group table of the given categories in the table being written, with its category.
template <typename F>
void each_group(Table& mission, std::initializer_list<std::string_view> categories, F&& f) {
  Table* sides = table_at(&mission, "coalition");
  if (!sides) return;
  for (const auto& side : *sides)
    if (Table* countries = table_at(side.value.table(), "country"))
      for (const auto& c : *countries)
        for (std::string_view category : categories)
          if (Table* groups = table_at(table_at(c.value.table(), category), "group"))
            for (const auto& g : *groups)
              if (Table* group = g.value.table()) f(*group, category);
}

const std::initializer_list<std::string_view> FLIGHTS = {"plane", "helicopter"};
const std::initializer_list<std::string_view> ALL = {"plane", "helicopter", "vehicle", "ship", "static"};

bool from_file(const Table& t) { return t.meta().origin == kestrix::Origin::file; }

bool marked(const Table& t, const char* mark) {
  const auto& data = t.meta().data;
  return data.is_object() && data.value(mark, false);
}

Table* first_point(Table& group) { return table_at(table_at(table_at(&group, "route"), "points"), 1); }

}  // namespace

std::optional<Value> editor_fuel(std::string_view type_id, const Value& fuel_max) {
  const json* row = nullptr;
  try {
    if (const json* table = member(snapshot::document("ed_fuel_data"), "FUEL")) row = member(*table, type_id);
  } catch (const std::exception&) {
    row = nullptr;
  }
  const json* max = row ? member(*row, "max") : nullptr;
  if (max && max->is_number()) {
    const json* ratio = member(*row, "ratio");
    const double amount = max->get<double>() * (ratio && ratio->is_number() ? ratio->get<double>() : 1.0);
    if (std::isfinite(amount) && amount == std::floor(amount) && std::fabs(amount) < 9e15)
      return Value(static_cast<std::int64_t>(amount));
    return Value(amount);
  }
  if (auto i = fuel_max.if_integer(); i && *i > 0) return fuel_max;
  if (auto d = fuel_max.if_real(); d && *d > 0) return fuel_max;
  return std::nullopt;
}

std::optional<std::int64_t> cargo_mass(std::string_view type_id) {
  const json* table = editor_table("CARGO_MASS");
  const json* mass = table ? member(*table, type_id) : nullptr;
  if (!mass || !mass->is_number_integer()) return std::nullopt;
  return mass->get<std::int64_t>();
}

std::int64_t new_cargo_mass(std::string_view type_id) { return cargo_mass(type_id).value_or(CARGO_MASS_UNLISTED); }

TableRef default_ammo(std::string_view vehicle_type) {
  const json* table = editor_table("VEHICLE_DEFAULT_AMMO");
  const json* tree = table ? member(*table, vehicle_type) : nullptr;
  if (!tree || !tree->is_object()) return nullptr;
  return *tree_of(*tree).if_table();
}

TableRef editor_waypoint_properties(std::string_view aircraft_type) {
  TableRef out;
  if (listed("WAYPOINT_PANEL", aircraft_type)) {
    out = Table::make();
    for (const auto& [k, v] : {std::pair{"vnav", 1}, {"scale", 0}, {"steer", 2}, {"angle", 0}, {"vangle", 0}})
      out->set(k, Value(std::int64_t{v}));
  }
  if (listed("WAYPOINT_CUSTOM_PANEL", aircraft_type)) {
    if (!out) out = Table::make();
    out->set("addopt", Value(Table::make()));
  }
  return out;
}

void flight_group_keys(model_rules::SaveContext& ctx) {
  each_group(ctx.table, FLIGHTS, [](Table& group, std::string_view) {
    if (from_file(group)) return;
    if (!group.contains("dynSpawnTemplate")) group.set("dynSpawnTemplate", Value(false));
    bool flown = false;
    if (Table* units = table_at(&group, "units"))
      for (const auto& u : *units) {
        const std::string skill = kestrix::text_field(u.value.table(), "skill").value_or("");
        flown = flown || skill == "Client" || skill == "Player";
      }
    if (!flown) return;
    if (!group.contains("DTC")) group.set("DTC", Value(Table::make()));
    if (!group.contains("uncontrollable")) group.set("uncontrollable", Value(false));
  });
}

void unit_start_values(model_rules::SaveContext& ctx) {
  each_group(ctx.table, FLIGHTS, [](Table& group, std::string_view) {
    Table* point = first_point(group);
    Table* units = table_at(&group, "units");
    if (!point || !units) return;
    for (const auto& u : *units)
      if (Table* unit = u.value.table())
        for (const char* key : {"speed", "alt", "alt_type"})
          if (const Value* v = point->find(key)) unit->set(key, *v);
  });
}

void datalinks(model_rules::SaveContext& ctx) {
  each_group(ctx.table, FLIGHTS, [](Table& group, std::string_view) {
    Table* units = table_at(&group, "units");
    if (!marked(group, EDS_DATALINKS) || !units) return;
    const std::vector<TableRef> ordered = aircraft_defaults::ordered_units(group);
    std::vector<Value> ids;
    for (const TableRef& u : ordered) ids.push_back(u->find("unitId") ? *u->find("unitId") : Value());
    for (std::size_t i = 0; i < ordered.size(); ++i) {
      TableRef made = aircraft_defaults::default_datalinks(kestrix::text_field(ordered[i].get(), "type").value_or(""),
                                                           static_cast<std::int64_t>(i + 1), ids);
      if (made) ordered[i]->set("datalinks", Value(made));
    }
  });
}

void waypoint_properties(model_rules::SaveContext& ctx) {
  each_group(ctx.table, FLIGHTS, [](Table& group, std::string_view) {
    Table* points = table_at(table_at(&group, "route"), "points");
    const std::vector<TableRef> units = aircraft_defaults::ordered_units(group);
    if (!points || points->empty() || units.empty()) return;
    const TableRef made = editor_waypoint_properties(kestrix::text_field(units.front().get(), "type").value_or(""));
    for (const auto& p : *points) {
      Table* point = p.value.table();
      if (!point || from_file(*point)) continue;
      if (made) point->set("properties", Value(made->clone()));
      else point->erase("properties");
    }
  });
}

void waypoint_names(model_rules::SaveContext& ctx) {
  each_group(ctx.table, {"plane", "helicopter", "vehicle", "ship"}, [](Table& group, std::string_view) {
    Table* points = table_at(table_at(&group, "route"), "points");
    if (!points) return;
    for (const auto& p : *points) {
      Table* point = p.value.table();
      if (!point || from_file(*point) || marked(*point, NAME_KEY)) continue;
      if (const Value* name = point->find("name"); name && name->if_text() && name->if_text()->empty())
        point->erase("name");
    }
  });
}

void group_position(model_rules::SaveContext& ctx) {
  each_group(ctx.table, ALL, [](Table& group, std::string_view) {
    Table* point = first_point(group);
    if (!point || !group.contains("x")) return;
    const Value* x = point->find("x");
    const Value* y = point->find("y");
    if (!x || !y || !x->is_number() || !y->is_number()) return;
    group.set("x", *x);
    group.set("y", *y);
  });
}

void ground_control_passwords(model_rules::SaveContext& ctx) {
  if (!ctx.mission.opened || !ctx.mission.bookkeeping.source_mission) return;
  Table* gc = table_at(&ctx.table, "groundControl");
  if (!gc) return;
  Table* pw = table_at(gc, "passwords");
  if (!pw) {
    gc->set("passwords", Value(Table::make()));
    pw = table_at(gc, "passwords");
  }
  for (const char* role : {"artillery_commander", "forward_observer", "instructor", "observer"})
    if (!table_at(pw, role)) pw->set(role, Value(Table::make()));
}

}  // namespace wendral::editor_defaults
