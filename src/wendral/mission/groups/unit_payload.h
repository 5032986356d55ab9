// A pylon entry as the save writes it: a store placed without settings gets its default settings table.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "kestrix/aircraft_types.h"
#include "kestrix/value.h"
#include "wendral/mission/open/model_rules.h"

namespace wendral::unit_payload {

// The entry as saved: a table without `settings` (absent or nil) whose store has a default settings table
// becomes a new table with the entry's fields and that table under `settings`; anything else is the entry itself.
kestrix::Value pylon_as_saved(const kestrix::Value& entry);

// The save step: every pylon of every plane and helicopter unit through pylon_as_saved.
void default_pylon_settings(model_rules::SaveContext& ctx);

// The unit's `payload.pylons` table, or null when it has none; made (with `payload`) when `make` is set.
kestrix::Table* pylons_of(const kestrix::Table& unit, bool make = false);

// A pylon key read as a whole number (an integer, or whole-number text), or nothing.
std::optional<std::int64_t> pylon_number(const kestrix::Key& key);

// After a write: the pylon table keyed by number as written, in ascending order.
void settle_pylons(kestrix::Table& pylons);

// The pylons the game forces for the unit's aircraft properties, pylon number to CLSID; changes nothing.
// It reads the installed game, so a misconfigured install setting refuses here: ask before changing anything.
std::vector<std::pair<std::int64_t, std::string>> forced_for(const kestrix::Table& unit, const kestrix::FlyingType& cls);

// Writes back the pylons the game forces for the unit's aircraft properties (each a table of CLSID alone,
// over whatever the pylon held) and returns them, pylon number to CLSID.
std::vector<std::pair<std::int64_t, std::string>> _apply_forced_pylons(kestrix::Table& unit, const kestrix::FlyingType& cls);
// Every pylon as the save writes it, keyed as the unit keys it (copies; the unit is not changed).
nlohmann::ordered_json _pylons_as_saved(const kestrix::Table& unit);
// {filled, empty, filled_invalid_pylons?} of the unit's pylons against the type's pylon numbers.
nlohmann::ordered_json _coverage_report(const kestrix::Table& unit, const kestrix::FlyingType& cls);

}  // namespace wendral::unit_payload
