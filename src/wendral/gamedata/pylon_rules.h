// What each pylon of an airframe takes (the game's per-pylon launcher lists), the one-pass check of a
// payload request against them and against the store settings tables, and the editor's loading rules
// (a store that requires or forbids stores on other pylons) applied as the payload panel applies them.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "kestrix/aircraft_types.h"

namespace wendral::pylon_rules {

using json = nlohmann::ordered_json;

// A store's labels: its name and its weight (null when unknown).
struct StoreLabel {
  std::string name;
  json weight;
};
// CLSID to labels, in first-met order; pylon number to that pylon's stores, in the data's order.
using StoreMap = std::vector<std::pair<std::string, StoreLabel>>;
using PylonMap = std::vector<std::pair<std::int64_t, StoreMap>>;

// The process-wide label table (CLSID to labels); community-mod support may add rows.
std::map<std::string, StoreLabel, std::less<>>& _library_weapon_names();
// The stores each pylon of the type takes: the exported pylon table's row, else one empty store map per
// pylon number of the type. Never refuses.
PylonMap _aircraft_pylon_map(const kestrix::FlyingType* cls);

// Pylon number to CLSID, in the caller's order (an empty CLSID empties the pylon).
using Assignments = std::vector<std::pair<std::int64_t, std::string>>;
// Pylon number to the caller's settings object, in the caller's order.
using Settings = std::vector<std::pair<std::int64_t, json>>;

// The assignment findings ({pylon, clsid, failure, message}, in the request's order) and the pylon map.
std::pair<json, PylonMap> _validate_pylon_assignments(const kestrix::FlyingType* cls, const Assignments& requested);
// The settings findings ({pylon, clsid, check, message}) and pylon (decimal text) to why it was not judged.
std::pair<json, json> _settings_findings(const Assignments& clsids, const Settings& settings);
// The keys of the store's default settings table, sorted; nothing for a store without one.
std::optional<std::vector<std::string>> _default_settings_keys(std::string_view clsid);

// The stores after placing `requested` one by one on `current` under the editor's rules, and the list
// of stores the rules put on or took off ({pylon, added|removed, because_of, replaced?}).
using Stores = std::map<std::int64_t, std::string>;
std::pair<Stores, json> _editor_pylon_rules(std::string_view type_id, const Stores& current, const Assignments& requested);

}  // namespace wendral::pylon_rules
