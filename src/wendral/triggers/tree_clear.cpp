// Automatic tree clearing and the scene-clearing triggers.
#include "wendral/triggers/tree_clear.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "kestrix/table_text.h"
#include "kestrix/value_json.h"
#include "wendral/gamedata/ed_export_data.h"
#include "wendral/gamedata/ed_vehicles_data.h"
#include "wendral/mission/mods/mod_support.h"
#include "wendral/text/pyfmt.h"
#include "wendral/triggers/ed_definitions.h"
#include "wendral/triggers/group_removal.h"
#include "wendral/triggers/trigger_rules.h"
#include "wendral/triggers/trigger_section.h"
#include "wendral/triggers/zones.h"

namespace wendral::tree_clear {

using kestrix::TableRef;
using kestrix::Value;

namespace {

// The groups' zones a tool made, on the mission's metadata: group id (as text) to zone id.
constexpr const char* TREE_CLEAR_ZONES = "tree_clear_zones";

// The notes, or null when no zone was noted.
const mcp::json* zone_notes(const kestrix::Mission& m) {
  // The metadata is free-form JSON, so both its being an object and the key's presence are tested
  // first. The pointer looks into the mission's own metadata and must not be kept across a change
  // to it.
  const mcp::json& data = m.mission->meta().data;
  return data.is_object() && data.contains(TREE_CLEAR_ZONES) ? &data.at(TREE_CLEAR_ZONES) : nullptr;
}

// JSON object keys are text, so the group id is looked up in its decimal form, the same form
// `note_tree_clear_zone` writes.
std::optional<std::int64_t> noted_zone(const kestrix::Mission& m, std::int64_t group_id) {
  const mcp::json* notes = zone_notes(m);
  if (!notes) return std::nullopt;
  auto it = notes->find(std::to_string(group_id));
  if (it == notes->end()) return std::nullopt;
  return it->get<std::int64_t>();
}

// Only this group's entry goes; the other groups' notes stay, and a group without a note changes
// nothing.
void forget_zone(kestrix::Mission& m, std::int64_t group_id) {
  mcp::json& data = m.mission->meta().data;
  if (data.is_object() && data.contains(TREE_CLEAR_ZONES)) data[TREE_CLEAR_ZONES].erase(std::to_string(group_id));
}

// Whether the name is "treeclear_" and the group's name, or that followed by "#" and a number.
bool named_for(std::string_view zone_name, std::string_view group_name) {
  // For a group "SAM", "treeclear_SAM" and "treeclear_SAM#2" match, while "treeclear_SAM-2",
  // "treeclear_SAM#" and "treeclear_SAM#2b" do not.
  const std::string base = std::string(TREE_CLEAR_ZONE_PREFIX) + std::string(group_name);
  if (zone_name.substr(0, base.size()) != base) return false;
  const std::string_view rest = zone_name.substr(base.size());
  if (rest.empty()) return true;
  return rest.size() > 1 && rest.front() == '#' &&
         std::all_of(rest.begin() + 1, rest.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Whether a trees-only action of the shared clearing trigger holds the zone's id.
bool cleared_as_trees(const kestrix::Mission& m, std::int64_t zone_id) {
  // Only the shared trigger counts: a zone cleared by a trigger of its own, or with another mask,
  // is not taken for a group's tree-clear zone.
  const std::optional<std::size_t> shared = _shared_trigger_index(m);
  if (!shared) return false;
  for (const Value& a : kestrix::_lua_list(trigger_section::triggers(m)[*shared]->find("actions")))
    if (const kestrix::Table* action = a.table();
        action && kestrix::whole_number(action->find("zone")) == zone_id &&
        kestrix::whole_number(action->find("objects_mask")) == _TREES_ONLY)
      return true;
  return false;
}

}  // namespace

// Ties the zone to the group by id, so that the link outlasts a rename of either. A second note
// for the same group replaces the first.
void note_tree_clear_zone(kestrix::Mission& m, std::int64_t group_id, std::int64_t zone_id) {
  mcp::json& data = m.mission->meta().data;
  // Metadata that is not yet an object becomes an empty one, so that the keyed write below has
  // something to write into.
  if (!data.is_object()) data = mcp::json::object();
  data[TREE_CLEAR_ZONES][std::to_string(group_id)] = zone_id;
}

// Finds a group's zone by its note first and by name only when no note exists. In both cases the
// shared trigger must still clear the zone as trees only, so a zone put to another use is neither
// moved, renamed nor deleted with the group.
TableRef _tree_clear_zone_for(const kestrix::Mission& mission, const kestrix::Table& group, std::string_view name) {
  const std::optional<std::int64_t> group_id = kestrix::whole_number(group.find("groupId"));
  if (const std::optional<std::int64_t> noted = group_id ? noted_zone(mission, *group_id) : std::nullopt) {
    TableRef zone = trigger_section::zone(mission, *noted);
    // A note settles the question: where the noted zone is gone or no longer cleared, the answer
    // is none, with no second try by name.
    return zone && cleared_as_trees(mission, *noted) ? zone : nullptr;
  }
  // A group a tool made without a zone has none; one read from the file is given the zone of its name.
  if (group.meta().origin != kestrix::Origin::file) return nullptr;
  // Zones noted for some group are set aside, so that a match by name cannot hand one group's zone
  // to another whose name fits too.
  std::set<std::int64_t> taken;
  if (const mcp::json* notes = zone_notes(mission))
    for (const auto& [gid, zid] : notes->items()) taken.insert(zid.get<std::int64_t>());
  for (const TableRef& zone : trigger_section::zones(mission)) {
    const std::optional<std::int64_t> id = kestrix::whole_number(zone->find("zoneId"));
    const Value* zone_name = zone->find("name");
    if (!id || taken.count(*id) || !zone_name || !zone_name->if_text() || !named_for(*zone_name->if_text(), name))
      continue;
    // The first zone that fits in the mission's order wins; one with a fitting name that the
    // shared trigger does not clear is passed over and the search goes on.
    if (cleared_as_trees(mission, *id)) return zone;
  }
  return nullptr;
}

// Looks by the name the group carries now. A caller that has changed the name, or is about to,
// passes the old one to the other overload.
TableRef _tree_clear_zone_for(const kestrix::Mission& mission, const kestrix::Table& group) {
  return _tree_clear_zone_for(mission, group, kestrix::shown_name(group).value_or(""));
}

// Shifts the zone by the same offset as its group, keeping its place relative to the units. Null
// means the group has no such zone and nothing was written.
mcp::json _move_tree_clear(kestrix::Mission& mission, const kestrix::Table& group, double dx, double dy) {
  TableRef zone = _tree_clear_zone_for(mission, group);
  if (!zone) return nullptr;
  zone->set("x", Value(kestrix::as_number(zone->find("x")).value_or(0.0) + dx));
  zone->set("y", Value(kestrix::as_number(zone->find("y")).value_or(0.0) + dy));
  const auto id = kestrix::whole_number(zone->find("zoneId"));
  return {{"zone_id", id ? mcp::json(*id) : mcp::json(nullptr)}, {"zone_name", *zone->find("name")->if_text()}};
}

// The old name is passed in rather than read from the group, so the lookup works whether or not
// the group's table already carries the new one. Null means nothing was renamed.
mcp::json _rename_tree_clear(const kestrix::Mission& mission, const kestrix::Table& group, const std::string& old_name,
                        const std::string& new_name) {
  if (old_name == new_name) return nullptr;
  const TableRef zone = _tree_clear_zone_for(mission, group, old_name);
  if (!zone) return nullptr;
  // A zone the tool made under another name (renamed since by the user) keeps that name.
  const std::string prefix = std::string(TREE_CLEAR_ZONE_PREFIX) + old_name;
  const std::string held = kestrix::text_field(*zone, "name").value_or("");
  // This matters for a zone found by its note, whose name was not compared on the way.
  if (held.rfind(prefix, 0) != 0) return nullptr;
  // It keeps its "#N" suffix, unless another zone holds that name: then it takes the first free one, as a new
  // group's zone is named, so that no two zones share a name.
  const std::string base = std::string(TREE_CLEAR_ZONE_PREFIX) + new_name;
  // With the old name "SAM" and the new one "North", "treeclear_SAM#2" becomes
  // "treeclear_North#2".
  std::string renamed = base + held.substr(prefix.size());
  for (const TableRef& other : trigger_section::zones(mission))
    if (other != zone && kestrix::text_field(*other, "name") == renamed) {
      // The zone itself is left out of the names in use, so its own present name cannot push it to
      // a higher number.
      renamed = _unique_zone_name(mission, base, zone.get());
      break;
    }
  zone->set("name", Value(renamed));
  mcp::json out = mcp::json::object();
  const Value* id = zone->find("zoneId");
  // The id is reported in the form the zone holds it, whole, real or otherwise, instead of being
  // forced to a whole number.
  out["zone_id"] = !id ? mcp::json(nullptr) : id->is_integer() ? mcp::json(*id->if_integer())
                 : id->is_real()                 ? mcp::json(*id->if_real())
                                                 : kestrix::as_json(*id);
  out["zone_name"] = renamed;
  return out;
}

// Tells where `_move_tree_clear` would put the zone for the same offset, without writing. Lookup
// and defaults must stay the same in both, or a check made on this answer would not hold for the
// move.
std::optional<ZonePlace> _zone_landing(const kestrix::Mission& mission, const kestrix::Table& group, double dx,
                                       double dy) {
  const TableRef zone = _tree_clear_zone_for(mission, group);
  if (!zone) return std::nullopt;
  return ZonePlace{"its tree-clear zone " + pyfmt::repr(kestrix::text_field(*zone, "name").value_or("")),
                   kestrix::as_number(zone->find("x")).value_or(0.0) + dx,
                   kestrix::as_number(zone->find("y")).value_or(0.0) + dy};
}

namespace {

using json = mcp::json;
using kestrix::Key;
using kestrix::Table;

std::vector<Value> ordered_rules(const Table& entry, const char* key) { return kestrix::_lua_list(entry.find(key)); }

std::string predicate_of(const Value& rule) { return kestrix::text_field(rule.table(), "predicate").value_or(""); }

// Rebuilds a list under the keys 1 to n without gaps: after the second of three entries is
// dropped, the remaining two stand under 1 and 2.
TableRef numbered(const std::vector<Value>& entries) {
  TableRef t = Table::make();
  std::int64_t i = 0;
  for (const Value& e : entries) t->set(Key(++i), e);
  return t;
}

}  // namespace

// ---- which sites clear trees ----

const std::set<std::string>& AIR_DEFENCE_IDS() {
  // The set is built on the first call and kept for the life of the process, whichever source
  // filled it. An exception from the fallback itself leaves it unbuilt, and the next call tries
  // again.
  static const std::set<std::string> ids = [] {
    std::set<std::string> out;
    try {
      out = ed_export_data::AIR_DEFENCE();
    } catch (const std::exception&) {
      out.clear();
    }
    // The fallback serves both an export that could not be read and one that listed nothing.
    if (out.empty())
      for (const auto& [type, v] : ed_vehicles_data::VEHICLES())
        if (v.category == "Air Defence") out.insert(type);
    return out;
  }();
  return ids;
}

const std::set<std::string>& FARP_TYPE_IDS() {
  static const std::set<std::string> ids = {"FARP", "SINGLE_HELIPAD", "Invisible FARP"};
  return ids;
}

// The game's ids are fixed at first use, while the mods' ids are asked for on each call.
bool is_air_defence(std::string_view type_id) {
  const std::string t(type_id);
  return AIR_DEFENCE_IDS().count(t) || mod_support::air_defence_ids().count(t);
}

// One qualifying unit is enough for the whole site. Units without a type are passed over, and an
// empty list does not qualify.
bool types_qualify_for_tree_clear(const std::vector<std::optional<std::string>>& types) {
  for (const auto& t : types)
    if (t && (is_air_defence(*t) || FARP_TYPE_IDS().count(*t))) return true;
  return false;
}

namespace {
// The pointers are borrowed from the groups' tables and are good only while those tables hold
// their units.
std::vector<const Table*> _iter_units(const std::vector<TableRef>& groups) {
  std::vector<const Table*> out;
  for (const TableRef& g : groups)
    for (const Value& u : kestrix::_lua_list(g ? g->find("units") : nullptr))
      if (u.table()) out.push_back(u.table());
  return out;
}
}  // namespace

bool group_qualifies_for_tree_clear(const std::vector<TableRef>& groups) {
  std::vector<std::optional<std::string>> types;
  for (const Table* u : _iter_units(groups)) {
    const Value* t = u->find("type");
    types.push_back(t && t->if_text() ? std::optional<std::string>(*t->if_text()) : std::nullopt);
  }
  return types_qualify_for_tree_clear(types);
}

// The centre is the mean of the points, not the middle of their extent, and the radius reaches the
// farthest of them. Points at x 0, 0 and 300 on one line give a centre of 100 and a radius of 200.
// A single point gives radius 0, and no point at all gives no footprint.
std::optional<Footprint> site_footprint(const std::vector<TableRef>& groups,
                                        const std::vector<std::pair<double, double>>& extra_points) {
  std::vector<std::pair<double, double>> pts;
  for (const Table* u : _iter_units(groups)) {
    const auto x = kestrix::as_number(u->find("x"));
    const auto y = kestrix::as_number(u->find("y"));
    // A unit lacking either coordinate is left out, since a default of 0 would drag the centre
    // towards the map's origin.
    if (x && y) pts.emplace_back(*x, *y);
  }
  pts.insert(pts.end(), extra_points.begin(), extra_points.end());
  if (pts.empty()) return std::nullopt;
  double sx = 0, sy = 0;
  for (const auto& [x, y] : pts) {
    sx += x;
    sy += y;
  }
  const double cx = sx / static_cast<double>(pts.size()), cy = sy / static_cast<double>(pts.size());
  double r = 0;
  for (const auto& [x, y] : pts) r = std::max(r, std::hypot(x - cx, y - cy));
  return Footprint{cx, cy, r};
}

// Reads the definitions ahead of any change, so that a failure to read them comes before the site
// is built. The tests mirror those of `maybe_wire_tree_clear`: a build that will clear no trees
// does not need the definitions.
void require_definitions_before_building(const std::vector<std::optional<std::string>>& types,
                                         std::optional<bool> clear_trees) {
  // An unset option does not compare equal to false, so this catches an explicit refusal only;
  // unset falls through to the test on types, and true skips that test.
  if (clear_trees == false) return;
  if (!clear_trees && !types_qualify_for_tree_clear(types)) return;
  (void)ed_triggers::definitions();
}

// Null means no zone was made: clearing was refused, it was left unset for a site that does not
// qualify, or there is no point to centre a zone on.
json maybe_wire_tree_clear(Session& session, const std::vector<TableRef>& groups, const std::string& label,
                           std::optional<bool> clear_trees, const std::vector<std::pair<double, double>>& extra_points) {
  if (clear_trees == false) return nullptr;
  if (!clear_trees && !group_qualifies_for_tree_clear(groups)) return nullptr;
  const std::optional<Footprint> f = site_footprint(groups, extra_points);
  if (!f) return nullptr;
  json record = wire_tree_clear(session, {f->cx, f->cy}, f->radius_m, label);
  // The zone is the site's first group's, the one named by the label.
  if (const auto group_id = groups.front() ? kestrix::whole_number(groups.front()->find("groupId")) : std::nullopt)
    note_tree_clear_zone(*session.mission, *group_id, record["zone_id"].get<std::int64_t>());
  return record;
}

// ---- the clearing triggers ----

std::optional<std::int64_t> scene_mask_value(const std::string& normalised) {
  // The key must arrive trimmed and in lower case. Since 0 is a valid mask, an unknown key is told
  // by the empty result and not by a zero.
  if (normalised == "trees_only") return 1;
  if (normalised == "objects_only") return 2;
  if (normalised == "all") return 0;
  return std::nullopt;
}

// A trigger with any condition or any other kind of action is not a clearing trigger, so the code
// that adds or removes clearing actions leaves a trigger that does more alone.
bool _is_clear_trigger(const Table& entry) {
  if (kestrix::text_field(entry, "predicate").value_or("") != "triggerStart" || !ordered_rules(entry, "rules").empty())
    return false;
  const std::vector<Value> actions = ordered_rules(entry, "actions");
  // `all_of` holds for an empty list, hence the separate test that there is an action.
  return !actions.empty() && std::all_of(actions.begin(), actions.end(), [](const Value& a) {
    return predicate_of(a) == "a_remove_scene_objects";
  });
}

// The name alone is not enough: once the trigger of that name gains a condition or a different
// action, it stops being the shared one, and the next wiring starts a new one. The index counts
// from 0 and holds only until the trigger list changes.
std::optional<std::size_t> _shared_trigger_index(const kestrix::Mission& m) {
  const std::vector<TableRef> triggers = trigger_section::triggers(m);
  for (std::size_t i = 0; i < triggers.size(); ++i)
    if (kestrix::text_field(*triggers[i], "comment").value_or("") == TREE_CLEAR_TRIGGER_NAME && _is_clear_trigger(*triggers[i]))
      return i;
  return std::nullopt;
}

// The first copy is numbered 2: with "treeclear_SAM" and "treeclear_SAM#2" in use, the result is
// "treeclear_SAM#3". A freed number is used again. A null `renamed` leaves no zone out of the
// comparison.
std::string _unique_zone_name(const kestrix::Mission& m, const std::string& base, const kestrix::Table* renamed) {
  std::set<std::string> names;
  for (const TableRef& z : trigger_section::zones(m))
    if (z.get() != renamed) names.insert(kestrix::text_field(*z, "name").value_or(""));
  if (!names.count(base)) return base;
  for (std::int64_t n = 2;; ++n)
    if (const std::string c = base + "#" + std::to_string(n); !names.count(c)) return c;
}

namespace {

TableRef clear_action(kestrix::Mission& m, std::int64_t zone_id, std::int64_t mask) {
  return trigger_rules::action_entry(m, "a_remove_scene_objects",
                                     {{"zone", Value(zone_id)}, {"objects_mask", Value(mask)}});
}

// Appends a clearing trigger of one action; its index.
std::int64_t append_clear_trigger(kestrix::Mission& m, TableRef action, const std::string& comment) {
  trigger_rules::Rule rule("triggerStart", comment);
  rule.add_action(std::move(action));
  TableRef entry = trigger_rules::trigger_entry(rule);
  entry->meta().origin = kestrix::Origin::tool;
  trigger_section::mark_touched(*entry);
  std::vector<TableRef> list = trigger_section::triggers(m);
  list.push_back(entry);
  // `list` is a local copy, so the new trigger reaches the mission only through this call.
  group_removal::store_triggers(m, list);
  // The new trigger stands last: added to four, it has index 4.
  return static_cast<std::int64_t>(list.size()) - 1;
}

}  // namespace

// Adds a trigger of its own on each call and does not join the shared one. Key and zone are both
// checked before anything is written, so a refusal leaves the mission as it was. It has no session
// to mark as changed; that falls to the caller.
json _wire_remove_scene_objects_core(kestrix::Mission& m, std::int64_t zone_id, const std::string& objects_mask,
                                     const std::string& comment) {
  // Blanks around the key are cut in one step each side, so that a text of megabytes of them costs one pass.
  constexpr std::string_view blanks = " \t\n\v\f\r";
  const std::size_t first = objects_mask.find_first_not_of(blanks);
  // For "  Trees_Only " the first kept character is at 2 and the last at 11, so 11 - 2 + 1 = 10
  // characters remain. A text of blanks alone gives an empty key, which is refused below.
  std::string key = first == std::string::npos
                        ? std::string()
                        : objects_mask.substr(first, objects_mask.find_last_not_of(blanks) - first + 1);
  // The cast to unsigned char is needed because `tolower` is undefined for negative values, which
  // bytes outside ASCII can have.
  for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const std::optional<std::int64_t> mask = scene_mask_value(key);
  if (!mask)
    throw zones::ZoneRefusal("objects_mask must be 'trees_only', 'objects_only', or 'all'; got " +
                             pyfmt::quoted_given(objects_mask) + ".");
  const TableRef zone = trigger_section::zone(m, zone_id);
  if (!zone)
    throw zones::ZoneRefusal("Zone id " + std::to_string(zone_id) + " not found in mission. Available zone ids: " +
                             zones::zone_ids_text(m) + ". Use list_zones to see all zones with their ids and names.");
  const Value* zn = zone->find("name");
  const json zone_name = zn ? kestrix::as_json(*zn) : json(nullptr);
  const std::string name_text = zn && zn->if_text() ? *zn->if_text() : "";
  // Without a comment, the key "all" and a zone "Base" give "clear_all_Base".
  const std::string stored = comment.empty() ? "clear_" + key + "_" + name_text : comment;
  TableRef action = clear_action(m, zone_id, *mask);
  const std::int64_t index = append_clear_trigger(m, action, stored);
  json out = json::object();
  out["trigger_index"] = index;
  out["trigger_type"] = "triggerStart";
  out["comment"] = stored;
  out["zone_id"] = zone_id;
  out["zone_name"] = zone_name;
  out["objects_mask"] = key;
  out["objects_mask_value"] = *mask;
  return out;
}

// Makes the zone and has it cleared at mission start. Sites share one trigger, with one action per
// zone, so that each new site does not add a trigger.
json wire_tree_clear(Session& session, std::pair<double, double> center_xy, double footprint_radius_m,
                     const std::string& label) {
  kestrix::Mission& m = *session.mission;
  // A lone unit has a footprint of 0, and a fraction of that would give a zone of no size, so it
  // takes the fixed radius instead.
  const double radius =
      footprint_radius_m > 0 ? footprint_radius_m * TREE_CLEAR_FOOTPRINT_FRACTION : TREE_CLEAR_SINGLE_UNIT_RADIUS_M;
  const std::string name = _unique_zone_name(m, std::string(TREE_CLEAR_ZONE_PREFIX) + label);
  // The action is built first, so that trigger definitions that cannot be read leave no zone behind.
  TableRef action = clear_action(m, 0, _TREES_ONLY);
  TableRef zone = zones::_add_triggerzone_core(m, name, center_xy.first, center_xy.second, radius, false);
  const std::int64_t zone_id = *zone->find("zoneId")->if_integer();
  // The 0 given when the action was built only holds the place; it is replaced here, before the
  // action joins a trigger.
  action->set("zone", Value(zone_id));
  std::int64_t index;
  if (const auto shared = _shared_trigger_index(m)) {
    Table& t = *trigger_section::triggers(m)[*shared];
    std::vector<Value> actions = ordered_rules(t, "actions");
    actions.push_back(Value(action));
    // The whole list is written back renumbered, which leaves the new action last and the keys
    // unbroken.
    t.set("actions", Value(numbered(actions)));
    trigger_section::mark_actions_touched(t);
    index = static_cast<std::int64_t>(*shared);
  } else {
    // A trigger made here has the shared name, no condition and one clearing action, which is what
    // `_shared_trigger_index` looks for, so the next site joins it.
    index = append_clear_trigger(m, action, std::string(TREE_CLEAR_TRIGGER_NAME));
  }
  session.dirty = true;
  return json{{"zone_id", zone_id}, {"zone_name", name}, {"radius", radius}, {"trigger_index", index}};
}

// Works on the first clearing trigger that names the zone, shared or not, and drops each of its
// actions on that zone whatever the mask. Later triggers are not searched. Null means no clearing
// trigger named the zone.
json remove_clear_action(kestrix::Mission& m, std::int64_t zone_id) {
  std::vector<TableRef> triggers = trigger_section::triggers(m);
  for (std::size_t i = 0; i < triggers.size(); ++i) {
    Table& t = *triggers[i];
    if (!_is_clear_trigger(t)) continue;
    const std::vector<Value> actions = ordered_rules(t, "actions");
    std::vector<Value> kept;
    for (const Value& a : actions)
      if (kestrix::whole_number(a.table()->find("zone")) != zone_id) kept.push_back(a);
    // Nothing was dropped, so this trigger does not name the zone and the search goes on.
    if (kept.size() == actions.size()) continue;
    if (!kept.empty()) {
      t.set("actions", Value(numbered(kept)));
      trigger_section::mark_actions_touched(t);
      return {{"trigger_index", i}, {"trigger_removed", false}, {"renumbered", false}};
    }
    // Erasing a trigger moves those after it down by one. Of five, removing index 1 shifts 2 to 4,
    // while removing index 4 shifts none. It must be worked out before the erase shortens the
    // list.
    const bool renumbered = i + 1 < triggers.size();
    triggers.erase(triggers.begin() + static_cast<std::ptrdiff_t>(i));
    group_removal::store_triggers(m, triggers);
    return {{"trigger_index", i}, {"trigger_removed", true}, {"renumbered", renumbered}};
  }
  return nullptr;
}

// Undoes `wire_tree_clear` for a group: its note, the clearing action and the zone. The flag
// returned beside the record says whether later triggers changed index, which makes indices the
// caller read earlier out of date.
std::pair<json, bool> _remove_tree_clear_for(kestrix::Mission& m, const Table& group) {
  TableRef zone = _tree_clear_zone_for(m, group);
  // The note goes only after the lookup above has used it, and goes even when no zone was found,
  // so that a stale one does not linger.
  if (const auto group_id = kestrix::whole_number(group.find("groupId"))) forget_zone(m, *group_id);
  if (!zone) return {nullptr, false};
  const Value* zid = zone->find("zoneId");
  const auto id = kestrix::whole_number(zid);
  const json action = id ? remove_clear_action(m, *id) : json(nullptr);
  Value* zones_v = m.mission->find("triggers");
  if (Table* tr = zones_v ? zones_v->table() : nullptr)
    if (Value* zl = tr->find("zones"); zl && zl->table()) {
      std::vector<Value> kept;
      // The zone is matched as a table and not by id or name, so another zone that happens to
      // share either stays.
      for (const Value& z : kestrix::_lua_list(zl))
        if (z.table() != zone.get()) kept.push_back(z);
      // The zones are gathered before the clearing and set again from key 1, so the list keeps its
      // table and has no gap where the zone stood.
      zl->table()->clear();
      std::int64_t i = 0;
      for (const Value& z : kept) zl->table()->set(Key(++i), z);
    }
  // The zone has left the mission's list by now; the reference held here is what still lets its
  // name be read.
  const Value* name = zone->find("name");
  json record = {{"zone_id", id ? json(*id) : json(nullptr)},
                 {"zone_name", name && name->if_text() ? json(*name->if_text()) : json(nullptr)},
                 {"trigger_index", action.is_null() ? json(nullptr) : action["trigger_index"]},
                 {"trigger_removed", !action.is_null() && action["trigger_removed"].get<bool>()}};
  return {record, !action.is_null() && action["renumbered"].get<bool>()};
}

}  // namespace wendral::tree_clear
