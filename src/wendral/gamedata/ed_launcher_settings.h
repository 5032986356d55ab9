// Store settings: which settings each store takes (the game's launcher settings tables), the unit
// arithmetic between the editor's shown figures and the values a mission file holds, the store
// description, the check of a caller's settings and the table the editor writes for a store placed
// without settings.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace wendral::ed_launcher_settings {

using json = nlohmann::ordered_json;

inline constexpr const char* MODULE = "ed_launcher_settings_data";
// The keys under which the editor writes a table's preset and its version.
inline constexpr const char* PRESET_ID = "NFP_PRESID";
inline constexpr const char* PRESET_VERSION = "NFP_PRESVER";

// The store's settings table ({preset, version, parameters}), or null for a store without settings
// and for one the data does not have. The shared record itself: read it, never change it.
const json* table(std::string_view clsid);
// True when the data has the store, with settings or without.
bool known(std::string_view clsid);

// --- units ---
// True for a whole number or a real; true and false are no numbers.
bool _num(const json& v);
// The factor of a parameter's shown unit (stored value times factor is the shown value); 1 without one.
double _factor(const json& parameter);
// A number rounded to 9 decimal places from its exact binary value; a whole result an integer.
// Whole results beyond 64 bits stay reals holding the whole value (see tidy_text for their text).
json _tidy(double x);
json _tidy(const json& x);
// The text of a tidied number: an integer's digits (in full, also beyond 64 bits), a real's shortest form.
std::string tidy_text(double x);
// A shown value as a file holds it: a number divided by the factor and tidied; anything else unchanged.
json _stored(const json& parameter, const json& shown);
// Both numbers, equal within 1e-06 relative or 1e-09 absolute.
bool _close(const json& a, const json& b);
// The seconds a list entry's name stands for ("40 ms", "15 min", 3' 20"), or nothing.
std::optional<double> _seconds_named(const json& name);
// The parameter's stored unit ("s", "m", "Hz", "rad/s", "rev", ...), or nothing.
std::optional<std::string> _unit(const json& parameter);
// The text of a number as messages write it: an integer's digits, a real's shortest round-trip text.
std::string number_text(const json& v);

// The store description: {clsid, known, settings, editor_also_writes?}.
json describe(std::string_view clsid);

// --- the check of a caller's settings ---
// (problem sentences, reason): the reason is set, and the list empty, exactly when the data lacks the store.
std::pair<std::vector<std::string>, std::optional<std::string>> problems(std::string_view clsid,
                                                                         const json& settings);
// Whether `value` is one of `allowed`: equal and of the same kind, or close numbers.
bool _is(const json& value, const json& allowed);
// Key to the distinct values that some list choice of the table brings with it.
json _added_keys(const json& table);
// Why a value is not one the parameter's control holds, or nothing.
std::optional<std::string> _value_problem(const json& parameter, const json& value);

// --- defaults ---
// The settings table the editor writes for the store placed without settings (key to value, in the
// parameters' order, then the preset keys where the table has them), or nothing without a table.
std::optional<json> default_settings(std::string_view clsid);
// Whether a visibility condition holds over the settings.
bool _condition_holds(const json& condition, const json& settings);

}  // namespace wendral::ed_launcher_settings
