// The sixteen flight tools as MCP tools: their parameters, descriptions and the escort and transport hooks; and
// the guidance appended to every flight tool's description.
#include <algorithm>

#include "kestrix/value_json.h"
#include "wendral/boundary/models.h"
#include "wendral/mission/groups/ground_groups.h"
#include "wendral/mission/groups/naming.h"
#include "wendral/placement/ed_cruise_speed.h"
#include "wendral/install/dcs_task_filter.h"
#include "wendral/text/pyfmt.h"
#include "wendral/text/pystr.h"
#include "wendral/tools/flights/task_tools.h"
#include "wendral/tools/groups/write.h"

namespace wendral::tools::task_tools {

using kestrix::Table;
using kestrix::TableRef;
using kestrix::Value;

namespace {

// Goes to the client as the description of the skill parameter in flight_params, so the sixteen
// tools share one wording. It names the default 'High' by hand; keep that equal to
// _ME_DEFAULT_SKILL, which supplies the actual default value.
constexpr const char* SKILL_DESCRIPTION =
    "The DCS skill token. Default 'High' -- AI, as the Mission Editor places a flight. 'Client' only when the user "
    "says they will fly this flight; otherwise leave the default and offer a Client slot in your reply.";

// doc() places this as the second paragraph of each plain tool's description. TRANSPORT_DOC
// repeats the same words by hand and ESCORT_DOC carries a variant that mentions the escort task,
// so a change of wording here has to be carried over to both.
constexpr const char* ROUTE_SENTENCE =
    "BUILDS THE GROUP AND WAYPOINT 0 -- what the Mission Editor places. The route is the user's to describe: "
    "add_waypoint adds it, and the response's next_step says how to go on.";

// Serves in three places that must agree: the schema default in flight_params, the fallback when
// escort_call finds no such key, and the comparison that decides whether the answer names the
// caller or the template as the source of the distance.
constexpr std::int64_t ESCORT_ENGAGE_DIST_M = 60000;
// Inclusive upper limit in metres. The refusal sentence in escort_call and the text of ESCORT_DOC
// both spell the number 250000 out, so all three change together.
constexpr std::int64_t ESCORT_ENGAGE_DIST_MAX_M = 250000;

// Makes a layer-1 addition that speaks only for helicopters: the returned function gives the
// sentence when its argument is true and an empty string for a plane. The lambda holds its own
// copy of the sentence, so it stays valid after the caller's argument is gone.
std::function<std::string(bool)> rotary(std::string sentence) {
  return [sentence](bool is_rotary) { return is_rotary ? sentence : std::string(); };
}

// One plain flight tool, that is, one that needs nothing beyond the common parameters and no build
// hooks. Escort and Transport have no row because they set hooks of their own. The two pointers
// refer to string literals, while doc is assembled at run time and therefore owned.
struct ToolRow {
  const char* name;
  const char* group_task;
  // Empty for rows written with nullptr, which have no further sentence to add. add_flight_tool
  // hands it on unchanged, so layer1_extra in the request can be empty as well.
  std::function<std::string(bool)> extra;
  std::string doc;
};

// Joins three paragraphs with blank lines: the one-sentence summary, the shared route sentence,
// then the tool's own details. The result ends without a newline; attach_elicitation_block adds
// the spacing before the guidance it appends.
std::string doc(const char* first, const char* rest) {
  return std::string(first) + "\n\n" + ROUTE_SENTENCE + "\n\n" + rest;
}

// Builds the fourteen rows afresh on each call. The rows' order has no effect on registration,
// since register_flight_tools picks them by name; the names are therefore keys, and one changed
// here must be changed there too.
std::vector<ToolRow> plain_tools() {
  // Completes the refusal for a task that few airframes carry. Together with tanker_what it goes
  // to _rare_task_refusal, whereas SEAD, CAP and the other rows with a fixed helicopter sentence
  // use rotary() instead.
  const std::string awacs_what =
      "An AWACS airframe carries the radar; no other aircraft can be given the task, whatever role you intend for it.";
  const std::string tanker_what = "A tanker airframe carries the boom or drogue; no other aircraft can be given the task.";
  // Each row gives name, group task, layer-1 addition and description. The group task string is
  // passed on as the request's group_task, so it must be the exact DCS spelling, such as "Antiship
  // Strike" with its space, and not a label that may be reworded.
  return {
      {"create_cas_flight", "CAS", nullptr,
       doc("Create a flight whose DCS group task is CAS -- close air support.",
           "next_step names the call to make and the one call to avoid. Refuses an airframe DCS does not offer the "
           "CAS group task for and names what it is offered; the tool never substitutes another task, and the "
           "refusal speaks of what the editor offers, not of what the aircraft can do (a group task selects default "
           "automatic actions and restricts nothing in the mission). There is no target position: the game's CAS "
           "action is an enroute EngageTargets with targetTypes {Helicopters, Ground Units, Light armed ships} and no "
           "geometry. Waypoint 0 is built from the game's automatic-action table, each action checked against the "
           "permitted-action table: a plane gets the CAS engage task plus reaction-on-threat, radar usage, "
           "formation, prohibit jettison, radio usage and waypoint-pass reporting, EPLRS and formation side swap; a "
           "helicopter gets two actions. Omit airdrome_id for an air start, which then needs spawn_position; its "
           "altitude and speed default to the editor's.")},
      {"create_sead_flight_v2", "SEAD",
       rotary(" No helicopter carries SEAD -- DCS offers it to no rotary airframe, whatever the action tables say "
              "about a rotary SEAD group."),
       doc("Create a flight whose DCS group task is SEAD -- suppress air defence.",
           "Refuses every helicopter: layer 1 answers, since DCS gives SEAD to a minority of airframes and to no "
           "rotary one. No target position: the SEAD action is an enroute EngageTargets with key 'SEAD' and "
           "targetTypes {Air Defence}, applying wherever the route goes. Waypoint 0 comes from the automatic actions, "
           "each checked against the permitted-action table by ActionId and against the airframe's own "
           "capabilities.")},
      {"create_cap_flight_v2", "CAP", rotary(" Of the rotary airframes only the OH-58D carries CAP."),
       doc("Create a flight whose DCS group task is CAP -- combat air patrol.",
           "Refuses an airframe not offered CAP; about half carry it, and one rotary type, the OH-58D. The OH-58D "
           "builds, and its automatically inserted CAP action is dropped and reported, because the helicopter "
           "enroute list permits ENGAGE_TARGETS and not CAP. No orbit positions: the CAP action is an enroute "
           "EngageTargets with targetTypes {Air}; an orbit is built with add_waypoint plus add_task.")},
      {"create_awacs_flight_v2", "AWACS", _rare_task_refusal("AWACS", awacs_what),
       doc("Create a flight whose DCS group task is AWACS -- airborne early warning.",
           "Almost every airframe is refused: only the A-50, E-2C, E-3A and KJ-2000 carry AWACS, and the refusal "
           "names them. The orbit is not a parameter (the AWACS action is enroute, with no geometry); build the route "
           "with add_waypoint and add_task. A count of 2 works. Omit airdrome_id for an air start, which needs "
           "spawn_position.")},
      {"create_refuel_flight_v2", "Refueling", _rare_task_refusal("Refueling", tanker_what),
       doc("Create a flight whose DCS group task is Refueling -- an air tanker.",
           "Almost every airframe is refused: of the game's own only the A6E, C-130J-30, IL-78M, KC-135, KC130, "
           "KC135MPRS and S-3B Tanker carry Refueling; a mod's airframe that carries it is taken too, and the refusal "
           "names every carrier the install has. Waypoint 0 carries the TACAN beacon built from the game's template "
           "with no parameters from the caller and the Mission Editor's beacon rules for a tanker (channel 1X, callsign "
           "TKR, 962 MHz, AA false, system 4), so every tanker it builds is on 1X/TKR; to "
           "change one tanker's channel edit that beacon in place with modify_task at waypoint 0 (params with "
           "channel) rather than adding a second, and list_tacan_beacons shows the theater's own beacons to avoid. A "
           "tanker with no TACAN (the IL-78M) is built with the beacon dropped and reported under "
           "waypoint0.dropped_airframe_cannot. A count of 2 works.")},
      {"create_afac_flight_v2", "AFAC", nullptr,
       doc("Create a flight whose DCS group task is AFAC -- airborne forward air control.",
           "Most airframes carry AFAC, helicopters among them; the refusal names what the airframe carries. The FAC "
           "action is gated on the country, not the airframe (the game's isWesternCountry, a ten-country exclusion "
           "list: Russia, Ukraine, Insurgents, Abkhazia, South Ossetia, China, Belarus, USSR, Yugoslavia, GDR): a "
           "flight of such a country is built with its FAC action dropped and the drop reported under "
           "waypoint0.dropped_airframe_cannot, naming the country. FAC takes no parameters; a callsign and radio are "
           "added with add_task.")},
      {"create_antiship_flight_v2", "Antiship Strike", nullptr,
       doc("Create a flight whose DCS group task is Antiship Strike.",
           "Most airframes carry it, helicopters among them. No target parameter: the ANTI_SHIP action is an enroute "
           "EngageTargets with key 'AntiShip' and targetTypes {Ships}; a named vessel is attacked with add_task "
           "(AttackGroup or AttackUnit). A plane gets the antiship engage task plus reaction-on-threat, radar usage, "
           "formation, prohibit jettison, radio usage, EPLRS and formation side swap; a helicopter gets two "
           "actions.")},
      {"create_fighter_sweep_flight_v2", "Fighter Sweep",
       rotary(" No helicopter carries Fighter Sweep -- DCS offers it to no rotary airframe."),
       doc("Create a flight whose DCS group task is Fighter Sweep.",
           "Refuses every helicopter (layer 1: about half the airframes and no rotary one). No orbit or patrol "
           "parameters: the FIGHTER_SWEEP action is an enroute EngageTargets with key 'FighterSweep' and targetTypes "
           "{Planes}. Unlike CAP, which engages {Air} (planes and helicopters), a sweep engages planes only, enemy "
           "fighters first.")},
      {"create_ground_attack_flight_v2", "Ground Attack", nullptr,
       doc("Create a flight whose DCS group task is Ground Attack.",
           "Most airframes carry it, helicopters among them. Waypoint 0 carries no task action (the game's automatic "
           "list is six options plus EPLRS for a plane, EPLRS alone for a helicopter) and no task is added "
           "elsewhere; once the route exists, add_task attacks something specific: Bombing or AttackMapObject for a "
           "point, AttackGroup or AttackUnit for a moving target.")},
      {"create_pinpoint_strike_flight_v2", "Pinpoint Strike",
       rotary(" No helicopter carries Pinpoint Strike -- DCS offers it to no rotary airframe."),
       doc("Create a flight whose DCS group task is Pinpoint Strike.",
           "Refuses every helicopter (layer 1). Waypoint 0 carries no task action (six options plus EPLRS) and no "
           "task is added; the only difference from Ground Attack is the group task recorded, and the target is "
           "given with add_task.")},
      {"create_recon_flight_v2", "Reconnaissance", nullptr,
       doc("Create a flight whose DCS group task is Reconnaissance.",
           "A minority of airframes carry it, a few helicopters among them. Waypoint 0 carries the sparsest list: "
           "EPLRS and formation side swap for a plane, EPLRS alone for a helicopter, no task action. To loiter, add a "
           "waypoint and put an Orbit on it with add_task.")},
      {"create_runway_attack_flight_v2", "Runway Attack",
       rotary(" No helicopter carries Runway Attack -- DCS offers it to no rotary airframe."),
       doc("Create a flight whose DCS group task is Runway Attack.",
           "Refuses every helicopter (layer 1). Waypoint 0 carries no task action (six options plus EPLRS) and no "
           "task is added. The runway task is BombingRunway, added with add_task once the route exists; it takes a "
           "runwayId this tool is not given.")},
      {"create_untasked_flight", "Nothing", nullptr,
       doc("Create a flight with NO combat tasking -- DCS group task 'Nothing'.",
           "For any flight whose job is to fly, not to fight: a ferry, repositioning or A-to-B transit; an airliner, "
           "bizjet or light aircraft populating the sky; a Client slot the user said they will fly; a target drone "
           "or aircraft placed as scenery to be shot at; a flight driven by triggers, where a group task would fight "
           "the script; any flight wanted under precise control with no AI initiative. A flight the user only named "
           "takes the airframe's default task (list_unit_types gives default_task), so that task's tool is used "
           "instead. It accepts every airframe and is the only tool that does: no layer-1 refusal, because the "
           "global default task is exempt. Waypoint 0 carries no task action and almost no options: formation side "
           "swap plus EPLRS for an EPLRS-capable plane, side swap alone for another plane, EPLRS alone for an "
           "EPLRS-capable helicopter, nothing at all for another helicopter, and the group is still valid. To make it "
           "do something, give it a route with add_waypoint and tasks with add_task: the group task Nothing still "
           "permits waypoint tasks (an orbit, a landing, a scripted action); it only says the AI has no standing "
           "agenda of its own.")},
      {"create_intercept_flight_v2", "Intercept",
       rotary(" No helicopter carries Intercept -- DCS offers it to no rotary airframe. The OH-58D carries CAP but not "
              "this."),
       doc("Create a flight whose DCS group task is Intercept.",
           "Refuses every helicopter (layer 1). Intercept is not a flavour of CAP: CAP's route may carry the enroute "
           "tasks CAP, EngageTargets, EngageTargetsInZone, EngageGroup and EngageUnit and waypoints may carry BARCAP, "
           "while Intercept permits no enroute engage at all and its waypoints may carry AttackGroup and AttackUnit; "
           "a fighter that patrols and reacts by itself is create_cap_flight_v2. Waypoint 0 is CAP's list minus the "
           "CAP action: prohibit air-to-ground, missile attack policy, prohibit waypoint-pass report, radio usage on "
           "contact, EPLRS and formation side swap; no waypoint task is added. To point it at a target, add a "
           "waypoint, then add_task with AttackGroup (group_id) or AttackUnit (unit_id). A trigger-activated "
           "intercept is four calls: this tool (giving the group id); add_triggered_action with the group id and "
           "\"StartCommand\" (giving a task index); modify_group with uncontrolled true; add_trigger of kind "
           "\"continuous\" with a PartOfCoalitionInZone condition (coalitionlist, zone_id, unit_type \"AIRPLANE\", "
           "or \"ALL\") and an AITaskPush action (group_id, task_index). uncontrolled keeps the aircraft waiting on "
           "the ramp with engines off, while late_activation is the different field under which the group does not "
           "exist until activated.")},
  };
}

// Written out in full because its second paragraph also says that the escort task sits on waypoint
// 0. The default 60000 and the range 0 to 250000 are repeated from the constants above, and the
// remarks on placement and the automatic flag describe what escort_call's post_build writes.
const char* ESCORT_DOC =
    "Create a flight whose DCS group task is Escort -- it protects one other aircraft group.\n\n"
    "BUILDS THE GROUP AND WAYPOINT 0 -- what the Mission Editor places -- with the escort task on waypoint 0. The "
    "route is the user's to describe: add_waypoint adds it, and the response's next_step says how to go on.\n\n"
    "Refuses an airframe the game does not offer Escort for and names what that airframe carries. escorted_group_id "
    "is the one thing the task cannot be expressed without: the group must already exist and be of the same "
    "category (helicopters escort helicopters, planes escort planes; the cross-category case is refused). "
    "engagement_distance_m is the Escort task's own parameter, default 60000, from 0 to 250000 m. The task goes on "
    "waypoint 0, last in the list, automatic flag off, and stays there when waypoints are added. It holds the "
    "escorted group's numeric id, which goes stale if that group is deleted (delete_group lists it in "
    "references_left, validate warns); the response reports escorted_group so it can be re-checked.";

// Describes a tool whose one addition to the common build is a report: the sentence on
// waypoint_actions refers to the record that _reach supplies through the transport hook. The
// capability lists here are plain text and do not follow _reach if its answer changes.
const char* TRANSPORT_DOC =
    "Create a flight whose DCS group task is Transport.\n\n"
    "BUILDS THE GROUP AND WAYPOINT 0 -- what the Mission Editor places. The route is the user's to describe: "
    "add_waypoint adds it, and the response's next_step says how to go on.\n\n"
    "Transport is the most common group task of the game, ahead of CAS and Nothing, and the only one split about "
    "evenly between planes and helicopters, which get different capabilities. Few airframes carry it, more than "
    "half of them rotary (airlifters and helicopters, and a few others such as the Christen Eagle II and the MB-339; "
    "no fast jet), and the refusal names what an airframe does carry. Waypoint 0 is the plainest of any flight tool: "
    "for a plane the formation side swap alone (no plane that carries Transport has EPLRS), for a helicopter with "
    "EPLRS that alone, for a helicopter without it nothing at all, and no task action in either category; a "
    "transport flight is defined almost entirely by its route. A plane may be given CargoTransportationPlane, "
    "CargoUnloadPlane, Aerobatics, Follow, NoTask, Orbit and Refueling; a helicopter CargoTransportation, Embarking, "
    "Disembarking, ExternalCargoLoad, ExternalCargoUnLoad, Land, Follow, NoTask and Orbit, plus the two plane forms. "
    "Troop lift is helicopter-only and is built with make_troop_transport rather than by hand, because that tool "
    "encodes four rules: the lift is three-sided (Embarking and Disembarking on the helicopter, EmbarkToTransport on "
    "the troops, and no troop-side DisembarkFromTransport); groupsForEmbarking takes 1-based index keys; the "
    "distribution map is keyed by the lead unit's id, with distributionFlag present and false; and the helicopter "
    "must land clear of the troops' wait point but inside their embark radius. Cargo is carried with add_task and "
    "CargoTransportation naming an existing static cargo object; a C-17A or IL-76MD route takes "
    "CargoTransportationPlane on its first waypoint (the editor refuses it anywhere else) and CargoUnloadPlane where "
    "the load comes off. The sling-load actions and NoTask (the editor's \"nothing selected\" placeholder) can be "
    "written too, and the response reports under waypoint_actions which Transport actions the editor offers.";

// Wraps a type so that null is accepted beside it. Parameters whose default is nullptr need this,
// because the default itself would not fit the bare type.
mcp::Type opt(mcp::Type t) { return mcp::types::optional(std::move(t)); }

// The common parameters of a flight tool, with `own` (the escort's) placed as its table places them.
std::vector<mcp::Field> flight_params(bool escort) {
  using namespace mcp::types;
  // The five parameters a caller must always give. The handlers read session_id with
  // get<std::string>() and no fallback, so it has to stay required.
  std::vector<mcp::Field> f = {mcp::required("session_id", text()), mcp::required("name", models::NameType()),
                               mcp::required("aircraft_type", text()), mcp::required("coalition", text()),
                               mcp::required("country", text())};
  // Required, and so placed before the first parameter with a default. escort_call reads it
  // without a fallback and relies on this entry.
  if (escort) f.push_back(mcp::required("escorted_group_id", integer()));
  // Null means that no airfield was named. Together with pad_group_id and spawn_position it is one
  // of the three ways to place a flight; the schema leaves all three optional, so the rule that
  // only one may be given is not expressed here.
  f.push_back(mcp::with_default("airdrome_id", opt(integer()), nullptr));
  // These defaults repeat the initial values in FlightRequest (count 1, start type "cold"). Change
  // them in both places, or a request built directly and one read from a tool call will start from
  // different values.
  f.push_back(mcp::with_default("count", integer(), 1));
  // The default is a word the caller could also have sent, so the value alone cannot tell whether
  // the start type was chosen. That is why FlightRequest carries start_type_given next to it.
  f.push_back(mcp::with_default("start_type", text(), "cold"));
  // Only the escort has this one. Its default lies within the accepted range, so a call that
  // leaves it out cannot be refused for the distance.
  if (escort) f.push_back(mcp::with_default("engagement_distance_m", integer(), ESCORT_ENGAGE_DIST_M));
  f.push_back(mcp::with_default("spawn_position", opt(models::PositionType()), nullptr));
  // Null for altitude or speed is not zero: it stands for "not given" and leaves the choice to the
  // defaults described in THREE_ACTS_BLOCK, for example 2000 m for a plane and 500 m for a
  // helicopter.
  f.push_back(mcp::with_default("spawn_altitude_m", opt(number()), nullptr));
  f.push_back(mcp::with_default("spawn_speed_kmh", opt(number()), nullptr));
  // The string_view constant is turned into a std::string for the default value. It is the stored
  // token, not the label the editor's panel displays.
  f.push_back(mcp::with_default("skill", text(), std::string(_ME_DEFAULT_SKILL), SKILL_DESCRIPTION));
  // The parameter's definition comes from the group-writing tools; the sentence passed in is the
  // flight tools' own wording for the outcome of a refusal.
  f.push_back(write::parking_ids_param("Nothing was built."));
  // The pad is named by a group id, and pad_unit_id narrows it to one ship or pad within that
  // group. Without pad_unit_id the carrier is found by type.
  f.push_back(mcp::with_default("pad_group_id", opt(integer()), nullptr));
  f.push_back(mcp::with_default("pad_unit_id", opt(integer()), nullptr));
  return f;
}

// Registers one plain tool. The handler turns the call's parameters into a FlightRequest, adds the
// row's layer-1 sentence and leaves the rest to _build_task_flight. The pool is captured by
// reference, so it must outlive the server's tools.
void add_flight_tool(mcp::Server& server, SessionManager& pool, const ToolRow& row) {
  // Taken as copies for the handler to capture. The row belongs to a vector local to
  // register_flight_tools, which is gone by the time a client calls the tool, so a captured
  // reference to the row would dangle.
  const std::string group_task = row.group_task;
  const auto extra = row.extra;
  server.add_tool(row.name, row.doc, flight_params(false), mcp::types::dict(),
                  [&pool, group_task, extra](json& p) -> json {
                    // A new request for every call, so nothing carries over from one flight to the
                    // next. The parameters alone do not name the task; it comes from the captured
                    // group_task.
                    FlightRequest rq = request_from(p, group_task);
                    rq.layer1_extra = extra;
                    return _build_task_flight(pool, p["session_id"].get<std::string>(), rq);
                  });
}

// Handles an escort call in three stages: the distance is checked at once, pre_build checks the
// escorted group and records what it found, and post_build writes the Escort task using that
// record. The hooks are only stored here; they run inside _build_task_flight, which has the
// mission that the checks need.
json escort_call(SessionManager& pool, json& p) {
  const std::int64_t distance = p.value("engagement_distance_m", ESCORT_ENGAGE_DIST_M);
  // Both ends are allowed: 0 and 250000 pass, -1 and 250001 are refused. The message can read the
  // key directly, because a missing key would have given 60000 and never reached this branch.
  if (distance < 0 || distance > ESCORT_ENGAGE_DIST_MAX_M)
    throw FlightRefusal("engagement_distance_m must be from 0 to 250000 m, the Mission Editor's range for it, not " +
                        p["engagement_distance_m"].dump() + ". Nothing was built.");
  const std::int64_t escorted_id = p["escorted_group_id"].get<std::int64_t>();
  FlightRequest rq = request_from(p, "Escort");
  // Everything that can refuse the escorted group stands in this hook, which comes before the
  // build, so a throw leaves the mission without a half-made escort. It captures the id by value
  // and returns the record that post_build later receives as ctx.
  rq.pre_build = [escorted_id](kestrix::Mission& m, const kestrix::FlyingType& type,
                                std::string_view category) -> json {
    // Held in an optional so that the record can be assigned inside the try block and still be
    // used after it. Once past the catch it always has a value, since the catch leaves by
    // throwing.
    std::optional<naming::GroupRecord> found;
    try {
      // Only the "not in the mission" error is translated into a refusal with advice on finding
      // valid ids; any other exception passes through unchanged.
      found = tools::write::_find_group(m, escorted_id);
    } catch (const NotInMission&) {
      throw FlightRefusal("escorted_group_id=" + std::to_string(escorted_id) +
                          " does not exist. Nothing was built. Use list_groups to find valid ids -- and note that an "
                          "escort holds the group's NUMERIC id, so build the flight you want escorted first.");
    }
    // Refers into found, which lives until the hook returns. What the answer needs later is
    // therefore copied into the returned record.
    const naming::GroupRecord& rec = *found;
    // Comes before the same-category test so that a ship or vehicle group gets the sentence about
    // aircraft groups, rather than being told that a plane cannot escort a ship.
    if (rec.category != "plane" && rec.category != "helicopter")
      throw FlightRefusal("escorted_group_id=" + std::to_string(escorted_id) + " is a " + pyfmt::repr(rec.category) +
                          " group, and an Escort task can only protect an aircraft group. Nothing was built.");
    // A group without a name yields an empty string, so both the messages below and the record for
    // post_build always have text to quote.
    const std::string name = rec.group.name().value_or("");
    // At this point the escorted group is a plane or helicopter group, so a difference means the
    // mixed case. A plane flight asked to escort a helicopter group reads "a plane cannot escort a
    // helicopter group", followed by the flight's type and the group's name.
    if (rec.category != category)
      throw FlightRefusal("a " + std::string(category) + " cannot escort a " + rec.category +
                          " group. DCS's Mission Editor only offers same-category targets -- helicopters escort "
                          "helicopters and planes escort planes. Nothing was built. " +
                          pyfmt::repr(type.id) + " is a " + std::string(category) + ", so it can escort " +
                          std::string(category) + " groups only; " + pyfmt::repr(name) + " is a " + rec.category +
                          ".");
    // Stays null when the group has no route entry, and the next statement then passes a null
    // points value on instead of following a missing table.
    const Table* route = nullptr;
    if (const Value* r = rec.group.node()->find("route")) route = r->table();
    // Counts the escorted group's waypoints, its starting point included. The number later serves
    // as the index of the last waypoint, so it must be taken from the whole points list.
    const auto waypoints =
        static_cast<std::int64_t>(kestrix::_lua_list(route ? route->find("points") : nullptr).size());
    // These three keys are the contract with post_build, which reads them by the same names. A
    // renamed key must be changed in both hooks.
    return {{"esc_cat", rec.category}, {"escorted_name", name}, {"escorted_waypoints", waypoints}};
  };
  // Works on the flight's own table once its waypoint 0 exists, adds the Escort task there and
  // returns the part of the answer that explains it. It captures the id and distance by value
  // because the request outlives no particular local that they could refer to.
  rq.post_build = [escorted_id, distance](Table& flight, const kestrix::FlyingType&, std::string_view category,
                                          json& ctx) -> json {
    // Asked with the flight's category, which pre_build has shown to equal that of the escorted
    // group, so one lookup suits both.
    const json defaults = dcs_task_filter::default_target_types_for(category, "Escort");
    // Falls back to an empty array if the lookup gives no list. The task then still gets a
    // targetTypes entry, and the answer reports the same list that was written.
    json types = defaults.contains("target_types") && defaults["target_types"].is_array() ? defaults["target_types"]
                                                                                            : json::array();
    TableRef params = Table::make();
    params->set("groupId", Value(escorted_id));
    params->set("engagementDistMax", Value(distance));
    params->set("targetTypes", kestrix::value_of_json(types));
    // Written as an explicit empty table, so the key is present in the task even though nothing is
    // excluded.
    params->set("noTargetTypes", Value(Table::make()));
    // The escort's offset from the group it protects: x -500, y 0, z 200. The answer repeats these
    // numbers under formation_pos as separate literals, so change both together or the report will
    // no longer match the task.
    TableRef pos = Table::make();
    pos->set("x", Value(std::int64_t{-500}));
    pos->set("y", Value(std::int64_t{0}));
    pos->set("z", Value(std::int64_t{200}));
    params->set("pos", Value(pos));
    // Set whether or not a cutoff follows; only lastWptIndexFlag, written below, tells the two
    // cases apart.
    params->set("lastWptIndexFlagChangedManually", Value(true));
    // The fallback is typed as a 64-bit integer so that value() returns that type. A count of 0 is
    // treated exactly like a count of 1.
    const std::int64_t wps = ctx.value("escorted_waypoints", std::int64_t{0});
    json cutoff = nullptr;
    // A cutoff needs a waypoint beyond the start. With 4 waypoints the flag is true, lastWptIndex
    // is 4 and the answer reports 4; the index counts from 1, so the count itself names the last
    // one. With 1 waypoint the flag is false, lastWptIndex is not written and cutoff stays null.
    if (wps > 1) {
      params->set("lastWptIndexFlag", Value(true));
      params->set("lastWptIndex", Value(wps));
      cutoff = wps;
    } else {
      params->set("lastWptIndexFlag", Value(false));
    }
    TableRef task = Table::make();
    task->set("enabled", Value(true));
    // Marks the task as one that was placed deliberately, in contrast to the automatic actions
    // that the group task brings to waypoint 0.
    task->set("auto", Value(false));
    task->set("id", Value("Escort"));
    task->set("params", Value(params));
    // Relies on the builder having made waypoint 0 already: the first point is fetched and its
    // table used without a test. In C++ the points count from 0, although lastWptIndex above
    // counts from 1.
    Table& points = ground_groups::points_of(flight);
    Table& tasks = ground_groups::tasks_of(*points.value_at(0).table());
    // Numbers the task by its place in the list, counted from 1: after 3 existing tasks it becomes
    // 4. The size has to be read before push_back, since afterwards the same sum would give 5.
    task->set("number", Value(static_cast<std::int64_t>(tasks.size()) + 1));
    // Appending keeps the escort task last and leaves the numbers of the automatic actions before
    // it untouched.
    tasks.push_back(Value(task));
    // Read without a fallback because pre_build either returns all three keys or throws, and after
    // a throw this hook is not reached.
    const std::string esc_name = ctx["escorted_name"].get<std::string>();
    // Names the block the target types were taken from, for the source note further down. If the
    // lookup names none, the note prints the text for None instead of failing.
    const std::string block = defaults.contains("resolved_from") && defaults["resolved_from"].is_string()
                                  ? pyfmt::repr(defaults["resolved_from"].get<std::string>())
                                  : pyfmt::repr_none();
    json out;
    // Reports index 0 and "last waypoint" together without contradiction: the flight is built
    // without a route, so its only waypoint is both first and last. Waypoints added later do not
    // move the task.
    out["escort_task"] = {
        {"on_waypoint_index", 0},
        {"on_last_waypoint", true},
        {"auto", false},
        {"placement_evidence", "MEASURED in a hand-built ME mission: with no route the editor puts the escort task on "
                               "waypoint 0, last in the list, auto=false. Where a route exists, ED's corpus most often "
                               "puts it on the last waypoint."},
        {"when_you_add_waypoints", "the escort task STAYS on waypoint 0. Moving it to a new last waypoint would be our "
                                   "opinion, not ED's."},
        {"escorted_group_id", escorted_id},
        {"engagement_distance_m", distance}};
    // Repeats id, name and category so that the caller can confirm the right group was meant. The
    // task itself stores just the numeric id, so the name here is a snapshot from build time.
    out["escorted_group"] = {
        {"group_id", escorted_id},
        {"name", esc_name},
        {"category", ctx["esc_cat"]},
        {"stale_reference_warning", "The escort holds this group's NUMERIC id. Deleting that group leaves the escort "
                                    "task naming it, as the Mission Editor does; delete_group lists it in "
                                    "references_left, and validate warns about it."}};
    const std::string template_source = "ED's action template default (me_action_db.lua)";
    // Gives each value the caller may not have chosen together with its origin. The distance is
    // judged by value: 75000 is reported as coming from the caller, while 60000 is reported as the
    // template's default whether it was sent or left out.
    out["constants"] = {
        {"engagement_distance_m",
         {{"value", distance}, {"source", distance != ESCORT_ENGAGE_DIST_M ? "caller" : template_source}}},
        {"formation_pos", {{"value", {{"x", -500}, {"y", 0}, {"z", 200}}}, {"source", template_source}}},
        {"target_types",
         {{"value", types}, {"source", "ED's defaultTypesByTask, resolved from the " + block + " block"}}},
        {"escort_cutoff",
         {{"value", cutoff},
          {"source", wps > 1 ? "the escorted group's last waypoint (" + std::to_string(wps) +
                                   "), as the Mission Editor sets it: the escort breaks off when " +
                                   pyfmt::repr(esc_name) + " reaches it. Waypoints added to " + pyfmt::repr(esc_name) +
                                   " later do not move it; modify_task's last_waypoint does"
                             : "none -- " + pyfmt::repr(esc_name) +
                                   " has a single waypoint, and the Mission Editor sets no cutoff then"}}}};
    return out;
  };
  // Up to here the mission has not been touched; the request only carries the two hooks. An
  // unknown session or an unsuitable airframe is left to the builder, as with the plain tools.
  return _build_task_flight(pool, p["session_id"].get<std::string>(), rq);
}

}  // namespace

// The text is built on the first call and kept for the life of the process, so the speed table
// must be ready before anyone calls this; later changes to the table do not reach the text.
// ELICITATION_BLOCK needs no such delay because it depends on no data.
const std::string& THREE_ACTS_BLOCK() {
  // Which air starts want a speed is the shipped speed table's answer, read once the catalogue is in place.
  static const std::string text = [] {
    // A raw string: every character up to the closing mark reaches the client, line breaks
    // included, so notes for maintainers cannot go inside it. The newline right after the opening
    // is removed later by strip in attach_elicitation_block.
    std::string t = R"(
THIS IS ONE OF THREE ACTS AND IT IS THE FIRST. The Mission Editor separates them, and so do these tools:
  1. this call places the group -- unarmed, with no route;
  2. set_payload, or apply_loadout_from_library with a role (which fits a named loadout), arms it; list_role_loadouts and list_weapons show what the airframe can take;
  3. add_waypoint routes it, then add_task gives it what it does when it gets there.

A FLIGHT FROM THIS CALL HAS NO WEAPONS AND NO ROUTE, as the Mission Editor places one. Make calls 2 and 3 for what the user described -- the weapons they named, the route they gave. What they did not describe stays as placed: offer it in your reply, or ask when the choice would change what they get. The response reports armament, fuel and next_step so you can say what the flight has; fuel is the Mission Editor's starting fuel for the type, a full tank for most and a share for a few (the Su-33 half).

WHERE THE FLIGHT STANDS -- three surfaces, and exactly one of them. Placing a group is giving it a position, so all three live in this call:
  airdrome_id: a runway or apron at any airfield. A neutral airfield becomes the flight's side (airbase_claimed); the other side's is left as it is, as in the Mission Editor. parking_ids pins specific spots (the parking_id values of list_parking_spots); omitted, DCS allocates.
  pad_group_id: a carrier deck or FARP pad of the flight's own side, given as the ship or static group's id; pad_unit_id picks a particular ship or pad (omitted: the carrier is found by type). Not valid with start_type 'runway'. On a FARP each aircraft takes a pad of its own, numbered as the editor numbers them (the 4-pad FARP has four, a single pad or an invisible FARP one), reported under spawn.pad.pads; a flight the free pads cannot hold is refused. On a ship's deck each aircraft takes a deck stand of its own, 1 up to the ship's number of stands (flights of different groups share them, as in the editor's files), reported under spawn.allocated_parking; a flight larger than the deck's stands is refused.
  spawn_position: an air start. spawn_altitude_m and spawn_speed_kmh are both optional and default to the game's own: altitude 2000 m for a plane and 500 m for a helicopter; speed from getCruiseSpeed for the airframe, read from its declaration or, for a core type built into the game's engine, from the table the server ships of the game's own values; @CLAUSE@. What was applied is reported under spawn.cruise_speed.
Passing more than one refuses, and nothing is built.

THE REST ARE THE SERVER'S USUAL GROUP PARAMETERS: name is the group name, aircraft_type the DCS type id, coalition and country place it, count is how many airframes (default 1, as the Mission Editor places a group), and start_type is 'cold', 'hot' or 'runway' for a ground start ('warm' is accepted for 'hot').

skill IS THE STORED DCS TOKEN AND DEFAULTS TO THE EDITOR'S OWN. The tokens are 'Average', 'Good', 'High', 'Excellent', 'Random', 'Client' and 'Player'. The default 'High' is what the Mission Editor gives a freshly placed group, and its panel displays it as 'Veteran': pass the token, never the label. 'Client' makes a human slot on any aircraft, as the Mission Editor allows; on a type no player can fly (a B-52H) the slot is written and warnings says so, since a player who takes it is put in spectator mode. The response's crewing block says who ends up flying.

LEAVE THE DEFAULT UNLESS THE USER SAYS THEY WILL FLY IT. A flight asked for without saying who flies it is AI, as the Mission Editor places it; if the user might want to fly it, offer a Client slot in your reply rather than making one.
)";
    // The placeholder must occur in the text exactly once. If it is missing, find returns npos and
    // replace throws std::out_of_range; if it occurs twice, the second one stays in the text that
    // clients read.
    const std::string mark = "@CLAUSE@";
    t.replace(t.find(mark), mark.size(), ed_cruise_speed::air_start_speed_refusal_clause());
    return t;
  }();
  return text;
}

// The first line of text has a second job: attach_elicitation_block uses it as the mark that a
// description already has the guidance. It must therefore be a sentence that no tool's own
// description contains, and the leading newline must stay, since the search for the line's end
// starts behind it.
const std::string ELICITATION_BLOCK = R"(
DO NOT INFER THE MISSION FROM THE WEAPONS. A loadout is a coarse signal.
When the user asks for an aircraft carrying particular stores, arm it and leave the task alone: a flight is not CAS because it carries Mavericks, nor SEAD because it carries HARMs.

NEVER RE-TASK AN EXISTING FLIGHT. Advise instead. When arming or routing a flight suggests a different task would suit it better, say so in your reply and let the user decide; changing the group task is the user's to ask for.

WHAT A GROUP TASK ACTUALLY MEANS: it decides which automatic actions the group receives by default, and nothing more. It does not restrict what the aircraft can do in the mission; it has real force only for AI, since a client flies whatever they like; even an AI CAP flight may engage ground targets. The one thing that constrains that is the explicit Restrict Air-Ground Attack option, because a user set it.

ADJUSTING IS CHEAP. There is no need to delete and rebuild. modify_waypoint, modify_task, remove_task and set_payload change what is already there; building a flight again to change one value wastes the user's work and loses anything they set in between.

READ THE RESPONSE. Every call reports what it did, what it defaulted and anything it could not do (corrected speeds, unarmed aircraft, refused parameters, content it could not preserve); those fields are to be read and passed on to the user.

WHAT THIS TOOL RETURNS IS REVIEWABLE, NOT RECOMMENDED. Values chosen on the user's behalf are stated so that they can be changed, not offered as the right answer.
)";

// Registers in a fixed order: CAS, Escort, the thirteen other plain tools, then Transport. Escort
// and Transport are registered by hand because their handlers set build hooks. This has to run
// before attach_elicitation_block, which can only extend tools that are already present.
void register_flight_tools(mcp::Server& server, SessionManager& pool) {
  const std::vector<ToolRow> rows = plain_tools();
  // Finds a row by comparing text, not pointers, since equal literals need not share an address.
  // The name must exist in the table, as the result is used directly; each name below matches one
  // row of plain_tools().
  auto row = [&rows](const char* name) -> const ToolRow& {
    return *std::find_if(rows.begin(), rows.end(), [name](const ToolRow& r) { return std::string(r.name) == name; });
  };
  add_flight_tool(server, pool, row("create_cas_flight"));
  // Uses the parameter list with the two escort fields and passes the whole call to escort_call.
  // The lambda captures just the pool, again by reference.
  server.add_tool("create_escort_flight_v2", ESCORT_DOC, flight_params(true), mcp::types::dict(),
                  [&pool](json& p) -> json { return escort_call(pool, p); });
  // Follows the tools' intended order, not that of the table. A new plain tool needs both a row in
  // plain_tools() and its name in this list; a row alone is never registered.
  for (const char* name : {"create_sead_flight_v2", "create_cap_flight_v2", "create_awacs_flight_v2",
                           "create_refuel_flight_v2", "create_afac_flight_v2", "create_antiship_flight_v2",
                           "create_fighter_sweep_flight_v2", "create_ground_attack_flight_v2",
                           "create_pinpoint_strike_flight_v2", "create_recon_flight_v2",
                           "create_runway_attack_flight_v2", "create_untasked_flight", "create_intercept_flight_v2"})
    add_flight_tool(server, pool, row(name));
  // Takes the common parameters, as a plain tool does, but needs its own handler for the report on
  // Transport actions.
  server.add_tool("create_transport_flight", TRANSPORT_DOC, flight_params(false), mcp::types::dict(),
                  [&pool](json& p) -> json {
                    FlightRequest rq = request_from(p, "Transport");
                    // Leaves the flight's table alone and returns a record for the answer, built
                    // from the category only. Nothing is added to waypoint 0 here, unlike the
                    // escort's hook.
                    rq.post_build = [](Table&, const kestrix::FlyingType&, std::string_view category, json&) {
                      return _reach(category);
                    };
                    return _build_task_flight(pool, p["session_id"].get<std::string>(), rq);
                  });
}

// Can be run again without harm to the descriptions: those that already hold the guidance are
// skipped. The returned names are all that matched, including the skipped ones, so they do not
// tell which descriptions changed in this run.
std::vector<std::string> attach_elicitation_block(mcp::Server& server) {
  std::vector<std::string> names;
  // Chooses by name, not by a list: the name must begin with "create_" and contain "flight", which
  // covers both create_cas_flight and create_sead_flight_v2. Any other registered tool with such a
  // name receives the guidance too.
  for (const auto& tool : server.tools())
    if (tool->name.rfind("create_", 0) == 0 && tool->name.find("flight") != std::string::npos)
      names.push_back(tool->name);
  std::sort(names.begin(), names.end());
  // The block begins with a newline at index 0, so the search for the end of the first line starts
  // at 1. Starting at 0 would find that newline, leave the mark empty and, because every string
  // contains the empty string, skip every tool.
  const std::string mark = pystr::strip(ELICITATION_BLOCK.substr(0, ELICITATION_BLOCK.find('\n', 1)));
  // Assembled once for all tools. Both blocks are stripped first, so the spacing comes only from
  // the newlines given here: one blank line before each block and one newline at the end. The call
  // to THREE_ACTS_BLOCK may be the one that builds its text.
  const std::string shared =
      "\n\n" + pystr::strip(THREE_ACTS_BLOCK()) + "\n\n" + pystr::strip(ELICITATION_BLOCK) + "\n";
  for (const std::string& name : names) {
    mcp::Tool* tool = server.find_tool(name);
    // Passes over a name the server does not find and a description that already holds the mark,
    // which would otherwise receive the long text twice.
    if (!tool || tool->description.find(mark) != std::string::npos) continue;
    // Works on a copy with trailing whitespace removed, so exactly one blank line separates it
    // from the guidance. The cast to unsigned char is needed because isspace is undefined for
    // negative values, which bytes of non-ASCII text can have where char is signed.
    std::string text = tool->description;
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
    // Writes through the pointer into the server's own tool, so the longer description takes
    // effect without registering the tool again.
    tool->description = text + shared;
  }
  return names;
}

}  // namespace wendral::tools::task_tools
