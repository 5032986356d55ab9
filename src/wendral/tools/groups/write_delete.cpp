// delete_group: the group, its tree-clear zone and its warehouses go; waypoints, statics, tasks, unit links,
// zones, trigger and goal rules that pointed at it are cleared; what the editor leaves is named.
#include "wendral/tools/groups/write_delete.h"

#include <map>
#include <optional>
#include <set>
#include <unordered_map>

#include "kestrix/table_text.h"
#include "wendral/gamedata/farp_services.h"
#include "wendral/mission/groups/farps.h"
#include "wendral/mission/groups/flight_start.h"
#include "wendral/mission/warehouses/warehouses.h"
#include "wendral/routes/air_lift.h"
#include "wendral/routes/route_eta.h"
#include "wendral/routes/waypoint_refs.h"
#include "wendral/text/pyfmt.h"
#include "wendral/triggers/tree_clear.h"
#include "wendral/tools/groups/write.h"
#include "wendral/triggers/ed_definitions.h"
#include "wendral/triggers/group_removal.h"
#include "wendral/tools/resources/page_owners.h"
#include "wendral/triggers/trigger_section.h"

namespace wendral::tools::write {

namespace {

using json = mcp::json;
using kestrix::Key;
using kestrix::Table;
using kestrix::TableRef;
using kestrix::Value;
namespace gr = group_removal;

const char* const kDeleteGroupDoc =
    "Delete a group and all its units, plus anything created automatically with it.\n\n"
    "A FARP pad built by create_farp in this session takes the support vehicles and statics built with it "
    "(removed_with_farp); one read from a file records none, so they stay, and warnings names the groups of its "
    "side with a FARP service unit within 500 m of its pad.\n\n"
    "A flight is not to be deleted and rebuilt to base it at another airfield, carrier or FARP: modify_waypoint on "
    "waypoint 0 with airdrome_id or pad_group_id moves it there, keeping its tasks, payload and group id.\n\n"
    "Placing a ground site can create a tree-clearing trigger zone, with a RemoveSceneObjects action for it in the "
    "mission's \"Tree clearing\" trigger. Deleting the group removes both, so no such zone is left clearing "
    "forest for a site that is gone: the zone made for the group, or, for a group read from a file, the first zone "
    "named treeclear_ and the group's name (a \"#N\" after it) that the \"Tree clearing\" trigger clears and that "
    "no other group's zone is. A zone of that name that this trigger does not clear is not the group's and stays.\n\n"
    "What pointed at the group is cleared as the Mission Editor clears it: another group's waypoint on one of its "
    "units (a start or a landing on a deleted ship or FARP pad) becomes a Turning Point with no link, pad or "
    "airfield; a flight's start or landing there also takes the values modify_waypoint gives one retyped to a turning "
    "point (2000 m for a plane or 500 m for a helicopter, or the ground height where higher, BARO, at 500 or 200 "
    "km/h), a start's aircraft are put there as an air start is, their stands cleared, so that none spawns at the "
    "height of the deck it lost (each further flight lifted off the same ship or FARP, in group order, 300 m east "
    "of the one lifted before it, so that no two share a point), and warnings names each such flight with where it "
    "is and how to start or land it elsewhere; a "
    "static standing on a deleted ship is no longer tied to it; other groups' tasks stop naming it "
    "(Embarking and Disembarking, AttachTrailer, RecoveryTanker, ParatroopersDrop, a cargo plane's unit), and a "
    "beacon, ICLS or Link 4 action on one of its units is removed; trigger conditions and actions, and goal rules, "
    "naming it or one of its units are removed, and a trigger left with no actions, or with only OR conditions, goes "
    "with them, while a trigger left with no conditions stays, as the editor leaves it, and then fires "
    "unconditionally, at the mission's start, and warnings names each goal and trigger that reads a flag it writes; "
    "a trigger zone attached to one of its units stays where it is, no longer attached.\n\n"
    "The group's units' warehouse entries go with it, and the supplier links to them; the entry of a unit id that "
    "a unit of another group holds first belongs to that unit and stays, named in warnings.\n\n"
    "What the editor leaves, the tool leaves too: an Escort, Follow or attack task aimed at the group, and any other "
    "task holding its id. They are listed in references_left; change or remove them.\n\n"
    "Returns deleted_group_id, name, tree_clear (the removed tree-clearing zone: zone_id, zone_name, trigger_index, "
    "trigger_removed; null when the group had none), renumbered (true when a trigger that was not the last was "
    "removed, so a trigger index held from an earlier call is stale, the same hazard delete_trigger reports), "
    "warehouse (warehouses_removed, supplier_links_removed, dynamic_templates_unlinked), removed_with_farp, "
    "unlinked_waypoints (group_id, name, waypoint_index, was_type), statics_unlinked (group_id, name), tasks_changed "
    "(group, where, task, field), triggers_changed (conditions_removed, actions_removed, triggers_removed, indexes "
    "as before the call), goal_rules_removed, zones_unlinked (zone_id, name), unit_links_removed (unit_id, field), "
    "references_left, kneeboard_pages_removed (when a flight's kneeboard pages made by add_flight_kneeboard in this "
    "session went with it; pages a file held for it stay, pages of no flight that every pilot of the type reads, "
    "and warnings names them) and warnings.";

const char* const kTriggersNotChecked =
    "The installed game's trigger definitions could not be read, so the mission's triggers and goals were not "
    "checked against the Mission Editor's vocabulary; none of them names the deleted group, its units or a zone "
    "attached to them by the ids they store.";

Table* table_in(Table* t, const char* key) {
  Value* v = t ? t->find(key) : nullptr;
  return v ? v->table() : nullptr;
}

// Takes the group out of its category's list, the others renumbered from 1.
void take_out(const GroupRecord& rec) {
  Table* cat = table_in(rec.country.node().get(), rec.category.c_str());
  Table* list = table_in(cat, "group");
  if (!list) return;
  std::vector<Value> kept;
  for (const Value& g : kestrix::_lua_list(cat->find("group")))
    if (g.table() != rec.group.node().get()) kept.push_back(g);
  list->clear();
  std::int64_t i = 0;
  for (const Value& g : kept) list->set(Key(++i), g);
}

// A FARP pad read from a file records no groups built with it, so its service groups stay where it stood: the
// sentence naming them, or none where the pad had a recorded set, is no FARP's pad, or nothing serves it.
std::optional<std::string> stays_by_file_farp(const kestrix::Mission& m, const GroupRecord& rec, bool none_recorded) {
  const std::vector<kestrix::Unit> units = rec.group.units();
  if (!none_recorded || units.empty() || !rec.side || !rec.group.id()) return std::nullopt;
  const kestrix::Unit& pad = units.front();
  const auto at = pad.position();
  if (!at || kestrix::text_field(*pad.node(), "category").value_or("") != farps::PAD_STATIC_CATEGORY)
    return std::nullopt;
  const auto stays = farps::service_groups_by(m, *rec.side, at->first, at->second, *rec.group.id());
  if (stays.empty()) return std::nullopt;
  std::vector<std::string> named;
  for (const farps::GroupNamed& g : stays)
    named.push_back(pyfmt::repr(g.name) + " (group_id " + std::to_string(g.group_id) + ")");
  return "FARP " + pyfmt::repr(kestrix::shown_name(*rec.group.node()).value_or("")) +
         " came from the file, which records no groups built with it, so the groups of its side with a FARP service "
         "unit within " + pyfmt::format_g(farp_services::BELONG_RADIUS_M()) + " m of its pad stay where they are: " +
         pyfmt::and_list(named) + ". Delete each with delete_group if it is to go too.";
}

// Deletes one group; the triggers are named by their indexes in `before` (those of the call's start) when given.
// The pages a file held for a deleted flight, which stay.
std::string kept_pages(const std::vector<std::string>& kept, const std::string& name) {
  std::vector<std::string> quoted;
  for (const std::string& path : kept) quoted.push_back(pyfmt::repr(path));
  const bool one = kept.size() == 1;
  return std::string(one ? "The kneeboard page " : "The kneeboard pages ") + pyfmt::and_list(quoted) +
         " the file held for " + pyfmt::repr(name) +
         (one ? " stays, a page of no flight now, which every pilot of its type on every side is shown. Remove it"
              : " stay, pages of no flight now, which every pilot of their type on every side is shown. Remove them") +
         " (remove_kneeboard) if no pilot is to read " + (one ? "it." : "them.");
}

json delete_one(Session& session, const json& params, const gr::IndexOf* before) {
  kestrix::Mission& m = *session.mission;
  const std::int64_t group_id = params.at("group_id").get<std::int64_t>();
  const GroupRecord rec = _find_group(m, group_id);
  const gr::IndexOf index_of = before ? *before : gr::index_of_triggers(m);
  gr::IdSet group_ids{group_id}, unit_ids;
  std::map<std::int64_t, std::pair<double, double>> unit_xy;
  for (const kestrix::Unit& u : rec.group.units())
    if (auto id = u.id()) {
      unit_ids.insert(*id);
      if (auto p = u.position()) unit_xy[*id] = *p;
    }
  // The groups create_farp built with this pad go with it, in the recorded order.
  std::vector<std::int64_t> with_farp;
  if (rec.category == "static")
    for (std::int64_t id : farps::farp_set(m, group_id)) {
      if (id == group_id) continue;
      try {
        (void)_find_group(m, id);
        with_farp.push_back(id);
      } catch (const Refusal&) {
        // A member deleted on its own is passed over.
      }
    }
  gr::IdSet all_groups = group_ids, all_units = unit_ids;
  for (std::int64_t id : with_farp) {
    all_groups.insert(id);
    for (const kestrix::Unit& u : _find_group(m, id).group.units())
      if (auto uid = u.id()) all_units.insert(*uid);
  }
  json warnings = json::array();
  ed_triggers::DefinitionsRef defs;
  if (!trigger_section::triggers(m).empty() || !trigger_section::goals(m).empty()) {
    try {
      defs = ed_triggers::definitions();
    } catch (const ed_triggers::DefinitionsUnavailable&) {
      // Without the vocabulary only what names the group by its stored ids holds the deletion back.
      if (gr::triggers_name(m, all_groups, all_units)) throw;
      warnings.push_back(kTriggersNotChecked);
    }
  }
  if (defs) gr::refuse_uncompilable_removals(m, all_groups, all_units, *defs, "delete_group");
  // From here on every step runs.
  const std::string name = kestrix::shown_name(*rec.group.node()).value_or("");
  auto [cleared, tree_renumbered] = tree_clear::_remove_tree_clear_for(m, *rec.group.node());
  const warehouses::DeletionRecord kept_or_removed = warehouses::remove_for_deleted_group(m, rec.group);
  json warehouse = kept_or_removed.to_json();
  for (const std::string& said : kept_or_removed.warnings) warnings.push_back(said);
  for (const kestrix::Unit& u : rec.group.units()) {
    u.node()->erase("parking");
    u.node()->erase("parking_id");
  }
  // The pages made for a flight in this session go with it; those a file held stay, of no flight.
  const resources::page_owners::Released pages = resources::page_owners::release(m, rec);
  take_out(rec);
  // A clone record of the group must not bring it back at a later save.
  json& clones = m.bookkeeping.clones;
  for (auto it = clones.begin(); it != clones.end();)
    it = it->value("clone", json()) == json(group_id) ? clones.erase(it) : it + 1;
  json links = gr::unlink_waypoints(m, unit_ids);
  // A flight that started or landed on the deleted ship or FARP is left in the air where it stood, as a take-off or
  // landing retyped to a turning point is, rather than spawning at the height of the deck it lost; each further
  // flight lifted off the same deck or pad beside the one lifted before it.
  // The groups by id (the first of an id, as a lookup by id finds it) and the flights in the air are read once for
  // all the flights lifted.
  route_eta::Retimed retimed;
  if ((rec.category == "ship" || rec.category == "static") && !links["unlinked_waypoints"].empty()) {
    std::unordered_map<std::int64_t, GroupRecord> by_id;
    for (GroupRecord& g : write::all_groups(m))
      if (const auto id = g.group.id()) by_id.try_emplace(*id, std::move(g));
    std::optional<air_starts::Clearance> in_the_air;
    for (const json& w : links["unlinked_waypoints"]) {
      const auto found = by_id.find(w["group_id"].get<std::int64_t>());
      if (found == by_id.end()) continue;  // a group the file gave no id
      const GroupRecord* flight = &found->second;
      if (flight->category != "plane" && flight->category != "helicopter") continue;
      if (!in_the_air) in_the_air.emplace(m);
      const route_eta::TimesBefore times = route_eta::times_before(*flight->group.node());
      const std::optional<std::string> said = air_lift::lift_off_deleted_deck(
          m, flight->group, flight->category, w["waypoint_index"].get<std::size_t>(),
          w["was_type"].is_string() ? w["was_type"].get<std::string>() : std::string(), rec.category == "ship", name,
          &*in_the_air);
      if (!said) continue;
      retimed.retime(*flight->group.node(), times);
      warnings.push_back(*said);
    }
  }
  json unit_links = gr::file_unit_links(m, unit_ids);
  gr::note_removed_units(m, unit_ids);
  json tasks = gr::remove_units_from_tasks(*m.mission, unit_ids);
  for (json& r : waypoint_refs::remove_group_from_tasks(*m.mission, *rec.group.node())) tasks.push_back(std::move(r));
  json cleaned = gr::clean_triggers(m, group_ids, unit_ids, unit_xy, index_of, defs.get());
  for (json& w : cleaned["warnings"]) warnings.push_back(std::move(w));
  json left = gr::references_left(*m.mission, group_ids, unit_ids, {{group_id, name}});
  json removed_with = json::array();
  if (rec.category == "static") {
    for (std::int64_t id : with_farp) {
      json sub =
          delete_one(session, json{{"session_id", params.value("session_id", json())}, {"group_id", id}}, &index_of);
      removed_with.push_back(json{{"group_id", id}, {"name", sub["name"]}});
      for (const char* key : {"warehouses_removed"})
        for (json& w : sub["warehouse"][key]) warehouse[key].push_back(std::move(w));
      for (const char* key : {"supplier_links_removed", "dynamic_templates_unlinked"})
        warehouse[key] = warehouse[key].get<std::int64_t>() + sub["warehouse"][key].get<std::int64_t>();
      for (const char* key : {"unlinked_waypoints", "statics_unlinked"})
        for (json& e : sub[key]) links[key].push_back(std::move(e));
      for (json& e : sub["unit_links_removed"]) unit_links.push_back(std::move(e));
      for (json& e : sub["warnings"]) warnings.push_back(std::move(e));
      for (json& e : sub["tasks_changed"]) tasks.push_back(std::move(e));
      for (json& e : sub["references_left"]) left.push_back(std::move(e));
      // What the triggers and goals lost with the group is named as the pad's own is.
      for (const char* key : {"conditions_removed", "actions_removed", "triggers_removed"})
        for (json& e : sub["triggers_changed"][key]) cleaned[key].push_back(std::move(e));
      for (const char* key : {"goal_rules_removed", "zones_unlinked"})
        for (json& e : sub[key]) cleaned[key].push_back(std::move(e));
      tree_renumbered = tree_renumbered || sub["renumbered"].get<bool>();
    }
    farps::forget_farp_set(m, group_id);
    if (const auto stays = stays_by_file_farp(m, rec, with_farp.empty())) warnings.push_back(*stays);
  }
  if (!pages.kept.empty()) warnings.push_back(kept_pages(pages.kept, name));
  session.dirty = true;
  json out = json::object();
  out["deleted_group_id"] = group_id;
  out["name"] = name;
  out["tree_clear"] = cleared;
  out["renumbered"] = tree_renumbered || cleaned["renumbered"].get<bool>();
  out["warehouse"] = warehouse;
  out["removed_with_farp"] = removed_with;
  out["unlinked_waypoints"] = links["unlinked_waypoints"];
  out["statics_unlinked"] = links["statics_unlinked"];
  out["retimed"] = retimed.reply();
  out["tasks_changed"] = tasks;
  out["triggers_changed"] = {{"conditions_removed", cleaned["conditions_removed"]},
                             {"actions_removed", cleaned["actions_removed"]},
                             {"triggers_removed", cleaned["triggers_removed"]}};
  out["goal_rules_removed"] = cleaned["goal_rules_removed"];
  out["zones_unlinked"] = cleaned["zones_unlinked"];
  out["unit_links_removed"] = unit_links;
  out["references_left"] = left;
  if (!pages.removed.empty()) out["kneeboard_pages_removed"] = pages.removed;
  out["warnings"] = warnings;
  return out;
}

}  // namespace

json delete_group(Session& session, const json& params) { return delete_one(session, params, nullptr); }

void register_delete_group(mcp::Server& server, SessionManager& pool) {
  using namespace mcp::types;
  server.add_tool("delete_group", kDeleteGroupDoc,
                  {mcp::required("session_id", text()), mcp::required("group_id", integer())}, dict(),
                  [&pool](json& p) -> json {
                    Session& session = pool.get(p["session_id"].get<std::string>());
                    return delete_group(session, p);
                  });
}

}  // namespace wendral::tools::write
