/*
 * Builds the tasks that tie a flight to another group: follow, escort, recovery tanker and big
 * formation. Each builder refuses unknown parameters, reads the named group through named_group
 * and then fills in the stored keys. The last waypoint goes one of two ways: follow and escort use
 * editors_cutoff, which also sets one when the caller gives none, while the other two use
 * stated_cutoff, which stores an index only when one is given. Follow, escort and big formation
 * end by refusing the flight's own group, so errors in other parameters are reported first.
 */
#include "wendral/tasks/builders_escort.h"

#include <array>
#include <string>

#include "wendral/tasks/builder_forms.h"
#include "wendral/tasks/panel_waypoints.h"
#include "wendral/tasks/speed_panels.h"
#include "wendral/tasks/task_lookups.h"
#include "wendral/tasks/task_resolvers.h"
#include "wendral/text/pyfmt.h"
#include "wendral/text/value_text.h"

namespace wendral::task_builders {

namespace td = task_door;
namespace tl = task_lookups;
namespace tr = task_resolvers;
namespace sp = speed_panels;
namespace wr = panel_waypoints;
using json = nlohmann::ordered_json;

namespace {

// The stored y is height and z is the sideways distance: 100 ahead, 20 up and 50 right become x
// 100, y 20, z 50.
json body_frame(const tr::Offset& o) { return json{{"x", o.ahead}, {"y", o.up}, {"z", o.right}}; }

// The caller's last waypoint, or nothing when none was given.
std::optional<json> given_last_waypoint(tl::TaskReads& params) {
  // Turns an explicit null into nothing, so the callers have one case for "not given".
  std::optional<json> given = params.get("last_waypoint");
  if (given && given->is_null()) return std::nullopt;
  return given;
}

// LAST WPT as the editor's panel sets it once the lead is picked, or the caller's own last waypoint.
void editors_cutoff(json& p, tl::TaskReads& params, const kestrix::Mission* mission, const json& lead_id) {
  // The lead stays empty when the id is 0 or a held target, when there is no mission, or when the
  // group is not found. The cutoff helper is called all the same and gets the caller's waypoint,
  // if any.
  std::optional<naming::GroupRecord> lead;
  if (auto id = looked_up(lead_id); id && mission) lead = tl::_group_or_none(mission, json(*id));
  wr::_eds_cutoff(p, lead, given_last_waypoint(params));
}

// A last waypoint that stands only when given: checked against the named group's route.
void stated_cutoff(json& p, tl::TaskReads& params, const kestrix::Mission* mission, const json& lead_id,
                   bool changed_manually) {
  // With no waypoint both flags are false and lastWptIndex is left out. With one, lastWptIndexFlag
  // is true, and the second flag is true only if changed_manually is too.
  std::optional<json> given = given_last_waypoint(params);
  std::optional<json> checked;
  // A group id of 0 is passed when the task names no group or holds a stored target.
  if (given) checked = wr::_last_waypoint(*given, mission, json(looked_up(lead_id).value_or(0)));
  p["lastWptIndexFlag"] = checked.has_value();
  p["lastWptIndexFlagChangedManually"] = changed_manually && checked.has_value();
  if (checked) p["lastWptIndex"] = *checked;
}

struct BigFormation {
  const char* name;
  std::int64_t number;
};
// The order matters: the first entry is the default formation in follow_big_formation, and the
// refusal lists the names in this order.
constexpr std::array<BigFormation, 3> BIG_FORMATIONS = {
    {{"COMBAT_BOX_FOR_OPEN_FORMATION", 18}, {"JAVELIN_DOWN", 16}, {"COMBAT_BOX", 15}}};

// Trims the ends, turns inner spaces into underscores and upper-cases the rest, so " combat box "
// becomes COMBAT_BOX and gives 15. Only names match: the number 15 becomes the text "15" and is
// refused.
std::int64_t big_formation_number(const json& value) {
  std::string key = value.is_string() ? value.get<std::string>() : pyfmt::repr(value);
  const auto b = key.find_first_not_of(" \t\n\r\f\v"), e = key.find_last_not_of(" \t\n\r\f\v");
  key = b == std::string::npos ? "" : key.substr(b, e - b + 1);
  // toupper is undefined for negative values, which a plain char can hold for non-ASCII bytes,
  // hence the cast to unsigned char.
  for (char& c : key) c = c == ' ' ? '_' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  std::string valid;
  // The list of valid names grows as the loop passes each entry, so it is complete when the loop
  // ends without a match.
  for (const auto& f : BIG_FORMATIONS) {
    if (key == f.name) return f.number;
    valid += (valid.empty() ? "" : ", ") + std::string(f.name);
  }
  throw tl::TaskRefusal("Unknown formation_type " + pyfmt::repr(value) + ". Valid: " + valid + ".");
}

// A flight follows or escorts another group, never its own (`lead`, the group named; `task`, the task's name).
void refuse_own_group(const td::BuilderCall& call, const json& lead, std::string_view task, std::string_view verb) {
  const std::optional<std::int64_t> id = looked_up(lead);
  // Nothing is refused when either id is unknown: the lead is 0 or a held target, or the call has
  // no whole-number group id of its own.
  if (!id || !call.group_id || !call.group_id->is_number_integer() || call.group_id->get<std::int64_t>() != *id) return;
  // The group is looked up only to add its name to the message; the refusal stands without it.
  std::optional<naming::GroupRecord> own = call.mission ? tl::_group_or_none(call.mission, json(*id)) : std::nullopt;
  throw tl::TaskRefusal(std::string(task) + " group_id=" + std::to_string(*id) + " is the flight's own group" +
                        (own ? " (" + pyfmt::repr(own->group.name().value_or("")) + ")" : std::string()) +
                        ": a flight cannot " + std::string(verb) +
                        " itself. Give the group_id of the flight it is to fly with.");
}

}  // namespace

td::BuiltTask follow(const td::BuilderCall& call) {
  tl::TaskReads& params = call.params;
  tl::_reject_unsupported_task_params(params, {"group_id", "ahead_m", "up_m", "right_m", "last_waypoint"}, "Follow");
  json lead = named_group(params, call.mission);
  // The three numbers are the default offsets for this task; escort and big formation pass their
  // own.
  json p = {{"pos", body_frame(tr::_follow_offset(params, -200, -200, 0))}, {"groupId", lead}};
  editors_cutoff(p, params, call.mission, lead);
  refuse_own_group(call, lead, "Follow", "follow");
  return plain("Follow", std::move(p));
}

td::BuiltTask escort(const td::BuilderCall& call) {
  tl::TaskReads& params = call.params;
  tl::_reject_unsupported_task_params(
      params, {"group_id", "ahead_m", "up_m", "right_m", "last_waypoint", "max_engage_distance_m", "target_types"},
      "EscortTaskAction");
  json lead = named_group(params, call.mission);
  json pos = body_frame(tr::_follow_offset(params, -200, -100, -500));
  // A whole number of metres, 60000 when not given.
  json distance = tl::_as_number(*params.get("max_engage_distance_m", json(60000)), "max_engage_distance_m", true);
  // "Planes" stays for a missing value, null and an empty list alike; only a list with entries
  // replaces it. The attack builders store "All" in those cases.
  json types = json::array({"Planes"});
  std::optional<json> given = params.get("target_types");
  if (given && !given->is_null()) {
    if (!given->is_array())
      throw tl::TaskRefusal("target_types must be a list of target-category strings, got " + value_text::kind_of(*given) + ".");
    if (!given->empty()) {
      types = json::array();
      for (const json& name : *given) types.push_back(tr::_resolve_target_type(name));
    }
  }
  json p = {{"pos", pos}, {"groupId", lead}, {"engagementDistMax", distance}, {"targetTypes", types}};
  editors_cutoff(p, params, call.mission, lead);
  refuse_own_group(call, lead, "EscortTaskAction", "escort");
  // The stored id is "Escort", while the messages above use the name "EscortTaskAction".
  return plain("Escort", std::move(p));
}

td::BuiltTask recovery_tanker(const td::BuilderCall& call) {
  tl::TaskReads& params = call.params;
  tl::_reject_unsupported_task_params(params, {"group_id", "speed_kmh", "altitude_m", "last_waypoint"},
                                      "RecoveryTanker");
  json carrier = named_group(params, call.mission);
  // The category is checked only for a real id with a mission to look in. A group that is not
  // found has an empty category and is refused like any group that is not a ship.
  if (auto id = looked_up(carrier); id && call.mission) {
    std::optional<naming::GroupRecord> g = tl::_group_or_none(call.mission, json(*id));
    const std::string category = g ? tl::_group_category(*g) : std::string();
    if (category != "ship")
      throw tl::TaskRefusal("RecoveryTanker group_id=" + std::to_string(*id) +
                            " must reference a ship/carrier group (got category " + pyfmt::repr(category) + ").");
  }

  // The default is the panel's for the tanker itself, worked out whether or not a speed is given.
  const double default_kmh = *sp::_orbit_default_kmh(call.mission, call.group_id, sp::_RECOVERY_TANKER_FALLBACK_KMH);
  const bool speed_given = params.contains("speed_kmh");
  json kmh = tl::_as_number(speed_given ? params.at("speed_kmh") : json(default_kmh), "speed_kmh");
  // Only a speed from the caller goes through the airframe check; the panel's default is used as
  // it is.
  if (speed_given) kmh = sp::_airframe_speed("speed_kmh", kmh, call.mission, call.group_id, true);

  td::BuiltTask out;
  const bool altitude_given = params.contains("altitude_m");
  // The altitude is chosen in order: the caller's, then the panel's, then this fallback. The
  // warning is set only when the fallback is used because the ground height is unknown.
  double altitude = sp::_RECOVERY_TANKER_FALLBACK_ALTITUDE_M;
  if (altitude_given) {
    altitude = tl::_as_number(params.at("altitude_m"), "altitude_m").get<double>();
  } else {
    auto [panel, unknown_ground] = sp::_panel_altitude(call.mission, call.group_id);
    if (panel) altitude = *panel;
    else if (unknown_ground)
      out.altitude_warning = sp::_ground_unknown_note(*unknown_ground, altitude, "altitude_m");
  }

  // The speed is given in km/h and stored in metres per second: 360 becomes 100.
  json p = {{"groupId", carrier},
            {"speed", kmh.get<double>() / 3.6},
            {"speedEdited", true},
            {"altitude", altitude},
            {"altitudeEdited", true},
            {"targetTypes", json::array({"Ships"})}};
  stated_cutoff(p, params, call.mission, carrier, true);
  // Both edited flags start as true and are settled here by whether the caller gave the speed and
  // the altitude, so these calls must follow the building of p.
  sp::_speed_edited_only_when_given(p, speed_given);
  sp::_speed_edited_only_when_given(p, altitude_given, "altitudeEdited");
  // The task is put into the existing out, which may already carry the altitude warning; returning
  // plain's result would lose it.
  out.task = json{{"id", "RecoveryTanker"}, {"params", std::move(p)}};
  return out;
}

td::BuiltTask follow_big_formation(const td::BuilderCall& call) {
  tl::TaskReads& params = call.params;
  tl::_reject_unsupported_task_params(params,
                                      {"group_id", "ahead_m", "up_m", "right_m", "last_waypoint", "formation_type",
                                       "pos_in_box", "pos_in_group", "pos_in_wing"},
                                      "WWIIFollowBigFormation");
  json lead = named_group(params, call.mission);
  json pos = body_frame(tr::_follow_offset(params, 0, 0, 0));
  // Missing and null both leave the first table entry, 18.
  std::int64_t formation = BIG_FORMATIONS.front().number;
  if (std::optional<json> given = params.get("formation_type"); given && !given->is_null())
    formation = big_formation_number(*given);
  // Built apart and copied in at the end: ordered_json keeps insertion order, so the last-waypoint
  // keys come after the three position keys.
  json cutoff = json::object();
  stated_cutoff(cutoff, params, call.mission, lead, false);
  json p = {{"pos", pos}, {"groupId", lead}, {"formationType", formation}};
  // In each pair the first name is the caller's parameter and the second the stored key. All three
  // are whole numbers, 0 when not given, and are always written.
  for (const auto& [key, stored] : {std::pair{"pos_in_box", "posInBox"}, {"pos_in_group", "posInGroup"},
                                    {"pos_in_wing", "posInWing"}})
    p[stored] = tl::_as_number(*params.get(key, json(0)), key, true);
  for (auto& [k, v] : cutoff.items()) p[k] = v;
  refuse_own_group(call, lead, "WWIIFollowBigFormation", "follow");
  // The stored id is without the "WWII" that the caller's task name and the messages carry.
  return plain("FollowBigFormation", std::move(p));
}

const std::vector<BuilderRow>& ESCORT_BUILDERS() {
  // Built once and shared by every caller; each row lists the names that lead to one builder.
  static const std::vector<BuilderRow> rows = {
      {{"follow"}, follow},
      {{"escort", "escorttaskaction"}, escort},
      {{"recoverytanker"}, recovery_tanker},
      {{"wwiifollowbigformation", "followbigformation", "wwiifollow"}, follow_big_formation},
  };
  return rows;
}

}  // namespace wendral::task_builders
