// Warehouse weapons: names and numbers, and the list a limited warehouse carries.
#include "wendral/tools/warehouses/warehouse_weapons.h"

#include <algorithm>
#include <map>
#include <regex>

#include "wendral/boundary/strict_arguments.h"
#include "wendral/gamedata/ed_warehouse_weapons_data.h"
#include "wendral/mission/warehouses/warehouse_wstypes.h"
#include "wendral/mission/warehouses/warehouses.h"
#include "wendral/text/pyfmt.h"
#include "wendral/text/value_text.h"

namespace wendral::tools::warehouse_weapons {

using kestrix::Table;
using kestrix::TableRef;
using kestrix::Value;
using ordered_json = nlohmann::ordered_json;
using Refusal = warehouses::WarehouseRefusal;
namespace data = ed_warehouse_weapons_data;

namespace {

// The weapon table indexed two ways: `order` finds the row of a number, `by_name` finds the
// numbers that carry a name, more than one where weapons share it. `names` holds a shared name
// once, so a hint in by_name() does not offer it twice.
struct Vocabulary {
  std::map<WsType, std::size_t> order;
  std::map<std::string, std::vector<WsType>> by_name;
  std::vector<std::string> names;  // distinct, in table order
};

// Built on the first call and kept for the life of the process; the language runs a static local's
// initialiser once even when threads race to it. The result is const, so callers may hold
// references into it.
const Vocabulary& vocabulary() {
  static const Vocabulary v = [] {
    Vocabulary out;
    const auto& rows = data::WEAPONS();
    for (std::size_t i = 0; i < rows.size(); ++i) {
      // emplace keeps the first row when a number comes twice, so name_of() would give the earlier
      // row's name.
      out.order.emplace(rows[i].wstype, i);
      auto& list = out.by_name[rows[i].name];
      // The list is empty just at a name's first row, so this test has to come before the
      // push_back below.
      if (list.empty()) out.names.push_back(rows[i].name);
      list.push_back(rows[i].wstype);
    }
    return out;
  }();
  return v;
}

// The result points into the weapon table and is null for a number the table does not hold. Such a
// number is allowed from a caller, so build() tests the pointer before it prints a name.
const std::string* name_of(const WsType& ws) {
  auto it = vocabulary().order.find(ws);
  return it == vocabulary().order.end() ? nullptr : &data::WEAPONS()[it->second].name;
}

// The names an earlier game version gave a weapon the table now names otherwise.
struct EarlierName {
  const char* name;
  const char* version;
  WsType number;
};
// Each number here must have a row in the weapon table, because by_name() dereferences name_of()
// for it without a null test. An entry is looked at only after the table itself has no such name,
// so a name the table still uses wins.
constexpr EarlierName EARLIER_NAMES[] = {{"Kh-22 (AS-4 Kitchen)", "2.9.30", {4, 4, 8, 41}}};

std::string version_head() {
  const std::string v = data::DCS_VERSION();
  std::size_t cut = 0;
  for (int dots = 0; dots < 3 && cut != std::string::npos; ++dots) cut = v.find('.', cut + (dots ? 1 : 0));
  return cut == std::string::npos ? v : v.substr(0, cut);
}

std::string known_share() {
  return std::to_string(data::WEAPONS().size()) + " of " + std::to_string(data::GAME_COUNT());
}

std::string list_text(const WsType& ws) {
  return "[" + std::to_string(ws[0]) + ", " + std::to_string(ws[1]) + ", " + std::to_string(ws[2]) + ", " +
         std::to_string(ws[3]) + "]";
}

std::optional<WsType> dotted_key(const std::string& key) {
  static const std::regex pattern(R"(^\s*(\d+)\.(\d+)\.(\d+)\.(\d+)\s*$)");
  std::smatch m;
  if (!std::regex_match(key, m, pattern)) return std::nullopt;
  WsType out{};
  for (std::size_t i = 0; i < 4; ++i) {
    const std::string digits = m[i + 1].str();
    // Leading zeros go before the length is tested, so '007' counts as one digit, and '000'
    // becomes '0'. Up to 18 digits fit a 64-bit integer, so std::stoll cannot overflow; a longer
    // part makes the key no number at all.
    const std::size_t first = digits.find_first_not_of('0');
    const std::string trimmed = first == std::string::npos ? "0" : digits.substr(first);
    if (trimmed.size() > 18) return std::nullopt;
    out[i] = std::stoll(trimmed);
  }
  return out;
}

// True for digits with blanks around them, as ' 12 '; an empty or blank key is false. Such a key
// is a place in the list and says nothing about which weapon is meant, so resolve() then insists
// on a wsType.
bool position_key(const std::string& key) {
  const std::size_t a = key.find_first_not_of(" \t\n\r\f\v");
  if (a == std::string::npos) return false;
  const std::size_t b = key.find_last_not_of(" \t\n\r\f\v");
  return std::all_of(key.begin() + a, key.begin() + b + 1, ::isdigit);
}

// Finds a weapon by its exact name, case included, and returns its number. A name that misses is
// refused, first as an earlier name and then with suggestions, so returning at all means that
// exactly one weapon has the name.
WsType by_name(const std::string& key, const std::string& label) {
  const auto& v = vocabulary();
  auto it = v.by_name.find(key);
  if (it == v.by_name.end()) {
    for (const EarlierName& e : EARLIER_NAMES)
      if (key == e.name)
        throw Refusal(label + " is the name DCS " + e.version + " gave " + dotted(e.number) + "; DCS " + version_head() +
                      " calls it " + pyfmt::repr(*name_of(e.number)) + ". Nothing was changed.");
    std::vector<std::pair<double, std::size_t>> scored;
    for (std::size_t i = 0; i < v.names.size(); ++i) {
      const double r = strict_arguments::similarity_ratio(key, v.names[i]);
      if (r >= strict_arguments::CLOSE_RATIO) scored.emplace_back(r, i);
    }
    // Best match first; the stable sort leaves equal scores in table order, so the same
    // misspelling gets the same hint each time. The loop below shows five at most.
    std::stable_sort(scored.begin(), scored.end(), [](auto& x, auto& y) { return x.first > y.first; });
    std::string hint;
    for (std::size_t i = 0; i < scored.size() && i < 5; ++i)
      hint += (i ? ", " : " Did you mean: ") + pyfmt::repr(v.names[scored[i].second]);
    if (!hint.empty()) hint += "?";
    throw Refusal(label + " is not among the " + known_share() + " weapon names of DCS " + data::DCS_VERSION() +
                  "'s warehouse dialog known here." + hint +
                  " Give the weapon by its number, as 'a.b.c.d': a mod's weapon, one added in a later DCS version or "
                  "any other the names here do not cover. Nothing was changed.");
  }
  if (it->second.size() > 1) {
    std::string numbers;
    for (const WsType& ws : it->second) numbers += (numbers.empty() ? "" : ", ") + pyfmt::repr(dotted(ws));
    throw Refusal(label + " names " + std::to_string(it->second.size()) + " different weapons: " + numbers +
                  ". Give the one you mean by its number. Nothing was changed.");
  }
  return it->second.front();
}

Value list_value(const WsType& ws) { return warehouse_wstypes::list_value(ws); }

// An entry written as the editor writes it: initialAmount, wsType, then any other field.
TableRef written(const Table* base, const WsType& ws, std::optional<Value> amount) {
  // Keys are set in the order the entry is to carry them. A given amount wins over the one held,
  // and 0 stands in when there is neither.
  TableRef out = Table::make();
  const Value* held = base ? base->find("initialAmount") : nullptr;
  out->set("initialAmount", amount ? *amount : held ? held->clone() : Value(0));
  out->set("wsType", list_value(ws));
  // Copies the other fields of the existing entry. initialAmount and wsType are already in `out`,
  // so the old ones are skipped and cannot undo the values just set.
  if (base)
    for (const kestrix::Entry& e : *base)
      if (!out->contains(e.key)) out->set(e.key, e.value.clone());
  return out;
}

}  // namespace

std::string dotted(const WsType& ws) {
  return std::to_string(ws[0]) + "." + std::to_string(ws[1]) + "." + std::to_string(ws[2]) + "." + std::to_string(ws[3]);
}

// Checks the entry's shape first, then finds the number from the key: dotted, position or name, in
// that order. The returned table holds initialAmount alone; the number travels beside it and
// written() turns it into wsType.
std::pair<WsType, TableRef> resolve(const std::string& key, const ordered_json& entry) {
  const std::string label = "weapons[" + pyfmt::repr(key) + "]";
  if (!entry.is_object())
    throw Refusal(label + " must be an object like {'initialAmount': 20}; got " + value_text::kind_of(entry) +
                  ". The shape is weapon -> {'initialAmount': N}, e.g. {'AIM-120C': {'initialAmount': 20}}. Nothing "
                  "was changed.");
  std::string stray;
  for (auto it = entry.begin(); it != entry.end(); ++it)
    if (it.key() != "initialAmount" && it.key() != "wsType") stray += (stray.empty() ? "" : ", ") + pyfmt::repr(it.key());
  if (!stray.empty())
    throw Refusal(label + " has " + stray +
                  ", which a warehouse weapon does not have. Its fields are initialAmount and wsType. Nothing was "
                  "changed.");
  if (!entry.contains("initialAmount"))
    throw Refusal(label + " gives no initialAmount. Nothing was changed. Give initialAmount: how many, or 0 to keep it out.");
  const ordered_json& amount = entry["initialAmount"];
  // The integer test must come first, since get() would quietly convert a fraction. 20 and 0 pass;
  // -1 is refused, and so is 20.0, which JSON holds as a floating number.
  if (!amount.is_number_integer() || amount.get<std::int64_t>() < 0)
    throw Refusal(label + ".initialAmount must be a whole number >= 0; got " + pyfmt::repr(amount) +
                  ". Nothing was changed.");
  std::optional<WsType> given;
  if (entry.contains("wsType")) {
    given = warehouse_wstypes::parse_wstype(entry["wsType"]);
    if (!given)
      throw Refusal(label + ".wsType must be four whole numbers, like [4, 4, 7, 7]; got " + pyfmt::repr(entry["wsType"]) +
                    ". A warehouse weapon is its number: an entry without a proper one stocks nothing. Nothing was "
                    "changed.");
  }
  WsType number{};
  if (auto d = dotted_key(key)) {
    number = *d;
  } else if (position_key(key)) {
    if (!given)
      throw Refusal(label + " has no wsType. A warehouse weapon is its number, and an entry without one stocks nothing. "
                            "Give the weapon by name, by its number as 'a.b.c.d', or with a wsType of four numbers. "
                            "Nothing was changed.");
    number = *given;
  } else {
    number = by_name(key, label);
  }
  // A wsType beside a name or dotted key is optional but must agree with it. For a position key
  // the two are the same value, so this cannot fire.
  if (given && *given != number)
    throw Refusal(label + " has wsType " + list_text(*given) + ", but " + pyfmt::repr(key) + " is " + dotted(number) +
                  ". Nothing was changed.");
  TableRef fields = Table::make();
  fields->set("initialAmount", Value(amount.get<std::int64_t>()));
  return {number, fields};
}

// Makes a whole new table and leaves `current` as it was, so a refusal at any point changes
// nothing. Callers write the result themselves once their own checks are done.
Built build(const Table* current, const ordered_json& weapons, std::optional<std::int64_t> others_amount,
            const std::string& remedy) {
  // The caller's entries, each resolved and checked before anything is built.
  std::vector<std::pair<WsType, TableRef>> caller;
  for (auto it = weapons.begin(); it != weapons.end(); ++it) {
    auto [ws, fields] = resolve(it.key(), it.value());
    // Two keys can mean one weapon, such as its name and its dotted number, so duplicates are
    // found by number after resolve() and not by key.
    for (const auto& [other, f] : caller)
      if (other == ws) {
        const std::string* n = name_of(ws);
        throw Refusal("weapons[" + pyfmt::repr(it.key()) + "] is " + dotted(ws) + (n ? " (" + *n + ")" : "") +
                      ", which another entry already gives. Nothing was changed.");
      }
    caller.emplace_back(ws, fields);
  }
  // The warehouse's own entries with a proper number, numeric keys first in numeric order; the first of equals.
  std::vector<const kestrix::Entry*> keys;
  if (current)
    for (const kestrix::Entry& e : *current) keys.push_back(&e);
  // Whole-number keys sort before all others, which compare equal and keep their order: 'b', 10, 2
  // becomes 2, 10, 'b'.
  std::stable_sort(keys.begin(), keys.end(), [](const kestrix::Entry* a, const kestrix::Entry* b) {
    const std::int64_t* x = a->key.if_integer();
    const std::int64_t* y = b->key.if_integer();
    if (x && y) return *x < *y;
    return x && !y;
  });
  std::vector<std::pair<WsType, const Table*>> own;
  for (const kestrix::Entry* e : keys) {
    const Table* t = e->value.table();
    if (!t) continue;
    const Value* ws = t->find("wsType");
    auto number = ws ? warehouse_wstypes::parse_wstype(*ws) : std::nullopt;
    if (!number) continue;
    if (std::none_of(own.begin(), own.end(), [&](auto& o) { return o.first == *number; })) own.emplace_back(*number, t);
  }
  const auto own_of = [&](const WsType& ws) -> const Table* {
    for (const auto& [n, t] : own)
      if (n == ws) return t;
    return nullptr;
  };
  const auto caller_of = [&](const WsType& ws) -> const Table* {
    for (const auto& [n, t] : caller)
      if (n == ws) return t.get();
    return nullptr;
  };
  // The amount for table weapons that neither side lists: the caller's if given, else 100 for a
  // warehouse with no list yet, else 0. The refusal below stops anything above 0, so a warehouse
  // with an empty list gets through only with others_amount 0.
  const std::int64_t rule_amount = others_amount ? *others_amount : own.empty() ? 100 : 0;
  std::int64_t by_rule = 0;
  for (const auto& w : data::WEAPONS())
    if (!own_of(w.wstype) && !caller_of(w.wstype)) ++by_rule;
  // Listing the weapons not named above 0 would stock the shipped few and claim the game's whole list.
  if (rule_amount > 0)
    throw Refusal("weapons: only " + known_share() + " weapons DCS " + data::DCS_VERSION() +
                  " lists in a warehouse are known here by number, so listing every weapon not named at " +
                  std::to_string(rule_amount) + " would stock those " + std::to_string(data::WEAPONS().size()) +
                  " and leave the other " + std::to_string(data::GAME_COUNT() - static_cast<std::int64_t>(data::WEAPONS().size())) +
                  " out of the warehouse. " + remedy + " Nothing was changed.");

  // The written order is the weapon table's, then the warehouse's own numbers outside it, then the
  // caller's new ones. listed() keeps a number held by both sides from being added twice.
  std::vector<WsType> order;
  for (const auto& w : data::WEAPONS()) order.push_back(w.wstype);
  auto listed = [&](const WsType& ws) { return std::find(order.begin(), order.end(), ws) != order.end(); };
  for (const auto& [n, t] : own)
    if (!listed(n)) order.push_back(n);
  std::vector<WsType> unknown_given;
  for (const auto& [n, t] : caller)
    if (!vocabulary().order.count(n)) {
      // Recorded even when the warehouse already carries the number, so the warning at the end
      // covers every number given from outside the table.
      unknown_given.push_back(n);
      if (!listed(n)) order.push_back(n);
    }

  Built out;
  out.table = Table::make();
  std::int64_t key = 1;
  for (const WsType& ws : order) {
    const Table* mine = own_of(ws);
    const Table* theirs = caller_of(ws);
    TableRef entry;
    // The caller's amount goes over the warehouse's own entry, whose other fields are kept. An own
    // entry not named keeps its amount unless others_amount is given. The dereference holds
    // because resolve() sets initialAmount in each table it returns.
    if (theirs) entry = written(mine, ws, theirs->find("initialAmount")->clone());
    else if (mine) entry = written(mine, ws, others_amount ? std::optional<Value>(Value(*others_amount)) : std::nullopt);
    else entry = written(nullptr, ws, Value(rule_amount));
    out.table->set(key++, Value(entry));
  }

  // Every caller's number has its place in the new table and duplicates were refused, so the
  // difference is the count of weapons not named.
  const std::int64_t unnamed = static_cast<std::int64_t>(out.table->size() - caller.size());
  // The second note can say the warehouse already listed weapons, because without others_amount an
  // empty list was refused above.
  if (others_amount && unnamed > 0) {
    out.notes.push_back("As you asked, the " + std::to_string(unnamed) + " weapons you did not name were listed at " +
                        std::to_string(*others_amount) + " each" +
                        (*others_amount == 0 ? ", so this warehouse holds only the weapons you named." : "."));
  } else if (!others_amount && by_rule > 0) {
    out.notes.push_back("This warehouse already listed its weapons, so, as the Mission Editor does, the " +
                        std::to_string(by_rule) + " weapons it did not list were listed at 0.");
  }
  if (by_rule > 0)
    out.notes.push_back("The weapons listed by number are the " + known_share() + " that DCS " + data::DCS_VERSION() +
                        " lists in a warehouse whose numbers are known here. Any other weapon, a mod's or one added "
                        "in a later DCS version among them, is given by its number, as 'a.b.c.d'.");
  if (!unknown_given.empty()) {
    std::string numbers;
    for (const WsType& ws : unknown_given) numbers += (numbers.empty() ? "" : ", ") + dotted(ws);
    out.warnings.push_back(numbers + (unknown_given.size() == 1 ? " is" : " are") + " not among the " + known_share() +
                           " weapons DCS " + data::DCS_VERSION() +
                           " lists in a warehouse whose numbers are known here. A weapon of the game's list, a mod's "
                           "weapon, or one added in a later DCS version, is right to give by number; any other number "
                           "stocks something that names no weapon, and DCS does not say so.");
  }
  return out;
}


}  // namespace wendral::tools::warehouse_weapons
