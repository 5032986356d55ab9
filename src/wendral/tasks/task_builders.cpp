/*
 * Turns a caller's task type and parameters into the task or command tables stored in a mission.
 * BUILDERS gathers the builders defined here, one generated from each option row, and those of the
 * other builder groups; install registers them under all their spellings. A builder reads its
 * parameters through call.params, uses the mission and group for defaults and checks where they
 * are present, and returns a BuiltTask or throws a refusal. ControlledTask goes back through
 * td::_build_task for the task it wraps, so it relies on the same registration. Warnings travel in
 * separate fields of the BuiltTask, outside the task table.
 */
#include "wendral/tasks/task_builders.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string>

#include "wendral/boundary/param_kinds.h"
#include "wendral/install/dcs_task_filter.h"
#include "wendral/tasks/builder_forms.h"
#include "wendral/tasks/builders_beacon.h"
#include "wendral/tasks/builders_escort.h"
#include "wendral/tasks/builders_fac.h"
#include "wendral/tasks/builders_script.h"
#include "wendral/tasks/builders_attack.h"
#include "wendral/tasks/builders_runs.h"
#include "wendral/tasks/builders_transport.h"
#include "wendral/tasks/ed_actions.h"
#include "wendral/tasks/ed_formations.h"
#include "wendral/tasks/speed_panels.h"
#include "wendral/tasks/task_lookups.h"
#include "wendral/tasks/task_panels.h"
#include "wendral/tasks/task_resolvers.h"
#include "wendral/tasks/panel_waypoints.h"
#include "wendral/text/pyfmt.h"

namespace wendral::task_builders {

namespace td = task_door;
namespace tl = task_lookups;
namespace pk = param_kinds;
namespace sp = speed_panels;
namespace wr = panel_waypoints;
using json = nlohmann::ordered_json;

namespace {

std::string joined(const std::vector<std::string>& names, std::string_view sep) {
  std::string out;
  for (const auto& n : names) out += (out.empty() ? "" : std::string(sep)) + n;
  return out;
}

// ---- ControlledTask ----

const std::set<std::string> CONTROLLED_TASK_PARAMS = {
    "inner_params",  "inner_task_type",       "start_after_s", "start_flag_value", "start_if_flag",   "start_if_lua",
    "start_probability", "stop_after_duration_s", "stop_after_s",  "stop_flag_value",  "stop_if_flag", "stop_if_lua"};

// The wrapped task's parameters: empty when not given, else they must be an object.
json _inner_params_of(tl::TaskReads& params) {
  std::optional<json> value = params.get("inner_params");
  if (!value || value->is_null()) return json::object();
  if (value->is_object()) return *value;
  throw pk::WrongKind(
      "inner_params must be the wrapped task's parameters, given as an object (for example {\"altitude_m\": 6000}), "
      "not " + pyfmt::repr(*value) + ". " + pk::nothing_was(),
      "inner_params", *value, std::nullopt);
}

// ---- Orbit ----

const std::map<std::string, std::string> _ORBIT_PATTERNS = {
    {"racetrack", "Race-Track"}, {"circle", "Circle"}, {"anchored", "Anchored"}};

// These two texts go into pattern_source, telling the caller which rule chose the pattern when
// none was given.
const char* const FOLLOWS_SOURCE = "ED's default: a waypoint follows this one";
const char* const LAST_SOURCE = "ED's default: nothing follows this waypoint, so a race-track has no second end";

// Drops case, hyphens, underscores and spaces, so "Race-Track", "race_track" and "RACE TRACK" all
// become "racetrack". A value that is not text goes through its printed form, so 5 becomes "5" and
// ends in the unknown pattern refusal.
std::string pattern_key(const json& value) {
  std::string text = value.is_string() ? value.get<std::string>() : pyfmt::repr(value);
  std::string key;
  for (char c : text)
    if (c != '-' && c != '_' && c != ' ') key += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return key;
}

// A switch command: `value` alone, on by default.
td::BuiltTask switch_command(const td::BuilderCall& call, const char* task_name, const char* action_id) {
  tl::_reject_unsupported_task_params(call.params, {"value"}, task_name);
  return command(action_id, json{{"value", tl::_as_boolean(*call.params.get("value", json(true)), "value")}});
}

// ---- Options ----

using Members = std::vector<std::pair<std::int64_t, std::string>>;

// All numbered options share one command id, and the number in "name" tells them apart.
// ALARM_STATE with value 2 is stored as name 9, value 2.
td::BuiltTask option(std::int64_t number, json value) {
  return command("Option", json{{"name", number}, {"value", std::move(value)}});
}

// How an option's `value` is held before the editor's declaration or the fallback sees it.
enum class Rule { PassThrough, Boolean, Members, Reaction, OutOfAmmo, Disperse, WholeNumber, RadioUsage, Command };

// One option or switch as data. `spellings` become the registered type names, `class_name` is used
// in messages, and `members` is filled for the rules that accept a fixed set of numbers.
struct OptionRow {
  std::vector<std::string_view> spellings;
  const char* editor_option;  // the editor's option name, or the command's id
  std::int64_t number;
  const char* class_name;
  Rule rule;
  json fallback;  // the value the fallback stores when none is given
  Members members;
};

// The numbers run from 0 to 4 without a gap. build_option tests that range with literal bounds
// rather than against this table, so a new entry here needs those bounds changed too.
const Members REACTION = {{0, "NoReaction"}, {1, "PassiveDefense"}, {2, "EvadeFire"}, {3, "ByPassAndEscape"},
                          {4, "AllowAbortMission"}};
// The groups are sums of their parts: Rockets 30720 is 4096 + 2048 + 8192 + 16384, and Missiles
// 268402688 is ASM 4161536 + AAM 264241152. The value of All does not fit a signed 32-bit integer,
// which is why Members holds 64-bit numbers.
const Members OUT_OF_AMMO = {
    {0, "NoWeapon"},        {4294967295, "All"},     {805339120, "Unguided"},     {805306368, "Cannon"},
    {30720, "Rockets"},     {4096, "SmokeRockets"},  {2048, "LightRockets"},      {8192, "CandleRockets"},
    {16384, "HeavyRockets"}, {2032, "Bombs"},        {240, "IronBombs"},          {768, "ClusterBombs"},
    {1024, "CandleBombs"},  {268402702, "Guided"},   {14, "GuidedBombs"},         {268402688, "Missiles"},
    {4161536, "ASM"},       {131072, "ATGM"},        {1835008, "StandardASM"},    {32768, "ARM"},
    {65536, "Antiship"},    {2097152, "CruiseMissile"}, {264241152, "AAM"},       {4194304, "SR_AAM"},
    {8388608, "MR_AAM"},    {16777216, "LR_AAM"}};

// The rows live in a static vector that is not changed after it is built. BUILDERS keeps
// references to them, so returning the vector by value would leave those references dangling. The
// radio usage rows have an empty editor option name and the Command rows a number of 0, because
// build_option branches off before it would use either.
const std::vector<OptionRow>& OPTIONS() {
  static const std::vector<OptionRow> rows = {
      {{"roe", "optroe"}, "ROE", 0, "OptROE", Rule::PassThrough, 0, {}},
      {{"reactiononthreat", "reaction", "optreact"}, "REACTION_ON_THREAT", 1, "OptReactOnThreat", Rule::Reaction, 0,
       REACTION},
      {{"alarmstate", "optalarm"}, "ALARM_STATE", 9, "OptAlarmState", Rule::PassThrough, 0, {}},
      {{"optrtbonbingofuel", "rtbonbingofuel", "rtbbingo"}, "RTB_ON_BINGO", 6, "OptRTBOnBingoFuel", Rule::PassThrough,
       true, {}},
      {{"optrtbonoutofammo", "rtbonoutofammo", "rtboutofammo"}, "RTB_ON_OUT_OF_AMMO", 10, "OptRTBOnOutOfAmmo",
       Rule::OutOfAmmo, 4294967295, OUT_OF_AMMO},
      {{"optradarusing", "radarusing"}, "RADAR_USING", 3, "OptRadarUsing", Rule::Members, 3,
       {{0, "NeverUse"}, {1, "UseForAttackOnly"}, {2, "UseForSearchIfRequired"}, {3, "UseForContinuousSearch"}}},
      {{"optecmusing", "ecmusing"}, "ECM_USING", 13, "OptECMUsing", Rule::Members, 1,
       {{0, "NeverUse"}, {1, "UseIfOnlyLockByRadar"}, {2, "UseIfDetectedLockByRadar"}, {3, "AlwaysUse"}}},
      {{"optaamissileattackrange", "aamissileattackrange", "aamissilerange"}, "MISSILE_ATTACK", 18,
       "OptAAMissileAttackRange", Rule::Members, 3,
       {{0, "MaxRange"}, {1, "NoEscRange"}, {2, "HalfWayRMaxNoEsc"}, {3, "TargetThreatEst"}, {4, "RandomRange"}}},
      {{"optrestricttargets", "restricttargets"}, "RESTRICT_TARGET", 28, "OptRestrictTargets", Rule::Members, 0,
       {{0, "AllUnits"}, {1, "AirUnitsOnly"}, {2, "GroundUnitsOnly"}}},
      {{"optchaffflareusing", "chaffflareusing", "chaffflare"}, "FLARE_USING", 4, "OptChaffFlareUsing", Rule::Members,
       2, {{0, "NeverUse"}, {1, "UseAgainstFiredMissile"}, {2, "UseWhenFlyingInSAMWEZ"}, {3, "UseWhenFlyingNearEnemies"}}},
      {{"optrestrictairtoairattack", "restrictairtoair", "restrictaa"}, "PROHIBIT_AA", 14, "OptRestrictAirToAirAttack",
       Rule::Boolean, true, {}},
      {{"optrestrictairtoground", "restrictairtoground", "restrictag"}, "PROHIBIT_AG", 17, "OptRestrictAirToGround",
       Rule::Boolean, true, {}},
      {{"optrestrictafterburner", "restrictafterburner", "noafterburner"}, "PROHIBIT_AB", 16,
       "OptRestrictAfterburner", Rule::Boolean, true, {}},
      {{"optjettisonemptytanks", "jettisonemptytanks"}, "JETT_TANKS_IF_EMPTY", 25, "OptJettisonEmptyTanks",
       Rule::Boolean, true, {}},
      {{"optengageairweapons", "engageairweapons"}, "ENGAGE_AIR_WEAPONS", 20, "OptEngageAirWeapons", Rule::Boolean,
       true, {}},
      {{"optdisparseunderfire", "disparseunderfire", "disperseunderfire"}, "DISPERSE_ON_ATTACK", 8,
       "OptDisparseUnderFire", Rule::Disperse, 600, {}},
      {{"optradiosilence", "radiosilence"}, "SILENCE", 7, "OptRadioSilence", Rule::Boolean, true, {}},
      {{"optrestrictjettison", "restrictjettison"}, "PROHIBIT_JETT", 15, "OptRestrictJettison", Rule::Boolean, true,
       {}},
      {{"optnoreportwaypointpass", "noreportwaypointpass", "noreportwppass"}, "PROHIBIT_WP_PASS_REPORT", 19,
       "OptNoReportWaypointPass", Rule::Boolean, true, {}},
      {{"optinterceptionrange", "interceptionrange"}, "AIRCRAFT_INTERCEPT_RANGE", 24, "OptInterceptionRange",
       Rule::WholeNumber, 100, {}},
      {{"optradiousagecontact", "radiousagecontact"}, "", 21, "OptRadioUsageContact", Rule::RadioUsage, nullptr, {}},
      {{"optradiousageengage", "radiousageengage"}, "", 22, "OptRadioUsageEngage", Rule::RadioUsage, nullptr, {}},
      {{"optradiousagekill", "radiousagekill"}, "", 23, "OptRadioUsageKill", Rule::RadioUsage, nullptr, {}},
      {{"invisible", "setinvisible"}, "SetInvisible", 0, "SetInvisibleCommand", Rule::Command, true, {}},
      {{"immortal", "setimmortal"}, "SetImmortal", 0, "SetImmortalCommand", Rule::Command, true, {}},
  };
  return rows;
}

// Sorts a copy by number for messages, giving text such as "0=NoReaction, 1=PassiveDefense".
std::string member_list(const Members& members) {
  Members sorted = members;
  std::sort(sorted.begin(), sorted.end());
  std::string out;
  for (const auto& [n, name] : sorted) out += (out.empty() ? "" : ", ") + std::to_string(n) + "=" + name;
  return out;
}

// Builds an option in three stages: the row's rule checks or converts the value, the editor's
// declaration gets the first chance to build the task, and the row's own number and fallback are
// used if that yields nothing. Command and RadioUsage rows leave before the first stage.
td::BuiltTask build_option(const OptionRow& row, const td::BuilderCall& call) {
  tl::TaskReads& params = call.params;
  // These rows are commands of their own, not numbered options, so they are built before the
  // editor's table is required and work without it.
  if (row.rule == Rule::Command)
    return command(row.editor_option,
                   json{{"value", tl::_as_boolean(*params.get("value", json(true)), "value")}});
  // An option's value is held to the editor's declaration of it: without the editor's table none is built.
  dcs_task_filter::require_db();
  // Must stay ahead of the editor lookup below, since these rows have no editor option name to
  // look up.
  if (row.rule == Rule::RadioUsage)
    return td::BuiltTask{task_resolvers::_radio_usage(row.number, row.class_name, params)};

  std::optional<json> value = params.get("value");  // nothing: not given
  switch (row.rule) {
    case Rule::Boolean:
      if (value) value = tl::_as_boolean(*value, "value");
      break;
    case Rule::Members:
      // Text is passed on as it is, so the editor's step sees the name the caller wrote; other
      // values are resolved against the member table first.
      if (value && !value->is_string())
        value = task_resolvers::_option_enum_value(params, row.members, row.class_name, row.fallback.get<std::int64_t>());
      break;
    case Rule::Disperse:
      // The type is checked here but the range is not: the limits in the message are not tested by
      // this condition.
      if (value && (value->is_boolean() || !value->is_number()))
        throw tl::TaskRefusal(
            "OptDisparseUnderFire takes a time in seconds (0 to 250000; the editor's default is 600), not " +
            pyfmt::repr(*value) + ".");
      break;
    case Rule::WholeNumber:
      // An absent value stays absent, which lets the next step tell "not given" from a given
      // number.
      if (value) value = tl::_as_number(*value, "value", true);
      break;
    default:
      break;
  }
  std::optional<json> to_editor = value;
  // Out of ammo is the one rule that puts its fallback in before the editor's step. For the others
  // an absent value reaches that step as absent.
  if (row.rule == Rule::OutOfAmmo && !to_editor) to_editor = row.fallback;
  // A task built from the editor's declaration is final. The code below runs when this returns
  // nothing.
  if (auto eds = task_resolvers::_as_eds_option(row.editor_option, to_editor, call.mission, call.group_id))
    return td::BuiltTask{std::move(*eds)};

  if (row.rule == Rule::OutOfAmmo)
    return option(row.number, task_resolvers::_option_enum_value(params, row.members, row.class_name,
                                                                 row.fallback.get<std::int64_t>()));
  if (row.rule == Rule::Reaction) {
    // No value means 0, NoReaction. That passes the range test, so `value` is always set when the
    // message dereferences it.
    std::optional<std::int64_t> n = value ? tl::whole_form(*value) : std::optional<std::int64_t>(0);
    if (!n || *n < 0 || *n > 4)
      throw tl::TaskRefusal(std::string(row.class_name) + " value " + pyfmt::repr(*value) +
                            " is invalid. Valid values: " + member_list(row.members) + ".");
    return option(row.number, *n);
  }
  // Reached by the remaining rules. Interception range with no value stores name 24, value 100.
  return option(row.number, value ? *value : row.fallback);
}

}  // namespace

// Wraps another task with start and stop conditions. The inner task is built first and moved into
// the wrapper, then the conditions are applied to the finished wrapper.
td::BuiltTask controlled_task(const td::BuilderCall& call) {
  tl::TaskReads& params = call.params;
  tl::_reject_unsupported_task_params(params, CONTROLLED_TASK_PARAMS, "ControlledTask");
  std::optional<json> inner_type = params.get("inner_task_type");
  // Absent, null and empty text are treated alike, as no type given.
  if (!inner_type || inner_type->is_null() || (inner_type->is_string() && inner_type->get<std::string>().empty()))
    throw tl::TaskRefusal("ControlledTask requires an 'inner_task_type' (the task to wrap).");
  const std::string type = inner_type->is_string() ? inner_type->get<std::string>() : pyfmt::repr(*inner_type);
  // Compared after normalising, so another spelling of the same type name cannot get round the ban
  // on nesting.
  if (td::_normalised_type(type) == "controlledtask")
    throw tl::TaskRefusal(
        "ControlledTask cannot wrap another ControlledTask. Wrap a concrete task (e.g. Orbit, AttackGroup, Land).");
  json inner_params = _inner_params_of(params);

  td::BuiltTask inner;
  try {
    // Built as a task without route context: nothing is said of a following waypoint or the altitude.
    inner = td::_build_task(type, inner_params, call.mission, call.group_id, std::nullopt, call.waypoint_xy);
  } catch (const Refusal& e) {
    // Only the refusal for an unknown type is reworded to name inner_task_type; other refusals
    // from the inner builder pass through. The two are told apart by the whole message text, so
    // unknown_action_message must keep giving exactly the text that is thrown.
    if (std::string_view(e.what()) != ed_actions::unknown_action_message(type)) throw;
    throw tl::TaskRefusal("inner_task_type " + pyfmt::quoted_given(type) + " is not a task type. Supported: " +
                          joined(ed_actions::supported_names(), ", ") + ". " + pk::nothing_was());
  }

  td::BuiltTask out;
  out.task = json{{"id", "ControlledTask"}, {"params", {{"task", std::move(inner.task)}}}};
  // Of the inner task's notes, the altitude warning is the one carried over. The inner
  // pattern_source and pattern_warning are not copied.
  out.altitude_warning = inner.altitude_warning;
  // A wrapper without any condition is refused rather than written, since it would act as the bare
  // inner task.
  if (!task_resolvers::_apply_controlled_conditions(out.task, params, call.mission))
    throw tl::TaskRefusal(
        "ControlledTask needs at least one start/stop condition (start_after_s, start_if_flag, start_probability, "
        "start_if_lua, stop_after_s, stop_after_duration_s, stop_if_flag, stop_if_lua). With none it is just the "
        "inner task -- add that directly.");
  return out;
}

// Settles altitude, speed and pattern in turn, each from the caller if given and otherwise from
// the panel's default. The edited marks record which of altitude and speed came from the caller.
td::BuiltTask orbit(const td::BuilderCall& call) {
  tl::TaskReads& params = call.params;
  td::BuiltTask out;

  const bool altitude_given = params.contains("altitude_m");
  json altitude;
  if (altitude_given) {
    altitude = tl::_as_number(params.at("altitude_m"), "altitude_m");
  } else {
    // Without a panel altitude 4000 m is written. The warning is added only when the cause is
    // unknown ground under the waypoint; a missing group or context gives the same 4000 m without
    // one.
    auto [panel, unknown_ground] = sp::_panel_altitude(call.mission, call.group_id);
    if (panel) {
      altitude = *panel;
    } else {
      altitude = sp::_ORBIT_FALLBACK_ALTITUDE_M;
      if (unknown_ground)
        out.altitude_warning = sp::_ground_unknown_note(*unknown_ground, sp::_ORBIT_FALLBACK_ALTITUDE_M, "altitude_m");
    }
  }

  std::optional<json> given_speed = params.get("speed_kmh");
  const bool speed_given = params.contains("speed_kmh");
  // Called with its default fallback of 600 km/h, _orbit_default_kmh always returns a value here,
  // so the dereference holds.
  json speed = speed_given ? *given_speed : json(*sp::_orbit_default_kmh(call.mission, call.group_id));
  speed = tl::_as_number(speed, "speed_kmh");
  // Only a caller's speed is held to the airframe's range. It is checked in km/h, after conversion
  // to a number and before the change to m/s.
  if (speed_given) speed = sp::_airframe_speed("speed_kmh", speed, call.mission, call.group_id, true);

  // has_following_waypoint has three states. Comparing with false makes "not known" count as true,
  // so a wrapped orbit, which is built without route context, defaults to Race-Track.
  const bool race_track_default = call.has_following_waypoint != false;
  std::string pattern;
  std::optional<json> given_pattern = params.get("pattern");
  if (given_pattern && !given_pattern->is_null()) {
    auto it = _ORBIT_PATTERNS.find(pattern_key(*given_pattern));
    if (it == _ORBIT_PATTERNS.end())
      throw tl::TaskRefusal("Unknown orbit pattern " + pyfmt::repr(*given_pattern) +
                            ". DCS offers exactly three: 'Race-Track', 'Circle', 'Anchored'. Omit `pattern` to let "
                            "the editor's own rule choose -- Race-Track when a waypoint follows this one, Circle "
                            "when none does.");
    pattern = it->second;
    out.pattern_source = "caller";
  } else {
    pattern = race_track_default ? "Race-Track" : "Circle";
    out.pattern_source = race_track_default ? FOLLOWS_SOURCE : LAST_SOURCE;
  }

  // Speed is stored in m/s: 600 km/h becomes about 166.67. speedEdited is written up front and
  // taken out again on the next line when the speed was a default.
  json p = {{"altitude", altitude}, {"pattern", pattern}, {"speed", speed.get<double>() / 3.6}, {"speedEdited", true}};
  sp::_speed_edited_only_when_given(p, speed_given);
  sp::_speed_edited_only_when_given(p, altitude_given, "altitudeEdited");
  out.task = json{{"id", "Orbit"}, {"params", std::move(p)}};

  // Can only happen with a caller's pattern, as the default is Circle in this case. An Orbit is
  // written with a warning, whereas _barcap_pattern refuses the same choice for a Barcap.
  if (pattern == "Race-Track" && call.has_following_waypoint == false)
    out.pattern_warning =
        "Race-Track was asked for on a waypoint with nothing after it. A race-track needs two ends and DCS's editor "
        "does not offer the pattern here (me_action_edit_panel.lua:985); ED's own missions contain no such orbit in "
        "144. Written as asked -- add a waypoint after this one, or use Circle or Anchored.";
  return out;
}

// templateId is always written, even when the caller gives no template; a given one is first
// resolved against the mission.
td::BuiltTask hold(const td::BuilderCall& call) {
  std::string template_id;
  if (std::optional<json> given = call.params.get("template_id"))
    template_id = task_resolvers::_hold_template(call.mission, *given);
  return plain("Hold", json{{"templateId", template_id}});
}

td::BuiltTask go_to_waypoint(const td::BuilderCall& call) {
  tl::TaskReads& params = call.params;
  std::optional<json> from = wr::_from_own_waypoint("from_index", params.get("from_index"));
  // to_index wins when both names are present. From here on the value is checked and reported as
  // to_index, even if it arrived as waypoint_index.
  std::optional<json> to = params.contains("to_index") ? params.get("to_index") : params.get("waypoint_index");
  if (to) {
    to = wr::_route_waypoint("to_index", *to, call.mission, call.group_id);
  } else if (call.mission) {
    // A missing target is refused only when there is a mission. Without one the task is built with
    // no nWaypointIndx.
    throw tl::TaskRefusal(task_panels::_missing_target_message("GoToWaypoint", {"to_index"},
                                                               {{"to_index", "waypoint number"}}));
  }
  json p = json::object();
  // Null and 0 are treated like an absent index, and the key is left out of the task.
  auto written = [](const std::optional<json>& v) { return v && !v->is_null() && *v != 0; };
  if (written(from)) p["fromWaypointIndex"] = *from;
  if (written(to)) p["nWaypointIndx"] = *to;
  return plain("GoToWaypoint", std::move(p));
}

namespace {

// The network number of the first EPLRS action standing in the task lists of the group's route.
std::optional<std::int64_t> route_eplrs_number(const kestrix::Table* group) {
  // Steps into a subtable and gives null for a null table, an absent key or a value that is not a
  // table. This lets the lookups below be chained without a check at each level.
  auto sub = [](const kestrix::Table* t, std::string_view key) -> const kestrix::Table* {
    const kestrix::Value* v = t ? t->find(key) : nullptr;
    return v ? v->table() : nullptr;
  };
  const kestrix::Table* route = sub(group, "route");
  for (const kestrix::Value& point : kestrix::_lua_list(route ? route->find("points") : nullptr)) {
    // The path followed is route, points, task, params, tasks, then params and action of each
    // entry. An incomplete entry is passed over.
    const kestrix::Table* combo = sub(sub(point.table(), "task"), "params");
    for (const kestrix::Value& t : kestrix::_lua_list(combo ? combo->find("tasks") : nullptr)) {
      const kestrix::Table* action = sub(sub(t.table(), "params"), "action");
      const kestrix::Value* id = action ? action->find("id") : nullptr;
      if (!id || !id->if_text() || *id->if_text() != "EPLRS") continue;
      const kestrix::Table* p = sub(action, "params");
      // The search ends at the first EPLRS action even if it stores no number, so a later one in
      // the route is not consulted.
      return kestrix::whole_number(p ? p->find("groupId") : nullptr);
    }
  }
  return std::nullopt;
}

}  // namespace

// The number comes from the first source that has one: the caller's group_id, an EPLRS action
// already in the group's route, a new number from new_eplrs_id, and finally 1. The mission is
// consulted only when the caller gave no number.
td::BuiltTask eplrs(const td::BuilderCall& call) {
  tl::TaskReads& params = call.params;
  json number = 1;
  if (params.contains("group_id")) {
    number = tl::_as_number(params.at("group_id"), "group_id", true);
  } else if (call.mission && call.group_id) {
    if (auto g = tl::_group_or_none(call.mission, *call.group_id)) {
      // A route action that stores no number counts as none: the side's lowest free number is taken.
      std::optional<std::int64_t> n = route_eplrs_number(g->group.node().get());
      if (!n) n = naming::new_eplrs_id(*call.mission, g->group.node().get(), g->category);
      // If no new number is returned, the initial 1 stays.
      if (n) number = *n;
    }
  }
  return command("EPLRS", json{{"value", true}, {"groupId", number}});
}

td::BuiltTask smoke_command(const td::BuilderCall& call) { return switch_command(call, "SmokeCommand", "SMOKE_ON_OFF"); }

td::BuiltTask set_unlimited_fuel_command(const td::BuilderCall& call) {
  return switch_command(call, "SetUnlimitedFuelCommand", "SetUnlimitedFuel");
}

// Both ends have defaults that depend on whether the command is being placed on a known waypoint,
// so the context is read before either is resolved.
td::BuiltTask switch_waypoint(const td::BuilderCall& call) {
  tl::TaskReads& params = call.params;
  tl::_reject_unsupported_task_params(params, {"from_waypoint", "to_waypoint"}, "SwitchWaypoint");
  const wr::ActionsWaypoint own = wr::actions_waypoint();
  std::optional<json> from = wr::_from_own_waypoint("from_waypoint", params.get("from_waypoint"));
  // Outside a waypoint context the starting point defaults to 1. Inside one, an empty result stays
  // empty and the key is dropped below.
  if (!from && !own.context) from = 1;
  // Without a target, _switch_to_default picks one from the context, mission and group.
  json to = params.get("to_waypoint")
                ? wr::_route_waypoint("to_waypoint", params.at("to_waypoint"), call.mission, call.group_id)
                : json(wr::_switch_to_default(own, call.mission, call.group_id));
  json p = {{"goToWaypointIndex", to}, {"fromWaypointIndex", from ? *from : json(nullptr)}};
  // `from` can be empty here only inside a context, because the line above the target lookup fills
  // it in otherwise. The null placed in the table for an empty `from` is therefore always removed
  // again.
  if (!from && own.context) p.erase("fromWaypointIndex");
  return command("SwitchWaypoint", std::move(p));
}

// Takes no parameters, so anything the caller passes is reported instead of being dropped
// silently.
td::BuiltTask start_command(const td::BuilderCall& call) {
  tl::_reject_unsupported_task_params(call.params, {}, "StartCommand");
  return command("Start", json::object());
}

namespace {

// The radio's frequency (in Hz, the megahertz figure times a million, not rounded), modulation and power.
json radio_setting(tl::TaskReads& params) {
  json mhz = tl::_as_number(*params.get("frequency_mhz", json(131)), "frequency_mhz");
  // Whole megahertz stay an integer, so 131 becomes 131000000. A fraction is multiplied as a
  // double, so 251.5 becomes 251500000.0.
  json hz = mhz.is_number_integer() ? json(mhz.get<std::int64_t>() * 1000000) : json(mhz.get<double>() * 1000000);
  // Only the exact text "FM" gives 1; any other value gives 0, as does leaving it out.
  const int modulation = *params.get("modulation", json("AM")) == "FM" ? 1 : 0;
  json power = tl::_as_number(*params.get("power", json(10)), "power");
  return json{{"modulation", modulation}, {"frequency", hz}, {"power", power}};
}

}  // namespace

td::BuiltTask set_frequency(const td::BuilderCall& call) { return command("SetFrequency", radio_setting(call.params)); }

// SetFrequency's settings plus a unit. unitId is written only when there is both a unit_id and a
// mission to look it up in.
td::BuiltTask set_frequency_for_unit(const td::BuilderCall& call) {
  tl::TaskReads& params = call.params;
  tl::_reject_unsupported_task_params(params, {"frequency_mhz", "modulation", "power", "unit_id"},
                                      "SetFrequencyForUnitCommand");
  json p = radio_setting(params);
  if (params.contains("unit_id") && call.mission) {
    json id = tl::_as_number(params.at("unit_id"), "unit_id", true);
    // Validation comes before the lookup, so a bad id is reported rather than ending in a command
    // without a unit.
    tl::_validate_attack_target_unit(*call.mission, id);
    // A held target is written as given. Any other id is searched for across the mission, and the
    // id stored on the unit found is the one written.
    if (tl::is_held_target(id)) p["unitId"] = id;
    else if (auto found = tl::unit_anywhere(*call.mission, id.get<std::int64_t>()))
      if (auto uid = found->unit.id()) p["unitId"] = *uid;
  }
  return command("SetFrequencyForUnit", std::move(p));
}

td::BuiltTask stop_transmission(const td::BuilderCall& call) {
  tl::_reject_unsupported_task_params(call.params, {}, "StopTransmission");
  return command("StopTransmission", json::object());
}

td::BuiltTask opt_formation(const td::BuilderCall& call) {
  std::optional<json> formation = call.params.get("formation");
  // Text made only of spaces, tabs or line breaks counts as missing, like a value that is not
  // text.
  const bool usable = formation && formation->is_string() &&
                      formation->get<std::string>().find_first_not_of(" \t\n\r") != std::string::npos;
  if (!usable) {
    std::vector<std::string> names;
    // The names come from the formation table and are sorted for the message, so the list follows
    // the table when it changes.
    for (const auto& f : ed_formations::FORMATIONS()) names.push_back(f.name);
    std::sort(names.begin(), names.end());
    throw tl::TaskRefusal("OptFormation requires a non-empty 'formation' string param. Valid formations: " +
                          joined(names, ", ") + ".");
  }
  // The group test needs both a mission and a group id; without them the formation is resolved
  // without checking who will fly it.
  if (call.mission && call.group_id) {
    auto g = tl::_group_or_none(call.mission, *call.group_id);
    if (!g)
      throw tl::TaskRefusal("group_id " + pyfmt::repr(*call.group_id) +
                            " is not a group in this mission; list_groups lists them.");
    const std::string category = tl::_group_category(*g);
    if (category != "plane" && category != "helicopter")
      throw tl::TaskRefusal("OptFormation applies only to flying groups (plane/helicopter); group " +
                            pyfmt::repr(*call.group_id) + " is a " + category + " group.");
  }
  return td::BuiltTask{task_resolvers::_resolve_formation(formation->get<std::string>())};
}

namespace {

// A beacon command bound to its unit, with the caller's name when one was given, and its unit-0 warning.
td::BuiltTask beacon(const char* id, json p, const td::BuilderCall& call) {
  p["unitId"] = task_resolvers::_bound_unit_id(call.mission, call.group_id, call.params);
  std::optional<json> name = call.params.get("name");
  if (name && !name->is_null()) p["name"] = *name;
  td::BuiltTask out = command(id, std::move(p));
  // The warning is worked out from the finished command, so this must come after the unit id is
  // set and the command is built.
  out.inert_unit_warning = task_resolvers::_inert_unit_warning(out.task);
  return out;
}

}  // namespace

// The type number is fixed, and the channel is a whole number that defaults to 1. The unit and
// optional name are added by beacon().
td::BuiltTask activate_icls(const td::BuilderCall& call) {
  json channel = tl::_as_number(*call.params.get("channel", json(1)), "channel", true);
  return beacon("ActivateICLS", json{{"type", 131584}, {"channel", channel}}, call);
}

td::BuiltTask activate_link4(const td::BuilderCall& call) {
  tl::TaskReads& params = call.params;
  // frequency_mhz wins over the shorter name; with neither, 336 is used.
  json given = params.contains("frequency_mhz") ? params.at("frequency_mhz") : *params.get("frequency", json(336));
  const double mhz = tl::_as_number(given, "frequency_mhz").get<double>();
  // Cuts to tenths of a megahertz, always downwards. 336.25 gives 3362 tenths, stored as 336200000
  // Hz; multiplying after the cast keeps the stored figure an exact integer.
  const double tenths = std::floor(mhz * 10);
  td::BuiltTask out = beacon("ActivateLink4", json::object(), call);
  // A reference into `out`, so the assignment at the end of this block changes the task that is
  // returned.
  json& inner = out.task["params"]["action"]["params"];
  // This json type keeps keys in the order they are inserted. beacon() has already added the unit
  // id and name, so the table is rebuilt with frequency first and the others after it.
  json stored = json::object();
  stored["frequency"] = static_cast<std::int64_t>(tenths) * 100000;
  for (auto& [k, v] : inner.items()) stored[k] = v;
  inner = std::move(stored);
  // Warns when the cut changed the value: 336.25 is reported as written as 336.2, while 336.5
  // passes without a warning.
  if (tenths != mhz * 10)
    out.rounded_warning = "frequency_mhz " + pyfmt::repr(given) + " was written as " + pyfmt::repr(tenths / 10) +
                          " MHz: the Mission Editor's Link 4 box holds tenths of a MHz and drops the rest.";
  return out;
}

td::BuiltTask activate_acls(const td::BuilderCall& call) { return beacon("ActivateACLS", json::object(), call); }

// Both lists are static and built on the first call; later calls return the same vector. Spellings
// are written in lower case without separators, and all the spellings in a row lead to one
// builder.
const std::vector<BuilderRow>& BUILDERS() {
  static const std::vector<BuilderRow> rows = {
      {{"controlledtask"}, controlled_task},
      {{"orbit"}, orbit},
      {{"hold"}, hold},
      {{"gotowaypoint", "gotowp"}, go_to_waypoint},
      {{"eplrs"}, eplrs},
      {{"setfrequency", "frequency", "setfreq"}, set_frequency},
      {{"smokecommand", "smoke"}, smoke_command},
      {{"setunlimitedfuelcommand", "setunlimitedfuel", "unlimitedfuel"}, set_unlimited_fuel_command},
      {{"setfrequencyforunitcommand", "setfrequencyforunit", "setfreqforunit"}, set_frequency_for_unit},
      {{"switchwaypoint", "switchwp"}, switch_waypoint},
      {{"startcommand", "start"}, start_command},
      {{"stoptransmission", "stoptransmit"}, stop_transmission},
      {{"activateicls", "icls"}, activate_icls},
      {{"activatelink4", "link4"}, activate_link4},
      {{"activateacls", "acls"}, activate_acls},
      {{"deactivatebeacon", "deactivatetacan"}, [](const td::BuilderCall&) { return command("DeactivateBeacon", json::object()); }},
      {{"deactivatelink4"}, [](const td::BuilderCall&) { return command("DeactivateLink4", json::object()); }},
      {{"deactivateacls"}, [](const td::BuilderCall&) { return command("DeactivateACLS", json::object()); }},
  };
  // The lambda needs no capture for `rows` because it is static. Its rows are copied first,
  // followed by the options, the formation builder and the other groups.
  static const std::vector<BuilderRow> all = [] {
    std::vector<BuilderRow> out = rows;
    for (const OptionRow& o : OPTIONS())
      out.push_back({o.spellings, [&o](const td::BuilderCall& call) { return build_option(o, call); }});
    out.push_back({{"optformation", "formation"}, opt_formation});
    for (auto& r : SCRIPT_BUILDERS()) out.push_back(r);
    for (auto& r : BEACON_BUILDERS()) out.push_back(r);
    for (auto& r : ATTACK_BUILDERS()) out.push_back(r);
    for (auto& r : RUNS_BUILDERS()) out.push_back(r);
    for (auto& r : ESCORT_BUILDERS()) out.push_back(r);
    for (auto& r : FAC_BUILDERS()) out.push_back(r);
    for (auto& r : TRANSPORT_BUILDERS()) out.push_back(r);
    return out;
  }();
  return all;
}

// Registers one entry for each spelling, in list order, so aliases such as "orbit" or "gotowp"
// become known to td. The first call also builds the full list.
void install() {
  for (const auto& row : BUILDERS())
    for (std::string_view spelling : row.spellings) td::register_builder(spelling, row.builder);
}

}  // namespace wendral::task_builders
