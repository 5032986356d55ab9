// The aircraft catalogue: export rows to aircraft records, records to the library's aircraft types, and their installation.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "kestrix/aircraft_types.h"

namespace wendral::aircraft_registry {

using json = nlohmann::ordered_json;

// The failures of record_from_export on a row it cannot map; community-mod support catches this
// one type and skips the row.
struct ExportRowError : std::runtime_error {
  enum class Kind { Value, MissingKey, Type };
  ExportRowError(Kind k, const std::string& text) : std::runtime_error(text), kind(k) {}
  Kind kind;
};

// The 26 keys of an aircraft record and the 12 keys of a property entry, in their order.
const std::vector<std::string>& RECORD_KEYS();
const std::vector<std::string>& PROPERTY_KEYS();

// True: register replaces the library's own type of an id; false: it only adds missing ids.
extern bool REPLACE_MODEL_TYPES;

// The value itself when it is a whole or decimal number (not a boolean), else null.
json num_(const json& v);
// As num_, and also a text that reads as a decimal number (whole when it has no fraction).
json number_(const json& v);
// "Tankers", "AWACS" or "Air" from the game's attribute list (null reads as empty).
std::string category_(const json& attributes);
// A unit-database group-task name in the form the editor's task files use.
std::string ed_task_file_name(const std::string& name);

// One aircraft row of the game's unit-database export to its aircraft record (26 keys).
// panel_radio is {"radio": {"channels": {"channel": MHz}}} with decimal-text keys, and a property
// entry's `values` is a list of [offered value, display text] pairs. Throws ExportRowError.
json record_from_export(const json& row);

// A new aircraft type made from a record; installed nowhere. Throws wendral::Defect (MissingKey,
// WrongType) for a record it cannot read.
kestrix::FlyingType class_for(const json& record);

// Installs a type for every record of the shipped table; returns the ids installed, in table order. A type is
// stored pending (kestrix::TypeMap::pending) and built from its own row, with built_from_ed_data set, on its
// first look-up.
std::vector<std::string> register_types();
// The same over given records.
std::vector<std::string> register_types(const std::vector<json>& records);

}  // namespace wendral::aircraft_registry
