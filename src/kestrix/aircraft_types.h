// The mission library's aircraft types: plane and helicopter type descriptors and their type tables.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kestrix/tasks.h"
#include "kestrix/value.h"

namespace kestrix {

// One aircraft property as the editor declares it (UnitPropertyDescription). Numbers that the
// declaration lacks are nil.
struct UnitPropertyDescription {
  std::string identifier;
  Value control;
  Value label;
  bool player_only = false;
  Value minimum;
  Value maximum;
  Value default_value;
  Value weight_when_on;
  // Offered value to its display text (nil where it has none), in declaration order; nullopt for a
  // control that offers no list.
  std::optional<std::vector<std::pair<Value, Value>>> values;
  Value dimension;
  Value x_lbl;
  Value w_ctrl;
};

// An aircraft type (FlyingType, derived as PlaneType or HelicopterType). A descriptor is made by
// copying the library's base plane or helicopter type and setting what the game's data gives.
struct FlyingType {
  std::string id;
  std::string class_name;  // the id with every non-word character replaced by "_"
  std::string name;        // display name
  bool helicopter = false;
  bool flyable = false;
  Value width, length, height;  // metres; nil when unknown
  Value fuel_max;               // kilograms
  Value max_speed;              // km/h
  Value chaff, flare, charge_total;
  Value chaff_charge_size = Value(std::int64_t{1});
  Value flare_charge_size = Value(std::int64_t{2});
  Value radio_frequency;  // MHz
  bool eplrs = false;
  TableRef panel_radio;  // radio number to {channels = {channel number to MHz}}; nullptr: none
  std::string livery_name;
  // Property name to its description, in the game's order.
  std::vector<std::pair<std::string, UnitPropertyDescription>> properties;
  // Property name to its declared default (nil included), in the same order.
  std::vector<std::pair<std::string, Value>> property_defaults;
  std::set<std::int64_t> pylons;
  std::vector<const MainTask*> tasks;
  const MainTask* task_default = &nothing_task();
  std::int64_t group_size_max = 4;
  bool tacan = false;
  std::string category = "Air";
  Value origin;  // the module or plugin that brings the type; nil for the game's core types
  // Payload presets: nullopt until first read from the game's payload files by id.
  std::optional<TableRef> payloads;
  bool built_from_ed_data = false;  // built by the aircraft catalogue (or by mod support)
  bool synthesized_mod_type = false;

  const UnitPropertyDescription* property(std::string_view identifier) const;
};

using FlyingTypeRef = std::shared_ptr<const FlyingType>;

// What a listing of types reads of one type: its id, whether a player can fly it, its group tasks and its
// default task, and whether it is a placeholder (synthesized_mod_type).
struct TypeOutline {
  std::string id;
  bool flyable = false;
  bool placeholder = false;
  std::vector<const MainTask*> tasks;
  const MainTask* task_default = &nothing_task();
};
TypeOutline outline_of(const FlyingType& type);

// The library's base plane type and base helicopter type.
const FlyingType& plane_type_base();
const FlyingType& helicopter_type_base();

// A type table: type id to type, in insertion order; storing under an id replaces what it held.
class TypeMap {
 public:
  // The plain lookup: nullptr for an id the table lacks; never makes a placeholder.
  FlyingTypeRef find(std::string_view id) const;
  bool contains(std::string_view id) const { return find(id) != nullptr; }
  void set(const std::string& id, FlyingTypeRef type);
  // Stores a type that is built on its first look-up, as set() stores a built one: the id is listed at once and
  // the type is built once, by `build`, which never gives null. `outline`, when given, reads the outline of the
  // type `build` gives without building it.
  void set_pending(const std::string& id, std::function<FlyingTypeRef()> build,
                   std::function<TypeOutline()> outline = {});
  // The outline of the type stored under `id`: read without building a pending type that has an outline step,
  // else of the type find() gives; nullopt where find() gives null.
  std::optional<TypeOutline> outline(std::string_view id) const;
  bool erase(std::string_view id);
  // Whether the id's type is stored to be built on its first look-up and not built yet (this builds nothing).
  bool pending(std::string_view id) const;
  std::size_t size() const { return order_.size(); }
  // Every id, in the order first stored.
  const std::vector<std::string>& ids() const { return order_; }

 private:
  mutable std::map<std::string, FlyingTypeRef, std::less<>> types_;
  struct Pending {
    std::function<FlyingTypeRef()> build;
    std::function<TypeOutline()> outline;
  };
  mutable std::map<std::string, Pending, std::less<>> pending_;
  std::vector<std::string> order_;
};

// The library's plane and helicopter type tables (plane_map, helicopter_map).
TypeMap& plane_map();
TypeMap& helicopter_map();

// A step that fills both tables, run once, before the first read of either (from any thread; the step itself
// reads and fills them through plane_map and helicopter_map): how a program brings its catalogue of types in
// on first use instead of at start-up. Set before any read; without one, the tables are as filled by hand.
void set_type_filler(std::function<void()> fill);

// The type an id names in a table, or null when the table lacks it or holds only a placeholder for it: how a
// tool resolves a type the user names.
FlyingTypeRef known_type(const TypeMap& map, std::string_view id);
// The table's types less the placeholders, in the table's order: what a tool offers to choose from.
std::vector<FlyingTypeRef> known_types(const TypeMap& map);

}  // namespace kestrix
