// Whether the kneeboard pages made in this session still print what the mission holds.
#include "wendral/tools/resources/page_truth.h"

#include <cstdint>
#include <cstdio>
#include <map>
#include <utility>

#include "wendral/mission/groups/flight_start.h"
#include "wendral/mission/groups/naming.h"
#include "wendral/text/pyfmt.h"
#include "wendral/tools/resources/flight_card.h"
#include "wendral/tools/resources/flight_pages.h"
#include "wendral/tools/resources/page_owners.h"
#include "wendral/tools/resources/page_sides.h"

namespace wendral::tools::resources::page_truth {
namespace {

using json = mcp::json;

using flight_pages::flying;

// What the flight's card made as `made` was would print now, by units and sharing, read once for each.
struct Now {
  kestrix::Mission& mission;
  const std::vector<naming::GroupRecord>& groups;
  std::map<std::pair<std::string, bool>, std::string> read;
  const std::string& of(const naming::GroupRecord& flight, const page_owners::Made& made) {
    const auto key = std::make_pair(made.units, made.shared);
    auto it = read.find(key);
    if (it == read.end()) {
      const auto units = made.units == "metric" ? flight_card::UnitSystem::Metric : flight_card::UnitSystem::Imperial;
      const picture::CardSheet sheet =
          flight_card::read(mission, flight, units, groups, flight_pages::page_shows(made.shared));
      it = read.emplace(key, digest(flight_card::to_json(sheet))).first;
    }
    return it->second;
  }
};

// Each flight holding pages made in this session that the archive still holds, with those pages.
std::vector<std::pair<const naming::GroupRecord*, std::vector<page_owners::Page>>> made_pages(
    const kestrix::Mission& mission, const std::vector<naming::GroupRecord>& groups) {
  std::vector<std::pair<const naming::GroupRecord*, std::vector<page_owners::Page>>> out;
  for (const naming::GroupRecord& r : groups) {
    if (!flying(r)) continue;
    std::vector<page_owners::Page> pages = page_owners::pages_of(r);
    bool any = false;
    for (const page_owners::Page& p : pages) any = any || (p.made && mission.archive.members.find(p.zip_path));
    if (any) out.emplace_back(&r, std::move(pages));
  }
  return out;
}

}  // namespace

std::string digest(const json& card) {
  // FNV-1a over the card's text: a page is told apart from a card that prints otherwise, never read back.
  std::uint64_t h = 1469598103934665603ull;
  for (const char c : card.dump()) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  char out[17];
  std::snprintf(out, sizeof out, "%016llx", static_cast<unsigned long long>(h));
  return out;
}

json newly_stale(kestrix::Mission& mission) {
  json out = json::array();
  if (!page_sides::holds_airframe_pages(mission)) return out;
  const std::vector<naming::GroupRecord> groups = naming::all_groups(mission);
  const auto held = made_pages(mission, groups);
  if (held.empty()) return out;
  const flight_start::UnitIndexScope indexed(mission);
  for (auto [flight, pages] : held) {
    Now now{mission, groups, {}};
    json named = json::array();
    bool changed = false;
    for (page_owners::Page& p : pages) {
      if (!p.made || !mission.archive.members.find(p.zip_path)) continue;
      const std::string& prints = now.of(*flight, *p.made);
      if (prints == p.made->seen) continue;
      if (prints != p.made->printed) named.push_back(p.zip_path);
      p.made->seen = prints;
      changed = true;
    }
    if (changed) page_owners::record(mission, *flight, pages);
    if (!named.empty())
      out.push_back({{"group_id", flight->group.id().value_or(0)},
                     {"group_name", flight->group.name().value_or("")},
                     {"pages", std::move(named)}});
  }
  return out;
}

std::vector<std::string> warnings(const kestrix::Mission& mission) {
  std::vector<std::string> out;
  if (!page_sides::holds_airframe_pages(mission)) return out;
  const std::vector<naming::GroupRecord> groups = naming::all_groups(mission);
  const auto held = made_pages(mission, groups);
  if (held.empty()) return out;
  // Reading a card changes nothing in the mission.
  kestrix::Mission& m = const_cast<kestrix::Mission&>(mission);
  const flight_start::UnitIndexScope indexed(m);
  for (const auto& [flight, pages] : held) {
    Now now{m, groups, {}};
    std::vector<std::string> stale;
    for (const page_owners::Page& p : pages)
      if (p.made && mission.archive.members.find(p.zip_path) && now.of(*flight, *p.made) != p.made->printed)
        stale.push_back(pyfmt::repr(p.zip_path));
    if (stale.empty()) continue;
    out.push_back(std::string(stale.size() == 1 ? "The kneeboard page " : "The kneeboard pages ") +
                  pyfmt::and_list(stale) + " of " + page_sides::label(*flight) + " of " + flight->coalition +
                  (stale.size() == 1 ? " prints" : " print") +
                  " what the mission no longer holds: the flight's route, times, fields, frequencies or callsigns, "
                  "or its side's support or bullseye, changed since " + (stale.size() == 1 ? "it was" : "they were") +
                  " made. Make them again with add_flight_kneeboard.");
  }
  return out;
}

json watched(SessionManager& pool, json& params, const mcp::ToolFn& tool, bool names) {
  // No such session: the tool refuses the call itself.
  Session* session = nullptr;
  if (const auto it = params.find("session_id"); it != params.end() && it->is_string())
    session = pool.around(it->get<std::string>());
  if (session && session->mission) page_owners::pin(*session->mission);
  json out = tool(params);
  if (!session || !session->mission || !out.is_object()) return out;
  json stale = newly_stale(*session->mission);
  if (names && !stale.empty()) out["kneeboard_pages_stale"] = std::move(stale);
  return out;
}

}  // namespace wendral::tools::resources::page_truth
