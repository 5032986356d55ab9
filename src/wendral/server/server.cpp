// The process entry, console commands, the assembly of the MCP server, the call wrapper and the wire names.
#include "wendral/server/server.h"

#include <cxxabi.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <new>
#include <optional>
#include <string_view>
#include <thread>
#include <typeinfo>
#include <variant>
#include <vector>

#include "mcp/call_context.h"
#include "wendral/gamedata/aircraft_registry.h"
#include "wendral/gamedata/target_types.h"
#include "wendral/boundary/param_kinds.h"
#include "wendral/install/dcs_paths.h"
#include "wendral/install/dcs_task_filter.h"
#include "wendral/install/me_templates.h"
#include "wendral/text/errors.h"
#include "wendral/text/log.h"
#include "wendral/mission/groups/air_clearance.h"
#include "wendral/mission/groups/vehicle_registry.h"
#include "wendral/mission/open/model_rules.h"
#include "wendral/mission/mods/mod_support.h"
#include "wendral/placement/ed_cruise_speed.h"
#include "wendral/placement/flight.h"
#include "wendral/text/pyfmt.h"
#include "wendral/text/regex.h"
#include "wendral/boundary/strict_arguments.h"
#include "wendral/server/mcp_registrar.h"
#include "wendral/mission/open/sessions.h"
#include "wendral/server/terrain_manager.h"
#include "wendral/tools/raw/typed_ranges.h"
#include "wendral/tools/resources/page_owners.h"
#include "wendral/tools/catalog/action_catalogue.h"
#include "wendral/tools/annotations.h"
#include "wendral/tools/families.h"
#include "wendral/tools/flights/task_tools.h"
#include "wendral/triggers/trigger_section.h"
#include "wendral/triggers/group_removal.h"
#include "wendral/tasks/custom_formations.h"
#include "wendral/tasks/formation_values.h"
#include "wendral/tasks/task_builders.h"
#include "wendral/boundary/param_kinds.h"
#include "wendral/routes/route_eta.h"
#include "wendral/tools/report/report.h"
#include "wendral/tools/report/shared_checks.h"
#include "wendral/server/updates.h"
#include "wendral/mission/open/validate.h"
#include "wendral/net/http_client.h"
#include "wendral/terrain/terrain_data.h"

namespace wendral {
namespace {

constexpr const char* kBothKeys =
    "mission_id and session_id were both given. They are one parameter: session_id is its older name. "
    "Nothing was done. Pass mission_id only.";

const Regex& session_word() {
  static const Regex re("(?<![\\w])session_id(?![\\w])");
  return re;
}

// The session id as the call log shows it: a text as itself, anything else in its Python form.
std::string session_text(const json& sid) {
  if (sid.is_string()) return sid.get<std::string>();
  return pyfmt::repr(sid);
}

bool stdin_is_terminal() { return ::isatty(STDIN_FILENO) == 1; }

void on_interrupt(int) {}

// Waits for one line at an interactive console; end of input or Ctrl+C ends the wait like Enter.
// Ctrl+C is held back until the wait itself lets it in (ppoll swaps the signal mask atomically), so an
// interrupt that comes as soon as the prompt shows ends the wait instead of the process or being lost.
void closing_prompt() {
  if (!stdin_is_terminal()) return;
  sigset_t interrupt, unblocked;
  sigemptyset(&interrupt);
  sigaddset(&interrupt, SIGINT);
  sigprocmask(SIG_BLOCK, &interrupt, &unblocked);
  struct sigaction quiet {}, previous {};
  quiet.sa_handler = on_interrupt;
  sigemptyset(&quiet.sa_mask);
  sigaction(SIGINT, &quiet, &previous);
  std::fputs("\nPress Enter to close...", stdout);
  std::fflush(stdout);
  for (;;) {
    struct pollfd in {STDIN_FILENO, POLLIN, 0};
    if (::ppoll(&in, 1, nullptr, &unblocked) < 0) break;  // interrupted
    char c = 0;
    if (::read(STDIN_FILENO, &c, 1) != 1 || c == '\n') break;
  }
  sigprocmask(SIG_SETMASK, &unblocked, nullptr);  // an interrupt still pending reaches the quiet handler
  sigaction(SIGINT, &previous, nullptr);
}

// The readable name of an exception's type, as the call log shows it.
std::string type_name(const std::type_info& type) {
  int status = 0;
  char* name = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
  std::string out = status == 0 && name ? name : type.name();
  std::free(name);
  return out;
}

}  // namespace

std::string wire_text(const std::string& text) {
  if (text.find("session_id") == std::string::npos && text.find("Session Id") == std::string::npos) return text;
  std::string out = session_word().replace_all(text, WIRE_SESSION_KEY);
  const std::string from = "Session Id", to = "Mission Id";
  for (size_t pos = out.find(from); pos != std::string::npos; pos = out.find(from, pos + to.size()))
    out.replace(pos, from.size(), to);
  return out;
}

static json rewrite(const json& obj, bool texts) {
  if (obj.is_object()) {
    json out = json::object();
    out.get_ref<json::object_t&>().reserve(obj.size());  // growing member by member would copy the members
    for (auto it = obj.begin(); it != obj.end(); ++it) {
      const std::string key = it.key() == "session_id" ? WIRE_SESSION_KEY : it.key();
      out[key] = rewrite(it.value(), texts);
    }
    return out;
  }
  if (obj.is_array()) {
    json out = json::array();
    out.get_ref<json::array_t&>().reserve(obj.size());
    for (const json& item : obj) out.push_back(rewrite(item, texts));
    return out;
  }
  if (texts && obj.is_string()) return wire_text(obj.get<std::string>());
  return obj;
}

json to_wire(const json& obj) { return rewrite(obj, true); }
json keys_to_wire(const json& obj) { return rewrite(obj, false); }

json content_to_wire(const json& blocks) {
  json out = json::array();
  for (const json& block : blocks) {
    if (block.is_object() && block.value("type", "") == "text" && block.contains("text") && block["text"].is_string() &&
        block["text"].get<std::string>().find("\"session_id\"") != std::string::npos) {
      json parsed = json::parse(block["text"].get<std::string>(), nullptr, false);
      if (!parsed.is_discarded() && !parsed.is_null()) {
        json rewritten = keys_to_wire(parsed);
        if (rewritten != parsed) {
          json copy = block;
          copy["text"] = rewritten.dump(2, ' ', false, json::error_handler_t::replace);
          out.push_back(std::move(copy));
          continue;
        }
      }
    }
    out.push_back(block);
  }
  return out;
}

mcp::CallResult result_to_wire(const mcp::CallResult& result) {
  mcp::CallResult out = result;
  mcp::fill_content(out);
  out.content = content_to_wire(out.content);
  if (result.structured) out.structured = keys_to_wire(*result.structured);
  return out;
}

namespace {
// True when `key_hit` holds for a key or `text_hit` for a text anywhere in the value.
template <typename KeyHit, typename TextHit>
bool holds_anywhere(const json& v, const KeyHit& key_hit, const TextHit& text_hit) {
  if (v.is_object()) {
    for (const auto& [key, value] : v.get_ref<const json::object_t&>())
      if (key_hit(key) || holds_anywhere(value, key_hit, text_hit)) return true;
  } else if (v.is_array()) {
    for (const json& item : v)
      if (holds_anywhere(item, key_hit, text_hit)) return true;
  } else if (v.is_string()) {
    return text_hit(v.get_ref<const std::string&>());
  }
  return false;
}

bool holds_session_key(const json& obj) {
  return holds_anywhere(
      obj, [](const std::string& key) { return std::string_view(key) == "session_id"; },
      [](const std::string&) { return false; });
}

bool text_names_session_key(const json& block) {
  if (!block.is_object()) return false;
  auto text = block.find("text");
  if (text == block.end() || !text->is_string()) return false;
  // memmem rather than find: find stops at every quote of a JSON text to compare the rest of the needle.
  const std::string& t = text->get_ref<const std::string&>();
  static constexpr std::string_view needle = "\"session_id\"";
  return ::memmem(t.data(), t.size(), needle.data(), needle.size()) != nullptr;
}

// True when a key or a text of the value contains the old key's name: only then can the JSON text of the value
// name it (its other characters are JSON's own and digits).
bool holds_session_word(const json& v) {
  static constexpr std::string_view word = "session_id";
  const auto in = [](const std::string& t) {
    return t.size() >= word.size() && ::memmem(t.data(), t.size(), word.data(), word.size()) != nullptr;
  };
  return holds_anywhere(v, in, in);
}
}  // namespace

mcp::CallResult result_to_wire(mcp::CallResult&& result) {
  // Blocks left to the structured result's items: neither they nor the structured content can name the old key
  // unless a key or a text of the items contains its name; otherwise they are made, and checked as below.
  if (result.content_in_result) {
    if (!holds_session_word(*result.structured)) return std::move(result);
    mcp::fill_content(result);
  }
  const bool content_as_is = std::none_of(result.content.begin(), result.content.end(), text_names_session_key);
  const bool structured_as_is = !result.structured || !holds_session_key(*result.structured);
  if (!content_as_is || !structured_as_is) return result_to_wire(static_cast<const mcp::CallResult&>(result));
  return std::move(result);
}

// to_wire done in place: only an object holding the old key is built anew (as rewrite builds it), only a text
// naming it is replaced; the rest of a schema is left where it is instead of copied.
static void to_wire_in_place(json& obj) {
  if (obj.is_object()) {
    if (obj.contains("session_id")) {
      obj = rewrite(obj, true);
      return;
    }
    for (auto it = obj.begin(); it != obj.end(); ++it) to_wire_in_place(it.value());
  } else if (obj.is_array()) {
    for (json& item : obj) to_wire_in_place(item);
  } else if (obj.is_string()) {
    const std::string& text = obj.get_ref<const std::string&>();
    if (text.find("session_id") != std::string::npos || text.find("Session Id") != std::string::npos)
      obj = wire_text(text);
  }
}

void wire_schemas(mcp::Tool& tool) {
  if (tool.parameters.is_object()) to_wire_in_place(tool.parameters);
  if (tool.output_schema && tool.output_schema->is_object()) to_wire_in_place(*tool.output_schema);
}

void wire_descriptions(mcp::Server& server) {
  for (auto& tool : server.tools())
    if (!tool->description.empty()) tool->description = wire_text(tool->description);
}

void publish_wire_session_key(mcp::Server& server) {
  for (auto& tool : server.tools()) wire_schemas(*tool);
  wire_descriptions(server);
}

std::optional<FaultKind> internal_fault_kind(std::exception_ptr cause) {
  if (!cause) return std::nullopt;
  auto kind = [](const char* name, const std::exception& e) { return FaultKind{name, e.what()}; };
  try {
    std::rethrow_exception(cause);
  } catch (const Refusal&) {
    return std::nullopt;
  } catch (const Defect& e) {
    static const char* names[] = {"wrong type",        "missing attribute", "index out of range",
                                  "missing key",       "division by zero",  "overflow",
                                  "undefined name",    "recursion too deep", "failed assertion"};
    return FaultKind{names[static_cast<int>(e.kind)], e.what()};
  } catch (const json::type_error& e) {
    return kind("wrong type", e);
  } catch (const json::out_of_range& e) {
    if (e.id == 403) return kind("missing key", e);
    if (e.id == 406) return kind("overflow", e);
    return kind("index out of range", e);
  } catch (const json::invalid_iterator& e) {
    return kind("index out of range", e);
  } catch (const std::bad_optional_access& e) {
    return kind("missing attribute", e);
  } catch (const std::bad_variant_access& e) {
    return kind("wrong type", e);
  } catch (const std::bad_cast& e) {
    return kind("wrong type", e);
  } catch (const std::bad_function_call& e) {
    return kind("undefined name", e);
  } catch (const std::out_of_range& e) {
    std::string_view what = e.what();
    return kind(what.find("map") != std::string_view::npos ? "missing key" : "index out of range", e);
  } catch (const std::overflow_error& e) {
    return kind("overflow", e);
  } catch (const std::range_error& e) {
    return kind("overflow", e);
  } catch (const std::length_error& e) {
    return kind("overflow", e);
  } catch (const std::bad_alloc& e) {
    return kind("overflow", e);
  } catch (const std::logic_error& e) {
    return kind("failed assertion", e);
  } catch (const std::exception&) {
    return std::nullopt;
  } catch (...) {
    return FaultKind{"failed assertion", ""};
  }
}

std::string internal_error(const std::string& tool, const FaultKind& fault) {
  const std::string& text = fault.text.empty() ? fault.name : fault.text;
  return "Error executing tool " + tool + ": " + tool + " stopped on an error inside this server (" + fault.name +
         ": " + text + "). That is a defect in wendral, not in the call; please report it with the call that caused it.";
}

namespace {

// The tools whose refusals are their own sentences, with no closing sentence added.
constexpr std::string_view OWN_SENTENCES[] = {
    "add_drawing_line_segment", "add_drawing_line_segments", "add_drawing_line_freeform", "add_drawing_circle",
    "add_drawing_oval", "add_drawing_rectangle", "add_drawing_freeform_polygon", "add_drawing_arrow",
    "add_drawing_oblong", "add_drawing_icon", "add_drawing_text_box", "remove_drawing", "clear_layer",
    "add_resource", "remove_resource", "add_briefing_picture", "remove_briefing_picture", "set_briefing_pictures",
    "add_aircraft_kneeboard", "add_kneeboard_image", "remove_kneeboard", "add_map_briefing_picture",
    "add_flight_kneeboard", "set_mission_options"};

// The tools of the read-only server that still change something: the sessions held, a file, or a setting.
constexpr std::string_view CHANGING_READERS[] = {
    "open_miz",           "new_miz",           "close_miz",          "save_miz",         "build_diagnostic_miz",
    "set_dcs_install_path", "forget_dcs_install_path", "install_mod_export", "remove_mod_export"};

// The tools whose own closing sentence is not "Nothing was changed.": the one the boundary adds to a refusal of theirs
// that holds none.
constexpr std::pair<std::string_view, std::string_view> OWN_CLOSINGS[] = {{"clone_group", "Nothing was cloned."}};

// Whether `text` holds a closing sentence: "Nothing was " (or "nothing was ", within a sentence) and a word in
// lower case, then a full stop, or
// set_raw_lua's "The section is unchanged.".
bool holds_closing(std::string_view text) {
  if (text.find("The section is unchanged.") != std::string_view::npos) return true;
  for (std::string_view lead : {"Nothing was ", "nothing was "})
    for (std::size_t at = text.find(lead); at != std::string_view::npos; at = text.find(lead, at + 1)) {
      std::size_t end = at + lead.size();
      while (end < text.size() && text[end] >= 'a' && text[end] <= 'z') ++end;
      if (end > at + lead.size() && end < text.size() && text[end] == '.') return true;
    }
  return false;
}

}  // namespace

std::string closed_refusal(const std::set<std::string>& writing, const std::string& tool, std::string text) {
  if (!writing.count(tool) || holds_closing(text) ||
      std::find(std::begin(OWN_SENTENCES), std::end(OWN_SENTENCES), tool) != std::end(OWN_SENTENCES))
    return text;
  while (!text.empty() && (text.back() == ' ' || text.back() == '\n')) text.pop_back();
  if (!text.empty() && text.back() != '.' && text.back() != '?' && text.back() != '!') text += '.';
  std::string_view closing = "Nothing was changed.";
  for (const auto& [name, own] : OWN_CLOSINGS)
    if (name == tool) closing = own;
  return text + " " + std::string(closing);
}

bool changes_nothing(const std::set<std::string>& writing, const std::string& tool) {
  return !writing.count(tool) &&
         std::find(std::begin(CHANGING_READERS), std::end(CHANGING_READERS), tool) == std::end(CHANGING_READERS);
}

void log_tool_calls(mcp::Server& server, std::set<std::string> writing) {
  mcp::Server::CallTool inner = server.call_tool();
  if (!inner) {
    log::warning("wendral", "tool-call logging not installed: no _tool_manager.call_tool");
    return;
  }
  server.set_call_tool([inner, writing = std::move(writing)](const std::string& name, json arguments) -> mcp::CallResult {
    const bool is_dict = arguments.is_object();
    const bool both = is_dict && arguments.contains(WIRE_SESSION_KEY) && arguments.contains("session_id");
    const bool callers_own = is_dict && arguments.contains("session_id") && !both;
    if (is_dict && arguments.contains(WIRE_SESSION_KEY) && !both) {
      json value = std::move(arguments[WIRE_SESSION_KEY]);
      arguments.erase(WIRE_SESSION_KEY);
      arguments["session_id"] = std::move(value);
    }
    std::vector<std::string> keys;
    if (is_dict)
      for (auto it = arguments.begin(); it != arguments.end(); ++it) keys.push_back(it.key());
    std::sort(keys.begin(), keys.end());
    json sid = is_dict && arguments.contains("session_id") ? arguments["session_id"] : json();
    std::string joined;
    for (size_t i = 0; i < keys.size(); ++i) joined += (i ? "," : "") + keys[i];
    log::info("wendral", "tool_call {} session={} args=[{}]", name, session_text(sid), joined);
    if (both) {
      log::info("wendral", "tool_fail {} ToolError", name);
      throw mcp::ToolError(kBothKeys);
    }
    auto text_for = [callers_own](const std::string& t) { return callers_own ? t : wire_text(t); };
    mcp::CallResult result;
    try {
      result = inner(name, std::move(arguments));
    } catch (const mcp::Cancelled&) {
      log::info("wendral", "tool_cancelled {}", name);
      throw;
    } catch (const mcp::ToolError& exc) {
      log::info("wendral", "tool_fail {} ToolError", name);
      if (auto fault = internal_fault_kind(exc.cause))
        throw mcp::ToolError(text_for(internal_error(name, *fault)), std::current_exception());
      const std::string held = exc.what();
      std::string text = closed_refusal(writing, name, held);
      if (text.find("session_id") != std::string::npos && !callers_own)
        throw mcp::ToolError(wire_text(text), std::current_exception());
      if (text != held) throw mcp::ToolError(text, exc.cause);
      throw;
    } catch (const std::exception& exc) {
      log::info("wendral", "tool_fail {} {}", name, type_name(typeid(exc)));
      throw;
    }
    return result_to_wire(std::move(result));
  });
}

namespace {

// The tool's description, the air clearance's figures read from its constants.
const std::string& validate_doc() {
  static const std::string doc = std::string() +
    "Run basic sanity checks against the mission.\n\n"
    "Returns ok (a boolean: true when errors is empty), warnings, errors, notes, group_count, unit_count and "
    "farp_services. notes tell what the file holds as the Mission Editor's own files hold it and changes neither "
    "ok nor warnings: a unit's warehouse entry stored for another side than its unit's, one kept for a unit id no "
    "unit holds, and warehouses that supply each other in a loop. A reply too long to send whole lists the first "
    "errors, then the first warnings, notes and farp_services, that fit, and adds truncated (count and returned, of "
    "the four lists together, and a note naming each list's count).\n\n"
    "- FARP services out of reach are a report of what each FARP provides, not a verdict on it. The game serves a "
    "FARP from every unit of its side within 150 m of the pad, whichever FARP the unit was built for, so a truck "
    "between two FARPs serves both; that is the game's rule, not a limit of the tool. Most services have two "
    "providers, a vehicle and a FARP static, and either one within 150 m provides the service (for fuel: the Fuel "
    "Depot static alone, or the tanker alone). A service is reported when none of its providers is within 150 m "
    "while one that could provide it stands beyond, attributed to the nearest pad of its side within 500 m (a "
    "tanker at 200 m with no Fuel Depot gives no fuel). It is reported per service, since a FARP can have fuel and "
    "no rearm. A FARP with only some services is a valid choice; the finding says what the FARP provides, and what "
    "to move if that is not what was meant. Each finding is in farp_services with the fields check, severity, "
    "farp, coalition, service, units (each with name, type, distance_m) and message; its message is in warnings, "
    "and a warning does not change ok. A service that was never provided, with no unit for it anywhere near the "
    "pad, is not reported.\n"
    "- A FARP holding more aircraft than it has pads is an error: the game parks one aircraft per pad, and a "
    "Client slot left without one cannot be flown. The 4-pad FARP has four pads; a single pad or an invisible "
    "FARP, one. An aircraft parked there with no pad number holds a pad too, the lowest no aircraft names.\n"
    "- A group, trigger zone or drawing with a point more than 100 km beyond the Mission Editor's area of its map is "
    "in warnings, in the words the route, zone and drawing tools give when they place one.\n"
    "- A flight with no waypoints, and a flight's take-off or landing waypoint placed at no airfield, ship or pad "
    "(none of airdromeId, helipadId and linkUnit names one), are errors.\n"
    "- A plane whose start or landing is on a ship's deck its type cannot use, and a flight whose waypoint holds "
    "two or more enabled follow tasks or a follow task naming its own group, are in warnings.\n"
    "- An escort, follow or refuelling task (Escort, Follow, FollowBigFormation, GroundEscort, RecoveryTanker) "
    "serving a group or unit of another side, and an attack task (AttackGroup, AttackUnit, EngageGroup, EngageUnit, "
    "FAC_AttackGroup, FAC_EngageGroup) aimed at one of its own side, are in warnings.\n"
    "- ok is false exactly when mission_report holds an error: each error and warning here is one of that report's "
    "issues, with the same message (a trigger or goal rule's in validate's own sentence, one per issue), and each "
    "error of the report is an error here.\n"
    "- A group or unit id used twice, a number that is not finite (no mission file can hold it), two aircraft on one "
    "stand of an airfield or a FARP at mission start, and two zones sharing a zone id are errors; two aircraft "
    "parked within 10 m of each other at one airfield on different stands are in warnings, and so is an aircraft "
    "parked at an airfield on a stand that does not take its kind (an aeroplane on a helicopter stand, a helicopter "
    "on an aeroplane stand), one sentence per flight.\n"
    "- A route's lock state the Mission Editor rejects on save (no arrival-time-locked waypoint; a waypoint with "
    "neither its time nor its speed locked and no time-locked waypoints on both sides; every speed locked between "
    "two consecutive time-locked waypoints), and a locked arrival time the locked-speed legs before it make "
    "unreachable, are errors.\n"
    "- Two aircraft of one flight on one stand of a ship's deck (their parking fields) are an error: the editor "
    "gives each aircraft of a flight its own, from 1 to the ship's number of stands. Flights of different groups "
    "on one deck stand are not, as the editor's own files hold them.\n"
    "- A neutral country holding groups is in warnings: neutral countries cannot own units in DCS, so its groups, "
    "and any Client or Player slot among them, are out of play until it is on blue or red again.\n"
    "- A Client or Player group on a frequency its frequency box marks invalid is an error: the Mission Editor "
    "will not save a mission with one (\"Invalid frequency\"). The check takes a group whose first aircraft is "
    "Client or Player, against that aircraft type's bands.\n"
    "- Two aircraft starting in the air less than " + pyfmt::format_f(air_clearance::AIR_CLEARANCE_M, 0) +
    " m apart and less than " + pyfmt::format_f(air_clearance::AIR_CLEARANCE_ALT_M, 0) +
    " m apart in altitude are in warnings, "
    "one sentence per stack of them (aircraft each so near another of the stack): a pair names both with their "
    "distances, a larger stack its size, its number of flights and its first five aircraft. DCS spawns them on "
    "one point, where the Mission Editor never places two.\n"
    "- A trigger condition or action, or a goal rule, naming a trigger zone, group, unit or resource that is not in "
    "the mission (or a unit or zone by its name, where DCS reads an id, or a radio transmission with no zone) is "
    "an error, as it is mission_report's: DCS finds nothing there. Where the installed game's trigger definitions "
    "are readable, a rule the next save removes, as the Mission Editor's save removes it, is named by that "
    "sentence, and each other rule or trigger the save removes is in warnings.\n"
    "- A waypoint linked to a unit that is gone, a task naming a group or unit that is gone, and a trigger zone "
    "attached to a unit that is gone are in warnings: the save keeps them, as the Mission Editor's save does. A "
    "file made elsewhere, or a raw write, can carry these.\n"
    "- A trigger whose conditions end in OR, which is not valid Lua, is in warnings.\n"
    "- A trigger or goal rule holding a value the game's compile cannot write (a table where a rule names one group, "
    "unit or zone) is in warnings, as open_miz names it, with how the save writes its list: as the file compiled it, "
    "or with no compiled Lua where the file has none.\n"
    "- A goal holding an OR rule is in warnings: the Mission Editor's goals panel cannot make one. A goal's index "
    "is its place among its side's goals, from 0.\n"
    "- Trigger zones sharing a name are in warnings: the Mission Editor renames all but the first when it opens "
    "the file, so what finds a zone by that name finds only one.\n"
    "- A warehouse aircraft entry without a wsType that the open could not fill (a type DCS does not ship, or one "
    "filed under the wrong category) is in warnings: DCS does not load it.\n"
    "- Without a terrain pack for the map, each ship on land and each ground unit at sea by the map's shipped "
    "shoreline is in warnings (a unit within the shoreline's accuracy of it, 500 m of a sea's shore and 8 km of an "
    "inland sea's, and a type that may stand on water, are left out).\n"
    "- Two TACAN beacons on one channel and band (a carrier's and a tanker's on 1X, say) are in warnings where "
    "their routes bring them within each other's radio horizon, 4.12 km x (sqrt(h1) + sqrt(h2)) with the heights "
    "in metres above the sea: a ship at 0 m, an aircraft at its route's highest altitude. Two support aircraft on "
    "one channel are warned of wherever they are.\n"
    "- Each waypoint after the first of a ship on land and of a ground group over water is in warnings, by the "
    "terrain pack or, without one, the map's shipped shoreline; so is each straight leg of a ship that crosses land, "
    "and each leg of a ground group off the road that crosses water, for longer than the shore's band (500 m; 8 km "
    "on an inland sea such as the Caspian), named with where it first meets it.\n"
    "- A value past the range the typed tool for its field takes (the weather's visibility, winds, fog visibility, "
    "dust density, cloud preset and temperature as set_weather takes them, an enforced option as "
    "set_mission_options stores it, a ground control role's counts as whole numbers from 0, a goal's score, keys "
    "and rules as add_goal writes them), and fog beside dust, which the Mission Editor does not allow, are in "
    "warnings.";
  return doc;
}

void register_validate(mcp::Server& server, SessionManager& pool) {
  mcp::Tool& tool = server.add_tool("validate", validate_doc(), {mcp::required("session_id", mcp::types::text())},
                                    mcp::types::dict(), [&pool](json& params) -> json {
                                      Session& session = pool.get(params["session_id"].get<std::string>());
                                      return validate_session(session, tools::report::shared_checks());
                                    });
  // A reply past the bound shows the first errors, then the first warnings, notes and FARP findings, that fit.
  tool.cut_lists = {"errors", "warnings", "notes", "farp_services"};
}

}  // namespace

App::App() = default;
App::App(App&&) noexcept = default;
App& App::operator=(App&&) noexcept = default;
App::~App() = default;

App build_server(bool read_only) {
  trigger_section::install();
  group_removal::install();
  tools::resources::page_owners::install();
  route_eta::install();
  param_kinds::set_whole_tree_names(target_types::whole_tree_names);
  App app;
  app.pool = std::make_unique<SessionManager>();
  app.server = std::make_unique<mcp::Server>("wendral", WENDRAL_VERSION);
  mcp::Server& server = *app.server;
  SessionManager& pool = *app.pool;
  strict_arguments::install(server);
  // Every tool family, in the order of the families table; the writing set unless read-only.
  std::set<std::string> writing = tools::register_families(server, pool, read_only);
  // In both modes, last.
  register_validate(server, pool);
  // The published table is finished when it is first listed, not at start-up: every flight tool's description
  // ends with the shared guidance, in both modes; add_task's description ends with the catalogue of the actions
  // the installed game's editor offers; then the wire names of the session key.
  // The guidance's speed clause and the catalogue are made beside the other descriptions made then.
  server.add_prepared_step([](const mcp::Server&) -> mcp::Server::PublishStep {
    (void)tools::task_tools::THREE_ACTS_BLOCK();
    return [](mcp::Server& s) { (void)tools::task_tools::attach_elicitation_block(s); };
  });
  server.add_prepared_step(tools::action_catalogue::prepare_action_catalogue);
  // The schemas take the wire names as they are built, on the threads that build them; the descriptions last.
  server.add_schema_step(wire_schemas);
  server.add_publish_step(wire_descriptions);
  // Every tool's title and hints, from the one table beside the families; a tool without a row stops the listing.
  server.add_publish_step(tools::annotations::annotate);
  // A cancelled call stops where it stands only when it changes nothing; any other runs to its end once begun, so
  // that every writing tool's all-or-nothing rule holds.
  server.set_stops_when_cancelled([writing](const std::string& tool) { return changes_nothing(writing, tool); });
  log_tool_calls(server, std::move(writing));
  return app;
}

namespace {

// The template library as the save's custom formations and the Hold task's template check read it: the editor's
// library that list_templates lists (the game's templates and the user's, merged), each unit's offsets and
// heading as the template file holds them; read once, and again after the install changes.
const custom_formations::Library& installed_formations() {
  static std::optional<custom_formations::Library> held;
  static const bool registered = (dcs_paths::on_install_change([] { held.reset(); }), true);
  (void)registered;
  if (held) return *held;
  custom_formations::Library lib;
  for (const auto& [name, tpl] : me_templates::load_library().by_name) {
    std::vector<custom_formations::TemplateUnit>& units = lib[name];
    for (const me_templates::TemplateUnit& u : tpl.units) {
      auto raw = [&u](const char* key) {
        auto it = u.raw.find(key);
        return it == u.raw.end() ? kestrix::Value() : it->second;
      };
      units.push_back({u.dx, u.dy, custom_formations::TemplateUnit::Raw{raw("dx"), raw("dy"), raw("heading")}});
    }
  }
  return held.emplace(std::move(lib));
}

}  // namespace

void install_process_rules() {
  // The mission model's rules and the aircraft types are in place before any command runs.
  model_rules::install();
  trigger_section::install();
  group_removal::install();
  tools::resources::page_owners::install();
  custom_formations::install();
  custom_formations::set_library_source(installed_formations);
  formation_values::install();
  task_builders::install();
  route_eta::install();
  // The shipped aircraft types arrive when a call first reads the type tables.
  kestrix::set_type_filler([] { (void)aircraft_registry::register_types(); });
  vehicle_registry::register_types();
  // The action table reader asks the installed types which group tasks an airframe takes.
  dcs_task_filter::set_airframe_lookup(dcs_task_filter::airframe_from_type_maps);
  // Community mods: the unknown-type refusals point at the export, and a mod aircraft's own speeds serve the
  // air-start cruise rule.
  flight_common::set_unknown_type_hint(mod_support::unknown_type_hint);
  ed_cruise_speed::set_mod_speeds(mod_support::speeds);
  // The terrain texts name the pack manager's download first only when there is a service to download from.
  terrain_data::set_service_lookup([] { return !http_client::service_base_address().empty(); });
}

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  try {
    install_process_rules();
    const std::string first = args.empty() ? "" : args[0];
    if (first == "--version") {
      std::printf("%s\n", WENDRAL_VERSION);
      return 0;
    }
    if (first == "register-mcp") {
      return mcp_registrar::register_(args.size() >= 2 ? std::optional<std::string>(args[1]) : std::nullopt);
    }
    if (first == "unregister-mcp") return mcp_registrar::unregister();
    if (first == "claude-found") return mcp_registrar::claude_found_exit();
    if (first == "connect-claude") {
      int status = mcp_registrar::connect();
      closing_prompt();
      return status;
    }
    if (first == "terrain") {
      updates::notify_if_outdated();
      int status = terrain_manager::cli(std::vector<std::string>(args.begin() + 1, args.end()));
      closing_prompt();
      return status;
    }
    updates::start_notice_thread();
    const bool read_only = std::find(args.begin(), args.end(), "--read-only") != args.end();
    if (read_only) log::info("wendral", "Starting in read-only mode (no mutating tools registered)");
    // Other arguments are ignored, but never silently: a mistyped switch (--readonly) would otherwise start
    // the full writing server without a word.
    for (const std::string& arg : args)
      if (arg != "--read-only")
        log::warning("wendral", "Ignoring the command-line argument {}: the server takes only --read-only",
                     pyfmt::repr(arg));
    App app = build_server(read_only);
    // A client that stops reading the replies never ends the process: a write to its closed pipe fails as any
    // failed write does, and the call under way (a save among them) runs to its end. The server ends at the end
    // of its input.
    ::signal(SIGPIPE, SIG_IGN);
    mcp::StdioTransport transport;
    app.server->serve(transport);
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "Traceback: %s: %s\n", type_name(typeid(e)).c_str(), e.what());
    return 1;
  } catch (...) {
    std::fprintf(stderr, "Traceback: an error of unknown type\n");
    return 1;
  }
}

}  // namespace wendral
