// The names of a file that stores them as dictionary keys (below version 19): the held tree names its groups,
// units and waypoints by their texts, each node remembering the key its name is saved under, and a save
// writes the keys back with their texts in the dictionary, as that version of the editor wrote them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "kestrix/mission.h"
#include "wendral/mission/open/model_rules.h"

namespace wendral::name_keys {

// The metadata key under which a node keeps the dictionary key its name is saved under, with what the file's
// dictionaries held under it: {"key": the key, "text": the text the tree took for it, "entries": [[language,
// value], ...] in the store's language order, "nodes": how many nodes the key named}.
inline constexpr const char* SAVED_UNDER = "name_saved_under";

// Whether the mission's file stores its group, unit and waypoint names as dictionary keys: a mission read
// from a file whose version is a number below 19.
bool keyed_names(const kestrix::Mission& mission);

// Whether a static group and its one unit share one name in the mission's file, under one key: in a file of
// keyed names, as the editor wrote them (a newer file names the unit as the group with "-1" appended).
bool statics_share_name(const kestrix::Mission& mission);

// The key the node's name is saved under, if it keeps one.
std::optional<std::string> key_of(const kestrix::Table& node);
// Has the node's name saved under `key`, which the dictionaries held as `entries` ([[language, value], ...])
// and the tree reads as `text`, naming `nodes` nodes.
void save_under(kestrix::Table& node, const std::string& key, const std::string& text, nlohmann::ordered_json entries,
                std::int64_t nodes);
// The node's name no longer stands for the key it was read with (a copy of the node, say).
void forget(kestrix::Table& node);

// At open, before anything is numbered: a counter below the number of a key the file holds (a text or
// resource key anywhere in the mission table, its briefing texts and pictures, or any language's tables) is
// raised to that number, so that no key numbered later takes a number a held key has. Returns the sentence
// saying so; none when the counter stood at or above every key.
std::optional<std::string> counter_at_keys(kestrix::Mission& mission);

// Before a save: every group and unit, and every waypoint of a moving group, that keeps no key of its own
// takes a new one from the counter ("DictKey_GroupName_<n>", "DictKey_UnitName_<n>", "DictKey_WptName_<n>"),
// in every language with its text; a static's unit named as its group shares the group's key. A node whose key
// names more nodes than it did, or another text than the first node naming it, takes a new key too. Throws
// kestrix::CounterExhausted, the mission as it was, when the counter can number no more keys.
void hand_out(kestrix::Mission& mission);

// The keys a group built for the mission (not in it yet) takes at the next save: its name, its units' and, for a
// moving group, its waypoints', each a key of its own, a static's unit named as its group sharing the group's.
// None in a file that keeps its names inline.
std::int64_t new_group_keys(const kestrix::Mission& mission, const kestrix::Table& group, std::string_view category);

// At a call, before anything changes: refuses (BadValue, the sentence ending with `nothing`, "Nothing was
// built." say) when the counter as it stands cannot number the keys the next save hands out for the mission
// as it is together with `more` keys the call adds (its new names' keys and the texts it numbers at once).
void refuse_past_top(const kestrix::Mission& mission, std::int64_t more, std::string_view nothing);

// The save's last step on the copy of the mission table being written: each node that keeps a key stores the
// key as its name (the text stays the name the node shows).
void write(model_rules::SaveContext& ctx);

// The dictionary tables a save writes: the store's, and each key a node names with its text: the file's own
// entries while the text is the one read, else the node's text in every language the key was held in.
kestrix::OrderedMap<kestrix::TableRef> saved_dictionaries(const kestrix::Mission& mission);

}  // namespace wendral::name_keys
