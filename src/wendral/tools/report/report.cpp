// The mission report: the indices, the findings of every check with their verdict and counts, and the
// read-only mission_report tool.
#include "wendral/tools/report/report.h"

#include <stdexcept>

#include "kestrix/value_json.h"
#include "mcp/call_context.h"
#include "wendral/mission/groups/flight_start.h"
#include "wendral/text/errors.h"
#include "wendral/text/pyfmt.h"
#include "wendral/tools/registration.h"
#include "wendral/tools/report/report_internal.h"
#include "wendral/tools/report/shared_checks.h"
#include "wendral/triggers/ed_triggers.h"
#include "wendral/triggers/trigger_section.h"

namespace wendral::tools::report {

using kestrix::Table;
using kestrix::TableRef;
using kestrix::Value;
using ordered_json = nlohmann::ordered_json;

namespace {

// The typed name where there is one, else the raw field's plain text, so a group whose name is
// missing or is no text still gets a label.
std::string group_name(const kestrix::Group& g) { return g.name().value_or(plain(g.node()->find("name"))); }

}  // namespace

// Fills the lookups in one walk of the groups and one of the zones. Entries are assigned by key,
// so among duplicates the last one walked wins. The rule decoders and _build_stats read the
// result.
Indices _build_indices(const kestrix::Mission& m) {
  Indices idx;
  each_group(m, [&](std::string_view, std::string_view, const kestrix::Group& g) {
    // A group without an id has no entry, so the size of gidx is the number of distinct ids and
    // not of groups.
    if (auto id = g.id()) idx.gidx[*id] = group_name(g);
    for (const kestrix::Unit& u : g.units()) {
      const std::string name = u.name().value_or(plain(u.node()->find("name")));
      if (auto id = u.id()) idx.uidx_id[*id] = name;
      // Entered even when the unit has no id: the name then maps to an empty optional, which keeps
      // "named but without an id" apart from "no such name".
      idx.uidx_name[name] = u.id();
    }
  });
  for (const TableRef& z : trigger_section::zones(m)) {
    const Value* name = z->find("name");
    auto id = kestrix::whole_number(z->find("zoneId"));
    // A zone with an id but no name is entered with an empty text, so a lookup by its id still
    // finds that the zone exists.
    if (id) idx.zidx_id[*id] = name ? plain(name) : "";
    // A zone whose id is no whole number still gets its name entered, with an empty optional for
    // the id. A missing or nil name is not entered, as it would otherwise become a key made of its
    // plain text.
    if (name && !name->is_nil()) idx.zidx_name[plain(name)] = id;
  }
  for (std::string& k : m.archive.resource_keys("DEFAULT")) idx.res_keys.insert(std::move(k));
  return idx;
}

// Group and unit counts come from the indices and so count distinct ids, while the category counts
// come from a walk of every group. Three planes' groups of which two share id 7 give a group_count
// of 2 and a "plane" count of 3.
ordered_json _build_stats(const kestrix::Mission& m, const Indices& idx) {
  ordered_json by_category = ordered_json::object();
  // Seeding with zero keeps a category without groups in the reply and fixes the key order. The
  // increment below depends on it too: reading a number from an entry that [] has just created as
  // null would throw.
  for (const auto& [word, attr] : _CAT_ATTRS) by_category[std::string(word)] = 0;
  each_group(m, [&](std::string_view, std::string_view word, const kestrix::Group&) {
    by_category[std::string(word)] = by_category[std::string(word)].get<std::int64_t>() + 1;
  });
  ordered_json s = ordered_json::object();
  s["group_count"] = idx.gidx.size();
  s["unit_count"] = idx.uidx_id.size();
  s["groups_by_category"] = by_category;
  s["trigger_count"] = trigger_section::triggers(m).size();
  s["zone_count"] = trigger_section::zones(m).size();
  s["goal_count"] = trigger_section::goals(m).size();
  s["resource_count"] = m.archive.resource_keys("DEFAULT").size();
  return s;
}

// An empty_mission issue decides at once, whatever stands before or after it. Otherwise one error
// outweighs any number of warnings, and issues of other severities, such as info, leave the
// verdict "clean": two warnings and an info give "warnings".
std::string _verdict(const Issues& issues) {
  bool error = false, warning = false;
  for (const Issue& i : issues) {
    // The default "" lets an issue without this key pass as an ordinary one instead of throwing.
    if (i.value("check", "") == "empty_mission") return "empty_mission";
    const std::string sev = i.value("severity", "");
    error = error || sev == "error";
    warning = warning || sev == "warning";
  }
  return error ? "errors" : warning ? "warnings" : "clean";
}

// Runs the checks one after another and gathers their issues in a single list, then derives the
// verdict, the theater name and the counts. The verdict has to come after the last add(), since it
// reads the whole list, and the counts need the indices filled first.
MissionFindings compute_findings(const kestrix::Mission& m, double slope_threshold_deg) {
  MissionFindings f;
  // Assigns only the Indices part of `f`; the cast picks that base, and the issues and other
  // members stay as they are.
  static_cast<Indices&>(f) = _build_indices(m);
  // Each check is a step of the call's progress, and a place where a cancelled call stops; the last step is the
  // statistics' and the reply's building, whose end the call's end reports, just before the reply.
  const double steps = static_cast<double>(6 + shared_checks().size());
  // Counts finished checks. The 6 in the total is the five checks called directly below plus the
  // final building step, so adding or removing a direct call means changing that number. With 20
  // shared checks the total is 26.
  double step = 0;
  mcp::report_progress(step, steps, "checking the mission");
  // Takes one check's issues by value and moves them in. The argument is evaluated before the body
  // runs, so the check has finished by the time the checkpoint is reached and the step is counted.
  auto add = [&](Issues found) {
    for (Issue& i : found) f.issues.push_back(std::move(i));
    mcp::checkpoint();
    ++step;
    // The text changes once only the building step is left: with a total of 26, step 24 still says
    // "checking the mission" (25 < 26) and step 25 says "building the report" (26 is not below
    // 26).
    mcp::report_progress(step, steps, step + 1 < steps ? "checking the mission" : "building the report");
  };
  // The order of these calls is the order of the issues in the reply, and when a long reply is cut
  // it is the first ones that are kept. The shared checks follow in their own list's order.
  add(_check_terrain_placement(m, slope_threshold_deg));
  add(_check_derived_speed_envelope(m));
  add(_check_flight_completeness(m));
  add(_check_mission_briefing(m));
  add(_check_human_route_altitude(m));
  for (const SharedCheck& check : shared_checks()) add(check.run(m));
  f.verdict = _verdict(f.issues);
  // The terrain's own name where the mission has a terrain object, else the theatre text the
  // mission itself carries.
  f.theater = m.terrain ? m.terrain->name() : m.theatre;
  // `f` is passed as its Indices base, filled at the start of this function.
  f.stats = _build_stats(m, f);
  return f;
}

// ---- the tool ----

namespace {

// A refusal that names its kind as "ValueError"; mission_report throws it for a detail that is
// neither of the two accepted words. The inherited constructors let it take the message directly.
struct DetailRefusal : Refusal {
  using Refusal::Refusal;
  std::string_view kind() const noexcept override { return "ValueError"; }
};

// The text the tool is registered with. It repeats facts set elsewhere: the default slope of 10.0,
// the accepted words for detail, the keys of the reply and the order in which its lists are cut. A
// change to mission_report or register_ therefore has to be carried over here as well.
constexpr const char* kDescription =
    "Comprehensive read-only mission analysis with 48 checks.\n\n"
    "Checks: 1-3 trigger conditions naming group, unit or zone ids the mission lacks; 4 trigger actions naming "
    "missing groups, units, zones or resources; 5 goal conditions likewise (1-5 are errors, as validate's: each "
    "field the predicate's panel in the Mission Editor stores an object under, and any number under group, unit, "
    "zone or zoneunit; the save removes such a rule where it compiles the triggers from the installed game's "
    "trigger definitions, as the Mission Editor's save does); 6 triggers without conditions, which "
    "fire unconditionally; 7 a vehicle group's terrain slope, against slope_threshold_deg; 8 each ground unit at "
    "sea, each ship on land and each aircraft of a helicopter's, a VTOL type's or an all-Client flight that starts "
    "from the ground there standing on water, by the installed terrain data where it holds the point, else by the "
    "map's shipped shoreline, leaving out units within its accuracy of it, 500 m of a sea's shore and 8 km of an "
    "inland sea's such as the Caspian, and types that may stand on water; 9 terrain data availability; 10 a flight with no waypoints; 11 a flight with a single waypoint, as "
    "info, since that is how the Mission Editor places a flight; 12 a take-off or landing waypoint without an "
    "airfield id; 13 no player or client slot, as info; 14 an empty mission; 15 repeated group ids; 16 a waypoint "
    "lock state the Mission Editor rejects on save, by the editor's three route-lock rules (no "
    "arrival-time-locked waypoint; a waypoint with neither its time nor its speed locked and no time-locked "
    "waypoints on both sides; every speed locked between two consecutive time-locked waypoints), and a "
    "timed route holding a waypoint with no x and y that are numbers (wp_no_position), as an error, which these "
    "rules then leave unmeasured; 16b a locked "
    "arrival time that the locked-speed legs before it make unreachable, for which the game writes a negative "
    "speed and an arrival earlier than the waypoint before; 16c a solved speed above the airframe's maximum, as a "
    "warning, since the aircraft arrives late; 17 a flight of take-off and landing only, as info; 18 a "
    "ground-start flight without a landing waypoint, so without a point to return to; 19 a flight whose units all "
    "have empty pylons, as info, tankers and AWACS exempt; 20 an AI flight with a real route but no attack or "
    "engagement task, as info, tankers and AWACS exempt; 21 no briefing description, as info; 22 receivers of "
    "boom or probe-and-drogue refuelling with no tanker of their kind, as info; 23 two support aircraft on one "
    "primary radio frequency, as info; 23b two TACAN beacons of any groups on one channel and band within each "
    "other's radio horizon where their routes come nearest, 4.12 km x (sqrt(h1) + sqrt(h2)) with the heights in "
    "metres above the sea (a ship at 0 m, an aircraft at its route's highest altitude), as a warning (two support "
    "aircraft sharing a channel are named by 23's TACAN finding wherever they are); 24 a vehicle group's (but one whose every unit may swim, such as AAV7s) waypoint after the first over water, or a leg off "
    "the road (neither end 'On Road', which the game drives by the roads) crossing water between two dry "
    "waypoints, and a ship group's waypoint after the first on land, or a straight leg crossing land between two "
    "waypoints at sea, each leg only where it stays on the wrong side for longer than the shore's band (500 m; 8 km "
    "on an inland sea such as the Caspian), named with where it first meets it, as warnings (flights exempt), "
    "warned rather than refused so that crossings by amphibious vehicles or over bridges still save, read from the "
    "installed terrain data or, without it, the map's shipped shoreline, and skipped with an info note where the "
    "map has neither; 25 a flight led by a human pilot (its first "
    "unit a Client or Player) with waypoints above the terrain, as info, because such a waypoint is a navigation "
    "reference that shows in the cockpit as hanging in mid-air, silent where the map has no terrain data; 26 a plane whose start or landing is on a ship's deck its type "
    "cannot use, as a warning; 27 a flight's waypoint holding two or more enabled follow tasks, or a follow task "
    "naming the flight's own group, as a warning; 28 a value past the range the typed tool for its field takes, "
    "and fog beside dust, as a warning; 29 two aircraft starting in the air on one point (as validate names "
    "them) and two ships of ship groups less than 10 m apart, as warnings; 30 a waypoint linked to a unit that is "
    "gone, a task naming a group or unit that is gone, and a trigger zone attached to a unit that is gone "
    "(dangling_reference), as warnings, since the save keeps them, as the Mission Editor's save does; 31 each "
    "other rule or trigger the next save removes by the installed game's trigger definitions "
    "(trigger_save_removal), as a warning; 32 a unit id used twice (duplicate_unit_id), as an error; 33 a number "
    "that is not finite, which no mission file can hold (non_finite_number), as an error; 34 two aircraft on one "
    "stand of an airfield or a FARP at mission start (shared_parking_stand), as an error, and two parked within "
    "10 m of each other at one airfield on different stands (parked_too_close), as a warning, and an aircraft "
    "parked at an airfield on a stand that does not take its kind (stand_of_other_kind), as a warning; 35 two aircraft of "
    "one flight on one stand of a ship's deck (shared_deck_stand), as an error; 36 a FARP holding more aircraft "
    "than it has pads (farp_pads_overbooked), as an error; 37 a Client or Player group on a frequency its "
    "frequency box marks invalid (client_frequency_invalid), as an error; 38 a trigger whose conditions end in OR "
    "(trigger_trailing_or), as a warning; 39 a goal holding an OR rule (goal_or_rule), as a warning; 40 trigger "
    "zones sharing a name (zone_name_shared), as a warning; 41 two trigger zones sharing a zone id "
    "(duplicate_zone_id), as an error; 42 a FARP service whose providers stand out of reach of the pad "
    "(farp_service_out_of_range), as a warning; 43 a warehouse aircraft entry without a wsType DCS loads "
    "(warehouse_entry_unloaded), as a warning; 44 a neutral country holding groups (neutral_country_groups), as a "
    "warning; 45 flights starting at a neutral airfield (neutral_airfield_start), as a warning. validate gives every error of this report, so that its ok is false exactly where the verdict is "
    "errors, and every warning and error it gives is one of these findings with the same message (but for 1-5, "
    "which validate words as its own sentences, one per finding).\n\n"
    "detail: \"summary\" returns only the issues and the counts; \"full\" adds the decoded trigger list, the group "
    "list and the goal list.\n"
    "slope_threshold_deg: the slope in degrees above which a vehicle group's placement is flagged, default 10.0, "
    "the same default as the placement tools.\n"
    "Trigger indexes in issue messages and in the full form's trigger list are 0-based, as add_trigger, "
    "modify_trigger and delete_trigger take them.\n\n"
    "Returns verdict (\"clean\", \"warnings\", \"errors\" or \"empty_mission\"), theater, detail (the echo of the "
    "parameter), issues (records with severity, check and message), stats (group_count, unit_count, "
    "groups_by_category, trigger_count, zone_count, goal_count, resource_count) and, in the full form only, "
    "triggers (trigger_index, decoded), groups (id, name, category, coalition, unit_count) and goals (side, index, "
    "score, conditions). A reply too long to send whole lists the first issues, then the first triggers, groups and "
    "goals, that fit, and adds truncated (count and returned, of the lists together, and a note naming each list's "
    "count).";

// A missing field and a nil one both become JSON null, so the key stays in the record and each
// entry keeps the same shape.
ordered_json json_or_null(const Value* v) { return v && !v->is_nil() ? kestrix::as_json(*v) : ordered_json(); }

}  // namespace

// Checks the arguments, computes the findings and builds the reply in the order its keys are sent.
// The mission is only read, through a const reference. The "full" form decodes the rules with the
// same indices that compute_findings filled, so the mission is not indexed a second time.
mcp::json mission_report(SessionManager& pool, mcp::json& p) {
  const mcp::json& detail_arg = p["detail"];
  // A value that is no string is dumped instead of read as text, since get<std::string>() would
  // throw a type error of the JSON library. The test below then turns it into the refusal that
  // lists the valid values.
  const std::string detail = detail_arg.is_string() ? detail_arg.get<std::string>() : detail_arg.dump();
  if (!detail_arg.is_string() || (detail != "summary" && detail != "full"))
    throw DetailRefusal("detail must be 'summary' or 'full'; got " +
                        (detail_arg.is_string() ? pyfmt::quoted_given(detail) : pyfmt::repr(detail_arg)) +
                        ". Valid values: 'summary', 'full'.");
  // Looked up only after `detail` has passed, so a bad word is refused before the session is
  // touched.
  Session& session = pool.get(p["session_id"].get<std::string>());
  const kestrix::Mission& m = *session.mission;
  // Held by name so that it lasts until the function returns, covering the checks and the decoding
  // below; an unnamed temporary would end with this statement.
  const flight_start::UnitIndexScope indexed(m);
  // Anything that is no number, null included, falls back to 10.0, the default that register_ and
  // compute_findings also state; the three have to stay equal. A whole number counts too: 12 is
  // read as 12.0.
  const double threshold = p["slope_threshold_deg"].is_number() ? p["slope_threshold_deg"].get<double>() : 10.0;
  MissionFindings f = compute_findings(m, threshold);
  ordered_json out = ordered_json::object();
  out["verdict"] = f.verdict;
  out["theater"] = f.theater;
  out["detail"] = detail;
  out["issues"] = ordered_json::array();
  // The issues are moved out, which is possible here because the verdict and the counts are
  // already computed and the decoders below take only the index part of `f`.
  for (Issue& i : f.issues) out["issues"].push_back(std::move(i));
  out["stats"] = f.stats;
  // In the summary form the three lists are left out altogether, not sent empty.
  if (detail == "full") {
    ordered_json triggers = ordered_json::array();
    const auto trigs = trigger_section::triggers(m);
    for (std::size_t i = 0; i < trigs.size(); ++i) {
      std::string decoded;
      // A rule that cannot be decoded becomes a line holding the error's text, so the other
      // triggers are still listed and each trigger_index keeps matching its place in the mission.
      try {
        decoded = _decode_rule(Value(trigs[i]), m, f);
      } catch (const std::exception& e) {
        decoded = std::string("(decode error: ") + e.what() + ")";
      }
      // The braces hold two pairs that each start with a text, which the JSON library reads as an
      // object and not as an array of arrays.
      triggers.push_back({{"trigger_index", i}, {"decoded", decoded}});
    }
    ordered_json groups = ordered_json::array();
    // The walk _build_indices uses, but here each group gets its own entry: two groups sharing an
    // id are both listed, though group_count counts them once.
    each_group(m, [&](std::string_view side, std::string_view word, const kestrix::Group& g) {
      ordered_json e = ordered_json::object();
      // Read from the stored field and not through id(), so an id that is no whole number is shown
      // as the file holds it.
      e["id"] = json_or_null(g.node()->find("groupId"));
      e["name"] = group_name(g);
      e["category"] = word;
      e["coalition"] = side;
      e["unit_count"] = g.units().size();
      groups.push_back(std::move(e));
    });
    ordered_json goals = ordered_json::array();
    // Goals are listed side by side in GOAL_SIDES order, and `index` starts again at 0 for each
    // side, so a goal is identified by side and index together.
    for (const char* side : trigger_section::GOAL_SIDES) {
      const auto list = trigger_section::side_goals(m, side);
      for (std::size_t gi = 0; gi < list.size(); ++gi) {
        ordered_json conditions = ordered_json::array();
        for (const Value& c : ed_triggers::_ordered(list[gi]->find("rules"))) {
          // Each condition is guarded on its own: one that fails is shown as its raw value in
          // quoted form, and the goal's other conditions are still decoded. Unlike a trigger's
          // line, it does not carry the error's text.
          try {
            conditions.push_back(_decode_condition(c, m, f));
          } catch (const std::exception&) {
            conditions.push_back(quoted(&c));
          }
        }
        ordered_json e = ordered_json::object();
        e["side"] = side;
        e["index"] = gi;
        // A goal without a score gets null here and not 0, which keeps it apart from a goal that
        // scores nothing.
        e["score"] = json_or_null(list[gi]->find("score"));
        e["conditions"] = std::move(conditions);
        goals.push_back(std::move(e));
      }
    }
    // Attached after the stats, so these keys come last and in this order in the reply.
    out["triggers"] = std::move(triggers);
    out["groups"] = std::move(groups);
    out["goals"] = std::move(goals);
  }
  return out;
}

void register_(mcp::Server& server, SessionManager& sessions) {
  namespace t = mcp::types;
  // `tool` has to be a reference to the tool the server holds: the cut_lists set below would
  // otherwise go to a copy. Those names are keys of mission_report's reply, and a list renamed
  // there has to be renamed below too. The defaults given here are the ones the description
  // states.
  mcp::Tool& tool = add_pool_tool(server, sessions, "mission_report", kDescription,
                                  {mcp::with_default("detail", t::text(), "summary"),
                                   mcp::with_default("slope_threshold_deg", t::number(), 10.0)},
                                  mission_report);
  // A reply past the bound shows the first issues, then the first triggers, groups and goals, that fit.
  tool.cut_lists = {"issues", "triggers", "groups", "goals"};
}

}  // namespace wendral::tools::report
