// Unit and flight settings: modify_unit, modify_group, set_group_callsign and set_livery.
#include "wendral/tools/groups/write_units.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <set>

#include "kestrix/table_text.h"
#include "kestrix/value_json.h"
#include "wendral/boundary/tool_kinds.h"
#include "wendral/gamedata/ed_callnames.h"
#include "wendral/install/ed_properties.h"
#include "wendral/mission/groups/editor_defaults.h"
#include "wendral/mission/groups/flight_skill.h"
#include "wendral/mission/groups/group_frequency.h"
#include "wendral/install/livery_catalogue.h"
#include "wendral/mission/groups/property_visibility.h"
#include "wendral/mission/groups/static_shape.h"
#include "wendral/mission/groups/static_ties.h"
#include "wendral/mission/open/name_keys.h"
#include "wendral/routes/linked_cargo.h"
#include "wendral/routes/route_eta.h"
#include "wendral/placement/heliport_radio.h"
#include "wendral/text/pyfmt.h"
#include "wendral/text/pystr.h"
#include "wendral/tools/catalog/catalog.h"
#include "wendral/routes/deck_moves.h"
#include "wendral/tools/groups/write_clonemove.h"
#include "wendral/tools/resources/page_sides.h"
#include "wendral/triggers/tree_clear.h"
#include "wendral/triggers/trigger_section.h"

namespace wendral::tools::write {

using mcp::json;
using kestrix::Table;
using kestrix::TableRef;
using kestrix::Value;

namespace {

constexpr std::string_view kMarker = "{AIRFRAME_TOPS_NOT_HELD}";

// The one unit of a static group that shares its group's name in the mission's file, else null: a rename of
// either renames both.
Table* sharing_unit(const kestrix::Mission& mission, const GroupRecord& record) {
  if (record.category != "static" || !name_keys::statics_share_name(mission)) return nullptr;
  const std::vector<kestrix::Unit> units = record.group.units();
  return units.size() == 1 ? units.front().node().get() : nullptr;
}
constexpr double kPi = 3.14159265358979323846;

template <typename T>
std::optional<T> given(const json& p, const char* key) {
  auto it = p.find(key);
  if (it == p.end() || it->is_null()) return std::nullopt;
  return it->get<T>();
}

// A unit's heading in whole degrees from the radians it holds.
std::int64_t heading_degrees(const Table& unit) {
  auto rad = kestrix::as_number(unit.find("heading"));
  if (!rad) return 0;
  auto deg = static_cast<std::int64_t>(std::llround(*rad * 180.0 / kPi));
  return ((deg % 360) + 360) % 360;
}

void write_heading(Table& unit, std::int64_t degrees) {
  const double rad = static_cast<double>(degrees) * kPi / 180.0;
  unit.set("heading", Value(rad));
  if (unit.contains("psi")) unit.set("psi", Value(-rad));
}

// The Mission Editor keeps a static object's group heading equal to its first unit's.
void group_heading_from_unit(const kestrix::Group& group) {
  auto units = group.units();
  if (units.empty()) return;
  const Value* h = units.front().node()->find("heading");
  if (h && h->is_number()) group.node()->set("heading", *h);
}

TableRef payload_of(Table& unit) {
  Value* p = unit.find("payload");
  if (!p || !p->table()) {
    unit.set("payload", Value(Table::make()));
    p = unit.find("payload");
  }
  return *p->if_table();
}

json number_json(const Value* v) {
  if (!v) return nullptr;
  if (v->is_integer()) return *v->if_integer();
  if (v->is_real()) return *v->if_real();
  return kestrix::as_json(*v);
}

// Sets a group key; a key the file lacked stays absent while the value is the one the load gave it.
void set_group_key(Table& group, const char* key, const Value& value, const Value& when_absent) {
  if (!group.contains(key) && value == when_absent) return;
  group.set(key, value);
}

// A heliport frequency as held: a number, or the decimal text an editor-saved file stores.
std::optional<double> mhz_of(const Value* v) {
  if (auto n = kestrix::as_number(v)) return n;
  if (!v || !v->is_text()) return std::nullopt;
  const std::string& t = *v->if_text();
  char* end = nullptr;
  const double d = std::strtod(t.c_str(), &end);
  if (t.empty() || *end || !std::isfinite(d)) return std::nullopt;
  return d;
}

std::string modulation_name(const Value* v) {
  auto m = kestrix::whole_number(v);
  if (m && (*m == 0 || *m == 1)) return std::string(_MODULATION_NAME[static_cast<std::size_t>(*m)]);
  return std::string();
}

}  // namespace

std::optional<FoundUnit> find_any_unit(const kestrix::Mission& mission, std::int64_t unit_id) {
  for (bool statics : {false, true})
    for (const GroupRecord& r : all_groups(mission)) {
      if ((r.category == "static") != statics) continue;
      for (const kestrix::Unit& u : r.group.units())
        if (u.id() == unit_id) return FoundUnit{r, u};
    }
  return std::nullopt;
}

std::string unit_kind(std::string_view category) {
  if (category == "plane" || category == "helicopter") return "FlyingUnit";
  if (category == "ship") return "Ship";
  if (category == "static") return "Static";
  return "Vehicle";
}

std::string group_kind(std::string_view category) {
  if (category == "plane" || category == "helicopter") return "FlyingGroup";
  if (category == "ship") return "ShipGroup";
  if (category == "static") return "StaticGroup";
  return "VehicleGroup";
}


// ---- lookups ----------------------------------------------------------------------------------------------

std::optional<UnitRecord> _find_static_unit(const kestrix::Mission& mission, std::int64_t unit_id) {
  for (const GroupRecord& r : all_groups(mission)) {
    if (r.category != "static") continue;
    for (const kestrix::Unit& u : r.group.units())
      if (u.id() == unit_id) return UnitRecord{r.group, u};
  }
  return std::nullopt;
}

std::vector<std::string> gun_belts(std::string_view type_id) { return ed_properties::gun_belts(type_id).names; }

LiveryCheck make_livery_not_installed() {
  return [](std::string_view type_id, const std::optional<std::string>& livery) -> std::optional<std::string> {
    if (!livery || livery->empty()) return std::nullopt;
    kestrix::FlyingTypeRef type = catalog::lookup_flying_type(type_id);
    if (!type) return std::nullopt;
    std::set<std::string> ids;
    try {
      for (const livery_catalogue::Livery& l : livery_catalogue::liveries_for(type->livery_name))
        ids.insert(pystr::casefold(l.id));
    } catch (const std::exception&) {
      return std::nullopt;
    }
    if (ids.empty() || ids.count(pystr::casefold(*livery))) return std::nullopt;
    return "livery_id " + pyfmt::repr(*livery) + " is not one this DCS install has for " + std::string(type_id) +
           " (list_liveries names the " + std::to_string(ids.size()) +
           " it has). It is written as given: a player who has that livery installed sees it; on a machine without "
           "it, DCS cannot show it.";
  };
}

// ---- the countermeasure sentence of modify_unit's description ---------------------------------------------

std::string airframe_tops_not_held_text() {
  const std::vector<std::string> flare = tool_kinds::airframe_tops_not_held("modify_unit", "flare");
  const std::vector<std::string> chaff = tool_kinds::airframe_tops_not_held("modify_unit", "chaff");
  const std::set<std::string> flare_set(flare.begin(), flare.end()), chaff_set(chaff.begin(), chaff.end());
  std::vector<std::string> both, chaff_only, flare_only;
  for (const std::string& id : flare) (chaff_set.count(id) ? both : flare_only).push_back(id);
  for (const std::string& id : chaff)
    if (!flare_set.count(id)) chaff_only.push_back(id);
  std::vector<std::string> parts;
  if (!both.empty())
    parts.push_back("The top of flare and chaff is not checked for an airframe this server holds no countermeasure "
                    "figures for (" + std::to_string(both.size()) + " types: " + pyfmt::and_list(both) + ")");
  if (!chaff_only.empty())
    parts.push_back("nor chaff on the " + pyfmt::and_list(chaff_only) + ", whose chaff charge size ED gives as 0");
  if (!flare_only.empty())
    parts.push_back("nor flare on the " + pyfmt::and_list(flare_only) + ", whose flare charge size ED gives as 0");
  if (parts.empty()) return "The top of flare and chaff is checked for every airframe.";
  std::string out;
  for (const std::string& p : parts) out += (out.empty() ? "" : ", ") + p;
  return out + "; those take any count from 0 up.";
}

std::string _with_airframe_tops_not_held(const std::string& description) {
  const std::size_t at = description.find(kMarker);
  if (at == std::string::npos || description.find(kMarker, at + 1) != std::string::npos)
    throw Defect(Defect::Kind::FailedAssertion, "modify_unit's description lost its marker");
  return _with_airframe_tops_not_held(description, airframe_tops_not_held_text());
}

std::string _with_airframe_tops_not_held(const std::string& description, const std::string& sentence) {
  const std::size_t at = description.find(kMarker);
  if (at == std::string::npos || description.find(kMarker, at + 1) != std::string::npos)
    throw Defect(Defect::Kind::FailedAssertion, "modify_unit's description lost its marker");
  std::vector<std::string> lines;
  for (std::size_t start = 0;;) {
    std::size_t end = description.find('\n', start);
    lines.push_back(description.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  const auto blanks = [](const std::string& s) {
    std::size_t n = 0;
    while (n < s.size() && s[n] == ' ') ++n;
    return n;
  };
  std::size_t margin = std::string::npos;
  for (std::size_t i = 1; i < lines.size(); ++i)
    if (lines[i].find_first_not_of(" \t\r") != std::string::npos) margin = std::min(margin, blanks(lines[i]));
  if (margin == std::string::npos) margin = 0;
  std::size_t marker_line = 0;
  while (lines[marker_line].find(kMarker) == std::string::npos) ++marker_line;
  const std::size_t indent = blanks(lines[marker_line]);
  const std::size_t cut = std::min(margin, indent);
  const std::string lead(indent - cut, ' ');
  std::vector<std::string> words;
  for (std::size_t i = 0; i < sentence.size();) {
    while (i < sentence.size() && sentence[i] == ' ') ++i;
    std::size_t j = sentence.find(' ', i);
    if (i < sentence.size()) words.push_back(sentence.substr(i, j == std::string::npos ? std::string::npos : j - i));
    i = j == std::string::npos ? sentence.size() : j;
  }
  std::vector<std::string> filled;
  std::string line;
  for (const std::string& w : words) {
    if (line.empty()) {
      line = lead + w;
    } else if (line.size() + 1 + w.size() <= 76) {
      line += " " + w;
    } else {
      filled.push_back(line);
      line = lead + w;
    }
  }
  if (!line.empty()) filled.push_back(line);
  std::string replacement;
  for (const std::string& f : filled) replacement += (replacement.empty() ? "" : "\n") + std::string(cut, ' ') + f;
  lines[marker_line] = replacement;
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) out += (i ? "\n" : "") + lines[i];
  return out;
}

// ---- group radio placement ---------------------------------------------------------------------------------

std::string _radio_target(const kestrix::Group& group, std::string_view kind, std::int64_t group_id) {
  if (kind == "plane" || kind == "helicopter") return "group";
  if (kind == "ship") return "ship_units";
  if (kind == "static")
    for (const kestrix::Unit& u : group.units())
      if (u.node()->contains("heliport_frequency")) return "heliport_unit";
  throw WriteRefusal("group " + std::to_string(group_id) + " (" + pyfmt::repr(group.name().value_or("")) + ") is " +
                     (kind == "vehicle" ? "a vehicle group" : "a static object that is not a FARP or helipad") +
                     ", and it has no radio to set: ED never writes a frequency on one, so there is nothing for DCS "
                     "to read. Nothing was changed. A radio can be set on planes, helicopters, ships and FARPs.");
}

json _write_group_radio(const kestrix::Group& group, std::string_view target, std::optional<double> frequency_mhz,
                        std::optional<std::int64_t> modulation) {
  Table& node = *group.node();
  std::optional<double> held_f;
  const Value* held_m = nullptr;
  if (target == "group") {
    if (frequency_mhz) node.set("frequency", Value(*frequency_mhz));
    if (modulation) node.set("modulation", Value(*modulation));
    held_f = kestrix::as_number(node.find("frequency"));
    held_m = node.find("modulation");
  } else if (target == "ship_units") {
    auto units = group.units();
    for (const kestrix::Unit& u : units) {
      if (frequency_mhz) u.node()->set("frequency", Value(group_frequency::whole_hertz(*frequency_mhz).value()));
      if (modulation) u.node()->set("modulation", Value(*modulation));
    }
    if (!units.empty()) {
      if (auto hz = kestrix::as_number(units.front().node()->find("frequency"))) held_f = *hz / 1e6;
      held_m = units.front().node()->find("modulation");
    }
  } else {
    for (const kestrix::Unit& u : group.units()) {
      if (!u.node()->contains("heliport_frequency")) continue;
      if (frequency_mhz) u.node()->set("heliport_frequency", Value(*frequency_mhz));
      if (modulation) u.node()->set("heliport_modulation", Value(*modulation));
    }
    for (const kestrix::Unit& u : group.units()) {
      if (!held_m && u.node()->contains("heliport_modulation")) held_m = u.node()->find("heliport_modulation");
      if (!held_f && u.node()->contains("heliport_frequency")) held_f = mhz_of(u.node()->find("heliport_frequency"));
    }
  }
  json out = json::object();
  out["frequency_mhz"] = held_f ? json(*held_f) : json(nullptr);
  const std::string m = modulation_name(held_m);
  out["modulation"] = m.empty() ? json(nullptr) : json(m);
  out["written_to"] = target;
  return out;
}

// ---- modify_unit -------------------------------------------------------------------------------------------

json modify_unit(Session& session, const json& p, const LiveryCheck& livery_not_installed) {
  kestrix::Mission& mission = *session.mission;
  const std::int64_t unit_id = p.at("unit_id").get<std::int64_t>();
  std::optional<FoundUnit> found = find_any_unit(mission, unit_id);
  if (!found) throw WriteRefusal("Unit " + std::to_string(unit_id) + " not found in the mission.");
  const std::string category = found->record.category;
  const kestrix::Group& group = found->record.group;
  Table& unit = *found->unit.node();
  const bool is_static = category == "static";
  const bool flying = category == "plane" || category == "helicopter";

  const auto fuel = given<double>(p, "fuel");
  const auto flare = given<std::int64_t>(p, "flare");
  const auto chaff = given<std::int64_t>(p, "chaff");
  const auto gun = given<std::int64_t>(p, "gun");
  const auto ammo_type = given<std::int64_t>(p, "ammo_type");
  const auto skill_word = given<std::string>(p, "skill");
  const auto livery = given<std::string>(p, "livery_id");
  const auto name = given<std::string>(p, "name");
  const auto heading = given<std::int64_t>(p, "heading");
  std::optional<std::string> onboard;
  if (auto it = p.find("onboard_num"); it != p.end() && !it->is_null())
    onboard = it->is_string() ? it->get<std::string>() : std::to_string(it->get<std::int64_t>());
  const std::vector<std::pair<const char*, bool>> named = {
      {"fuel", fuel.has_value()},   {"flare", flare.has_value()},         {"chaff", chaff.has_value()},
      {"gun", gun.has_value()},     {"ammo_type", ammo_type.has_value()}, {"skill", skill_word.has_value()},
      {"onboard_num", onboard.has_value()}};

  if (is_static) {
    std::vector<std::string> not_applicable;
    for (const auto& [field, present] : named)
      if (present) not_applicable.push_back(field);
    if (!not_applicable.empty()) {
      std::string list;
      for (const std::string& f : not_applicable) list += (list.empty() ? "" : ", ") + f;
      throw WriteRefusal("Unit " + std::to_string(unit_id) +
                         " is a static object; modify_unit sets only its name, heading and livery, as the Mission "
                         "Editor's static panel does. Not applicable: " + list + ". Nothing was changed.");
    }
  }
  if (name) naming::refuse_taken_unit_name(mission, *name, &unit);
  if (onboard) naming::refuse_control_in_name(*onboard, "Nothing was changed.", "onboard_num");
  Table* sharing_group = sharing_unit(mission, found->record) == &unit ? group.node().get() : nullptr;
  if (name && sharing_group) naming::refuse_taken_group_name(mission, *name, sharing_group);
  if (onboard && !flying && !is_static)
    throw WriteRefusal("onboard_num is an aircraft's board number; unit " + std::to_string(unit_id) + " is a " +
                       unit_kind(category) + ", which has none. Nothing was changed.");
  if (!flying && !is_static) {
    // A vehicle or a ship carries no payload: the file would keep none of these.
    for (const auto& [field, present] : named) {
      const std::string f = field;
      if (!present || f == "skill" || f == "onboard_num") continue;
      throw WriteRefusal(f + " is an aircraft's payload setting; unit " + std::to_string(unit_id) + " is a " +
                         unit_kind(category) + ", which carries no payload, so DCS would never read it. Nothing was "
                         "changed.");
    }
  }
  const std::string type_id = kestrix::text_field(unit, "type").value_or("");
  if (flying) {
    const json nothing = nullptr;
    tool_kinds::check_airframe("modify_unit", "fuel", fuel ? json(*fuel) : nothing, type_id);
    tool_kinds::check_airframe("modify_unit", "chaff", chaff ? json(*chaff) : nothing, type_id);
    tool_kinds::check_airframe("modify_unit", "flare", flare ? json(*flare) : nothing, type_id);
  }
  std::optional<flight_skill::Skill> skill;
  if (skill_word) {
    skill = flight_skill::_resolve_flight_skill(*skill_word);
    if (*skill == flight_skill::Skill::Client && !flying)
      throw WriteRefusal("skill='Client' is only valid for flying units (planes and helicopters); unit " +
                         std::to_string(unit_id) + " is a " + unit_kind(category) +
                         ". For AI use one of: 'Average', 'Good', 'High', 'Excellent', 'Random'.");
    if (flying)
      group_frequency::refuse_client_lead_on_invalid_frequency(group, unit, flight_skill::name_of(*skill));
  }
  if (ammo_type) {
    const std::vector<std::string> belts = gun_belts(type_id);
    if (!belts.empty() && (*ammo_type < 1 || *ammo_type > static_cast<std::int64_t>(belts.size()))) {
      std::string list;
      for (std::size_t i = 0; i < belts.size(); ++i)
        list += (i ? "; " : "") + std::to_string(i + 1) + " = " + belts[i];
      throw WriteRefusal("ammo_type " + std::to_string(*ammo_type) + " is out of range for " +
                         (type_id.empty() ? std::string("?") : type_id) +
                         ". Nothing was changed. DCS stores a 1-BASED INDEX into this airframe's own belt list: " +
                         list + ".");
    }
  }

  // The statics on a ship's deck turn with it about the ship, keeping their places on the deck; they are found
  // while the ship still holds its former heading, and every place they would take is held to the map's globe.
  const std::optional<std::int64_t> degrees =
      heading ? std::optional<std::int64_t>(((*heading % 360) + 360) % 360) : std::nullopt;
  linked_cargo::LinkedCargo deck;
  std::optional<linked_cargo::DeckPlaces> deck_before;
  if (degrees) deck_before = linked_cargo::ship_deck(mission, group, category);
  if (degrees && category == "ship") {
    deck.statics = linked_cargo::_linked_cargo(mission, category, {found->unit}, 0, 0, *degrees * kPi / 180.0).statics;
    std::vector<paste::Landing> landings;
    linked_cargo::_cargo_landings(landings, deck, 0, 0);
    paste::check_placeable(mission,
                           "Turning " + pyfmt::repr(found->unit.name().value_or("")) + " to heading " +
                               std::to_string(*degrees),
                           landings, "Nothing was changed.");
  }

  // Every test passed: write.
  const resources::page_sides::Seen pages_seen = resources::page_sides::seen(mission);
  json out = json::object();
  out["unit_id"] = unit_id;
  out["group_id"] = group.id() ? json(*group.id()) : json(nullptr);
  json updated = json::array();
  json values = json::object();
  json warnings = json::array();
  std::vector<std::string> properties_added;
  const auto payload_write = [&](const char* key, const Value& v) {
    TableRef payload = payload_of(unit);
    payload->set(key, v);
    updated.push_back(key);
    values[key] = number_json(payload->find(key));
  };
  if (fuel) payload_write("fuel", Value(*fuel));
  if (flare) payload_write("flare", Value(*flare));
  if (chaff) payload_write("chaff", Value(*chaff));
  if (gun) payload_write("gun", Value(*gun));
  if (ammo_type) payload_write("ammo_type", Value(*ammo_type));
  if (skill) {
    if (flying) {
      kestrix::FlyingTypeRef type = flight_skill::flying_type(type_id);
      json advisory = flight_skill::_apply_flight_skill(unit, *skill, type.get());
      if (!advisory.is_null()) warnings.push_back(advisory);
      if (*skill == flight_skill::Skill::Client) {
        std::int64_t index = 1;
        for (const kestrix::Unit& u : group.units()) {
          if (u.node().get() == &unit) break;
          ++index;
        }
        properties_added =
            property_visibility::fill_player_only_properties(unit, mission.mission, index, group.id().value_or(0));
      }
    } else {
      unit.set("skill", Value(std::string(flight_skill::name_of(*skill))));
    }
    updated.push_back("skill");
    auto s = flight_skill::skill_name(unit);
    values["skill"] = s ? json(*s) : json(nullptr);
  }
  if (livery) {
    if (livery->empty()) unit.erase("livery_id");
    else unit.set("livery_id", Value(*livery));
    updated.push_back("livery_id");
    const Value* held = unit.find("livery_id");
    values["livery_id"] = held && held->is_text() ? json(*held->if_text()) : json(nullptr);
  }
  if (name) {
    unit.set("name", Value(*name));
    if (sharing_group) sharing_group->set("name", Value(*name));
    updated.push_back("name");
    values["name"] = kestrix::shown_name(unit).value_or(*name);
  }
  if (onboard) {
    unit.set("onboard_num", Value(*onboard));
    updated.push_back("onboard_num");
    values["onboard_num"] = kestrix::text_field(unit, "onboard_num").value_or("");
  }
  if (degrees) {
    write_heading(unit, *degrees);
    for (const linked_cargo::TiedStatic& t : deck.statics)
      static_shape::turn_on_deck(*t.group.node(), t.ship_x, t.ship_y, t.turn);
    if (is_static) {
      group_heading_from_unit(group);
      // A static on a ship's deck keeps facing the ship's heading plus its offsets' angle: the angle takes the turn.
      if (const std::optional<std::int64_t> ship = static_ties::tied_unit(*group.node()))
        if (const std::optional<UnitRecord> on = _find_unit(mission, *ship))
          if (auto ship_heading = kestrix::as_number(on->unit.node()->find("heading")))
            static_shape::keep_deck_angle(unit, *ship_heading);
    }
    updated.push_back("heading");
    values["heading"] = heading_degrees(unit);
    // A heading the save replaces with the bearing of the group's first leg is told, not reported as kept.
    if (auto replaced = editor_defaults::heading_replaced(*group.node(), category,
                                                          kestrix::as_number(unit.find("heading")).value_or(0.0)))
      warnings.push_back(json{{"code", "units_face_route"}, {"message", *replaced}});
  }
  if (!updated.empty()) session.dirty = true;

  out["updated"] = updated;
  for (const json& field : updated) out[field.get<std::string>()] = values[field.get<std::string>()];
  // The statics whose place on the deck the save writes otherwise than before: none where the save faces the ship
  // along its route whatever heading it was given.
  if (deck_before) out["linked_statics_moved"] = linked_cargo::moved_on_deck(*deck_before, linked_cargo::deck_places(mission, group, category), true);
  if (livery) {
    const Value* held = unit.find("livery_id");
    std::optional<std::string> stored;
    if (held && held->is_text()) stored = *held->if_text();
    if (auto sentence = livery_not_installed(type_id, stored))
      warnings.push_back(json{{"code", "livery_not_installed"}, {"message", *sentence}});
  }
  // A unit made Client, or a flight renamed by its unit's name, brings another side's pilots to pages of its type.
  for (std::string& said : resources::page_sides::now_seen(mission, pages_seen))
    warnings.push_back(json{{"code", "kneeboard_pages_now_seen"}, {"message", std::move(said)}});
  if (!warnings.empty()) out["warnings"] = warnings;
  if (!properties_added.empty()) out["properties_added"] = properties_added;
  return out;
}

// ---- modify_group ------------------------------------------------------------------------------------------

json modify_group(Session& session, const json& p) {
  kestrix::Mission& mission = *session.mission;
  const std::int64_t group_id = p.at("group_id").get<std::int64_t>();
  GroupRecord record = _find_group(mission, group_id);
  const kestrix::Group& group = record.group;
  Table& node = *group.node();
  const std::string& kind = record.category;

  const auto name = given<std::string>(p, "name");
  const auto hidden = given<bool>(p, "hidden");
  const auto late_activation = given<bool>(p, "late_activation");
  const auto frequency = given<double>(p, "frequency");
  const auto modulation = given<std::int64_t>(p, "modulation");
  const auto start_time = given<std::int64_t>(p, "start_time");
  const auto hidden_on_planner = given<bool>(p, "hidden_on_planner");
  const auto hidden_on_mfd = given<bool>(p, "hidden_on_mfd");
  const auto uncontrolled = given<bool>(p, "uncontrolled");
  const std::string quoted = pyfmt::repr(group.name().value_or(""));

  if (name) naming::refuse_taken_group_name(mission, *name, &node);
  Table* shared = sharing_unit(mission, record);
  if (name && shared) naming::refuse_taken_unit_name(mission, *name, shared);
  if (uncontrolled && kind != "plane" && kind != "helicopter")
    throw WriteRefusal("uncontrolled applies to aircraft only; group " + std::to_string(group_id) + " (" + quoted +
                       ") is a " + kind +
                       " group. In DCS the Uncontrolled checkbox exists on plane and helicopter groups only. To have a "
                       "ground or naval group appear later, use late_activation.");
  if (kind == "static")
    for (const auto& [field, present] : {std::pair{"late_activation", late_activation.has_value()},
                                         std::pair{"start_time", start_time.has_value()}})
      if (present)
        throw WriteRefusal(std::string(field) + " applies to plane, helicopter, vehicle and ship groups; group " +
                           std::to_string(group_id) + " (" + quoted +
                           ") is a static group, whose stored form has no such field. Nothing was changed.");
  std::string target;
  if (frequency || modulation) target = _radio_target(group, kind, group_id);
  if (modulation && *modulation != 0 && *modulation != 1)
    throw WriteRefusal("modulation must be 0 (AM) or 1 (FM); got " + std::to_string(*modulation) +
                       ". Nothing was changed.");
  if (target == "group" && frequency) group_frequency::refuse_client_group_frequency(group, *frequency);
  if (target == "ship_units" && frequency)
    group_frequency::refuse_unheld_hertz(*frequency, "a ship's", "the mission stores it on each ship as");
  if (target == "heliport_unit" && frequency)
    if (auto refusal = heliport_radio::unheard_frequency_refusal(*frequency))
      throw WriteRefusal("frequency" + refusal->substr(std::string_view("frequency_mhz").size()));

  resources::page_sides::Seen pages_seen = resources::page_sides::seen(mission);
  json updated = json::array();
  const std::string old_name = group.name().value_or("");
  if (name) {
    node.set("name", Value(*name));
    if (shared) shared->set("name", Value(*name));
    updated.push_back("name");
  }
  const auto flag = [&](const char* param, const char* key, const std::optional<bool>& v) {
    if (!v) return;
    set_group_key(node, key, Value(*v), Value(false));
    updated.push_back(param);
  };
  flag("hidden", "hidden", hidden);
  if (late_activation) {
    if (*late_activation) node.set("lateActivation", Value(true));
    else node.erase("lateActivation");
    updated.push_back("late_activation");
  }
  const route_eta::TimesBefore times = route_eta::times_before(node);
  if (start_time) {
    set_group_key(node, "start_time", Value(*start_time), Value(std::int64_t{0}));
    updated.push_back("start_time");
  }
  flag("hidden_on_planner", "hiddenOnPlanner", hidden_on_planner);
  flag("hidden_on_mfd", "hiddenOnMFD", hidden_on_mfd);
  flag("uncontrolled", "uncontrolled", uncontrolled);
  const json zone_renamed = name ? tree_clear::_rename_tree_clear(mission, node, old_name, *name) : json(nullptr);
  // A flight renamed takes its kneeboard pages to the names its new name gives them.
  json pages_renamed = json::array();
  if (name) resources::page_sides::carry(mission, record, pages_seen, pages_renamed);

  json radio = nullptr;
  json service = nullptr;
  if (target == "group" && frequency) {
    service = group_frequency::set_group_frequency(group, *frequency, modulation);
    radio = _write_group_radio(group, "group", frequency, std::nullopt);
    updated.push_back("frequency");
    if (modulation) updated.push_back("modulation");
  } else if (target == "group" && modulation) {
    service = group_frequency::set_group_modulation(group, *modulation);
    radio = _write_group_radio(group, "group", std::nullopt, std::nullopt);
    updated.push_back("modulation");
  } else if (!target.empty()) {
    radio = _write_group_radio(group, target, frequency, modulation);
    if (frequency) updated.push_back("frequency");
    if (modulation) updated.push_back("modulation");
  }
  if (!updated.empty()) session.dirty = true;
  route_eta::Retimed retimed;
  if (start_time) retimed.retime(node, times);

  json out = json::object();
  out["group_id"] = group_id;
  out["updated"] = updated;
  if (start_time) out["retimed"] = retimed.reply();
  if (name) out["tree_clear_renamed"] = zone_renamed;
  if (!pages_renamed.empty()) out["kneeboard_pages_renamed"] = pages_renamed;
  if (!radio.is_null()) out["radio"] = radio;
  json warnings = json::array();
  if (!service.is_null()) {
    out["channels_written"] = service["channels_written"];
    warnings = service["warnings"];
  }
  // A flight renamed takes the pages stored under its new name, which other sides' pilots of its type may see.
  for (std::string& said : resources::page_sides::now_seen(mission, pages_seen))
    warnings.push_back(json{{"code", "kneeboard_pages_now_seen"}, {"message", std::move(said)}});
  if (!service.is_null() || !warnings.empty()) out["warnings"] = std::move(warnings);
  return out;
}

// ---- set_group_callsign ------------------------------------------------------------------------------------

namespace {

std::optional<std::string> _callsign_role_for_type(std::string_view type_id) {
  if (type_id.empty()) return std::nullopt;
  kestrix::FlyingTypeRef type = kestrix::known_type(kestrix::plane_map(), type_id);
  if (!type || !type->task_default) return std::nullopt;
  for (const auto& [task, role] : _CALLSIGN_ROLE_BY_TASK)
    if (type->task_default->name == task) return std::string(role);
  return std::nullopt;
}

using NameMap = std::map<std::string, std::pair<std::string, std::int64_t>>;

// The country's own named callsign list for a role; the mission holds none of a country's lists, so a list
// is known only where the country table carries one under `callsign`.
std::optional<NameMap> _callsign_name_map(const kestrix::Country& country, const std::optional<std::string>& role) {
  if (!role) return std::nullopt;
  const Value* lists = country.node()->find("callsign");
  const Value* list = lists && lists->table() ? lists->table()->find(*role) : nullptr;
  std::vector<Value> names = kestrix::_lua_list(list);
  if (names.empty()) return std::nullopt;
  NameMap out;
  std::int64_t position = 0;
  for (const Value& n : names) {
    ++position;
    if (!n.is_text()) continue;
    out[pystr::lower(*n.if_text())] = {*n.if_text(), position};
  }
  if (out.empty()) return std::nullopt;
  return out;
}

}  // namespace

json set_group_callsign(Session& session, const json& p) {
  kestrix::Mission& mission = *session.mission;
  const std::int64_t group_id = p.at("group_id").get<std::int64_t>();
  GroupRecord record = _find_group(mission, group_id);
  const std::string caller = p.at("name").get<std::string>();
  const std::int64_t flight = p.value("flight", std::int64_t{1});
  const std::int64_t first_unit = p.value("first_unit", std::int64_t{1});
  const kestrix::Group& group = record.group;
  const std::string shown = pyfmt::repr(group.name().value_or("?"));
  if (record.category != "plane" && record.category != "helicopter")
    throw WriteRefusal("Group " + shown + " is a " + group_kind(record.category) +
                       ", not a flying group. Callsigns apply only to plane and helicopter groups.");
  auto units = group.units();
  if (units.empty()) throw WriteRefusal("Group " + shown + " has no units to name.");
  const std::string lead_type = kestrix::text_field(*units.front().node(), "type").value_or("");
  const std::optional<std::string> role = _callsign_role_for_type(lead_type);
  const std::optional<NameMap> role_map = role ? _callsign_name_map(record.country, role) : std::nullopt;
  const std::string country_name = record.country.name().value_or("");
  if (naming::NON_WESTERN_COUNTRY_IDS().count(record.country.id().value_or(-1)))
    throw WriteRefusal(country_name + " flights take numbered callsigns in the Mission Editor, not names, so " +
                       pyfmt::repr(caller) + " was not written. Nothing was changed.");
  const std::string key = pystr::lower(pystr::strip(caller));
  std::optional<ed_callnames_data::List> offered;
  if (!lead_type.empty()) offered = ed_callnames::callnames(record.country.id().value_or(-1), lead_type);
  std::string stored = caller;
  std::int64_t index = 1;
  json warnings = json::array();
  if (offered) {
    NameMap m;
    for (const auto& [i, n] : *offered) m[pystr::lower(n)] = {n, i};
    auto it = m.find(key);
    if (it == m.end()) {
      std::string list;
      for (const auto& [i, n] : *offered) list += (list.empty() ? "" : ", ") + n;
      throw WriteRefusal(pyfmt::quoted_given(caller) + " is not a callsign the Mission Editor offers " + country_name +
                         " for the " + lead_type + ". It offers: " + list + ". Nothing was changed.");
    }
    stored = it->second.first;
    index = it->second.second;
  } else if (role && role_map) {
    auto it = role_map->find(key);
    if (it == role_map->end()) {
      std::vector<std::pair<std::int64_t, std::string>> by_id;
      for (const auto& [k, v] : *role_map) by_id.emplace_back(v.second, v.first);
      std::sort(by_id.begin(), by_id.end());
      std::string list;
      for (const auto& [i, n] : by_id) list += (list.empty() ? "" : ", ") + n;
      throw WriteRefusal(pyfmt::repr(caller) + " is not a valid " + *role + " callsign for " + country_name +
                         ". Valid " + *role + " callsigns: " + list + ".");
    }
    stored = it->second.first;
    index = it->second.second;
  } else if (auto air = _callsign_name_map(record.country, std::string("Air")); air && air->count(key)) {
    stored = air->at(key).first;
    index = air->at(key).second;
  } else {
    warnings.push_back("Callsign " + pyfmt::repr(caller) +
                       " is not a role-validated callsign for this airframe; stored as-is with callsign index 1.");
  }

  const Value* before = units.front().node()->find("callsign");
  json previous;
  if (before && before->table()) {
    previous = kestrix::as_json(*before);
  } else {
    previous = json::object();
    previous["1"] = 1;
    previous["2"] = 1;
    previous["3"] = 1;
    previous["name"] = "";
  }
  for (std::size_t i = 0; i < units.size(); ++i) {
    naming::Callsign c;
    c.key = index;
    c.flight = flight;
    c.unit = first_unit + static_cast<std::int64_t>(i);
    c.name = stored + std::to_string(flight) + std::to_string(c.unit);
    units[i].node()->set("callsign", Value(c.table()));
  }
  session.dirty = true;
  json out = json::object();
  out["group_id"] = group_id;
  out["callsign_name"] = stored;
  out["flight"] = flight;
  out["first_unit"] = first_unit;
  out["units_updated"] = static_cast<std::int64_t>(units.size());
  out["previous_callsign"] = previous;
  out["warnings"] = warnings;
  return out;
}

// ---- set_livery --------------------------------------------------------------------------------------------

json set_livery(Session& session, const json& p, const LiveryCheck& livery_not_installed) {
  kestrix::Mission& mission = *session.mission;
  const std::int64_t unit_id = p.at("unit_id").get<std::int64_t>();
  const std::string livery = p.at("livery_name").get<std::string>();
  std::optional<UnitRecord> found = _find_unit(mission, unit_id);
  if (!found) found = _find_static_unit(mission, unit_id);
  if (!found) throw WriteRefusal("Unit " + std::to_string(unit_id) + " not found in the mission.");
  Table& unit = *found->unit.node();
  if (livery.empty()) unit.erase("livery_id");
  else unit.set("livery_id", Value(livery));
  session.dirty = true;
  json warnings = json::array();
  const json failures = livery_catalogue::collect_livery_failures();
  if (!failures.empty()) {
    json files = json::array();
    for (std::size_t i = 0; i < failures.size() && i < 10; ++i) files.push_back(failures[i]["path"]);
    json w = json::object();
    w["code"] = "livery_unparseable";
    w["message"] = std::to_string(failures.size()) +
                   " livery file(s) on this machine could not be read and were skipped. The livery was set and the "
                   "unit is fine; those liveries will not appear in list_liveries. Move the folder(s) out of Liveries "
                   "to clear this.";
    w["files"] = files;
    w["first_error"] = failures[0]["error"];
    warnings.push_back(w);
  }
  const Value* held = unit.find("livery_id");
  std::optional<std::string> stored;
  if (held && held->is_text()) stored = *held->if_text();
  if (auto sentence = livery_not_installed(kestrix::text_field(unit, "type").value_or(""), stored))
    warnings.push_back(json{{"code", "livery_not_installed"}, {"message", *sentence}});
  json out = json::object();
  out["unit_id"] = unit_id;
  out["livery_id"] = stored ? json(*stored) : json(nullptr);
  out["warnings"] = warnings;
  return out;
}

}  // namespace wendral::tools::write

// ---- descriptions ------------------------------------------------------------------------------------------

namespace wendral::tools::write {

const char* modify_unit_doc() {
  return "Change chosen fields of one unit, as the Mission Editor's unit panels change them.\n"
         "\n"
         "unit_id: a plane, helicopter, vehicle or ship unit, or a static object's unit. Every other\n"
         "field is optional: a field left out or null is left alone.\n"
         "- fuel: internal fuel in kg, 0 and up; above the airframe's full internal tank is refused,\n"
         "  naming the top.\n"
         "- flare: flare count, 0 and up; above the airframe's own top is refused, naming the top.\n"
         "- chaff: chaff count, 0 and up; above the airframe's own top is refused, naming the top.\n"
         "                {AIRFRAME_TOPS_NOT_HELD}\n"
         "- gun: gun ammunition in %, 0 to 100.\n"
         "- ammo_type: the gun belt, a 1-based index into the airframe's own belt list; outside it is\n"
         "  refused with the list; where the game gives the airframe no list any index from 1 up is taken.\n"
         "- skill: \"Average\", \"Good\", \"High\", \"Excellent\" or \"Random\" for AI, \"Client\" for a\n"
         "  player's slot, any letter case; \"Player\" is taken as Client. Any plane or helicopter may be\n"
         "  made Client; a Client on a type no player can fly is written with an advisory in warnings.\n"
         "  Client gives the aircraft its type's radio presets (and the player-only aircraft properties it\n"
         "  lacks, listed in properties_added); going back to AI removes the radio block. A group's first\n"
         "  aircraft may not be made Client while the group holds a frequency the editor marks invalid.\n"
         "  Client on a vehicle or ship is refused.\n"
         "- livery_id: the livery id; \"\" removes the livery so the type's default applies. An aircraft's\n"
         "  id this installation lacks is written as given with a livery_not_installed advisory; a ground\n"
         "  unit's or ship's id is written unchecked.\n"
         "- name: the unit's name; it must be unique in the mission. In a file below version 19 a static's unit "
         "and its group share one name, so the group is renamed with it (and the name must be free among the "
         "groups too).\n"
         "- heading: degrees, 0 to 360 (360 is taken as 0), 0 = north. A plane, helicopter, vehicle or ship\n"
         "  group with a route of two points or more is saved, as the Mission Editor saves a group that moves\n"
         "  along a route, with every unit facing its route's first leg (the bearing from waypoint 0 to\n"
         "  waypoint 1), unless the group keeps its own headings: manualHeading true, or a start on the\n"
         "  ground (waypoint 0's action \"On Road\", \"From Ground Area\" or \"From Ground Area Hot\", or a\n"
         "  flight's waypoint 0 of type TakeOffGround or TakeOffGroundHot). On such a group the heading does\n"
         "  not last: the save writes the bearing instead, and a units_face_route warning names the group\n"
         "  and that bearing. A ship's heading turns the statics tied to its deck with it, about the ship,\n"
         "  so they keep their places on the deck (refused, with nothing changed, when a place one would\n"
         "  take has no place on the map's globe); a static's heading on a ship's deck sets its offsets'\n"
         "  angle to its turn from the ship's heading, so it keeps facing the ship's heading plus that angle.\n"
         "- onboard_num: the board number painted on an aircraft, text or a whole number, written exactly\n"
         "  as passed (\"060\" stays \"060\"); two aircraft may share one; planes and helicopters only.\n"
         "\n"
         "A static object takes only name, heading and livery_id, as the editor's static panel; a vehicle or\n"
         "ship takes skill, livery_id, name and heading, and its fuel, flare, chaff, gun and ammo_type are\n"
         "refused, since it carries no payload. Pylons belong to set_payload, position to move_group. The\n"
         "whole request, the skill word included, is tested before any field is written. A call naming no\n"
         "field changes nothing and returns the ids with an empty updated list. The former changes object is\n"
         "refused.\n"
         "\n"
         "Returns unit_id, group_id, updated (the fields written, in order), each written field read back,\n"
         "for a ship given a heading linked_statics_moved (the statics on its deck that turned as the save\n"
         "writes them, none when the save faces the ship along its route whatever its heading), warnings when there is an advisory (client_slot_not_flyable, livery_not_installed,\n"
         "units_face_route) and\n"
         "properties_added when a unit made Client was given properties. Stored kneeboard pages of another\n"
         "side's flight, not shared, that a unit made Client (or a flight renamed) brings its side's pilots\n"
         "of the type to see are named in warnings (kneeboard_pages_now_seen).";
}

namespace {

constexpr const char* kModifyGroupDoc =
    "Change chosen fields of one group of any kind (plane, helicopter, vehicle, ship or static). Every field is "
    "optional: a field left out or null is not touched; anything else of a group is set with set_raw_lua.\n\n"
    "- name: the group's new name, unique in the mission. In a file below version 19 a static group and its one "
    "unit share one name, so the unit is renamed with it (and the name must be free among the units too). The "
    "group's tree-clearing zone (treeclear_ and its name) takes the new name with its \"#N\", or the first free "
    "\"#N\" when another zone holds that name.\n"
    "- hidden (the editor's \"Hidden On Map\"), hidden_on_planner (\"Hidden On Planner\", the briefing map), "
    "hidden_on_mfd (\"Hidden On MFD\", the in-cockpit displays): true or false, every kind.\n"
    "- late_activation (\"Late Activation\") and start_time (seconds after the mission start, 0 to 86400: within a "
    "day of it, on the mission's date): plane, "
    "helicopter, vehicle and ship groups; refused on a static group, which stores neither. A new start time "
    "moves the route's arrival times at once.\n"
    "- uncontrolled (\"Uncontrolled\": the aircraft spawn cold and inert until a start command): plane and "
    "helicopter groups only; refused on vehicle, ship and static groups.\n"
    "- frequency (MHz, more than 0) and modulation (0 = AM, 1 = FM) go where DCS reads them: on a plane or "
    "helicopter group the group; on a ship every unit of the group, stored in hertz though you still pass MHz; "
    "on a FARP or helipad the pad unit's heliport radio; a vehicle group or any other static is refused and "
    "nothing is changed, since the editor never writes a frequency there. A plane or helicopter group's "
    "frequency is set as set_intra_flight_frequency sets it, as the editor's group box does: the group's "
    "modulation as the editor sets it and the radio channels of each Client or Player aircraft connected to "
    "it, listed in channels_written; a modulation given beside it is applied afterwards, as choosing it in the "
    "editor's modulation box would, and the channels are written again at it; a modulation given alone does "
    "the same at the frequency the group already holds, and on a group with no frequency yet sets the "
    "modulation only. The frequency is checked as the editor checks its group frequency box, against the bands "
    "of the type's own radio: outside them it is written as asked with a warning in warnings, but on a Client "
    "or Player group (one whose first aircraft is Client or Player) it is refused and nothing is changed, since "
    "the editor will not save such a mission; where the editor does not let the box be edited for a type, "
    "nothing is said.\n\n"
    "Game Master Only is not settable. A call with no fields changes nothing and returns the group id and an "
    "empty updated list.\n\n"
    "Returns group_id, updated (the fields written), radio (frequency_mhz, modulation \"AM\"/\"FM\" and "
    "written_to \"group\", \"ship_units\" or \"heliport_unit\", as the group holds them after the call) when a "
    "frequency or modulation was given, for a plane or helicopter group channels_written and warnings, and when "
    "name was given tree_clear_renamed (the zone renamed: zone_id, zone_name; null when the group has none). A "
    "flight renamed takes its own kneeboard pages with it to the names its new name gives them, listed in "
    "kneeboard_pages_renamed (from, to) when it had any (a page whose new name another page holds keeps its old "
    "one), and never the pages stored under its new name for another flight or none; pages not shared that "
    "another side's pilots of its type then see are named in warnings (kneeboard_pages_now_seen).";

constexpr const char* kSetGroupCallsignDoc =
    "Give every aircraft of one flight (a plane or helicopter group) a named callsign, as the Mission Editor's "
    "callsign fields write it.\n\n"
    "name: a callsign the Mission Editor offers the flight's country for its aircraft (the general names such "
    "as Enfield or Springfield, and the aircraft's own, such as Viper for an F-16 or Texaco for a KC-135), "
    "matched without regard to case or blanks at either end and stored as the editor spells it; a name the "
    "editor does not offer is refused with the list. Countries whose flights take numbered callsigns are "
    "refused. Where the game gives no list for the aircraft, tanker and AWACS aircraft take their role names "
    "and any other name is accepted with a warning.\n"
    "flight: the flight number, 0 to 999, default 1. first_unit: the lead's unit number, 1 to 999, default 1; "
    "it rises by one per unit (name \"Shell\", flight 2, first unit 1 on a two-ship gives \"Shell21\" and "
    "\"Shell22\"). The group's and the pilots' names are not changed.\n\n"
    "Returns group_id, callsign_name (as stored), flight, first_unit, units_updated, previous_callsign (the "
    "lead's callsign block before the change) and warnings.";

constexpr const char* kSetLiveryDoc =
    "Set the livery (paint scheme) of one unit or static object, as the Mission Editor's unit and static panels "
    "set it.\n\n"
    "unit_id: a unit of a flight, vehicle or ship group, or a static object's unit. livery_name: the livery id, "
    "particular to an airframe (list_liveries lists them); \"\" reverts to the type's default livery.\n\n"
    "An aircraft's livery id, a static aircraft's too, is compared with the liveries this installation has for "
    "its type: an id it lacks is written unchanged all the same, since a player may have it installed, with a "
    "livery_not_installed warning. A ground unit's, a ship's and any other static object's livery is not "
    "checked.\n\n"
    "Returns unit_id, livery_id (null after \"\") and warnings: livery_unparseable when livery files on this "
    "machine could not be read, livery_not_installed as above.";

}  // namespace

const char* modify_group_doc() { return kModifyGroupDoc; }
const char* set_group_callsign_doc() { return kSetGroupCallsignDoc; }
const char* set_livery_doc() { return kSetLiveryDoc; }

}  // namespace wendral::tools::write
