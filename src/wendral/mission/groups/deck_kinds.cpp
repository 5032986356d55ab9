/*
 * Matches the kinds of deck a plane type needs against the kinds a ship's deck is, and words the
 * outcome for the user. Both the checks made before a change and the scan of a whole mission rest
 * on one function, refusal, which returns a sentence for a mismatch and nothing otherwise. check
 * turns the first such sentence into a thrown DeckRefusal, and check_landings runs it over a
 * route's landings; mismatches throws nothing of its own and collects the sentences instead. No
 * state is kept between calls: the mission is read afresh each time.
 */
#include "wendral/mission/groups/deck_kinds.h"

#include <algorithm>
#include <optional>

#include "kestrix/table_text.h"
#include "wendral/gamedata/ed_deck_kinds_data.h"
#include "wendral/mission/groups/flight_start.h"
#include "wendral/mission/groups/naming.h"
#include "wendral/mission/groups/route_points.h"
#include "wendral/text/pyfmt.h"

namespace wendral::deck_kinds {

namespace {

using kestrix::Table;

// The most ships a refusal lists; the rest are counted.
constexpr std::size_t LISTED_SHIPS = 8;

// A unit without a `type` text gives "", which is then looked up and quoted like any other type.
std::string type_of(const Table& unit) { return kestrix::text_field(unit, "type").value_or(""); }

// An id that is absent or not a whole number shows as "?", so a sentence can still be built for a
// malformed unit.
std::string id_text(const Table& node, const char* key) {
  const auto id = kestrix::whole_number(node.find(key));
  return id ? std::to_string(*id) : std::string("?");
}

// The joiner stands only before the last name: three names with " or " give 'a', 'b' or 'c'. The
// first position is tested before the last, so a single name gets no joiner.
std::string quoted_list(const std::vector<std::string>& names, const char* joiner) {
  std::string out;
  for (std::size_t i = 0; i < names.size(); ++i)
    out += (i == 0 ? "" : i + 1 == names.size() ? joiner : ", ") + pyfmt::repr(names[i]);
  return out;
}

// False when either list is empty, so a ship with no kinds matches no plane, and a plane with no
// kinds matches no ship.
bool any_shared(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  return std::any_of(a.begin(), a.end(), [&](const std::string& k) { return std::find(b.begin(), b.end(), k) != b.end(); });
}

// Returns a reference into `kinds`, which must outlive the use of the result.
const std::vector<std::string>& needed(const ed_deck_kinds_data::PlaneKinds& kinds, Use use) {
  return use == Use::TakeOff ? kinds.take_off : kinds.land;
}

const char* verb(Use use) { return use == Use::TakeOff ? "take off from" : "land on"; }

// "unit 1 (CVN_72) of group 2 ('Carrier')"
std::string ship_label(const Table& unit, const kestrix::Group* group) {
  std::string out = "unit " + id_text(unit, "unitId") + " (" + type_of(unit) + ")";
  if (group) out += " of group " + id_text(*group->node(), "groupId") + " (" + pyfmt::repr(group->name().value_or("")) + ")";
  return out;
}

// The ship units of the mission whose deck is one of `kinds`, as a sentence.
std::string offering(const kestrix::Mission& mission, const std::vector<std::string>& kinds) {
  std::vector<std::string> found;
  std::size_t more = 0;
  for (const naming::GroupRecord& rec : naming::all_groups(mission)) {
    if (rec.category != "ship") continue;
    for (const kestrix::Unit& u : rec.group.units()) {
      if (!any_shared(kinds, ed_deck_kinds_data::ship(type_of(*u.node())))) continue;
      // Ships past the limit are only counted: with 11 matches, 8 are named and the sentence ends
      // "and 3 more".
      if (found.size() < LISTED_SHIPS) found.push_back(ship_label(*u.node(), &rec.group));
      else ++more;
    }
  }
  if (found.empty()) return " No ship of this mission has such a deck.";
  std::string out;
  for (const std::string& s : found) out += (out.empty() ? "" : ", ") + s;
  if (more) out += " and " + std::to_string(more) + " more";
  return " Ships of this mission with such a deck: " + out + ".";
}

// The sentence for a plane type that cannot use the deck, or none when it can (or the data lacks the type).
std::optional<std::string> refusal(const kestrix::Mission& mission, const std::string& type, const Table& deck,
                                   const kestrix::Group* deck_group, Use use) {
  const auto kinds = ed_deck_kinds_data::plane(type);
  // A type the data lacks gives the same empty result as a fitting deck, so a caller that must
  // tell them apart has to look the type up itself, as check does.
  if (!kinds) return std::nullopt;
  const std::vector<std::string>& need = needed(*kinds, use);
  const std::vector<std::string> is = ed_deck_kinds_data::ship(type_of(deck));
  if (any_shared(need, is)) return std::nullopt;
  std::string out = pyfmt::repr(type) + " cannot " + verb(use) + " " + ship_label(deck, deck_group) + ": ";
  // With no kind to look for, no ship could match, so this returns before the list of offering
  // ships.
  if (need.empty()) return out + "the game lets it " + verb(use) + " no ship's deck.";
  out += "the game lets it " + std::string(verb(use)) + " a deck that is " + quoted_list(need, " or ") + ", and the deck of " +
         pyfmt::repr(type_of(deck)) + " is " + (is.empty() ? std::string("of no kind a plane uses") : quoted_list(is, " and ")) +
         ".";
  return out + offering(mission, need);
}

// Goes back from the bare unit table to its group through `unitId`. Without a whole-number id or a
// match the result is empty, and the ship's label then leaves out the group.
std::optional<kestrix::Group> group_holding(const kestrix::Mission& mission, const Table& deck) {
  const auto id = kestrix::whole_number(deck.find("unitId"));
  if (!id) return std::nullopt;
  const auto held = naming::_find_unit(mission, *id);
  return held ? std::optional<kestrix::Group>(held->group) : std::nullopt;
}

}  // namespace

std::vector<std::string> types_of(const kestrix::Group& group) {
  std::vector<std::string> out;
  for (const kestrix::Unit& u : group.units()) {
    std::string t = type_of(*u.node());
    if (std::find(out.begin(), out.end(), t) == out.end()) out.push_back(std::move(t));
  }
  return out;
}

std::vector<std::string> check(const kestrix::Mission& mission, std::string_view category,
                               const std::vector<std::string>& types, const Table& deck, Use use,
                               std::string_view nothing) {
  std::vector<std::string> warnings;
  if (category != "plane") return warnings;
  const std::optional<kestrix::Group> group = group_holding(mission, deck);
  for (const std::string& type : types) {
    // The first refused type ends the call, and warnings gathered for earlier types are dropped
    // with it.
    if (auto sentence = refusal(mission, type, deck, group ? &*group : nullptr, use))
      throw DeckRefusal(*sentence + (nothing.empty() ? "" : " " + std::string(nothing)));
    // Reached when refusal had nothing to say, either because the deck fits or because the type is
    // unknown; only the second earns a warning.
    if (!ed_deck_kinds_data::plane(type))
      warnings.push_back(pyfmt::repr(type) + " is not in the game's unit data wendral holds (a mod's type?), so "
                         "whether it can " + verb(use) + " " + ship_label(deck, group ? &*group : nullptr) +
                         " was not checked: only the deck's room for planes was.");
  }
  return warnings;
}

std::vector<std::string> check_landings(const kestrix::Mission& mission, std::string_view category,
                                        const std::vector<std::string>& types, const Table& group,
                                        std::string_view nothing) {
  std::vector<std::string> warnings;
  if (category != "plane") return warnings;
  const std::vector<kestrix::Value> points = route_points::kept_at_their_waypoint_numbers(group);
  // Starts at 1 because waypoint 0 is the flight's start, which callers check separately with
  // Use::TakeOff.
  for (std::size_t i = 1; i < points.size(); ++i) {
    const Table* wp = points[i].table();
    if (!wp || !flight_start::is_landing(*wp)) continue;
    const std::optional<flight_start::Holder> deck = flight_start::deck_or_pad_of(mission, *wp);
    if (!deck || !deck->ship()) continue;
    // Each landing is checked on its own, so an unknown type is warned about once per ship
    // landing.
    for (std::string& w : check(mission, category, types, *deck->unit.node(), Use::Landing, nothing))
      warnings.push_back(std::move(w));
  }
  return warnings;
}

// Unlike check, this goes on after a mismatch, giving one sentence for each pair of waypoint and
// type that fails. Types the data lacks are passed over without a word.
std::vector<std::string> mismatches(const kestrix::Mission& mission) {
  std::vector<std::string> out;
  for (const naming::GroupRecord& rec : naming::all_groups(mission)) {
    if (rec.category != "plane") continue;
    const std::vector<kestrix::Value> points = route_points::kept_at_their_waypoint_numbers(*rec.group.node());
    const std::vector<std::string> types = types_of(rec.group);
    const std::string flight = "Group " + id_text(*rec.group.node(), "groupId") + " (" +
                               pyfmt::repr(rec.group.name().value_or("")) + ")";
    // `i` serves as the waypoint number in the sentence, so entries that are not tables are
    // skipped rather than removed.
    for (std::size_t i = 0; i < points.size(); ++i) {
      const Table* wp = points[i].table();
      if (!wp) continue;
      std::optional<flight_start::Holder> deck;
      Use use = Use::Landing;
      if (i == 0) {
        const flight_start::Start start = flight_start::read(mission, *wp);
        // The comma puts both assignments under the `if`: a start of any other kind leaves `deck`
        // empty and is skipped below.
        if (start.kind == flight_start::Kind::Deck) deck = start.holder, use = Use::TakeOff;
      } else if (flight_start::is_landing(*wp)) {
        deck = flight_start::deck_or_pad_of(mission, *wp);
      }
      // A landing may also resolve to something other than a ship, where deck kinds do not apply.
      if (!deck || !deck->ship()) continue;
      for (const std::string& type : types)
        if (auto sentence = refusal(mission, type, *deck->unit.node(), &deck->rec.group, use))
          out.push_back(flight + (use == Use::TakeOff ? " starts on a deck it cannot use: "
                                                      : ", waypoint " + std::to_string(i) +
                                                            ", lands on a deck it cannot use: ") +
                        *sentence);
    }
  }
  return out;
}

}  // namespace wendral::deck_kinds
