// Names saved as dictionary keys: the keys handed out before a save, written into the saved table and the
// saved dictionary.
#include "wendral/mission/open/name_keys.h"

#include <charconv>
#include <map>
#include <set>

#include "kestrix/errors.h"
#include "kestrix/key_counter.h"
#include "kestrix/value_json.h"
#include "wendral/mission/open/sessions.h"

namespace wendral::name_keys {

using kestrix::Table;
using kestrix::TableRef;
using kestrix::Value;

namespace {

enum class Kind { group, unit, point };

const char* label_of(Kind kind) {
  switch (kind) {
    case Kind::group: return "GroupName";
    case Kind::unit: return "UnitName";
    case Kind::point: return "WptName";
  }
  return "";
}

// Every group of a mission table, its units and its waypoints, as f(node, kind, category), in the order of
// the sides, their countries, the categories and the lists: a group, then its units, then its waypoints.
template <typename F>
void each_named(const Table& mission, F&& f) {
  Table* sides = kestrix::child_table(&mission, "coalition");
  if (!sides) return;
  for (std::string_view side : kestrix::SIDES)
    if (Table* countries = kestrix::child_table(kestrix::child_table(sides, side), "country"))
      for (const kestrix::Entry& country : *countries)
        for (std::string_view category : kestrix::GROUP_CATEGORIES)
          if (Table* groups = kestrix::child_table(kestrix::child_table(country.value.table(), category), "group"))
            for (const kestrix::Entry& g : *groups) {
              Table* group = g.value.table();
              if (!group) continue;
              f(*group, Kind::group, category);
              if (Table* units = kestrix::child_table(group, "units"))
                for (const kestrix::Entry& u : *units)
                  if (Table* unit = u.value.table()) f(*unit, Kind::unit, category);
              if (Table* points = kestrix::child_table(kestrix::child_table(group, "route"), "points"))
                for (const kestrix::Entry& p : *points)
                  if (Table* point = p.value.table()) f(*point, Kind::point, category);
            }
}

// A node that stores its name as a key still, shown by the key's text (a group the opening passed over).
bool stores_key(const Table& node) {
  const Value* name = node.find("name");
  const auto& data = node.meta().data;
  return name && name->if_text() && data.is_object() && data.contains(kestrix::DICTIONARY_NAME) &&
         data[kestrix::DICTIONARY_NAME].value("key", std::string()) == *name->if_text();
}

// The text a node is named by: its `name`, the empty text for a waypoint without one; none for a node whose
// name is no text, or that stores a key still.
std::optional<std::string> named_text(const Table& node, Kind kind) {
  if (stores_key(node)) return std::nullopt;
  const Value* name = node.find("name");
  if (!name) return kind == Kind::point ? std::optional<std::string>(std::string()) : std::nullopt;
  if (const std::string* text = name->if_text()) return *text;
  return std::nullopt;
}

// The record a node keeps of its key, or null.
const nlohmann::ordered_json* record_of(const Table& node) {
  const auto& data = node.meta().data;
  if (!data.is_object()) return nullptr;
  auto it = data.find(SAVED_UNDER);
  if (it == data.end() || !it->is_object()) return nullptr;
  auto key = it->find("key");
  return key != it->end() && key->is_string() ? &*it : nullptr;
}

// The number a key ends in after its last "_" ("DictKey_GroupName_12": 12), if it ends in digits.
std::optional<std::int64_t> key_number(const std::string& key) {
  const std::size_t cut = key.rfind('_');
  if (cut == std::string::npos) return std::nullopt;
  const char* end = key.data() + key.size();
  std::int64_t n = 0;
  auto [stop, error] = std::from_chars(key.data() + cut + 1, end, n);
  if (error != std::errc() || stop != end || key[cut + 1] == '-' || key[cut + 1] == '+') return std::nullopt;
  return n;
}

}  // namespace

bool keyed_names(const kestrix::Mission& mission) {
  if (!mission.opened) return false;
  const std::optional<double> v = mission.version();
  return v && *v < 19;
}

bool statics_share_name(const kestrix::Mission& mission) { return keyed_names(mission); }

std::optional<std::string> key_of(const Table& node) {
  const nlohmann::ordered_json* record = record_of(node);
  if (!record) return std::nullopt;
  return (*record)["key"].get<std::string>();
}

void save_under(Table& node, const std::string& key, const std::string& text, nlohmann::ordered_json entries,
                std::int64_t nodes) {
  auto& data = node.meta().data;
  if (!data.is_object()) data = nlohmann::ordered_json::object();
  data[SAVED_UNDER] = {{"key", key}, {"text", text}, {"entries", std::move(entries)}, {"nodes", nodes}};
}

void forget(Table& node) {
  auto& data = node.meta().data;
  if (data.is_object()) data.erase(SAVED_UNDER);
}

std::optional<std::string> counter_at_keys(kestrix::Mission& mission) {
  kestrix::ArchiveStore& store = mission.archive;
  std::int64_t highest = store.max_dict_id;
  auto seen = [&](const std::string* key) {
    if (!key) return;
    if (auto n = kestrix::key_number(*key); n && *n > highest) highest = *n;
  };
  auto walk = [&](auto&& self, const Table& table) -> void {
    for (const kestrix::Entry& e : table) {
      seen(e.key.if_text());
      seen(e.value.if_text());
      if (const Table* inner = e.value.table()) self(self, *inner);
    }
  };
  walk(walk, *mission.mission);
  for (const auto& [name, value] : store.briefing) seen(value.if_text());
  for (const auto& [name, list] : store.pictures)
    for (const std::string& key : list) seen(&key);
  if (const std::set<std::int64_t> held = store.held_key_numbers(); !held.empty())
    highest = std::max(highest, *held.rbegin());
  if (highest == store.max_dict_id) return std::nullopt;
  const std::string was = std::to_string(store.max_dict_id);
  store.max_dict_id = highest;
  return "the key counter maxDictId " + was + " was raised to " + std::to_string(highest) +
         ", the highest number a key of the file holds, so that no new key takes a number a key already has";
}

namespace {

// The numbers a new key passes over: every number a held key uses, the nodes' keys among them.
std::set<std::int64_t> used_numbers(const kestrix::Mission& mission) {
  std::set<std::int64_t> used = mission.archive.held_key_numbers();
  each_named(*mission.mission, [&](Table& node, Kind, std::string_view) {
    if (auto key = key_of(node))
      if (auto n = key_number(*key)) used.insert(*n);
  });
  return used;
}

// The save's hand-out over the whole tree, as hand_out describes it, numbering from `numbering` (the mission's
// own store); without one nothing is changed and the keys it would number are only counted. Returns how many
// keys were (or would be) numbered.
std::int64_t hand_out_keys(const kestrix::Mission& mission, kestrix::ArchiveStore* numbering) {
  const bool count_only = !numbering;
  std::set<std::int64_t> used = count_only ? std::set<std::int64_t>() : used_numbers(mission);
  std::int64_t numbered = 0;
  // What the walk changed, so that a counter that can number no more leaves the mission as it was: the counter,
  // and each node's record before its first change.
  const std::int64_t counter = mission.archive.max_dict_id;
  std::vector<std::pair<Table*, std::optional<nlohmann::ordered_json>>> before;
  auto touch = [&](Table& node) {
    const nlohmann::ordered_json* record = record_of(node);
    before.emplace_back(&node, record ? std::optional(*record) : std::nullopt);
  };
  auto mint = [&](Table& node, Kind kind, const std::string& text) {
    ++numbered;
    // Counted only: a key no node can hold, one for each key the save would number.
    if (count_only) return "\n" + std::to_string(numbered);
    kestrix::ArchiveStore& store = *numbering;
    std::int64_t n = store.next_id();
    while (used.count(n)) n = store.next_id();
    used.insert(n);
    const std::string key = std::string("DictKey_") + label_of(kind) + "_" + std::to_string(n);
    nlohmann::ordered_json entries = nlohmann::ordered_json::array();
    for (const auto& [language, table] : store.dictionaries) entries.push_back({language, text});
    touch(node);
    save_under(node, key, text, std::move(entries), 1);
    return key;
  };
  // For each key met so far: how many nodes named it, and the first one's text.
  std::map<std::string, std::pair<std::int64_t, std::string>> met;
  // The group being walked: its node and key, when it keeps one, and its text.
  Table* group = nullptr;
  std::string group_key;
  std::optional<std::string> group_text;
  auto hand = [&](Table& node, Kind kind, std::string_view category) {
    std::optional<std::string> text = named_text(node, kind);
    if (kind == Kind::group) group = nullptr, group_text = text;
    if (!text) return;
    if (const nlohmann::ordered_json* record = record_of(node)) {
      const std::string key = (*record)["key"].get<std::string>();
      auto& [count, first] = met[key];
      if (++count == 1) first = *text;
      if (count <= record->value("nodes", std::int64_t{1}) && first == *text) {
        if (kind == Kind::group) group = &node, group_key = key;
        return;
      }
      --count;
      if (!count_only) {
        touch(node);
        forget(node);
      }
    }
    // A static's route point keeps its inline name, as the editor wrote it.
    if (kind == Kind::point && category == "static") return;
    // A static's unit is named as its group, under the group's key.
    if (kind == Kind::unit && category == "static" && group && group_text == text) {
      ++met[group_key].first;
      if (count_only) return;
      touch(*group);
      touch(node);
      nlohmann::ordered_json& shared = group->meta().data[SAVED_UNDER];
      shared["nodes"] = shared.value("nodes", std::int64_t{1}) + 1;
      save_under(node, shared["key"].get<std::string>(), shared["text"].get<std::string>(), shared["entries"],
                 shared["nodes"].get<std::int64_t>());
      return;
    }
    const std::string key = mint(node, kind, *text);
    met[key] = {1, *text};
    if (kind == Kind::group) group = &node, group_key = key;
  };
  try {
    each_named(*mission.mission, hand);
  } catch (...) {
    for (auto it = before.rbegin(); it != before.rend(); ++it) {
      if (it->second) it->first->meta().data[SAVED_UNDER] = *it->second;
      else forget(*it->first);
    }
    if (numbering) numbering->max_dict_id = counter;
    throw;
  }
  return numbered;
}

}  // namespace

void hand_out(kestrix::Mission& mission) {
  if (!keyed_names(mission)) return;
  // Refused before anything changes, naming the counter as it stands.
  kestrix::refuse_past_top(mission.archive, hand_out_keys(mission, nullptr), used_numbers(mission));
  hand_out_keys(mission, &mission.archive);
}

std::int64_t new_group_keys(const kestrix::Mission& mission, const Table& group, std::string_view category) {
  if (!keyed_names(mission)) return 0;
  const bool statics = category == "static";
  auto text_of = [](const Table& node, Kind kind) -> std::optional<std::string> {
    const Value* name = node.find("name");
    if (!name) return kind == Kind::point ? std::optional<std::string>(std::string()) : std::nullopt;
    if (const std::string* text = name->if_text()) return *text;
    return std::nullopt;
  };
  const std::optional<std::string> named = text_of(group, Kind::group);
  std::int64_t keys = named ? 1 : 0;
  if (const Table* units = kestrix::child_table(&group, "units"))
    for (const kestrix::Entry& u : *units)
      if (const Table* unit = u.value.table())
        if (auto text = text_of(*unit, Kind::unit); text && !(statics && named && text == named)) ++keys;
  if (!statics)
    if (const Table* points = kestrix::child_table(kestrix::child_table(&group, "route"), "points"))
      for (const kestrix::Entry& p : *points)
        if (const Table* point = p.value.table(); point && text_of(*point, Kind::point)) ++keys;
  return keys;
}

void refuse_past_top(const kestrix::Mission& mission, std::int64_t more, std::string_view nothing) {
  const std::int64_t wanted = more + (keyed_names(mission) ? hand_out_keys(mission, nullptr) : 0);
  // Nothing to number: the walk for the numbers held keys use is not made (most files keep their names inline).
  if (wanted <= 0) return;
  try {
    kestrix::refuse_past_top(mission.archive, wanted, used_numbers(mission));
  } catch (const kestrix::CounterExhausted& e) {
    throw BadValue(e.counter + " " + std::string(nothing));
  }
}

void write(model_rules::SaveContext& ctx) {
  if (!keyed_names(ctx.mission)) return;
  each_named(ctx.table, [](Table& node, Kind kind, std::string_view) {
    std::optional<std::string> key = key_of(node);
    std::optional<std::string> text = key ? named_text(node, kind) : std::nullopt;
    if (!text) return;
    node.set("name", Value(*key));
    // The copy is shown by its text, as the held node is.
    auto& data = node.meta().data;
    data[kestrix::DICTIONARY_NAME] = {{"key", *key}, {"text", *text}};
  });
}

kestrix::OrderedMap<TableRef> saved_dictionaries(const kestrix::Mission& mission) {
  kestrix::OrderedMap<TableRef> out = mission.archive.dictionaries;
  if (!keyed_names(mission)) return out;
  // Each key the tree names, with its record and the first naming node's text.
  std::map<std::string, std::pair<const nlohmann::ordered_json*, std::string>> named;
  each_named(*mission.mission, [&](Table& node, Kind kind, std::string_view) {
    if (const nlohmann::ordered_json* record = record_of(node))
      if (auto text = named_text(node, kind)) named.emplace((*record)["key"].get<std::string>(), std::make_pair(record, *text));
  });
  std::set<std::string> copied;
  auto table = [&](const std::string& language) -> Table& {
    TableRef& t = out[language];
    if (!t) t = Table::make();
    else if (!copied.count(language)) t = t->clone();
    copied.insert(language);
    return *t;
  };
  for (const auto& [key, held] : named) {
    const auto& [record, text] = held;
    static const nlohmann::ordered_json NONE = nlohmann::ordered_json::array();
    const auto found = record->find("entries");
    const nlohmann::ordered_json& entries = found != record->end() ? *found : NONE;
    // While the text is the one read, the file's own entries; after a rename, the new text wherever the key was.
    const bool read = record->value("text", std::string()) == text;
    // Names are read from DEFAULT alone: a changed or new name's text is always written there.
    if (!read) table(std::string(kestrix::DEFAULT_LANGUAGE)).set(key, Value(text));
    if (entries.is_array())
      for (const auto& entry : entries)
        if (entry.is_array() && entry.size() == 2 && entry[0].is_string())
          table(entry[0].get<std::string>()).set(key, read ? kestrix::value_of_json(entry[1]) : Value(text));
  }
  return out;
}

}  // namespace wendral::name_keys
