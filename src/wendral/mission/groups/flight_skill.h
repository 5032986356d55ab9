// A flying unit's skill: the words callers may give, a human slot's radio block, the written form of a skill,
// a flight's crew summary and the advisory for a human slot on a type no player can fly.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "kestrix/aircraft_types.h"
#include "kestrix/value.h"
#include "wendral/text/errors.h"

namespace wendral::flight_skill {

using json = nlohmann::ordered_json;

// The mission file's skills; a member is stored as its own name.
enum class Skill { Average, Good, High, Excellent, Random, Client, Player };

// The member's name as the file stores it ("Client", "Average").
std::string_view name_of(Skill skill);

// A skill word the editor does not offer.
struct SkillRefused : Refusal {
  using Refusal::Refusal;
  std::string_view kind() const noexcept override { return "ValueError"; }
};

// The unit's skill as replies write it, or none when the unit holds no text skill.
std::optional<std::string> skill_name(const kestrix::Table& unit);

// The skill a caller's word names, matched after lower-casing the whole word; "player" gives Client.
// Refuses any other word, with the "Veteran" hint when the word is that label.
Skill _resolve_flight_skill(std::string_view word);
// What a flight tool can know of a skill before any unit exists; the type is not consulted.
Skill validate_flight_skill(std::string_view word, const kestrix::FlyingType* type);

// Writes the skill on a flying unit: Client gets the type's radio presets as a fresh radio block in the editor's
// shape; an AI skill drops the radio block. Answers the client-slot advisory, or null.
json _apply_flight_skill(kestrix::Table& unit, Skill skill, const kestrix::FlyingType* type);
// Completes every radio entry of the unit's radio block with an empty channelsNames and modulations 0.
void _augment_client_radio(kestrix::Table& unit);
// Replaces the unit's radio block by a deep copy of the type's presets; leaves it alone for a type without any.
void set_radio_preset(kestrix::Table& unit, const kestrix::FlyingType* type);

// Whether a player can fly the type: the flyable verdict, else the type's own flyable flag.
bool is_player_flyable(const kestrix::FlyingType* type);
bool is_player_flyable(const kestrix::TypeOutline& type);
// The client-slot advisory for a type no player can fly, else null.
json client_slot_warning(const kestrix::FlyingType* type);

// The aircraft type an id names (plane, else helicopter), never a placeholder; null when none.
kestrix::FlyingTypeRef flying_type(std::string_view type_id);

}  // namespace wendral::flight_skill
