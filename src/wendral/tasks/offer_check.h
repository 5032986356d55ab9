// Whether the Mission Editor would offer an action to a group: its action table for the group's category and
// group task, then its capability gates for the group's units, country and waypoint. An action the editor
// would not offer is refused with the editor's own list for the group; a question the editor's data cannot
// answer never refuses.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "kestrix/mission.h"
#include "wendral/mission/groups/naming.h"
#include "wendral/text/errors.h"

namespace wendral::offer_check {

using json = nlohmann::ordered_json;

// The refusal of an action the editor would not offer the group; its text is the sentence.
struct OfferRefusal : Refusal {
  using Refusal::Refusal;
  std::string_view kind() const noexcept override { return "ValueError"; }
};

// The label of each action section in the offered-list sentence, in the editor's order.
inline constexpr std::pair<std::string_view, std::string_view> _SECTION_LABEL[] = {
    {"task", "TASK"}, {"enroute_task", "ENROUTE TASK"}, {"command", "COMMAND"}, {"option", "OPTION"}};

// Refuses a task (in its stored form) the editor would not offer the group, at the 0-based waypoint or, without
// one, as a triggered action. A ControlledTask is judged by the task it wraps. Throws OfferRefusal, or
// CapabilityUnavailable when the installation that holds the action table is missing.
void _enforce_offer(const kestrix::Mission& m, const naming::GroupRecord& g, const json& task_obj,
                    std::optional<std::int64_t> waypoint_index = std::nullopt);

// The action table's verdict: null when nothing stands against the action or the table cannot say; else
// {check: "task_permission_unchecked", reason} or {check: "task_not_offered_for_group_task", message}.
json _offer_warning(const naming::GroupRecord& g, const json& task_obj);

// The id the editor's tables name the action by: a wrapped action's own id, an option's editor name (none when
// the installed table does not carry its number), else the task's id.
std::optional<std::string> _offer_task_id(const json& task_obj);

// " The Mission Editor's <SECTION> list for this group is: a, b." for the section of the editor action, or ""
// when it cannot be said. Never fails.
std::string _offered_here(const naming::GroupRecord& g, std::string_view action_id,
                          const kestrix::Mission* mission = nullptr,
                          std::optional<std::int64_t> waypoint_index = std::nullopt);

// The id of the country that holds this very group in the mission, or none.
std::optional<std::int64_t> _country_id_of(const kestrix::Mission& m, const naming::GroupRecord& g);

}  // namespace wendral::offer_check
