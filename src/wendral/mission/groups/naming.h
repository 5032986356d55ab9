// The editor's naming and numbering rules every group builder shares: the walk over every group, unique group
// and unit names, new ids, tail numbers, callsigns and EPLRS network numbers.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "kestrix/mission.h"
#include "mcp/json.h"
#include "wendral/text/errors.h"

namespace wendral {
struct Session;
}

namespace wendral::naming {

// A name refused because a group or unit of the mission already holds it.
struct NameTaken : Refusal {
  using Refusal::Refusal;
  std::string_view kind() const noexcept override { return "ValueError"; }
};

// A name no mission can hold.
struct NameUnholdable : Refusal {
  using Refusal::Refusal;
  std::string_view kind() const noexcept override { return "ValueError"; }
};

// Refuses a name a caller gives (of a group, a unit, a zone, a drawing, a trigger...) holding a NUL character, which
// the game and the Mission Editor read a name only up to, any other control character (U+0001 to U+001F and U+007F,
// tab and line feed among them), or an invisible character past ASCII (the C1 controls U+0080 to U+009F, the
// zero-width space, the line and paragraph separators and the marks, embeddings, overrides and isolates that set a
// text's direction: pystr::find_unnamed), none of which a name the Mission Editor writes holds. Names a file already
// holds are never put to it. `end` closes the sentence ("Nothing was added." for a tool that adds; none when empty);
// `label` names the argument.
void refuse_control_in_name(std::string_view name, std::string_view end = "Nothing was changed.",
                            std::string_view label = "name");

// Refuses an empty name for a `what` ("group", "unit"), which the Mission Editor, the triggers and the scripts find
// by its name. `end` closes the sentence; `label` names the argument.
void refuse_empty_name(std::string_view name, std::string_view what, std::string_view end = "Nothing was changed.",
                       std::string_view label = "name");

// One group of the mission with where it stands: the side key as stored ("blue", "red", "neutrals", or a key the
// game does not read), the country, the category ("plane", "helicopter", "vehicle", "ship", "static"), the group,
// and the side the game reads it on, read once by coalitions::read_side ("blue", "red", "neutral"; none under a
// key the game does not read).
struct GroupRecord {
  std::string coalition;
  kestrix::Country country;
  std::string category;
  kestrix::Group group;
  std::optional<std::string> side;
};

// Every group of the mission: sides in the mission's order, their countries in order, the five
// categories in order, groups in list order. Walks the mission afresh on every call.
std::vector<GroupRecord> all_groups(const kestrix::Mission& mission);

// A unit that moves, with its group.
struct UnitRecord {
  kestrix::Group group;
  kestrix::Unit unit;
};

// The first group, in the order of all_groups, whose id is `group_id`; NotInMission otherwise.
GroupRecord _find_group(const kestrix::Mission& mission, std::int64_t group_id);

// The first plane, helicopter, vehicle or ship unit whose id is `unit_id`, or nothing. Statics are not searched.
std::optional<UnitRecord> _find_unit(const kestrix::Mission& mission, std::int64_t unit_id);

// The one check of a group name a caller gives, which every tool that names or renames a group makes: refuses
// `name` when it is empty (refuse_empty_name), holds a NUL or another control character (refuse_control_in_name),
// or a group other than `own` (matched by identity) holds it. `end` closes the first two sentences.
void refuse_taken_group_name(const kestrix::Mission& mission, std::string_view name,
                             const kestrix::Table* own = nullptr, std::string_view end = "Nothing was changed.");
// The same for a unit name: empty, holding a control character, or held by a unit other than `own`, statics'
// units included.
void refuse_taken_unit_name(const kestrix::Mission& mission, std::string_view name,
                            const kestrix::Table* own = nullptr, std::string_view end = "Nothing was changed.");

// ---- The index the group builders keep ----------------------------------------------------------------

// What the builders ask of the whole mission, read in one walk: every group and unit name, the highest group
// and unit ids, the EPLRS numbers of each side, the aircraft callsigns and each country's tail numbers.
struct Index;

// Opened by a group builder at the start of its call, before it changes anything. While it is open, the questions
// below about the session's mission are answered from the session's index, and the group the builder adds
// (add_to_country) joins the index. The index is read afresh unless the only call that reached the session since
// it last held is this one: any other call (a raw write, an undo, a delete, a rename, a read) drops it, whatever
// it changed. A build that ends in a failure drops it too. Outside a scope every question walks the mission.
class IndexScope {
 public:
  explicit IndexScope(Session& session);
  ~IndexScope();
  IndexScope(const IndexScope&) = delete;
  IndexScope& operator=(const IndexScope&) = delete;

 private:
  Session& session_;
  IndexScope* outer_;
  int failures_;
};

// The commit step of add_to_country: `group` was just appended to `country`'s list of the category; `replaced`
// says the append took the key of an entry already there. Inside a scope the index takes the group in, or is
// dropped when it cannot tell what the walk now sees (a replaced entry, a country it did not walk).
void note_added_group(const kestrix::Table& country, std::string_view category, const kestrix::Table& group,
                      bool replaced);

// What the index holds (group_names, unit_names, top_group_id, top_unit_id, eplrs_ground, eplrs_planes,
// callsign_numbers, callsign_names, tails by country name), sorted: the open scope's index, else read afresh.
// For the tests that compare the two.
mcp::json _index_contents(const kestrix::Mission& mission);

// Names a builder must not give: the mission's, from the index or a walk, and those the build took so far.
class TakenNames {
 public:
  TakenNames() = default;
  explicit TakenNames(std::set<std::string> names) : own_(std::move(names)) {}
  explicit TakenNames(const std::unordered_set<std::string>* base) : base_(base) {}
  std::size_t count(const std::string& name) const { return own_.count(name) || (base_ && base_->count(name)); }
  std::size_t size() const { return own_.size() + (base_ ? base_->size() : 0); }
  void insert(const std::string& name) {
    if (!base_ || !base_->count(name)) own_.insert(name);
  }

 private:
  const std::unordered_set<std::string>* base_ = nullptr;
  std::set<std::string> own_;
};

// Every unit name of the mission (statics' units included), as names a builder must not give.
TakenNames taken_unit_names(const kestrix::Mission& mission);

// The editor's name for a pasted or placed group: `name` when free, else its base (a trailing "-N" removed)
// followed by the first free "-N" from 1.
std::string group_name(const std::set<std::string>& taken, std::string_view name);
// The editor's name for a new unit of group `group`: the group name, a hyphen and the first free number from 1.
std::string unit_name(const std::set<std::string>& taken, std::string_view group);
std::string unit_name(const TakenNames& taken, std::string_view group);
// The same for the units of one group named in turn: the search begins at `from` (1 for the first unit) and `from`
// becomes the number after the one answered. Every number below it is then taken, so each name is the one the
// search from 1 gives, found without counting past the names handed out before.
std::string unit_name(const std::set<std::string>& taken, std::string_view group, std::int64_t& from);
std::string unit_name(const TakenNames& taken, std::string_view group, std::int64_t& from);

// Every group name, and every unit name (statics' units included), of the mission.
std::set<std::string> group_names(const kestrix::Mission& mission);
std::set<std::string> unit_names(const kestrix::Mission& mission);

// The next free group id and unit id: past the highest the mission holds and past every id handed out
// before on this mission, so an id is never handed out twice. Each call takes the id it answers.
std::int64_t next_group_id(kestrix::Mission& mission);
std::int64_t next_unit_id(kestrix::Mission& mission);
// `count` ids in a row for the units of one new group, taken at once: the first of them. The same ids as `count`
// calls of next_unit_id before the group joins the mission, with one look at the mission instead of one each.
std::int64_t next_unit_ids(kestrix::Mission& mission, std::int64_t count);

// ---- Tail numbers and callsigns ----------------------------------------------------------------------

// The country ids whose aircraft take plain-number callsigns.
const std::set<std::int64_t>& NON_WESTERN_COUNTRY_IDS();

// Every unit of the country's plane groups, then of its helicopter groups.
std::vector<kestrix::Unit> _country_aircraft_units(const kestrix::Country& country);

// The callsigns of every aircraft of the mission (plane and helicopter groups): the plain numbers, and the
// names of the western ones.
struct AircraftCallsigns {
  std::vector<std::int64_t> numbers;
  TakenNames names;
};
AircraftCallsigns aircraft_callsigns(const kestrix::Mission& mission);

// A tail number: the previous unit's number plus one (index above 1), else 10, raised past every taken number;
// written with at least three digits.
std::string onboard_num(const std::set<std::string>& used, std::int64_t index,
                        const std::optional<std::string>& previous);
// Numbers every unit of a group just placed, from "010" up, skipping the country's other aircraft's numbers.
void number_tails_as_the_editor(const kestrix::Country& country, const std::vector<kestrix::Unit>& units);

// The next plain-number callsign after those in use, as the editor gives it.
std::int64_t numeric_callsign(std::vector<std::int64_t> used);

// One pair of a callsign list: the name's key and the name.
using CallName = std::pair<std::int64_t, std::string>;
// A western callsign: key of the name, flight number, unit number and the whole name.
struct Callsign {
  std::int64_t key = 1;
  std::int64_t flight = 1;
  std::int64_t unit = 1;
  std::string name;
  // The table a mission file stores: {1: key, 2: flight, 3: unit, name = ...}.
  kestrix::TableRef table() const;
};
// The callsign of unit `index` of a flight. Unit 1 takes the first name and flight number free in `used_names`
// (every name with flight 1 before flight 2); later units follow `lead`. Refuses an empty list for unit 1 and a
// later unit without its lead.
Callsign western_callsign(const std::set<std::string>& used_names, const std::vector<CallName>& callnames,
                          std::int64_t index, const std::optional<Callsign>& lead);
// The same among names a builder holds as TakenNames.
Callsign western_callsign_among(const TakenNames& used_names, const std::vector<CallName>& callnames,
                                std::int64_t index, const std::optional<Callsign>& lead);

// ---- EPLRS network numbers -----------------------------------------------------------------------------

// The EPLRS network numbers in use on one side (planes, or every other group), leaving out the group `clone`.
std::set<std::int64_t> _eplrs_ids(const kestrix::Mission& mission, const kestrix::Table* clone, bool airborne);
// The lowest number from 1 to 99 free on the side of `category`, or none when all 99 are in use.
std::optional<std::int64_t> new_eplrs_id(const kestrix::Mission& mission, const kestrix::Table* clone,
                                         std::string_view category);

}  // namespace wendral::naming
