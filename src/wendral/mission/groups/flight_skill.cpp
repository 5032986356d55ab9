// A flying unit's skill and what goes with it.
#include "wendral/mission/groups/flight_skill.h"

#include <array>
#include <utility>

#include "wendral/gamedata/flyable_aircraft.h"
#include "wendral/text/pyfmt.h"
#include "wendral/text/pystr.h"

namespace wendral::flight_skill {

namespace {

// Turns a skill word into a Skill and writes it to a unit together with the radio table that
// depends on it. A word goes through validate_flight_skill, and _apply_flight_skill takes the
// result: a Client gets the type's radio preset and perhaps a warning, while other skills lose
// their Radio. The words here must be lower case, because the given word is lowered before it is
// compared. "player" maps to Client, so no word yields Skill::Player.
constexpr std::array<std::pair<std::string_view, Skill>, 7> kWords = {{{"average", Skill::Average},
                                                                        {"good", Skill::Good},
                                                                        {"high", Skill::High},
                                                                        {"excellent", Skill::Excellent},
                                                                        {"random", Skill::Random},
                                                                        {"client", Skill::Client},
                                                                        {"player", Skill::Client}}};

}  // namespace

// The last return serves only a value outside the enum. Player keeps its own name here although
// words never resolve to it.
std::string_view name_of(Skill skill) {
  switch (skill) {
    case Skill::Average: return "Average";
    case Skill::Good: return "Good";
    case Skill::High: return "High";
    case Skill::Excellent: return "Excellent";
    case Skill::Random: return "Random";
    case Skill::Client: return "Client";
    case Skill::Player: return "Player";
  }
  return "Average";
}

// Returns the stored text as it stands, without checking it against the known words. A missing or
// non-text field gives nothing.
std::optional<std::string> skill_name(const kestrix::Table& unit) {
  const kestrix::Value* v = unit.find("skill");
  if (!v || !v->is_text()) return std::nullopt;
  return *v->if_text();
}

// The lookup ignores case but not surrounding spaces, so " High" is refused. Spaces are stripped
// only for the Veteran hint, so " Veteran" is refused with that hint.
Skill _resolve_flight_skill(std::string_view word) {
  const std::string key = pystr::lower(word);
  for (const auto& [w, skill] : kWords)
    if (key == w) return skill;
  std::string text = "skill " + pyfmt::quoted_given(word) +
                     " is not a DCS skill token. Give one of Average, Good, High, Excellent, Random or Client "
                     "('Player' is taken as 'Client'; case does not matter).";
  if (pystr::lower(pystr::strip(word)) == "veteran")
    text += " The Mission Editor's panel shows 'High' as 'Veteran': pass the token, not the label.";
  throw SkillRefused(text);
}

// The type plays no part in the answer: a Client skill passes for any aircraft, and the warning
// comes later from _apply_flight_skill.
Skill validate_flight_skill(std::string_view word, const kestrix::FlyingType*) { return _resolve_flight_skill(word); }

void set_radio_preset(kestrix::Table& unit, const kestrix::FlyingType* type) {
  if (!type || !type->panel_radio || type->panel_radio->empty()) return;
  // The unit gets its own copy, since _augment_client_radio goes on to add keys to it and would
  // otherwise change the preset held by the type.
  unit.set("Radio", kestrix::Value(type->panel_radio->clone()));
}

// Adds only the keys a radio lacks and leaves existing ones alone, so running it twice changes
// nothing more.
void _augment_client_radio(kestrix::Table& unit) {
  kestrix::Value* block = unit.find("Radio");
  if (!block || !block->table() || block->table()->empty()) return;
  for (const kestrix::Entry& e : *block->table()) {
    kestrix::Table* radio = e.value.table();
    if (!radio) continue;
    // Held by handle: adding keys to the radio entry moves its values.
    const kestrix::Value* found = radio->find("channels");
    const kestrix::TableRef channels = found && found->if_table() ? *found->if_table() : nullptr;
    if (!radio->contains("channelsNames")) radio->set("channelsNames", kestrix::Value(kestrix::Table::make()));
    if (!radio->contains("modulations")) {
      kestrix::TableRef mods = kestrix::Table::make();
      // Each channel key gets a modulation of 0: channels 1, 2 and 3 give three zeros under the
      // same keys. A radio without channels gets an empty table.
      if (channels)
        for (const kestrix::Entry& c : *channels) mods->set(c.key, kestrix::Value(std::int64_t{0}));
      radio->set("modulations", kestrix::Value(mods));
    }
  }
}

json _apply_flight_skill(kestrix::Table& unit, Skill skill, const kestrix::FlyingType* type) {
  if (skill == Skill::Client) {
    unit.set("skill", kestrix::Value(std::string(name_of(Skill::Client))));
    // The preset must be in place before the next step, which fills out whatever Radio the unit
    // then has. A type without a preset leaves the existing Radio to be filled out.
    set_radio_preset(unit, type);
    _augment_client_radio(unit);
    return client_slot_warning(type);
  }
  unit.set("skill", kestrix::Value(std::string(name_of(skill))));
  unit.erase("Radio");
  // A null JSON value means there is no warning to pass on.
  return nullptr;
}

// A verdict from the flyable_aircraft data overrides the type's own flag, which counts only when
// there is no verdict. Any verdict other than "flyable" means no.
bool is_player_flyable(const kestrix::FlyingType* type) {
  std::optional<std::string> v = flyable_aircraft::verdict(type ? std::string_view(type->id) : std::string_view());
  if (!v) return type && type->flyable;
  return *v == "flyable";
}

// Follows the same rule as the overload above, so a change to one belongs in both.
bool is_player_flyable(const kestrix::TypeOutline& type) {
  std::optional<std::string> v = flyable_aircraft::verdict(type.id);
  if (!v) return type.flyable;
  return *v == "flyable";
}

// Gives null for an aircraft a player can fly. A null type or an empty id is shown as "?".
json client_slot_warning(const kestrix::FlyingType* type) {
  if (is_player_flyable(type)) return nullptr;
  const std::string id = type && !type->id.empty() ? type->id : "?";
  json out = json::object();
  out["code"] = "client_slot_not_flyable";
  out["message"] = id +
                   " is not an aircraft a player can fly in DCS. The Client slot is written, as the Mission Editor "
                   "writes it, but a player who takes it is put in spectator mode, without a message.";
  out["airframe"] = id;
  return out;
}

kestrix::FlyingTypeRef flying_type(std::string_view type_id) {
  // Planes are tried first, and the helicopter map is read only when the plane map has no such
  // type.
  if (auto plane = kestrix::known_type(kestrix::plane_map(), type_id)) return plane;
  return kestrix::known_type(kestrix::helicopter_map(), type_id);
}

}  // namespace wendral::flight_skill
