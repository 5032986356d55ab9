// The mission report: the lookup indices, the issue records and verdict of every mission check, each trigger
// condition, action and rule as one line of text, the support-aircraft readers and the mission_report tool.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "kestrix/mission.h"
#include "kestrix/value.h"
#include "mcp/server.h"
#include "wendral/mission/open/sessions.h"
#include "wendral/triggers/rule_refs.h"

namespace wendral::tools::report {

using Issue = nlohmann::ordered_json;
using Issues = std::vector<Issue>;

// Category word to the country key holding that category's groups, in walk order.
inline constexpr std::pair<std::string_view, std::string_view> _CAT_ATTRS[] = {
    {"plane", "plane_group"}, {"helicopter", "helicopter_group"}, {"vehicle", "vehicle_group"},
    {"ship", "ship_group"},   {"static", "static_group"}};

// Every group of the mission in the report's walk: side (`kestrix::SIDES` order), country, `_CAT_ATTRS` order;
// `f(side, category word, group)`. The overlay walks the same way, so a later group of a duplicate id wins in both.
template <class F>
void each_group(const kestrix::Mission& m, F&& f) {
  for (std::string_view side : kestrix::SIDES) {
    auto c = m.coalition(side);
    if (!c) continue;
    for (const kestrix::Country& country : c->countries())
      for (const auto& [word, attr] : _CAT_ATTRS)
        for (const kestrix::Group& g : country.groups(word)) f(side, word, g);
  }
}

// The six lookup indices of one report. Zone ids that are no whole number are not entered (no reference,
// read as a whole number, can match them).
struct Indices {
  std::unordered_map<std::int64_t, std::string> gidx;                    // group id -> name
  std::unordered_map<std::int64_t, std::string> uidx_id;                 // unit id -> name
  std::unordered_map<std::string, std::optional<std::int64_t>> uidx_name;  // unit name -> id
  std::unordered_map<std::int64_t, std::string> zidx_id;                 // zone id -> name
  std::unordered_map<std::string, std::optional<std::int64_t>> zidx_name;  // zone name -> id
  std::unordered_set<std::string> res_keys;                              // DEFAULT resource keys
};

Indices _build_indices(const kestrix::Mission& m);

// The counts of what a mission holds, keys in the reply's order.
nlohmann::ordered_json _build_stats(const kestrix::Mission& m, const Indices& idx);

struct MissionFindings : Indices {
  std::string verdict;  // "clean", "warnings", "errors" or "empty_mission"
  std::string theater;
  Issues issues;
  nlohmann::ordered_json stats;
};

// Every check in the report's order, the verdict and the counts; never changes the mission.
MissionFindings compute_findings(const kestrix::Mission& m, double slope_threshold_deg = 10.0);
std::string _verdict(const Issues& issues);

// ---- the text of trigger rules ----
std::string _trunc(const std::string& s, std::size_t n = 60);
std::string _resolve_text(const kestrix::Mission& m, const kestrix::Value* key);
std::vector<kestrix::Value> _ai_pair(const kestrix::Value* ai);
std::string _rg(const Indices& idx, const kestrix::Value* gid);
std::string _ru_id(const Indices& idx, const kestrix::Value* uid);
std::string _rz_id(const Indices& idx, const kestrix::Value* zid);
std::string _pic_secs(const kestrix::Table& act);
// One condition or action line; throws std::runtime_error for a record that is no table or a group
// reference that is no whole number.
std::string _decode_condition(const kestrix::Value& cond, const kestrix::Mission& m, const Indices& idx);
std::string _decode_action(const kestrix::Value& act, const kestrix::Mission& m, const Indices& idx);
std::string _decode_rule(const kestrix::Value& rule, const kestrix::Mission& m, const Indices& idx);

// A value's plain and quoted forms as the report's messages write them.
std::string plain(const kestrix::Value* v);
std::string quoted(const kestrix::Value* v);

// ---- the checks, in the report's order ----
// The records of what the trigger and goal rules name that the mission lacks, from the references the one rule reader
// found missing (`rule_refs::missing`): the triggers', each with its reversed scenery, then the goals'.
Issues _rule_ref_issues(const kestrix::Mission& m, const std::vector<rule_refs::Held>& missing);
// Of those, the scenery destructions compiled with their arguments reversed.
Issues _reversed_scenery(const kestrix::Mission& m);
Issues _check_trigger_sanity(const kestrix::Mission& m);
Issues _check_terrain_placement(const kestrix::Mission& m, double slope_threshold_deg);
Issues _check_route_surface(const kestrix::Mission& m);
Issues _check_routes(const kestrix::Mission& m);
Issues _check_mission_sanity(const kestrix::Mission& m, const Indices& idx);
Issues _check_wp_lock_state(const kestrix::Mission& m);
Issues _check_anchor_reachable(const kestrix::Mission& m);
Issues _check_derived_speed_envelope(const kestrix::Mission& m);
Issues _check_flight_completeness(const kestrix::Mission& m);
Issues _check_mission_briefing(const kestrix::Mission& m);
Issues _check_refuel_compat(const kestrix::Mission& m);
// The sentences of _check_refuel_compat's warning of two support aircraft on one TACAN channel that name the group
// `name`, in the check's order: a tool that makes such a pair says what validate will say of it.
std::vector<std::string> _support_tacan_shared_by(const kestrix::Mission& m, std::string_view name);
Issues _check_human_route_altitude(const kestrix::Mission& m);
Issues _check_off_map(const kestrix::Mission& m);
// Each ship on land, each ground unit at sea and each aircraft of a flight held off water by its ground start on
// water, by the map's one land-and-water reader, unit by unit.
Issues _check_unit_sides(const kestrix::Mission& m);
// Two TACAN beacons of any sides on one channel and band within each other's radio horizon, 4.12 km x (sqrt(h1) +
// sqrt(h2)) with the heights in metres above the sea (a ship at 0 m, any other group at its route's highest
// altitude), where they come nearest along their routes; a pair of support aircraft is the support check's.
Issues _check_beacon_channels(const kestrix::Mission& m);

// ---- beacons ----
// A beacon command a group holds: a TACAN (ActivateBeacon) with its channel, band and callsign, or an ICLS
// (ActivateICLS) with its channel; the unit it is bound to where it names one.
struct Beacon {
  std::string kind;  // "TACAN" or "ICLS"
  std::int64_t channel = 0;
  std::string mode;      // "X" or "Y" for a TACAN, as stored ("X" where none is)
  std::string callsign;  // a TACAN's, where it has one
  std::optional<std::int64_t> unit_id;
  std::optional<std::size_t> waypoint;  // the waypoint whose task list holds it; none for the group's own tasks
  std::size_t task_index = 0;           // its place in that list, from 0
};
// The group's beacon commands, its own tasks first, then its waypoints', in order.
std::vector<Beacon> _beacons(const kestrix::Group& g);
// The unit a beacon command of the group is sent from: the one it names, else the group's lead (none for a group
// without units).
std::optional<std::int64_t> _beacon_unit(const kestrix::Group& g, const Beacon& b);
// A TACAN's channel, band and callsign as the card and the task tools print it: "71X TRU".
std::string _tacan_text(const Beacon& b);

// ---- support aircraft ----
std::optional<std::string> _support_role_via_task(std::optional<std::string_view> airframe);
std::optional<double> _get_support_freq_mhz(const kestrix::Group& g);
std::optional<std::pair<std::int64_t, std::string>> _get_support_tacan(const kestrix::Group& g);
// A flying group's support role, "tanker" or "awacs", by its first unit's airframe (the listed tankers and
// early-warning aircraft, else the type's default task); none for any other group.
std::optional<std::string> _support_role(const kestrix::Group& g);
// The parameters of the group's first forward air controller task (id "FAC", "FAC_AttackGroup", ...), its own
// tasks first, then its waypoints'; null when it holds none.
const kestrix::Table* _fac_task_params(const kestrix::Group& g);

// ---- the tool ----
mcp::json mission_report(SessionManager& pool, mcp::json& p);
void register_(mcp::Server& server, SessionManager& sessions);

}  // namespace wendral::tools::report
