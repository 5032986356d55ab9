// get_mission_options and set_mission_options: the Mission Editor's MISSION OPTIONS panel of an open mission.
#include "wendral/tools/settings/mission_options.h"

#include "wendral/mission/settings/mission_options.h"

namespace wendral::tools::mission_options {

namespace model = wendral::mission_options;
using mcp::json;

namespace {

// This text goes to add_tool as the reading tool's description and spells out the reply by hand.
// model::report builds that reply, so a change to its keys has to be carried over here.
constexpr const char* kGetDoc =
    "Read what the mission enforces: the Mission Editor's MISSION OPTIONS panel. An enforced option applies to "
    "everyone who flies the mission, whatever their own settings; an option that is not enforced is left to each "
    "player.\n\n"
    "Returns enforced ({option: {value, choice}}: the value the file stores and, for a list option, the editor's "
    "word for it), left_to_the_player (the options not enforced), other_keys_in_the_file (only when the file's "
    "table holds keys that are no option, as stored), and, only when the F10 view is Extended, "
    "f10_view_is_extended and f10_view_roles ({role: {view, value, layers}}, layers being {kind: {side: true or "
    "false}}: whether that role sees that side's units of that kind on the F10 map).\n\n"
    "The options and what each takes are listed under set_mission_options.";

// Option names, choices and ranges are written out by hand here, while the refusal in set_options
// takes its names from model::names_text(). An option added to the model needs its line in this
// text as well.
constexpr const char* kSetDoc =
    "Enforce mission options or stop enforcing them: the Mission Editor's MISSION OPTIONS panel.\n\n"
    "options is {option: value}: a value enforces the option at that value for everyone who flies the mission; "
    "null stops enforcing it and leaves it to each player's own setting. Options not named stay as they are. "
    "Every name and value is checked first; if one is wrong, nothing is changed.\n\n"
    "The options:\n"
    "- on or off (true or false): crash_auto_recovery, external_views, simplified_flight_model, immortal, "
    "unlimited_fuel, unlimited_weapons, easy_communication, radio_assists, unrestricted_satnav, padlock, "
    "wake_turbulence, random_system_failures, g_warm_up_in_the_air, mini_hud, cockpit_visual_recon_mode, "
    "f10_map_user_marks, cockpit_status_bar, battle_damage_assessment, supercarrier_deck_crew, supercarrier_1mc.\n"
    "- one of a list, the editor's word for it in any case: f10_view (\"Map Only\", \"My A/C\", \"Fog of War\", "
    "\"Allies Only\", \"All\", \"Extended\"), labels (\"FULL\", \"ABBREVIATED\", \"SYMBOL ONLY\", \"DOT NEUTRAL\", "
    "\"NO LABELS\"), spotting_dots (\"OFF\", \"AUTO\", \"1 pixel\", \"2 pixels\"), g_effects (\"None\", "
    "\"REDUCED\", \"REALISTIC\"), civ_traffic (\"OFF\", \"LOW\", \"MEDIUM\", \"HIGH\").\n"
    "- a number: birds, 0 to 1000 in steps of 10, as the editor's slider moves.\n\n"
    "Enforcing off differs from not enforcing: unlimited_fuel false makes fuel limited for everyone, null lets "
    "each player keep their own setting.\n\n"
    "The Extended F10 view gives each of six roles its own view and its own choice of the units it sees. "
    "f10_view \"Extended\" chooses it; a mission that did not have it starts with every role on All, seeing "
    "everything, as in the Mission Editor.\n\n"
    "f10_view_roles is {role: {view, layers}}, either or both, for any of pilot, jtac_operator, tactical_cmdr, "
    "observer, spectator, airboss_lso. view is one of Map Only, My A/C, Fog of War, Allies Only or All; layers is "
    "{kind: {side: true or false}}, true showing that side's units of that kind to the role and false hiding "
    "them, with kinds planes, helicopters, ground, naval, weapons and sides allies, enemies, neutral. A role or "
    "layer not named stays unchanged. Example: {\"pilot\": {\"view\": \"Fog of War\", \"layers\": {\"planes\": "
    "{\"enemies\": false}, \"helicopters\": {\"enemies\": false}}}} puts pilots on Fog of War without sight of "
    "enemy planes and helicopters.\n\n"
    "f10_view_roles is refused unless the F10 view is Extended or is set to it in the same call; choosing any "
    "other f10_view removes the roles' settings, as the Mission Editor does. The layers are stored for every "
    "view, though the editor greys them out for Map Only and My A/C, and all but the allies for Allies Only.\n\n"
    "Returns what get_mission_options returns, and changed: the options this call changed, in the order of the "
    "options list, then f10_view_roles when the roles changed.";

// Brings the two optional arguments into one shape, lets model::apply check and write them, then
// answers with the same report the reading tool gives plus the changed list. Input it cannot use
// leaves as NotAnOption, before the dirty flag is touched.
json set_options(Session& session, const json& p) {
  // p is const, and operator[] on a const json must not be asked for a missing key, so contains
  // comes first. An absent argument and an explicit null both end up as a null json from here on.
  json options = p.contains("options") ? p["options"] : json();
  const json roles = p.contains("f10_view_roles") ? p["f10_view_roles"] : json();
  // A call that gives only roles is valid: its null options become an empty object, which passes
  // the object test below and names no option to apply.
  if (options.is_null() && !roles.is_null()) options = json::object();
  // With no roles, {} is refused, but {"padlock": null} passes because it holds one entry, and
  // null there is a request to stop enforcing. With roles given, {} passes too. A list or a text
  // as options is refused either way.
  if (!options.is_object() || (options.empty() && roles.is_null()))
    throw model::NotAnOption("set_mission_options takes options as {option: value}, with at least one option. "
                             "The options are: " + model::names_text() + ".");
  // Declared outside the try because the changed list and the table are still needed after it.
  model::Applied applied;
  try {
    applied = model::apply(*session.mission, options, roles);
  } catch (const model::NotAnOption& e) {
    // Only NotAnOption gets the prefix; other exceptions pass through as they are. The prefix is
    // true only while model::apply throws this type before it writes anything, so keep its checks
    // ahead of its writes.
    throw model::NotAnOption(std::string("set_mission_options changed nothing. ") + e.what());
  }
  // The flag is only ever raised here. A call that changed nothing leaves it as it was, so unsaved
  // work from earlier calls stays marked.
  if (!applied.changed.empty()) session.dirty = true;
  // The report is built after apply, so it shows the mission as it now stands. It is also handed
  // the table apply returned, which the reading tool's call does without.
  json out = model::report(*session.mission, applied.table);
  out["changed"] = applied.changed;
  return out;
}

}  // namespace

// The handler keeps a reference to pool, not a copy, so the pool must outlive the server's
// registered tools. The same holds for register_write.
void register_read(mcp::Server& server, SessionManager& pool) {
  server.add_tool("get_mission_options", kGetDoc, {mcp::required("session_id", mcp::types::text())},
                  mcp::types::dict(), [&pool](json& p) -> json {
                    // Taken through pool.read and held as const, so this handler cannot raise the
                    // dirty flag or assign to the session.
                    const Session& session = pool.read(p["session_id"].get<std::string>());
                    return model::report(*session.mission);
                  });
}

void register_write(mcp::Server& server, SessionManager& pool) {
  using namespace mcp::types;
  // Both arguments default to null, so a call naming neither still reaches set_options and gets
  // its refusal, which lists the valid options.
  server.add_tool("set_mission_options", kSetDoc,
                  {mcp::required("session_id", text()), mcp::with_default("options", optional(dict()), nullptr),
                   mcp::with_default("f10_view_roles", optional(dict()), nullptr)},
                  dict(), [&pool](json& p) -> json {
                    // Unlike the reading tool, this needs a mutable session: set_options edits the
                    // mission in place and may mark it dirty.
                    Session& session = pool.get(p["session_id"].get<std::string>());
                    return set_options(session, p);
                  });
}

}  // namespace wendral::tools::mission_options
