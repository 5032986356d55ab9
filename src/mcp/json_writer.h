// The JSON text of a value as the server writes it: the bytes of nlohmann's dump(indent, ' ', false,
// error_handler_t::replace), written in runs instead of character by character.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "mcp/json.h"

namespace mcp {

// Appends the text of `value` to `out`: compact when `indent` is negative, else indented by that many spaces.
void write_json(std::string& out, const json& value, int indent = -1);

// The text of `value`, as write_json writes it.
std::string json_text(const json& value, int indent = -1);

// The compact text of `value` in which `blocks`, an array within it, is written as the text blocks of the items
// of the array `items` (elsewhere in it or not), each {"type":"text","text":<the item's text indented by two>},
// followed by the blocks `blocks` holds: the bytes of the value with those blocks built as JSON at the front of
// `blocks`. With `one`, `items` is itself the one item whose block is written.
std::string json_text_with_blocks(const json& value, const json& blocks, const json& items, bool one = false);

// The compact text of `value` when it is at most `bound` bytes long; nothing for a longer one, whose bytes past
// the bound are counted and not kept. `size` is set to the length of the whole text either way.
std::optional<std::string> json_text_within(const json& value, std::size_t bound, std::size_t& size);
// json_text_with_blocks(), held to `bound` in the same way.
std::optional<std::string> json_text_with_blocks_within(const json& value, const json& blocks, const json& items,
                                                        std::size_t bound, std::size_t& size, bool one = false);

}  // namespace mcp
