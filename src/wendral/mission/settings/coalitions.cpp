// Coalition name conversions, the mission's sides, country resolution and the unfielded-type refusal.
#include "wendral/mission/settings/coalitions.h"

#include <algorithm>
#include <set>

#include "kestrix/mission.h"
#include "kestrix/table_text.h"
#include "wendral/install/ed_countries.h"
#include "wendral/gamedata/ed_export_data.h"
#include "wendral/gamedata/snapshot.h"
#include "wendral/text/pyfmt.h"
#include "wendral/text/pystr.h"
#include "wendral/text/value_text.h"

namespace wendral::coalitions {

namespace {

using json = nlohmann::ordered_json;

std::string sq(std::string_view s) { return "'" + std::string(s) + "'"; }

std::string joined(const std::vector<std::string>& items, std::string_view sep) {
  std::string out;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i) out += sep;
    out += items[i];
  }
  return out;
}

// Turns whatever spelling a caller gives into the wire name "blue", "red" or "neutral". Outer
// spaces and case are ignored, so " Blue " gives "blue", and the plural "neutrals" folds to
// "neutral". Anything else throws CoalitionRefusal, so code after a call can rely on having one of
// those three words.
std::string canon(std::string_view name) {
  std::string folded = pystr::lower(pystr::strip(name));
  if (folded == "blue" || folded == "red" || folded == "neutral") return folded;
  if (folded == "neutrals") return "neutral";
  std::vector<std::string> valid;
  for (auto n : ALL_API) valid.push_back(sq(n));
  throw CoalitionRefusal("Unknown coalition " + pyfmt::excerpt(sq(name)) + ". Valid values: " + joined(valid, ", ") + ".");
}

// A JSON value that is not a string is refused by its kind before any name check; a string goes
// through the text overload and is refused or accepted there.
std::string canon(const json& name) {
  if (name.is_string()) return canon(std::string_view(name.get_ref<const std::string&>()));
  std::vector<std::string> valid(ALL_API.begin(), ALL_API.end());
  throw CoalitionRefusal("Coalition must be a string, got " + value_text::kind_of(name) +
                         ". Valid values: " + joined(valid, ", ") + ".");
}

// Mission tables key the neutral side as "neutrals" while the tools say "neutral"; blue and red
// are the same in both. The argument must already be in wire form, which is why callers run canon
// first. A lookup in the mission with the wire word "neutral" would miss the side.
std::string model_of(const std::string& wire) { return wire == "neutral" ? "neutrals" : wire; }

// Null both when the mission has no "coalition" entry and when that entry is not a table, so
// callers need one test for the two cases.
const kestrix::Table* sides_of(const kestrix::Table& mission) {
  const kestrix::Value* c = mission.find("coalition");
  return c ? c->table() : nullptr;
}

// Lowering a text leaves it no shorter than a third of its length (the Kelvin sign's three bytes become 'k') and
// no longer than half as long again, so two texts more than five times apart in length are never one name, and a
// text of megabytes is not lowered once for every country on every side.
bool same_country(std::string_view a, std::string_view b) {
  // Multiplying instead of dividing keeps empty texts simple: 5 * 0 is 0, so an empty name can
  // match only another empty one. With lengths 4 and 21 the test stops here, since 21 > 20; with 4
  // and 20 the lowered texts are compared.
  if (a.size() > 5 * b.size() || b.size() > 5 * a.size()) return false;
  return pystr::lower(a) == pystr::lower(b);
}

// The first match wins, so where a name occurs twice the roster's order decides. The returned copy
// may carry a null node, which means the side lists the country by id without a country table;
// callers must check for it.
std::optional<RosterCountry> find_on(const std::vector<RosterCountry>& roster, std::string_view name) {
  for (const RosterCountry& c : roster)
    if (same_country(c.name, name)) return c;
  return std::nullopt;
}

// Names are sorted so the text doesn't depend on the order in the mission. At most six are shown:
// a roster of 8 gives six names and "and 2 more". The min keeps the end iterator inside a shorter
// list.
std::string roster_text(const std::vector<RosterCountry>& roster) {
  std::vector<std::string> names;
  for (const RosterCountry& c : roster) names.push_back(c.name);
  std::sort(names.begin(), names.end());
  std::vector<std::string> first(names.begin(), names.begin() + std::min<std::size_t>(6, names.size()));
  std::string out = joined(first, ", ");
  if (names.size() > 6)
    out += ", and " + std::to_string(names.size() - 6) + " more -- see get_mission_info for the full roster";
  return out;
}

// The side's country list, made when the side has none.
kestrix::Table& country_list(kestrix::Table& side) {
  const kestrix::Value* list = side.find("country");
  if (!list || !list->table()) side.set("country", kestrix::Value(kestrix::Table::make()));
  // Looked up afresh because the earlier pointer may be null or refer to the value that was just
  // replaced. The set above guarantees a table here.
  return *side.find("country")->table();
}

}  // namespace

Bullseye ED_CREATED_BULLSEYE() { return {0, 0}; }
Bullseye ED_MISSING_BULLSEYE() { return {100, 100}; }

// Expects the wire name. The neutral side has no such country, and refuse_unfielded_type leaves
// out its advice on where to place the type when this is empty.
std::optional<std::string> cjtf_by_side(std::string_view wire_side) {
  if (wire_side == "blue") return "CJTF Blue";
  if (wire_side == "red") return "CJTF Red";
  return std::nullopt;
}

// The std::string and const char* overloads are needed beside the string_view and json ones: both
// kinds of text convert implicitly to string_view and to json, so without an exact match such a
// call would be ambiguous.
std::string to_api(std::string_view name) { return canon(name); }
std::string to_api(const std::string& name) { return canon(std::string_view(name)); }
std::string to_api(const char* name) { return canon(std::string_view(name)); }
std::string to_model(const std::string& name) { return to_model(std::string_view(name)); }
std::string to_model(const char* name) { return to_model(std::string_view(name)); }
std::string to_airbase(const std::string& name) { return canon(std::string_view(name)); }
std::string to_airbase(const char* name) { return canon(std::string_view(name)); }
std::string to_api(const json& name) { return canon(name); }
std::string to_model(std::string_view name) { return model_of(canon(name)); }
std::string to_model(const json& name) { return model_of(canon(name)); }
std::string to_airbase(std::string_view name) { return canon(name); }
std::string to_airbase(const json& name) { return canon(name); }

// Builds a side that belongs to no mission yet; the caller has to attach it. The key is written
// into "name" unchecked, so it must be the model form, "neutrals" rather than "neutral".
kestrix::TableRef new_coalition(std::string_view model_key) {
  Bullseye b = ED_CREATED_BULLSEYE();
  auto side = kestrix::Table::make();
  auto bullseye = kestrix::Table::make();
  bullseye->set("x", b.x);
  bullseye->set("y", b.y);
  side->set("bullseye", bullseye);
  side->set("nav_points", kestrix::Table::make());
  side->set("name", std::string(model_key));
  side->set("country", kestrix::Table::make());
  return side;
}

// Two outcomes must be kept apart: a name that is no coalition throws CoalitionRefusal, while a
// valid side that the mission lacks, or holds as something other than a table, gives null. Either
// spelling of the neutral side is accepted.
kestrix::TableRef get_coalition(const kestrix::Table& mission, std::string_view name) {
  std::string key = model_of(canon(std::string_view(name)));
  const kestrix::Table* sides = sides_of(mission);
  if (!sides) return nullptr;
  const kestrix::Value* side = sides->find(key);
  if (!side || !side->if_table()) return nullptr;
  return *side->if_table();
}

// The result follows the order of ALL_API, not that of the mission's table, and holds wire names
// although the lookup uses model keys.
std::vector<std::string> coalition_names(const kestrix::Table& mission) {
  std::vector<std::string> out;
  const kestrix::Table* sides = sides_of(mission);
  if (!sides) return out;
  for (auto wire : ALL_API) {
    const kestrix::Value* side = sides->find(model_of(std::string(wire)));
    if (side && side->table()) out.emplace_back(wire);
  }
  return out;
}

std::string canonical_country(std::string_view name) { return ed_countries::dcs_name(name); }

std::optional<CountryClass> country_class_by_name(std::string_view name) {
  auto record = ed_countries::by_name(name);
  if (!record) return std::nullopt;
  return CountryClass{record->id, record->name};
}

// Does not return normally: it throws on each call. resolve_country depends on that, since its
// code after the neutral test assumes blue or red. The name is quoted before it is put into the
// text, so the suggested call must not add quotes of its own.
void refuse_neutral_country(std::string_view country) {
  const std::string name = pyfmt::excerpt(sq(canonical_country(country)));
  throw CountryRefusal(
      "Neutral countries cannot own units, so " + name +
      " cannot have groups placed for it while it is neutral -- DCS does not allow it (the Mission Editor omits "
      "neutral countries from the unit Country list). Move it onto a side first with set_country_coalition(country=" +
      name + ", coalition='blue'|'red'), or use a country already on the side you want.");
}

// A group or slot without a name still adds an empty string, so the sizes of the two lists are
// true counts and holdings_text can use them as such. The skill must match "Client" or "Player"
// exactly, including case.
Holdings holdings(const kestrix::TableRef& country) {
  Holdings out;
  for (std::string_view category : kestrix::GROUP_CATEGORIES)
    for (const kestrix::Group& g : kestrix::Country(country).groups(category)) {
      out.groups.push_back(kestrix::shown_name(*g.node()).value_or(""));
      for (const kestrix::Unit& u : g.units()) {
        const std::string skill = u.skill().value_or("");
        if (skill == "Client" || skill == "Player") out.slots.push_back(kestrix::shown_name(*u.node()).value_or(""));
      }
    }
  return out;
}

// Keeps the order it is given, unlike roster_text, which sorts. Eight names come out as the first
// six followed by " (+2 more)".
std::string shown_names(const std::vector<std::string>& names) {
  std::vector<std::string> first(names.begin(), names.begin() + std::min<std::size_t>(6, names.size()));
  std::string out = joined(first, ", ");
  if (names.size() > 6) out += " (+" + std::to_string(names.size() - 6) + " more)";
  return out;
}

// The number is the full count even where the names are cut to six. One group gives "1 group (A)"
// and two give "2 groups (A, B)"; the part on slots is dropped when there are none.
std::string holdings_text(const Holdings& held) {
  const auto counted = [](std::size_t n, const char* noun) {
    return std::to_string(n) + " " + noun + (n == 1 ? "" : "s");
  };
  std::string out = counted(held.groups.size(), "group") + " (" + shown_names(held.groups) + ")";
  if (!held.slots.empty())
    out += " with " + counted(held.slots.size(), "Client or Player slot") + " (" + shown_names(held.slots) + ")";
  return out;
}

// Gives one sentence per neutral country that holds a group, and nothing for a mission without a
// neutral side. Neutral countries without groups are normal and pass silently.
std::vector<std::string> neutral_holdings(const kestrix::Table& mission) {
  std::vector<std::string> out;
  const kestrix::TableRef side = get_coalition(mission, "neutral");
  if (!side) return out;
  for (const kestrix::Country& c : kestrix::Coalition("neutrals", side).countries()) {
    const Holdings held = holdings(c.node());
    if (held.groups.empty()) continue;
    const std::string name = c.name().value_or("");
    const bool one = held.groups.size() == 1;
    out.push_back(name + " is neutral and holds " + holdings_text(held) +
                  ": neutral countries cannot own units in DCS, so " + (one ? "it is" : "they are") +
                  " out of play. Move " + name + " to blue or red with set_country_coalition, or delete " +
                  (one ? "it." : "them."));
  }
  return out;
}

// Matches the key exactly as the game reads it, and so must not go through canon: canon would
// accept "Blue" or "neutral", but as mission keys these are unread sides. A key that is not text
// is unread too. The result is the wire name, so "neutrals" comes back as "neutral".
std::optional<std::string> read_side(const kestrix::Key& key) {
  const auto text = key.if_text();
  if (!text) return std::nullopt;
  if (*text == "blue" || *text == "red") return *text;
  if (*text == "neutrals") return std::string("neutral");
  return std::nullopt;
}

bool is_side_key(const kestrix::Key& key) { return read_side(key).has_value(); }

// The id is shown whenever one is given, even 0, because the test is on the optional and not on
// its number.
std::string unread_side_text(std::string_view group_name, std::string_view key, std::optional<std::int64_t> group_id) {
  return "Group " + pyfmt::repr(group_name) + (group_id ? " (group_id " + std::to_string(*group_id) + ")" : "") +
         " stands under the coalition key " + pyfmt::repr(key) +
         ", a side DCS does not read (it reads only blue, red and neutrals)";
}

// Gives one sentence per unread side, with the holdings of all its countries added together first.
// A side with no groups is reported as well, in different words. The mission is only read, which
// the closing sentence about keeping the entry relies on.
std::vector<std::string> unread_sides(const kestrix::Table& mission) {
  std::vector<std::string> out;
  const kestrix::Table* sides = sides_of(mission);
  if (!sides) return out;
  for (const kestrix::Entry& e : *sides) {
    if (is_side_key(e.key)) continue;
    Holdings held;
    if (const kestrix::Table* countries = kestrix::child_table(e.value.table(), "country"))
      for (const kestrix::Entry& c : *countries)
        if (const kestrix::TableRef* country = c.value.if_table()) {
          const Holdings one = holdings(*country);
          held.groups.insert(held.groups.end(), one.groups.begin(), one.groups.end());
          held.slots.insert(held.slots.end(), one.slots.begin(), one.slots.end());
        }
    const bool one = held.groups.size() == 1;
    out.push_back("The mission's coalition holds a side " + pyfmt::repr(e.key.text_form()) +
                  " that DCS does not read (it reads only blue, red and neutrals)" +
                  (held.groups.empty() ? std::string(", holding no group")
                                       : ", with " + holdings_text(held) + ": " + (one ? "it takes" : "they take") +
                                             " no part in the mission, and the map pictures leave " +
                                             (one ? "it" : "them") + " out") +
                  ". It is kept as the file holds it.");
  }
  return out;
}

// The sentences speak of what "this call" set, so they suit the reply of a tool that has just
// changed the country's side. The name is compared without regard to case but is not put through
// canonical_country. A country standing under two unread sides gives two sentences.
std::vector<std::string> country_under_unread_sides(const kestrix::Table& mission, std::string_view country) {
  std::vector<std::string> out;
  const kestrix::Table* sides = sides_of(mission);
  if (!sides) return out;
  for (const kestrix::Entry& e : *sides) {
    if (is_side_key(e.key)) continue;
    if (const kestrix::Table* countries = kestrix::child_table(e.value.table(), "country"))
      for (const kestrix::Entry& c : *countries) {
        const kestrix::TableRef* node = c.value.if_table();
        const std::optional<std::string> name = node ? kestrix::text_field(**node, "name") : std::nullopt;
        if (!name || !same_country(*name, country)) continue;
        const Holdings held = holdings(*node);
        out.push_back(*name + " also stands under the coalition key " + pyfmt::repr(e.key.text_form()) +
                      ", a side DCS does not read (it reads only blue, red and neutrals), " +
                      (held.groups.empty() ? std::string("holding no group") : "with " + holdings_text(held)) +
                      ": that entry is kept as the file holds it and takes no part in the mission, and this call "
                      "set only the " + *name + " the game reads.");
      }
  }
  return out;
}

// Finds the country table that new groups go into, or throws a refusal that tells the caller what
// to do instead. Although the mission is passed as const, this can add a country table to it
// through the side's handle. A second call for the same country finds that table in the roster and
// returns it, so no second one is made.
kestrix::TableRef resolve_country(const kestrix::Table& mission, std::string_view coalition, std::string_view country) {
  std::string side = canon(coalition);
  std::string name = canonical_country(country);
  // Comes before the side is looked up, so a neutral request gets this refusal even in a mission
  // that has no neutral side.
  if (side == "neutral") refuse_neutral_country(name);
  kestrix::TableRef side_node = get_coalition(mission, side);
  if (!side_node) {
    std::vector<std::string> present;
    if (const kestrix::Table* sides = sides_of(mission)) {
      for (const kestrix::Entry& e : *sides) {
        // Keys that are not text are shown in their text form, so an oddly keyed side still
        // appears in the message.
        if (auto k = e.key.if_text()) present.push_back(*k);
        else present.push_back(e.key.text_form());
      }
    }
    std::sort(present.begin(), present.end());
    for (auto& p : present) p = sq(p);
    throw CountryRefusal("This mission has no " + sq(side) + " coalition. Present: [" + joined(present, ", ") + "].");
  }
  std::vector<RosterCountry> roster = side_roster(mission, model_of(side));
  if (auto found = find_on(roster, name)) {
    if (found->node) return found->node;
    // A country the side lists only by id gets its country table now, as the editor makes one for the
    // first object placed under it; the save leaves the table out while it holds no object.
    auto node = kestrix::Table::make();
    if (found->id) node->set("id", kestrix::Value(*found->id));
    // The name is what makes the table findable later: side_roster skips country tables without a
    // text name, and the next call would then see only the listed id again and add another table.
    node->set("name", kestrix::Value(found->name));
    node->meta().origin = kestrix::Origin::tool;
    // The mark and the origin go into the node's metadata, not among the country's own fields. As
    // the table is new, no earlier metadata is overwritten.
    node->meta().data = json{{MADE_FOR_PLACING, true}};
    country_list(*side_node).push_back(kestrix::Value(node));
    return node;
  }

  std::string shown = roster_text(roster);
  std::optional<std::string> other;
  // The asked side has already failed, so a hit here is on another side. The first one found is
  // named, and canon turns the model key "neutrals" into the word the tools accept.
  for (std::string_view key : kestrix::SIDES)
    if (find_on(side_roster(mission, key), name)) {
      other = canon(key);
      break;
    }
  // On no side at all, two cases need different advice: a country DCS knows can be assigned and
  // the call retried, while an unknown name can only be replaced by another.
  if (!other) {
    if (country_class_by_name(name))
      throw CountryRefusal(
          "Country " + sq(name) +
          " is a real DCS country but is not on any coalition in this mission yet, so it cannot own units. Assign it "
          "first: set_country_coalition(country=" +
          sq(name) + ", coalition=" + sq(side) +
          ") -- that adds it to the mission, the same as the Mission Editor's Changing Coalitions screen. Then retry "
          "this call. See get_mission_info().mission.country_roster.assignable for every country available this way.");
    throw CountryRefusal("Country " + pyfmt::excerpt(sq(name)) +
                         " is not a DCS country. Country names are fixed by DCS and cannot be invented. Countries on " +
                         sq(side) + ": " + shown +
                         ". See get_mission_info().mission.country_roster.assignable for countries that exist but are "
                         "not yet on a side.");
  }
  throw CountryRefusal("Country " + sq(name) + " is on the " + sq(*other) + " coalition, not " + sq(side) +
                       ", so units for it would not be on the side you asked for. Either move it with "
                       "set_country_coalition(country=" +
                       sq(name) + ", coalition=" + sq(side) + "), or use a country already on " + sq(side) +
                       ": " + shown + ".");
}

// Blue and red exist only with a table under "coalition". The neutral side also counts when it
// appears just in "coalitions", the separate table of country id lists.
bool has_side(const kestrix::Table& mission, std::string_view model_key) {
  const kestrix::Table* sides = sides_of(mission);
  const kestrix::Value* side = sides ? sides->find(model_key) : nullptr;
  if (side && side->table()) return true;
  if (model_key != "neutrals") return false;
  const kestrix::Value* roster = mission.find("coalitions");
  const kestrix::Value* listed = roster && roster->table() ? roster->table()->find(model_key) : nullptr;
  return listed && listed->table();
}

// Joins two sources: first the country tables under "coalition", which carry a node, then the ids
// under "coalitions" that no table has covered, which get a null node. With a table for id 2 and a
// list of 2 and 5, the list adds only 5. Tables must be read first, or a country that has a table
// would be returned without it.
std::vector<RosterCountry> side_roster(const kestrix::Table& mission, std::string_view model_key) {
  std::vector<RosterCountry> out;
  if (!has_side(mission, model_key)) return out;
  std::set<std::int64_t> ids;
  const kestrix::Table* sides = sides_of(mission);
  const kestrix::Value* side = sides ? sides->find(model_key) : nullptr;
  if (const kestrix::Table* t = side ? side->table() : nullptr)
    if (const kestrix::Value* list = t->find("country"); list && list->table())
      for (const kestrix::Entry& e : *list->table()) {
        const kestrix::TableRef* node = e.value.if_table();
        if (!node) continue;
        const kestrix::Value* n = (*node)->find("name");
        if (!n || !n->if_text()) continue;
        auto id = kestrix::whole_number((*node)->find("id"));
        if (id) ids.insert(*id);
        out.push_back(RosterCountry{*n->if_text(), id, *node});
      }
  const kestrix::Value* roster = mission.find("coalitions");
  const kestrix::Table* id_lists = roster ? roster->table() : nullptr;
  const kestrix::Value* listed = id_lists ? id_lists->find(model_key) : nullptr;
  if (listed && listed->table()) {
    // The game's country list, found once for the whole roster rather than once per listed id.
    std::optional<std::vector<ed_countries::Country>> known;
    for (const kestrix::Entry& e : *listed->table())
      if (auto id = kestrix::whole_number(&e.value); id && !ids.count(*id)) {
        // Loaded at the first listed id that has no table, so a mission whose countries all have
        // tables does not fetch the list.
        if (!known) known = ed_countries::countries();
        auto c = std::find_if(known->begin(), known->end(), [&](const ed_countries::Country& k) { return k.id == *id; });
        if (c != known->end()) {
          // Recording the id here keeps an id that is listed twice from giving two entries. Ids
          // that the game's list does not know are left out, as there is no name to show for them.
          ids.insert(*id);
          out.push_back(RosterCountry{c->name, *id, nullptr});
        }
      }
  }
  return out;
}

// Takes the game's country names and removes those on any side's roster. Because side_roster also
// reads the id lists, a country counts as assigned even before it has a table or holds a unit.
std::vector<std::string> unassigned_countries(const kestrix::Table& mission) {
  std::set<std::string> present;
  for (std::string_view key : kestrix::SIDES)
    for (const RosterCountry& c : side_roster(mission, key)) present.insert(c.name);
  std::vector<std::string> out;
  for (const auto& c : ed_countries::countries())
    if (!present.count(c.name)) out.push_back(c.name);
  std::sort(out.begin(), out.end());
  return out;
}

// Returns quietly when the type is allowed or when the data cannot settle it, and throws
// UnfieldedType only if the country's row lacks the type while some other row has it. The message
// says nothing was built, so the call belongs before the unit is made.
void refuse_unfielded_type(const kestrix::Table& mission, const kestrix::Table& country, std::string_view unit_type,
                           std::string_view coalition) {
  auto lists = [](const json& row, std::string_view type) {
    auto it = row.find("unit_types");
    if (it == row.end() || !it->is_array()) return false;
    for (auto& t : *it)
      if (t.is_string() && t.get_ref<const std::string&>() == type) return true;
    return false;
  };
  // Rows are keyed by text, so a numeric id 5 is looked up as "5"; an id already stored as text is
  // used as it is.
  std::string id;
  if (const kestrix::Value* v = country.find("id")) {
    if (auto i = v->if_integer()) id = std::to_string(*i);
    else if (auto s = v->if_text()) id = *s;
  }
  const json* table = nullptr;
  try {
    // The common case, a country that fields the type, reads only that country's row.
    const json* own = snapshot::packed_member(ed_export_data::MODULE, "COUNTRIES", id);
    if (own && lists(*own, unit_type)) return;
    table = &ed_export_data::countries();
  } catch (const std::exception&) {
    // If the export data cannot be read, the check is skipped and the type is let through, so a
    // data failure does not block placing units.
    return;
  }
  if (!table->is_object()) return;
  auto row = table->find(id);
  if (row == table->end() || lists(*row, unit_type)) return;
  bool anyone = false;
  for (auto& [k, r] : table->items())
    if (lists(r, unit_type)) {
      anyone = true;
      break;
    }
  // A type in no country's row is let through: the data says nothing about it, so its absence from
  // this row proves nothing.
  if (!anyone) return;

  std::string side = canon(coalition);
  std::string route;
  if (auto cjtf = cjtf_by_side(side)) {
    std::string title = side;
    // Plain ASCII arithmetic that relies on canon having returned a lower-case word: for "blue",
    // 'b' - 'a' + 'A' is 'B', giving "Blue".
    title[0] = static_cast<char>(title[0] - 'a' + 'A');
    route = " To field it on the " + side + " side, place it under " + sq(*cjtf) + " (\"CJTF " + title +
            "\"), which fields every type -- that is how DCS mixes equipment on one side.";
    // The advice to place the unit under that country would fail in resolve_country if the side
    // did not have it, so the step that assigns it is added first.
    if (!find_on(side_roster(mission, model_of(side)), *cjtf))
      route += " This mission has not put " + sq(*cjtf) + " on " + side + " yet: set_country_coalition(country=" +
               sq(*cjtf) + ", coalition=" + sq(side) + ") first.";
  }
  std::string display = row->contains("name") && row->at("name").is_string() ? row->at("name").get<std::string>() : id;
  throw UnfieldedType(display + " does not field " + sq(unit_type) +
                      " in DCS: the Mission Editor does not offer it for that country, and changing a group's country "
                      "in the editor replaces units the new country does not field. Nothing was built." +
                      route);
}

}  // namespace wendral::coalitions
