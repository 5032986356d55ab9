// Readers of the Mission Editor's Lua source: comment removal, one value at a position, integer enums, call arguments.
#pragma once

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

namespace wendral::dcs_task_filter {

using Json = nlohmann::ordered_json;

// A string whose closing quote is missing: the one failure of the value reader.
struct LuaReadError : std::runtime_error {
  LuaReadError(const std::string& text, const char* where) : std::runtime_error(text), where(where) {}
  const char* where;  // the opening quote, inside the text that was read
};

// Text decoded as UTF-8, each ill-formed sequence replaced by U+FFFD.
std::string utf8_replace(std::string_view bytes);

// The Lua source with every comment removed; every removed comment leaves its line feeds behind.
std::string strip_lua_comments(std::string_view src);

// The span of the table opening at text[open] ('{'): one past its closing brace, counting every
// brace; text.size() when it never closes.
std::size_t brace_span_end(std::string_view text, std::size_t open);
// The same, but nothing when the table never closes.
std::optional<std::size_t> brace_close(std::string_view text, std::size_t open);

// Markers for names the reader cannot resolve by itself.
Json enum_marker(std::string_view table, std::string_view member);  // {"__enum__": table, "name": member}
Json ref_marker(std::string_view word);                             // {"__ref__": word}
// The marker's parts, or nothing when the value is not such a marker (exact key sets).
std::optional<std::pair<std::string, std::string>> as_enum_marker(const Json& v);
std::optional<std::string> as_ref_marker(const Json& v);

// One value read at byte position i: a list or map for a table, text, boolean, integer, real,
// marker, or null; and the position where reading continues (beyond the end for an unclosed table).
// Strings end at the next unescaped quote of their kind; the text between is kept verbatim.
// Throws LuaReadError for a string that never closes. Nested tables are read without recursion.
std::pair<Json, std::size_t> lua_value(std::string_view text, std::size_t i);

// The integer constants of "local NAME = { ... }" (a map name -> integer, in file order), empty
// when there is no such table. name must be a plain identifier.
Json lua_enum(std::string_view text, std::string_view name);

// The raw source of argument n (from 0) of the first call in chunk, or nothing.
std::optional<std::string_view> nth_call_arg(std::string_view chunk, std::size_t n);

// The value of the table "local NAME = { ... }" as lua_value reads it, or nothing.
std::optional<Json> named_table(std::string_view text, std::string_view name);

}  // namespace wendral::dcs_task_filter
