// Coalition names in their three written forms, the mission's sides, and binding a requested country.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "kestrix/value.h"
#include "wendral/text/errors.h"

namespace wendral::coalitions {

// The wire names in canonical order.
inline constexpr std::array<std::string_view, 3> ALL_API = {"blue", "red", "neutral"};

// A coalition name that is not text or not a side.
struct CoalitionRefusal : Refusal {
  using Refusal::Refusal;
  std::string_view kind() const noexcept override { return "ValueError"; }
};

// A country that cannot own units on the side asked for.
struct CountryRefusal : Refusal {
  using Refusal::Refusal;
  std::string_view kind() const noexcept override { return "ValueError"; }
};

// A unit type the chosen country does not field.
struct UnfieldedType : Refusal {
  using Refusal::Refusal;
  std::string_view kind() const noexcept override { return "ValueError"; }
};

struct Bullseye {
  double x = 0;
  double y = 0;
};

// The bullseye of a side the system creates, and the one a side without a bullseye is given.
Bullseye ED_CREATED_BULLSEYE();
Bullseye ED_MISSING_BULLSEYE();

// The country of each side that fields every unit type; none on the neutral side.
std::optional<std::string> cjtf_by_side(std::string_view wire_side);

// Wire form ("blue", "red", "neutral") of any accepted name, any case, blanks around ignored.
std::string to_api(std::string_view name);
std::string to_api(const nlohmann::ordered_json& name);
std::string to_api(const std::string& name);
std::string to_api(const char* name);
// The mission model's side key ("blue", "red", "neutrals").
std::string to_model(std::string_view name);
std::string to_model(const nlohmann::ordered_json& name);
std::string to_model(const std::string& name);
std::string to_model(const char* name);
// The singular name an airbase's owner setter accepts.
std::string to_airbase(std::string_view name);
std::string to_airbase(const nlohmann::ordered_json& name);
std::string to_airbase(const std::string& name);
std::string to_airbase(const char* name);

// A new side node named by the model key, with the editor's created bullseye and no countries.
kestrix::TableRef new_coalition(std::string_view model_key);

// The mission's side node for any accepted name, or null when the mission has no such side.
// `mission` is the root table of the mission file (the one holding "coalition").
kestrix::TableRef get_coalition(const kestrix::Table& mission, std::string_view name);
// The wire names of the sides the mission has, in canonical order.
std::vector<std::string> coalition_names(const kestrix::Table& mission);

// The name a mission stores for a country named either way; the name unchanged when none has it.
std::string canonical_country(std::string_view name);

// The mission library's country type: the game's id and the name missions store.
struct CountryClass {
  std::int64_t id;
  std::string name;
};
std::optional<CountryClass> country_class_by_name(std::string_view name);

// One country on a side: the name the mission stores, its id, and its country table (null while the
// side lists it only in the mission's roster of ids, `coalitions`, as a new mission lists its countries).
struct RosterCountry {
  std::string name;
  std::optional<std::int64_t> id;
  kestrix::TableRef node;
};

// Whether the mission has the side under its model key for its roster: a side with its table, or the neutral
// side of a file that lists neutral country ids without a neutral table, as the editor writes a file whose
// neutral countries own nothing. Blue or red without its table is no side: the ids listed for it are on none.
bool has_side(const kestrix::Table& mission, std::string_view model_key);

// The countries on the side under its model key: the side's country tables in their order, then the
// countries the roster of ids lists for it that no table holds, in the list's order. A side the mission does
// not have (`has_side`) has no countries.
std::vector<RosterCountry> side_roster(const kestrix::Table& mission, std::string_view model_key);

// The metadata mark of a country table made for placing: the save leaves it out while it holds no object.
inline constexpr const char* MADE_FOR_PLACING = "made_for_placing";

// Refuses (CountryRefusal) placing anything for a country while it is neutral, naming set_country_coalition.
[[noreturn]] void refuse_neutral_country(std::string_view country);

// The groups a country holds, by the names the tools show, in its five group lists' order, and the units among
// them a person flies (skill Client or Player): what goes out of play with it on the neutral side.
struct Holdings {
  std::vector<std::string> groups;
  std::vector<std::string> slots;
};
Holdings holdings(const kestrix::TableRef& country);
// "2 groups (A, B) with 1 Client or Player slot (A-1)", the slots left out when there are none.
std::string holdings_text(const Holdings& held);
// The first six names joined by ", ", then " (+n more)" for the rest.
std::string shown_names(const std::vector<std::string>& names);
// One warning per country of the neutral side that holds a group: the groups and slots out of play.
std::vector<std::string> neutral_holdings(const kestrix::Table& mission);
// The side a key of the mission's `coalition` names as the game reads the file, in the wire form ("blue", "red",
// "neutral"): only the keys blue, red and neutrals, as stored, are sides; any other key ("Blue", 'locald') none.
// The one reader of a side key: the group walk sets each group's side by it (naming::GroupRecord::side).
std::optional<std::string> read_side(const kestrix::Key& key);
// Whether a key of the mission's `coalition` names a side the game reads (read_side answers one).
bool is_side_key(const kestrix::Key& key);
// The sentence naming a group that stands under a key the game does not read: "Group 'Stray' stands under the
// coalition key 'Blue', a side DCS does not read (it reads only blue, red and neutrals)"; with a group id, it follows
// the name ("Group 'Stray' (group_id 4) stands ...").
std::string unread_side_text(std::string_view group_name, std::string_view key,
                             std::optional<std::int64_t> group_id = std::nullopt);
// One warning per key of the mission's `coalition` that names no side the game reads, with its groups.
std::vector<std::string> unread_sides(const kestrix::Table& mission);
// One sentence per key the game does not read under which the mission also holds the country (by name, any
// case), with what it holds there: set_country_coalition leaves those as the file holds them.
std::vector<std::string> country_under_unread_sides(const kestrix::Table& mission, std::string_view country);

// The mission's country node for the country on that side, or a CountryRefusal naming the way out.
// A country on the side's roster without a table is given one under the side (see MADE_FOR_PLACING).
kestrix::TableRef resolve_country(const kestrix::Table& mission, std::string_view coalition, std::string_view country);

// The game's international country names that no side of the mission holds, in code-point order.
std::vector<std::string> unassigned_countries(const kestrix::Table& mission);

// Refuses (UnfieldedType) a unit type some country fields but this country does not.
void refuse_unfielded_type(const kestrix::Table& mission, const kestrix::Table& country, std::string_view unit_type,
                           std::string_view coalition);

}  // namespace wendral::coalitions
