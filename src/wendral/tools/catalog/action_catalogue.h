// The catalogue of every waypoint action the Mission Editor offers, generated from the installed game's
// action table at start-up and appended to add_task's description.
#pragma once

#include <array>
#include <set>
#include <string>
#include <string_view>

#include "mcp/server.h"

namespace wendral::tools::action_catalogue {

inline constexpr std::string_view CATALOGUE_HEADER =
    "EVERY ACTION THE MISSION EDITOR OFFERS -- generated from DCS's own\n"
    "action table when the server starts, never typed out, so it follows a DCS\n"
    "update. Which of these a given group may have depends on its group task\n"
    "and its units, exactly as in the editor's ADD dropdown; a refusal names\n"
    "that group's own list. Names below are what task_type takes.\n"
    "Parameters are listed for actions not described above; a parameter\n"
    "marked * names a target -- a unit, group or zone. An action with targets\n"
    "is written only with one of them, given or filled in as the Mission\n"
    "Editor's panel fills it; a refusal names what is missing.";

// The editor's action sections in the order of its ADD dropdown: the section's kind in the action table
// and the editor's caption.
struct Section {
  std::string_view kind;
  std::string_view label;
};
inline constexpr std::array<Section, 4> _SECTIONS = {{
    {"TASK", "Perform Task"},
    {"ENROUTE_TASK", "Start Enroute Task"},
    {"COMMAND", "Perform Command"},
    {"OPTION", "Set Option"},
}};

// Action keys of the actions a description already explains.
using Described = std::set<std::string>;

// Appends the catalogue to add_task's description once: true when the catalogue is on it afterwards,
// false when there is no add_task or no readable action table.
bool attach_action_catalogue(mcp::Server& mcp);
// The same in two halves, as a prepared publishing step: the catalogue made for add_task's description as
// registered (nothing when there is no add_task), then attached by the step answered.
mcp::Server::PublishStep prepare_action_catalogue(const mcp::Server& mcp);

// The catalogue text (it begins with an empty line and has no line end at its end), or "" when the
// installed action table cannot be read.
std::string action_catalogue(const Described& described = {});

// The actions a description's reference entries explain: the quoted names before " -- " on lines that
// stand exactly two blanks in from the text's margin.
Described described_actions(std::string_view doc);

// The name without underscores, in lower case: the form in which two spellings of one action compare.
std::string _action_key(std::string_view name);

// Whether a dedicated builder builds the action (its parameters are then in add_task's own reference).
bool _built_by_refinement(std::string_view action_id);

// A stored key that records editor state rather than meaning (…Edited, …ChangedManually).
bool _bookkeeping(std::string_view ed_key);

}  // namespace wendral::tools::action_catalogue
