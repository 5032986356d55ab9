// The one way a tool changes a key of a table the mission holds: a key the file lacked stays absent while it
// holds the value the reader gives an absent key, as the Mission Editor leaves out what holds no value.
#pragma once

#include <string_view>

#include "kestrix/value.h"

namespace kestrix {

// The value comparison the policy uses: numbers by value whatever their kind (false as 0, true as 1), text
// character for character, tables entry for entry; nil equals only nil.
bool same_value(const Value& a, const Value& b);

// Sets `key` of `node` to `value`. On a table read from a file that lacked the key, the key stays absent while
// `value` is the same as `reader_default` (what a reader of the table takes for the absent key), and is taken
// out again when a later change sets it back to that value; any other value is written. A table a tool built,
// and a key marked written, are always written.
void set_field(Table& node, std::string_view key, Value value, const Value& reader_default);

// Marks a key as written by an editor action: from now on it is written whatever its value.
void mark_written(Table& node, std::string_view key);
// Whether the key was marked written.
bool written(const Table& node, std::string_view key);
// Whether the node came from a file that lacked the key (absent now, or added by a tool since).
bool file_lacked(const Table& node, std::string_view key);

}  // namespace kestrix
