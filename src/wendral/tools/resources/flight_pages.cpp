// How a flight's kneeboard pages are named, and its route map page.
#include "wendral/tools/resources/flight_pages.h"

#include <cctype>

#include "kestrix/table_text.h"
#include "wendral/picture/kneeboard_card.h"
#include "wendral/routes/route_eta.h"
#include "wendral/tools/resources/flight_card.h"
#include "wendral/mission/groups/route_points.h"

namespace wendral::tools::resources::flight_pages {

// The cast to unsigned char keeps bytes from 0x80 up out of the `< 0x20` test where char is
// signed, so the bytes of a UTF-8 name pass unchanged. Trimming comes after the replacing and
// repeats until neither a dot nor a space ends the name: "A/B. " becomes "A_B. " and then "A_B".
std::string safe_file_name(std::string_view name) {
  std::string out;
  for (char c : name) {
    const auto u = static_cast<unsigned char>(c);
    out += (u < 0x20 || u == 0x7f || std::string_view("<>:\"/\\|?*").find(c) != std::string_view::npos) ? '_' : c;
  }
  while (!out.empty() && (out.back() == '.' || out.back() == ' ')) out.pop_back();
  return out.empty() ? "flight" : out;
}

bool flying(const naming::GroupRecord& r) { return r.category == "plane" || r.category == "helicopter"; }

std::string lead_type(const naming::GroupRecord& r) {
  const std::vector<kestrix::Unit> units = r.group.units();
  return units.empty() ? "" : kestrix::text_field(*units.front().node(), "type").value_or("");
}

std::string page_base(const std::vector<naming::GroupRecord>& groups, const naming::GroupRecord& flight) {
  const std::string base = safe_file_name(flight.group.name().value_or(""));
  const std::string type = lead_type(flight);
  for (const naming::GroupRecord& r : groups) {
    // The flight itself is known by its node, since its own entry in `groups` may be another
    // record object.
    if (r.group.node() == flight.group.node() || (r.category != "plane" && r.category != "helicopter")) continue;
    // The cleaned names are compared, not the raw ones: "A/B" and "A:B" both clean to "A_B". The
    // test holds from either side, so with ids 4 and 9 and one lead type the two get "A_B_4" and
    // "A_B_9", and neither keeps the bare name.
    if (lead_type(r) == type && safe_file_name(r.group.name().value_or("")) == base)
      return base + "_" + std::to_string(flight.group.id().value_or(0));
  }
  return base;
}

// Any kind but "map" is named as a card. Numbers 0 and 1 both give "_card.png", and 2 gives
// "_card_2.png". is_page_of reads these same forms back, so the two must change together.
std::string page_file(const std::string& base, std::string_view kind, std::size_t card_number) {
  if (kind == "map") return base + "_map.png";
  return base + "_card" + (card_number > 1 ? "_" + std::to_string(card_number) : std::string()) + ".png";
}

bool is_page_of(std::string_view filename, const std::string& base) {
  if (filename.substr(0, base.size()) != base) return false;
  const std::string_view rest = filename.substr(base.size());
  if (rest == "_card.png" || rest == "_map.png") return true;
  const std::string_view head = "_card_", tail = ".png";
  // The length must exceed head and tail together, so "_card_.png" is refused here and `digits`
  // below has at least one character for front().
  if (rest.size() <= head.size() + tail.size() || rest.substr(0, head.size()) != head ||
      rest.substr(rest.size() - tail.size()) != tail)
    return false;
  const std::string_view digits = rest.substr(head.size(), rest.size() - head.size() - tail.size());
  for (char c : digits)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  return digits.front() != '0';
}

PageShows page_shows(bool shared_with_other_sides) { return {!shared_with_other_sides}; }

picture::MapPicture route_map(kestrix::Mission& mission, const naming::GroupRecord& flight, PageShows shows) {
  picture::MapRequest request;
  request.coalition = flight.coalition == "neutrals" ? "neutral" : flight.coalition;
  request.width_px = picture::KNEEBOARD_WIDTH_PX;
  request.page_height_px = picture::KNEEBOARD_HEIGHT_PX;
  // What a pilot's briefing map shows: no trigger zone, no threat ring.
  request.layers = picture::default_layers(true);
  // The default layers are replaced, not trimmed, so a shared page draws just what is listed here.
  if (!shows.side_picture) request.layers = {"terrain", "grid", "airfields", "routes", "labels"};
  request.area.kind = picture::Area::Kind::Group;
  request.area.group_id = flight.group.id().value_or(0);
  // The card numbers the waypoints from 0 in route order.
  const std::size_t points = route_points::of(*flight.group.node()).size();
  for (std::size_t i = 0; i < points; ++i) request.waypoint_numbers[static_cast<int>(i)] = static_cast<int>(i);
  // Each point the card prints elsewhere than it is stored, there: a take-off or landing on a ship where the ship is
  // then.
  const flight_card::PrintedRoute printed = flight_card::printed_route(mission, flight);
  const std::vector<kestrix::TableRef> stored = route_points::of(*flight.group.node());
  // Both lists are indexed by route order, and the loop stops at the shorter. A point gets a place
  // of its own only where its printed position can be read and differs from the stored one; the
  // others stay where the mission has them.
  for (std::size_t i = 0; i < printed.points.size() && i < stored.size(); ++i)
    if (auto at = route_eta::_position(*printed.points[i]); at && at != route_eta::_position(*stored[i]))
      request.waypoint_places[static_cast<int>(i)] = *at;
  return picture::draw_map(mission, request);
}

}  // namespace wendral::tools::resources::flight_pages
