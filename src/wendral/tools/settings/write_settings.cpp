// The mission-wide settings tools: briefing texts and airbase ownership.
#include <algorithm>
#include <memory>
#include <optional>

#include "kestrix/key_counter.h"
#include "kestrix/terrain.h"
#include "wendral/mission/settings/coalitions.h"
#include "wendral/mission/maps/mission_map.h"
#include "wendral/mission/warehouses/airfield_sides.h"
#include "wendral/mission/open/name_keys.h"
#include "wendral/text/pyfmt.h"
#include "wendral/tools/groups/write.h"
#include "wendral/tools/resources/page_sides.h"

namespace wendral::tools::write {

using mcp::json;

// ---- set_briefing ----

json set_briefing(Session& session, const json& params) {
  kestrix::ArchiveStore& store = session.mission->archive;
  // One table drives the count, the writes and the reply, so the three cannot disagree. The first
  // of each pair is the name used in the request and the reply, the second the key in the archive.
  static constexpr std::pair<const char*, std::string_view> fields[] = {
      {"description", "descriptionText"}, {"blue_task", "descriptionBlueTask"}, {"red_task", "descriptionRedTask"}};
  // A text the mission holds no key for yet takes a new one: all are numbered, or none is set.
  std::int64_t new_keys = 0;
  // Counts only texts that are sent and have no key yet: with all three sent and one key already
  // held, new_keys is 2. A missing or null parameter is skipped, while an empty string is still a
  // string and gets written.
  for (const auto& [param, key] : fields)
    if (params.contains(param) && params[param].is_string() && !kestrix::briefing_key_held(store, key)) ++new_keys;
  // Must stay ahead of the first write: a refusal thrown here leaves every text as it was.
  name_keys::refuse_past_top(*session.mission, new_keys, "Nothing was changed.");
  // The test for what gets written has to match the one used for counting, or the check above
  // would cover the wrong number of keys.
  for (const auto& [param, key] : fields)
    if (params.contains(param) && params[param].is_string())
      store.set_briefing_text(key, params[param].get<std::string>());
  session.dirty = true;
  json out = json::object();
  // All three texts are read back from the store, so the reply also shows those the call did not
  // send.
  for (const auto& [param, key] : fields) out[param] = store.briefing_text(key);
  return out;
}

// ---- set_airbase_coalition ----

json set_airbase_coalition(Session& session, const json& params) {
  kestrix::Mission& mission = *session.mission;
  // to_api gives the spelling used for previous and now_wire too, so the comparisons below are
  // like with like.
  const std::string wanted = coalitions::to_api(params["coalition"]);
  const std::int64_t airdrome_id = params["airdrome_id"].get<std::int64_t>();

  // The map may be null; the search is then skipped and the call ends in the refusal below.
  kestrix::Terrain* map = mission_map_or_null(mission);
  kestrix::Airport* airport = nullptr;
  if (map)
    for (const auto& a : map->airport_list())
      if (a->id == airdrome_id) {
        // The pointer refers to the map's own airfield object, so the write further down changes
        // the map's copy as well as the warehouses.
        airport = a.get();
        break;
      }
  if (!airport) {
    std::vector<std::pair<std::int64_t, std::string>> all;
    if (map)
      for (const auto& a : map->airport_list()) all.emplace_back(a->id, a->name);
    // Pairs sort by id first, so the list reads in id order; the loop below stops after 40 entries
    // to keep the message short.
    std::sort(all.begin(), all.end());
    std::string listed;
    for (std::size_t i = 0; i < all.size() && i < 40; ++i)
      listed += (i ? ", " : "") + std::to_string(all[i].first) + " (" + all[i].second + ")";
    std::string map_name = map ? map->type().class_name : mission.theatre;
    // Reached both when there is no map and when the map lists no airfields, since neither leaves
    // an id to suggest.
    if (all.empty())
      throw WriteRefusal("No airbase with airdrome_id " + std::to_string(airdrome_id) + " on " + map_name +
                         ": the shipped airfield catalogue holds no airfields for this map, so it has no airbase "
                         "to set.");
    throw WriteRefusal("No airbase with airdrome_id " + std::to_string(airdrome_id) + " on " + map_name +
                       ". Available: " + listed + ". Use list_airfields for the full list.");
  }

  const std::string previous = coalitions::to_api(warehouses::airfield_side(mission, *airport));
  json out = json::object();
  out["airdrome_id"] = airport->id;
  out["name"] = airport->name;
  out["coalition"] = wanted;
  out["previous_coalition"] = previous;
  // Asking for the side already held writes nothing and leaves the dirty flag alone, yet the reply
  // carries the same keys as a real change.
  if (previous == wanted) {
    out["changed"] = false;
    out["warnings"] = json::array();
    return out;
  }
  // A refusal below puts back whatever the write changed: the map's airfield and the warehouses' airfield entries.
  const std::string held_owner = airport->coalition;
  const kestrix::Value* airports = mission.warehouses->find("airports");
  // Cloned before the write so that later edits to the live entries do not reach the saved copy.
  // No value means the key was absent, and put_back then erases it instead of setting it.
  const std::optional<kestrix::Value> airports_before =
      airports ? std::optional<kestrix::Value>(airports->clone()) : std::nullopt;
  // Has to be taken before the side changes, because now_seen compares against it at the end.
  const resources::page_sides::Seen pages_seen = resources::page_sides::seen(mission);
  auto put_back = [&] {
    airport->coalition = held_owner;
    if (airports_before) mission.warehouses->set("airports", *airports_before);
    else mission.warehouses->erase("airports");
  };
  // The write may have got partway before reporting failure, so put_back runs before the throw.
  if (!warehouses::set_airfield_side(mission, *airport, wanted)) {
    put_back();
    throw WriteRefusal("The mission model refused the airbase coalition " + pyfmt::repr(wanted) + " for " +
                       pyfmt::repr(airport->name) + ". This is a bug in wendral.");
  }
  // Reads the side back by the same route that gave previous, so success rests on what the mission
  // now holds and not on the return value alone.
  const std::string now = warehouses::airfield_side(mission, *airport);
  std::string now_wire;
  // If to_api refuses the side read back, now_wire gets no side name and the comparison below
  // treats the write as failed; the message then quotes the raw value.
  try {
    now_wire = coalitions::to_api(now);
  } catch (const coalitions::CoalitionRefusal&) {
  }
  if (now_wire != wanted) {
    put_back();
    throw WriteRefusal("Airbase " + pyfmt::repr(airport->name) + " did not change coalition: expected " +
                       pyfmt::repr(wanted) + ", it is " + pyfmt::repr(now) + ".");
  }
  // Raised only once the read-back matches, so neither refusal above marks the session as changed.
  session.dirty = true;
  out["changed"] = true;
  json warnings = json::array();
  // A null answer means there is nothing to warn about, and no entry is added.
  if (wanted == "neutral")
    if (json left = warehouses::neutral_airfield_warning(*airport, warehouses::flights_starting_at(mission, *airport), true);
        !left.is_null())
      warnings.push_back(left);
  // The side's pilots spawning at the airfield, where its warehouse spawns them.
  for (std::string& said : resources::page_sides::now_seen(mission, pages_seen))
    warnings.push_back(json{{"code", "kneeboard_pages_now_seen"}, {"message", std::move(said)}});
  out["warnings"] = std::move(warnings);
  return out;
}

}  // namespace wendral::tools::write
