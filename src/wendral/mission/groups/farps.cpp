// FARP sets on the mission's metadata slot, and the mission's pads and service units for the service rule.
#include "wendral/mission/groups/farps.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <string>

#include "wendral/gamedata/farp_services.h"
#include "wendral/text/pystr.h"
#include "kestrix/table_text.h"

namespace wendral::farps {

namespace {

using json = nlohmann::ordered_json;
using kestrix::Table;
using kestrix::Value;

// Keeps, for each FARP pad group, the ids of the groups built with it, and walks the mission's
// tables for pads and the units near them. record_farp_set, farp_set and forget_farp_set share one
// JSON object in the mission's metadata, keyed by the pad group's id as decimal text. The two
// searches go from coalition to country, category, group and unit through groups_of and units_of.
// Those helpers return pointers into the mission's own tables, so the tables must stay unchanged
// while a result is in use.
constexpr const char* FARP_SETS = "farp_sets";

// The null test comes only after both lookups, so child_table has to accept a null parent. List
// entries that are not tables are left out.
std::vector<const Table*> groups_of(const Table* country, const char* category) {
  std::vector<const Table*> out;
  const Table* list = kestrix::child_table(kestrix::child_table(country, category), "group");
  if (!list) return out;
  for (const kestrix::Entry& e : *list)
    if (const Table* t = e.value.table()) out.push_back(t);
  return out;
}

std::vector<const Table*> units_of(const Table& group) {
  std::vector<const Table*> out;
  if (const Table* list = kestrix::child_table(&group, "units"))
    for (const kestrix::Entry& e : *list)
      if (const Table* t = e.value.table()) out.push_back(t);
  return out;
}

}  // namespace

void record_farp_set(kestrix::Mission& m, std::int64_t farp_group_id, const std::vector<std::int64_t>& group_ids) {
  // The set sorts the ids and drops repeats: pad group 7 given 9, 7, 8, 9 stores [8, 9] under "7".
  std::set<std::int64_t> ids(group_ids.begin(), group_ids.end());
  ids.erase(farp_group_id);
  json& data = m.mission->meta().data;
  // Indexing by a text key throws on a JSON array or number, so metadata that is not an object is
  // replaced by an empty one, and what it held is lost.
  if (!data.is_object()) data = json::object();
  data[FARP_SETS][std::to_string(farp_group_id)] = std::vector<std::int64_t>(ids.begin(), ids.end());
}

std::vector<std::int64_t> farp_set(const kestrix::Mission& m, std::int64_t farp_group_id) {
  const json& data = m.mission->meta().data;
  // at() throws on a key that is not there, so both tests must come first.
  if (!data.is_object() || !data.contains(FARP_SETS)) return {};
  const json& sets = data.at(FARP_SETS);
  auto it = sets.find(std::to_string(farp_group_id));
  if (it == sets.end()) return {};
  return it->get<std::vector<std::int64_t>>();
}

void forget_farp_set(kestrix::Mission& m, std::int64_t farp_group_id) {
  json& data = m.mission->meta().data;
  // Without this test the [] below would add a null entry to the metadata, and erasing by key
  // throws on null.
  if (!data.is_object() || !data.contains(FARP_SETS)) return;
  data[FARP_SETS].erase(std::to_string(farp_group_id));
}

// Only the start of the key counts, in any case: "Blue" gives "blue", while "neutrals" gives the
// empty string, which farp_service_findings skips.
std::string _side(std::string_view key) {
  const std::string k = pystr::lower(std::string(key));
  if (k.rfind("blue", 0) == 0) return "blue";
  if (k.rfind("red", 0) == 0) return "red";
  return {};
}

std::vector<GroupNamed> service_groups_by(const kestrix::Mission& m, std::string_view side, double x, double y,
                                          std::int64_t pad_group_id) {
  std::vector<GroupNamed> out;
  const std::set<std::string>& types = farp_services::_service_types(side);
  const double reach = farp_services::BELONG_RADIUS_M();
  const Table* coalition = kestrix::child_table(m.mission.get(), "coalition");
  if (!coalition || types.empty()) return out;
  // The coalition table's key is the plural "neutrals" where the caller says "neutral"; other
  // sides are looked up as given.
  const kestrix::Value* on_side = coalition->find(side == "neutral" ? "neutrals" : std::string(side));
  const Table* countries = on_side ? kestrix::child_table(on_side->table(), "country") : nullptr;
  if (!countries) return out;
  for (const kestrix::Entry& c : *countries)
    for (const char* category : {"vehicle", "static"})
      for (const Table* g : groups_of(c.value.table(), category)) {
        const auto id = kestrix::whole_number(g->find("groupId"));
        if (!id || *id == pad_group_id) continue;
        const std::vector<const Table*> units = units_of(*g);
        // One serving unit is enough, so a group is listed once however many of its units serve. A
        // unit lacking either coordinate does not serve, and a unit exactly at the radius does:
        // offsets of 30 and 40 are a distance of 50.
        const bool serves = std::any_of(units.begin(), units.end(), [&](const Table* u) {
          const auto ux = kestrix::as_number(u->find("x")), uy = kestrix::as_number(u->find("y"));
          return ux && uy && types.count(kestrix::text_field(*u, "type").value_or("")) &&
                 std::hypot(*ux - x, *uy - y) <= reach;
        });
        if (serves) out.push_back({*id, kestrix::shown_name(*g).value_or("")});
      }
  return out;
}

json farp_service_findings(const kestrix::Mission& m) {
  std::vector<farp_services::Pad> pads;
  std::vector<farp_services::Unit> units;
  const Table* coalition = kestrix::child_table(m.mission.get(), "coalition");
  if (coalition)
    for (const kestrix::Entry& side_entry : *coalition) {
      const std::string side = _side(side_entry.key.text_form());
      // Sides that are neither blue nor red add no pads and no units.
      if (side.empty()) continue;
      const Table* countries = kestrix::child_table(side_entry.value.table(), "country");
      if (!countries) continue;
      for (const kestrix::Entry& c : *countries) {
        const Table* country = c.value.table();
        if (!country) continue;
        // A missing coordinate counts as 0.0 here, so the unit is still recorded.
        auto xy = [](const Table& u) {
          return std::make_pair(kestrix::as_number(u.find("x")).value_or(0.0), kestrix::as_number(u.find("y")).value_or(0.0));
        };
        for (const Table* g : groups_of(country, "static"))
          for (const Table* u : units_of(*g)) {
            const auto [x, y] = xy(*u);
            // A pad goes by its group's name and any other static by its own unit name. Pads are
            // not added to the units, so a pad is never counted as a provider.
            if (kestrix::text_field(*u, "category").value_or("") == PAD_STATIC_CATEGORY)
              pads.push_back({kestrix::shown_name(*g).value_or(""), side, x, y});
            else
              units.push_back({kestrix::shown_name(*u).value_or(""), side, kestrix::text_field(*u, "type").value_or(""), x, y});
          }
        // Vehicles are never pads, so their units all go in as possible providers.
        for (const Table* g : groups_of(country, "vehicle"))
          for (const Table* u : units_of(*g)) {
            const auto [x, y] = xy(*u);
            units.push_back({kestrix::shown_name(*u).value_or(""), side, kestrix::text_field(*u, "type").value_or(""), x, y});
          }
      }
    }
  return farp_services::findings_from_records(pads, units);
}

}  // namespace wendral::farps
