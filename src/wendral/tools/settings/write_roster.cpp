// set_country_coalition: a country moved between the mission's sides, with what the move costs its FARPs.
#include <algorithm>
#include <cmath>
#include <set>

#include "wendral/mission/settings/coalitions.h"
#include "wendral/install/ed_countries.h"
#include "wendral/gamedata/farp_services.h"
#include "wendral/mission/maps/mission_map.h"
#include "wendral/text/pyfmt.h"
#include "wendral/text/pystr.h"
#include "wendral/tools/groups/write.h"
#include "wendral/tools/resources/page_sides.h"
#include "wendral/triggers/side_links.h"
#include "wendral/mission/warehouses/airfield_sides.h"
#include "wendral/mission/warehouses/warehouses.h"
#include "kestrix/table_text.h"

namespace wendral::tools::write {

using mcp::json;
using kestrix::Table;
using kestrix::TableRef;
using kestrix::Value;

namespace {


// The side tables of the mission's `coalition`, creating it when absent.
Table& sides_of(kestrix::Mission& m) {
  if (!kestrix::child_table(m.mission.get(), "coalition")) m.mission->set("coalition", Value(Table::make()));
  return *kestrix::child_table(m.mission.get(), "coalition");
}

// The side's node under its model key, made as the editor makes one when the mission lacks it.
Table& ensure_side(kestrix::Mission& m, const std::string& key) {
  Table& sides = sides_of(m);
  if (!kestrix::child_table(&sides, key)) sides.set(key, Value(coalitions::new_coalition(key)));
  Table& side = *kestrix::child_table(&sides, key);
  if (!kestrix::child_table(&side, "country")) side.set("country", Value(Table::make()));
  return side;
}

// Rebuilds a positional list without the entries `drop` answers true for; the rest keep their order.
template <typename Pred>
bool remove_from_list(Table& list, Pred drop) {
  std::vector<Value> kept;
  bool removed = false;
  for (const kestrix::Entry& e : list) {
    if (drop(e.value)) removed = true;
    else kept.push_back(e.value);
  }
  if (!removed) return false;
  list.clear();
  for (Value& v : kept) list.push_back(std::move(v));
  return true;
}

// Two texts more than five times apart in length are never one name in any letter case (lowering keeps a text
// within a third and one and a half times its length), so a text of megabytes is not lowered for every country.
bool same_name(std::string_view a, std::string_view b) {
  if (a.size() > 5 * b.size() || b.size() > 5 * a.size()) return false;
  return pystr::lower(a) == pystr::lower(b);
}

// Where a country sits in the mission: its side key, its node (null when only the roster lists it)
// and the name the mission spells it with.
struct Found {
  std::string side;
  TableRef node;
  std::string name;
  std::optional<std::int64_t> id;
};

std::optional<Found> find_country(const kestrix::Mission& m, const std::string& name) {
  for (std::string_view side : kestrix::SIDES)
    for (const coalitions::RosterCountry& c : coalitions::side_roster(*m.mission, side))
      if (same_name(c.name, name)) return Found{std::string(side), c.node, c.name, c.id};
  return std::nullopt;
}

// The mission's lists of ids put a country on one side: its id leaves every list before it joins the side's.
// A side the mission did not have starts its list afresh, since what the list named then was on no side, and
// the new side holds only what is moved onto it; a neutral side held through its list alone keeps the list.
void list_on(kestrix::Mission& m, const std::string& key, std::int64_t id, bool side_made) {
  Table* lists = kestrix::child_table(m.mission.get(), "coalitions");
  if (!lists) return;
  if (side_made) lists->set(key, Value(Table::make()));
  for (const kestrix::Entry& e : *lists)
    if (Table* ids = e.value.table())
      remove_from_list(*ids, [&](const Value& v) { return kestrix::whole_number(&v) == id; });
  if (!kestrix::child_table(lists, key)) lists->set(key, Value(Table::make()));
  kestrix::child_table(lists, key)->push_back(Value(id));
}

std::size_t unit_count(const kestrix::Country& c) {
  std::size_t n = 0;
  for (std::string_view category : kestrix::GROUP_CATEGORIES)
    for (const kestrix::Group& g : c.groups(category)) n += g.units().size();
  return n;
}

struct Pad {
  kestrix::Group group;
  kestrix::Unit unit;
  std::string type;
  std::string kind;
};

std::string type_of(const kestrix::Unit& u) {
  return kestrix::text_field(*u.node(), "type").value_or("");
}

std::vector<Pad> pads_of(const kestrix::Country& c) {
  std::vector<Pad> out;
  const auto& kinds = farp_services::pad_types();
  for (const kestrix::Group& g : c.groups("static"))
    for (const kestrix::Unit& u : g.units()) {
      std::string type = type_of(u);
      if (auto it = kinds.find(type); it != kinds.end()) out.push_back(Pad{g, u, type, it->second});
    }
  return out;
}

std::vector<kestrix::Unit> service_vehicles(const kestrix::Country& c, const std::string& side) {
  std::vector<kestrix::Unit> out;
  const auto& types = farp_services::_service_types(side);
  for (const kestrix::Group& g : c.groups("vehicle"))
    for (const kestrix::Unit& u : g.units())
      if (types.count(type_of(u))) out.push_back(u);
  return out;
}

bool near(const kestrix::Unit& a, const kestrix::Unit& b) {
  auto pa = a.position(), pb = b.position();
  if (!pa || !pb) return false;
  return std::hypot(pa->first - pb->first, pa->second - pb->second) <= farp_services::SERVICE_RADIUS_M();
}

json farp_entry(const Pad& p, const char* lost_by) {
  json e = json::object();
  auto id = p.group.id();
  e["group_id"] = id ? json(*id) : json(nullptr);
  e["name"] = p.group.name().value_or("");
  e["farp_type"] = p.kind;
  e["type_id"] = p.type;
  e["lost_by"] = lost_by;
  return e;
}

std::vector<std::string> names_of(const json& entries) {
  std::vector<std::string> out;
  for (const json& e : entries) out.push_back(e["name"].get<std::string>());
  return out;
}

json warning(const char* check, const std::string& country, const std::string& previous, const std::string& target,
             const json& entries, std::string message) {
  json w = json::object();
  w["check"] = check;
  w["country"] = country;
  w["previous_coalition"] = previous;
  w["coalition"] = target;
  w["farps"] = names_of(entries);
  w["message"] = std::move(message);
  return w;
}

}  // namespace

json set_country_coalition(Session& session, const json& params) {
  kestrix::Mission& m = *session.mission;
  const std::string target = coalitions::to_api(params["coalition"]);
  const std::string target_key = coalitions::to_model(target);
  const std::string resolved = coalitions::canonical_country(params["country"].get<std::string>());

  std::optional<Found> found = find_country(m, resolved);
  bool added = false;
  if (!found) {
    auto cls = coalitions::country_class_by_name(resolved);
    if (!cls)
      throw WriteRefusal("Country " + pyfmt::excerpt("'" + resolved + "'") +
                         " is not a DCS country. Country names are fixed by DCS and cannot be invented. See "
                         "get_mission_info().mission.country_roster -- `assignable` lists every country this mission "
                         "has not placed on a side yet, and any of them can be assigned with this tool.");
    const bool side_made = !coalitions::has_side(*m.mission, target_key);
    Table& side = ensure_side(m, target_key);
    TableRef node = Table::make();
    node->set("id", Value(cls->id));
    node->set("name", Value(cls->name));
    kestrix::child_table(&side, "country")->push_back(Value(node));
    list_on(m, target_key, cls->id, side_made);
    found = Found{target_key, node, cls->name, cls->id};
    added = true;
    session.dirty = true;
  }

  // The pages another side's pilots saw before the country moved.
  const resources::page_sides::Seen pages_seen = resources::page_sides::seen(m);
  const std::string country_name = found->name;
  std::optional<kestrix::Country> country;
  if (found->node) country.emplace(found->node);
  const std::size_t units_moved = country ? unit_count(*country) : 0;
  const std::string previous = added ? std::string() : coalitions::to_api(found->side);
  const bool moved = !added && found->side != target_key;
  const std::string previous_key = found->side;

  // The countries that stay on the previous side, before the move changes its table.
  std::vector<kestrix::Country> stayed;
  if (moved)
    if (auto prev = m.coalition(previous_key))
      for (const kestrix::Country& c : prev->countries())
        if (!found->node || c.node() != found->node) stayed.push_back(c);

  // The warehouse entries the country's units own, read before the move changes which holder of an id is first.
  const std::vector<warehouses::OwnedEntry> owned =
      moved && country ? warehouses::entries_of_country(m, *country) : std::vector<warehouses::OwnedEntry>{};

  // The links of tasks, goals and triggers between groups, read before the move turns some of them over.
  std::optional<side_links::Before> links_before;
  if (moved) links_before.emplace(m);

  if (moved) {
    const bool side_made = !coalitions::has_side(*m.mission, target_key);
    Table& to = ensure_side(m, target_key);
    if (Table* from = kestrix::child_table(kestrix::child_table(kestrix::child_table(m.mission.get(), "coalition"), previous_key), "country"))
      if (found->node)
        remove_from_list(*from, [&](const Value& v) {
          const TableRef* t = v.if_table();
          return t && *t == found->node;
        });
    if (!found->node) {
      found->node = Table::make();
      found->node->set("id", Value(*found->id));
      found->node->set("name", Value(found->name));
      country.emplace(found->node);
    }
    kestrix::child_table(&to, "country")->push_back(Value(found->node));
    if (found->id) list_on(m, target_key, *found->id, side_made);
    session.dirty = true;
  }

  // The warehouses of the country's units go with them.
  json warehouses_moved = json::array();
  if (moved)
    for (const warehouses::MovedEntry& e : warehouses::move_entries(m, owned, target))
      warehouses_moved.push_back(
          {{"unit_id", e.unit_id}, {"name", e.name}, {"previous_coalition", e.previous}, {"coalition", e.now}});

  json links_across = json::array();
  if (moved)
    for (std::string& said : links_before->turned(m)) links_across.push_back(std::move(said));

  json diverged = json::array();
  if (target != "neutral")
    if (kestrix::Terrain* map = mission_map_or_null(m))
      for (const auto& a : map->airport_list()) {
        std::string owner;
        try {
          owner = coalitions::to_api(warehouses::airfield_side(m, *a));
        } catch (const coalitions::CoalitionRefusal&) {
          continue;
        }
        if (owner != "neutral" && owner != target) {
          json e = json::object();
          e["airdrome_id"] = a->id;
          e["name"] = a->name;
          e["coalition"] = owner;
          diverged.push_back(std::move(e));
        }
      }

  json farps = json::array();
  std::vector<Pad> own_pads;
  if (country)
    for (Pad& p : pads_of(*country)) {
      farps.push_back(farp_entry(p, "pad"));
      own_pads.push_back(std::move(p));
    }

  const std::string prev_side = previous == "blue" || previous == "red" ? previous : std::string();
  std::vector<std::string> others_trucks;
  json support_lost = json::array();
  if (moved && !prev_side.empty()) {
    std::set<std::string> owners;
    for (const kestrix::Country& c : stayed)
      for (const kestrix::Unit& truck : service_vehicles(c, prev_side))
        for (const Pad& p : own_pads)
          if (near(truck, p.unit)) owners.insert(c.name().value_or(""));
    others_trucks.assign(owners.begin(), owners.end());

    std::vector<kestrix::Unit> mine = country ? service_vehicles(*country, prev_side) : std::vector<kestrix::Unit>{};
    for (const kestrix::Country& c : stayed)
      for (const Pad& p : pads_of(c))
        if (std::any_of(mine.begin(), mine.end(), [&](const kestrix::Unit& u) { return near(u, p.unit); }))
          support_lost.push_back(farp_entry(p, "support"));
  }

  const std::string side_text = target == "neutral" ? "neutral, which owns nothing and services nothing" : target;
  json warnings = json::array();
  if (!support_lost.empty()) {
    const std::size_t n = support_lost.size();
    const bool one = n == 1;
    warnings.push_back(warning(
        "farp_support_lost_with_coalition", country_name, previous, target, support_lost,
        country_name + " owns the support vehicles of " + std::to_string(n) + " FARP" + (one ? "" : "s") +
            " that stay on " + previous + " (" + coalitions::shown_names(names_of(support_lost)) +
            "), and has just moved to " +
            side_text + ". EVERY SERVICE THOSE VEHICLES GAVE AT " + (one ? "THAT FARP IS" : "THOSE FARPS ARE") +
            " NOW UNAVAILABLE -- a FARP is serviced only by vehicles of its own side within 150 m, and those "
            "vehicles are still in place, so nothing looks wrong. To keep " +
            (one ? "it" : "them") + " working, move " + country_name + " back to " + previous +
            ". A FARP's support vehicles stand under CJTF of its side when the FARP's country does not field every "
            "type, which is how a move of CJTF can do this."));
  }
  if (!farps.empty() && moved) {
    const std::size_t n = farps.size();
    const bool one = n == 1;
    std::string where;
    if (!others_trucks.empty()) {
      std::string owners;
      for (std::size_t i = 0; i < others_trucks.size(); ++i) owners += (i ? ", " : "") + others_trucks[i];
      where = "the pad moved with the country and is still in place, so nothing looks wrong; its support vehicles "
              "belong to " + owners + ", which stayed on " + previous;
    } else {
      where = "the pad and its vehicles moved with the country and are still in place, so nothing looks wrong";
    }
    warnings.push_back(warning(
        "farp_services_lost_with_coalition", country_name, previous, target, farps,
        country_name + " owns " + std::to_string(n) + " FARP" + (one ? "" : "s") + " (" +
            coalitions::shown_names(names_of(farps)) + ") and has just moved to " + side_text + ". EVERY SERVICE AT " +
            (one ? "THAT FARP IS" : "THOSE FARPS IS") +
            " NOW UNAVAILABLE -- refuel, rearm, ground power, repair and ATC. A FARP services aircraft only while "
            "the vehicle types its own side requires are alive within 150 m, and those types differ per coalition; " +
            where +
            ". Reassigning them back is not a fix and there is no parameter for this: delete the FARP -- "
            "delete_group on its pad, which also removes its support group and statics when this session built it "
            "(otherwise delete each, a group named after it) -- and build it again for " +
            target + ", with the roster the new side needs."));
  }

  // A country's groups on the neutral side are out of play: the move names them and the slots no one can fly.
  if (moved && target == "neutral" && country) {
    const coalitions::Holdings held = coalitions::holdings(country->node());
    if (!held.groups.empty()) {
      const bool one = held.groups.size() == 1;
      json w = json::object();
      w["check"] = "groups_out_of_play_with_coalition";
      w["country"] = country_name;
      w["previous_coalition"] = previous;
      w["coalition"] = target;
      w["groups"] = held.groups;
      w["slots"] = held.slots;
      std::string slots;
      if (!held.slots.empty())
        slots = held.slots.size() == 1 ? ", and no one can fly the slot" : ", and no one can fly those slots";
      w["message"] = country_name + " owns " + coalitions::holdings_text(held) + " and has just moved to " + side_text +
                     ". " + (one ? "IT IS" : "THEY ARE") +
                     " NOW OUT OF PLAY -- neutral countries cannot own units in DCS (the Mission Editor leaves them "
                     "out of its unit Country list), so " + (one ? "the group stays in the file and never takes part"
                                                                 : "the groups stay in the file and never take part") +
                     slots + ". To bring " + (one ? "it" : "them") + " back, move " + country_name +
                     " to blue or red: set_country_coalition(country='" + country_name +
                     "', coalition='blue'|'red').";
      warnings.push_back(std::move(w));
    }
  }

  // The pilots of the country's flights now see the pages of their new side's types.
  if (moved && country) {
    for (std::string& said : resources::page_sides::now_seen(m, pages_seen)) {
      json w = json::object();
      w["check"] = "kneeboard_pages_now_seen";
      w["message"] = std::move(said);
      warnings.push_back(std::move(w));
    }
  }

  // The same country under a key the game does not read is not the country this call sets: it is named.
  for (std::string& said : coalitions::country_under_unread_sides(*m.mission, country_name)) {
    json w = json::object();
    w["check"] = "country_under_unread_side";
    w["country"] = country_name;
    w["message"] = std::move(said);
    warnings.push_back(std::move(w));
  }

  json lost = json::array();
  if (moved)
    for (const json& e : farps) lost.push_back(e);
  for (const json& e : support_lost) lost.push_back(e);

  json out = json::object();
  out["country"] = country_name;
  out["added_to_mission"] = added;
  out["previous_coalition"] = added ? json(nullptr) : json(previous);
  out["coalition"] = target;
  out["moved"] = moved;
  out["units_moved"] = units_moved;
  out["diverged_airbases"] = diverged;
  out["farps_now_unserviceable"] = lost;
  out["warehouses_moved"] = warehouses_moved;
  out["links_across_sides"] = links_across;
  out["warnings"] = warnings;
  return out;
}

}  // namespace wendral::tools::write
