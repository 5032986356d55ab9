// The mission authoring guide.
#include "wendral/tools/session/guide.h"

#include <initializer_list>
#include <utility>

namespace wendral::tools::guide {
namespace {

using json = nlohmann::ordered_json;
using Question = std::pair<const char*, const char*>;

// Builds a fixed checklist as JSON and serves it as an MCP tool. build_guide puts the stages
// together with the help of this function, in the order they are to be worked, and frames them
// with the purpose, the instructions and the closing notes. mission_authoring_guide builds that
// tree on its first call, keeps it, and answers with a copy each time. No mission, session or
// argument is read on the way, so the reply depends only on the text below.
json stage(const char* id, const char* title, std::initializer_list<Question> questions) {
  json qs = json::array();
  // `qs` is an array, so nlohmann turns the braces into one object with the keys q and why and
  // appends it; the order of the list is the order in the reply.
  for (const auto& [q, why] : questions) qs.push_back({{"q", q}, {"why", why}});
  return {{"stage", id}, {"title", title}, {"questions", std::move(qs)}};
}

// ordered_json keeps keys in the order they are first set, so the order of the assignments here is
// the order the reader sees: purpose and how_to_use before the stages they explain, notes last.
json build_guide() {
  json out = json::object();
  // Neighbouring literals are joined with nothing between them, so each piece carries its own
  // trailing space; without it the last word of one line would run into the first of the next. The
  // same holds for the other texts here.
  out["purpose"] =
      "This guide lists the questions to check while building a DCS mission. The user's request decides what the "
      "mission contains: what they did not ask for stays at the Mission Editor's default, and you may offer it in "
      "your reply. It does not enforce anything.";
  // Sets the rule the stages below are worded by: what the user did not ask for is left at the
  // default and offered. A question added later has to fit it, or the guide would contradict
  // itself.
  out["how_to_use"] =
      "Work the stages in order. For each question: if the user's request answers it, or it is reasonably "
      "inferable from it, proceed. If not, leave the Mission Editor's default -- do not fill it in yourself -- and "
      "offer it in your reply, or ask when the choice would change what the user gets. After building, run "
      "mission_report and review its output before saving.";
  json stages = json::array();
  // Each inner pair is the question first and its reason second. Both are plain const char*, so a
  // swapped pair would still compile and come out with q and why exchanged.
  stages.push_back(stage(
      "foundation", "Foundation -- decide before placing anything",
      {{"Which theater/map is the mission on?",
        "Every coordinate, airfield id, and terrain bake is theater-specific; it cannot be changed after groups are "
        "placed without redoing positions."},
       {"Which airframes are involved, how many of each, and on which side?",
        "Airframe choice determines payload options, tasking verbs, and parking; getting it wrong means rebuilding "
        "the flight."},
       {"Which coalitions exist and which countries belong to each?",
        "Groups cannot be added for a country the mission does not define."},
       {"What is the mission's core objective in one sentence?",
        "If the objective cannot be stated plainly, the goals, triggers, and briefing downstream will be vague or "
        "contradictory."}}));
  // Meant to be gone through once for every flying group. Questions about routes, tasks, weapons
  // and scoring are put as "If the user ..." so that a flight placed with none of these passes the
  // stage. The refuelling question depends on the flight's equipment instead: an F/A-18 beside a
  // boom tanker alone has a tanker in the mission but none it can use.
  stages.push_back(stage(
      "per_flight", "Per flight -- check these for each flying group",
      {{"Is this flight player/client-flyable, or AI? AI unless the user says they will fly it.",
        "AI is the default, as the Mission Editor places a flight. If the user did not say who flies it, leave it AI "
        "and offer a Client slot, or ask. A Client slot is not a way to fill in what the user did not ask for."},
       {"Where and how does it start -- ramp cold/hot, runway, or air?",
        "Start type drives parking allocation and waypoint lock state."},
       {"If the user described a route -- where the flight goes, where it lands -- is it built as they described?",
        "The route is the user's to describe. The Mission Editor places a flight with waypoint 0 only, and a mission "
        "with it loads and validates."},
       {"If the user asked the flight to do something -- attack, CAP, SEAD -- does it have that task?",
        "The builder sets the group task. A flight the user named without a task takes the airframe's default task, "
        "as the Mission Editor places it (list_unit_types gives it)."},
       {"If the user named weapons or a role, is the flight armed with them?",
        "Flights are placed unarmed, as in the Mission Editor. A loadout the user did not ask for is a choice made "
        "for them -- offer it instead."},
       {"If the user asked for scoring or mission events, does this flight's objective have its goal or trigger?",
        "Goals and triggers are the user's design; the Mission Editor adds none by itself."},
       {"If this flight is intended to air-refuel, is there a tanker present with a compatible refueling system? "
        "Receptacle-equipped aircraft (e.g. F-15, F-16, A-10) need a boom tanker; probe-equipped aircraft (e.g. "
        "F/A-18, most naval and non-US types) need a probe-and-drogue (basket) tanker.",
        "An aircraft can only refuel from a tanker that matches its refueling system. A probe-equipped flight "
        "paired only with a boom tanker has no usable tanker even though a tanker is present."}}));
  // Holds what belongs to no single flight. The TACAN and frequency question hangs on what the
  // mission contains, not on what the user asked for, because the tools can give two tankers the
  // same channel without anyone choosing it.
  stages.push_back(stage(
      "mission_wide", "Mission-wide -- the environment and the objective layer",
      {{"Did the user ask for particular weather or a time of day?",
        "A new mission takes the Mission Editor's default weather and the map's date and time; set them only as the "
        "user asks."},
       {"If the user asked for threats, are they placed sensibly relative to the routes?",
        "Threats too close, too far, or on impossible terrain make the mission trivial, impossible, or invalid."},
       {"If the user asked for a scored mission, are its goals defined with point values?",
        "The Mission Editor adds no goals by itself."},
       {"If the user asked for mission flow -- messages, objective feedback, end conditions -- are those triggers "
        "set?",
        "Triggers are the user's design; the Mission Editor adds none by itself."},
       {"If the mission has more than one tanker, or a tanker and an AWACS, do they share a TACAN channel or radio "
        "frequency?",
        "Every tanker these tools build with a TACAN is on ED's 1X / TKR (the IL-78M has none); two on one channel "
        "cannot be told apart in the cockpit. Tell the user, and change one if they want it changed."},
       {"If the user asked for a briefing, does it cover what they asked, and list the support assets' callsigns, "
        "frequencies and TACAN channels?",
        "The briefing is the user's to ask for. When there is one, the support comms are what a player needs to "
        "find the tanker and AWACS."}}));
  // Stands last because its checks need the finished mission: a goal can be matched to its group
  // only once renames and deletions are over, and a mission_report run earlier does not cover
  // later changes.
  stages.push_back(stage(
      "pre_save", "Pre-save -- verify before writing the .miz",
      {{"Has mission_report been run and its output reviewed?",
        "mission_report catches terrain, routing, lock-state, and tasking problems before they reach a failed ME "
        "save."},
       {"Are all mission_report errors resolved, and each warning either fixed or left as the user's request "
        "already decided?",
        "Errors fail the Mission Editor's save. A warning about something the user did not ask for is reported to "
        "them, not fixed, unless they want it changed."},
       {"Do goal and trigger group references point at groups that actually exist?",
        "A goal or trigger referencing a deleted or renamed group silently never fires."}}));
  // The array is moved, not copied, so this has to follow the last push_back; a stage pushed
  // afterwards would go into the moved-from value and never reach the reply.
  out["stages"] = std::move(stages);
  // json::array states the type outright instead of leaving it to be inferred from the braces, so
  // the notes stay a list whatever their number.
  out["notes"] = json::array(
      {"Don't interrogate the user for information they've already given or that is reasonably inferable from their "
       "request -- work from what's provided and ask only about genuine gaps.",
       "This guide is advisory. A mission that deliberately omits something (e.g. an unarmed navigation-training "
       "flight) is legitimate; the guide flags considerations, it does not impose requirements.",
       "Treat mission_report's verdict as evidence, not gospel -- review its findings, don't blindly accept or "
       "reject them."});
  return out;
}

// Names the reply's keys for the calling model. They are set in build_guide and stage, so a key
// renamed there must be renamed here too.
constexpr const char* kDoc =
    "A staged checklist of questions for authoring a complete DCS mission: consult it at the start of a "
    "mission-building task and while you build.\n\n"
    "Advisory only: it blocks, enforces and prevents nothing, and nothing else reads it. It takes no arguments and "
    "always returns the same static content.\n\n"
    "Returns purpose (what the guide is for), how_to_use (how to work through the stages), stages (in order, each "
    "with stage, title and questions; each question has q, the question, and why, what goes wrong if it is "
    "skipped) and notes (reminders that hold across the stages).";

}  // namespace

json mission_authoring_guide() {
  // A function-local static is initialised once, on the first call, even when several threads
  // arrive together; later calls skip the building and pay only for the copy.
  static const json guide = build_guide();
  return guide;  // a deep copy: a caller's changes never reach the next reply
}

// `register` is a reserved word in C++, hence the trailing underscore. The session manager is left
// unnamed because the tool needs no open mission.
void register_(mcp::Server& server, SessionManager&) {
  // The empty braces declare a tool without parameters. The handler captures nothing and ignores
  // its argument, so it depends on no object that would have to outlive this call.
  server.add_tool("mission_authoring_guide", kDoc, {}, mcp::types::dict(),
                  [](json&) -> json { return mission_authoring_guide(); });
}

}  // namespace wendral::tools::guide
