// Warehouses on an open mission: the airfields' and the units' entries of the `warehouses` member, read as
// views over the file's own tree (an absent key reads as a new warehouse's value; an edit sets only what it
// changes), which units may have one, the upkeep when groups go and statics come, and the save's completion.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "kestrix/mission.h"
#include "wendral/text/errors.h"

namespace wendral::warehouses {

using ordered_json = nlohmann::ordered_json;

// A refusal of a warehouse request; its text is the user's sentence.
struct WarehouseRefusal : Refusal {
  using Refusal::Refusal;
  std::string_view kind() const noexcept override { return "ValueError"; }
};

// One warehouse field: its name, its key in the entry, and for a fuel the table holding `InitFuel`.
struct Field {
  std::string_view name;
  std::string_view key;
  std::string_view fuel;  // empty for the fields stored directly under `key`
};
// The twenty fields, in the order the editor writes them.
extern const std::array<Field, 20> FIELDS;
const Field* field(std::string_view name);

// The value a newly made warehouse has for the field (the three tables empty).
kestrix::Value new_value(const Field& f);
// A new warehouse's entry, all twenty keys, under the coalition given ("BLUE", "RED", "NEUTRAL").
kestrix::TableRef new_entry(const std::string& coalition);

// "BLUE", "RED" or "NEUTRAL" for a mission side key or any accepted side name.
std::string warehouse_coalition(std::string_view side);

// Refuses unless exactly one of the two is given (0 counts as given).
void check_ids(const std::optional<std::int64_t>& airdrome_id, const std::optional<std::int64_t>& unit_id,
               std::string_view label);

// The unit of that id: its side's warehouse coalition (NEUTRAL under a coalition key the game does not read, a
// unit of no side), its name (absent names empty).
std::optional<std::string> find_unit_coalition(const kestrix::Mission& m, std::int64_t unit_id);
std::optional<std::string> find_unit_name(const kestrix::Mission& m, std::int64_t unit_id);
// The name a unit warehouse goes by: its unit's name, else "unit_<id>".
std::string unit_warehouse_name(const kestrix::Mission& m, std::int64_t unit_id);
// The name of the first unit holding each id, in the mission's order (empty for a unit without one), read in
// one walk for a caller that names many units; unit_warehouse_name from it.
using UnitNamesById = std::unordered_map<std::int64_t, std::string>;
UnitNamesById unit_names_by_id(const kestrix::Mission& m);
std::string unit_warehouse_name(const UnitNamesById& names, std::int64_t unit_id);

// Whether a unit of the type may have a warehouse: a ship with parking places, or a static whose type the
// editor gives one (heliports, warehouses, grass airfields).
bool capable_type(std::string_view category, std::string_view type);
// Refuses a unit that is not in the mission or cannot have a warehouse.
void assert_capable(const kestrix::Mission& m, std::int64_t unit_id);

// The mission's unit-warehouse table and the airfields' table, or null when the member lacks one.
kestrix::Table* unit_table(const kestrix::Mission& m);
kestrix::Table* airport_table(const kestrix::Mission& m);
// A unit's stored entry, or null.
kestrix::TableRef unit_entry(const kestrix::Mission& m, std::int64_t unit_id);

// One warehouse addressed by a tool. Nothing is stored by resolving: `store` puts a new entry in (the
// airfield's first edit, or a capable unit's default warehouse) once every check of the request passed.
struct Resolution {
  std::string warehouse_kind;  // "airport" or "unit"
  std::optional<std::int64_t> airdrome_id, unit_id;
  std::string name;
  bool synthesized = false;
  kestrix::Airport* airport = nullptr;
  kestrix::TableRef entry;  // the stored entry; a unit's default one before it is stored; null for an airfield without one
  bool stored = false;      // whether `entry` is in the mission
};
// `names`, when given, names a unit warehouse instead of a walk of the mission.
Resolution resolve(kestrix::Mission& m, const std::optional<std::int64_t>& airdrome_id,
                   const std::optional<std::int64_t>& unit_id, bool synthesize,
                   const UnitNamesById* names = nullptr);
// Puts the resolution's entry into the mission when it is not there yet (an airfield's starts empty).
kestrix::Table& store(kestrix::Mission& m, Resolution& r);

// A field as the warehouse holds it, absent keys read as a new warehouse's values (an airfield's coalition as
// the map gives it). A table field absent reads as a new empty table that is not stored.
kestrix::Value read(const Resolution& r, const Field& f);
// Sets one field, storing the entry first when needed.
void write(kestrix::Mission& m, Resolution& r, const Field& f, kestrix::Value v);
// The stored table of a table field, made and stored when absent or no table.
kestrix::Table& table_field(kestrix::Mission& m, Resolution& r, const Field& f);

// The reply record: the twenty fields; tables with their keys as text. Coalition in capitals.
ordered_json reply_record(const Resolution& r);
// warehouse_kind, airdrome_id, unit_id, name, synthesized.
ordered_json meta_record(const Resolution& r);
// A value as the reply shows it: every table an object keyed by its keys' text.
ordered_json plain_json(const kestrix::Value& v);

// A warehouse whose side's pilots take their aircraft from it in the game (its entry's dynamicSpawn true): its name
// and address, its side (the mission's side key: its airfield's side, or its unit's group's), and the aircraft types
// it stocks: every type where its aircraft are unlimited, else each it lists with an amount above
// 0 or marked unlimited.
struct DynamicSpawn {
  std::string name;
  std::optional<std::int64_t> airdrome_id, unit_id;
  std::string side;
  bool every_type = false;
  std::vector<std::string> types;
};
// The airfields' in the map's order, then the units' in the file's order; none off the map's airfields or the
// mission's units.
std::vector<DynamicSpawn> dynamic_spawns(const kestrix::Mission& m);

// The upkeep when a group is deleted: its units' own warehouses go, links to them as suppliers go, and
// aircraft entries using the group as their dynamic-spawn template are unlinked. The entry of an id that a unit of
// another group holds first is that unit's and stays, with the links to it; `warnings` names each (not in to_json).
struct DeletionRecord {
  std::vector<std::int64_t> warehouses_removed;
  std::int64_t supplier_links_removed = 0;
  std::int64_t dynamic_templates_unlinked = 0;
  std::vector<std::string> warnings;
  ordered_json to_json() const;
  DeletionRecord& operator+=(const DeletionRecord& other);
};
DeletionRecord remove_for_deleted_group(kestrix::Mission& m, const kestrix::Group& group);
// The upkeep when a unit with a warehouse is placed: it gets its default entry unless it has one.
void add_for_placed_unit(kestrix::Mission& m, std::int64_t unit_id);

// A unit warehouse that went with its country to another side: the unit's id and name, and the entry's stored
// side before and after.
struct MovedEntry {
  std::int64_t unit_id = 0;
  std::string name, previous, now;
};
// The warehouse entries a country's units own: the entry of each id that the country's unit is the first in the
// mission to hold, the unit's id and name in the country's order. Read before the country moves, since the move
// changes which unit of an id held twice comes first.
struct OwnedEntry {
  std::int64_t unit_id = 0;
  std::string name;
};
std::vector<OwnedEntry> entries_of_country(const kestrix::Mission& m, const kestrix::Country& country);
// The move of a country to `side` (any accepted side name), given the entries its units own: each stored side that
// reads as another side, or as no side (a coalition text DCS does not read, such as "locald"), takes the new one,
// written in the letter case it was stored in ("red", "neutrals" for a stored "blue" or "locald"; "RED",
// "NEUTRAL" for a stored "BLUE"). An entry with no coalition text is kept. Answers the entries changed, in order.
std::vector<MovedEntry> move_entries(kestrix::Mission& m, const std::vector<OwnedEntry>& owned, std::string_view side);
// One note per unit warehouse stored for another side than its unit's, or under a coalition DCS reads as no side,
// as the editor's own files hold some.
std::vector<std::string> sides_apart(const kestrix::Mission& m);
// One note per unit warehouse entry whose id no unit of the mission holds (`of_no_unit`).
std::vector<std::string> entries_of_no_unit(const kestrix::Mission& m);
// One note per loop of supplier links: warehouses (airfields' and units') the suppliers of each of which lead back to
// it, of any length, one that supplies itself too; in the member's order, airfields first.
std::vector<std::string> supply_loops(const kestrix::Mission& m);
// The sentence naming the entry of unit `unit_id` as one of no unit: the mission holds no unit of that id.
std::string of_no_unit(std::int64_t unit_id);

// The member as a save writes it: a copy in which every airfield of the map has a whole entry and every
// capable unit without one has its default. On a map without shipped airfields `airports` is kept as read.
kestrix::TableRef saved_member(const kestrix::Mission& m);

// The open's tolerance: drops airfield entries the map does not have (logging each), and keys unit entries
// stored under digit texts by their number. A map without shipped airfields keeps its entries as read.
void tolerate_on_open(kestrix::Mission& m);

// The open's airfield sides: each airfield of the map whose entry names a side ("BLUE", "RED" or "NEUTRAL", any
// case) takes that side, so the map's airfields and the file's warehouses tell one side. An entry naming no side
// leaves its airfield as the map has it.
void airfield_sides_on_open(kestrix::Mission& m);

}  // namespace wendral::warehouses
