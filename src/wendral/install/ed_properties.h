// What the installed game's aircraft declarations under CoreMods say, read as text and never run:
// declared property defaults, gun-belt lists and forced pylons; and the gun-belt lookup over the
// shipped belt table. Answers are remembered per type and dropped when the install changes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "kestrix/aircraft_types.h"
#include "kestrix/value.h"

namespace wendral::ed_properties {

using json = nlohmann::ordered_json;

// One declaration file: its path and its text (UTF-8, invalid bytes as U+FFFD, line ends as "\n"),
// with the text's length in characters (code points).
struct LuaFile {
  std::string path;
  std::string text;
  std::size_t chars = 0;
};

// The CoreMods Lua files whose text holds AddPropAircraft, and all of them; read once, remembered.
const std::vector<LuaFile>& _lua_files();
const std::vector<LuaFile>& _lua_files_any();
// The order the files are read in: std::filesystem::path's, on the text of paths listed below one folder.
bool _path_less(std::string_view a, std::string_view b);
// Puts paths listed below one folder in _path_less order.
void _sort_paths(std::vector<std::filesystem::path>& paths);
// The airframe's file among `files`: those naming the type in double quotes and holding `marker`, the
// longest text winning (the first among equals); nothing without a candidate or for an empty id.
const LuaFile* airframe_file(std::string_view type_id, const std::vector<LuaFile>& files, std::string_view marker);
// Brace scanners over byte positions (braces are single bytes, so byte and character scans agree).
long _closing_brace(std::string_view text, long i);
long _enclosing_brace(std::string_view text, long i);
// Drops every remembered list and answer.
void clear_cache();

// The window of an airframe's declarations, in characters, where the declaration's own table cannot be bounded.
inline constexpr std::size_t _BLOCK_SPAN = 24000;

// A declared default: true, false, an integer, a decimal number or the empty text.
// (readable, value): the value is nil when the text is not a readable literal.
std::pair<bool, kestrix::Value> _literal(std::string_view text);
// The declared defaults found in a block of declarations, property id to value, in first-met order.
std::vector<std::pair<std::string, kestrix::Value>> _parse_block(std::string_view block);
// The declarations of `type_id`'s own AddPropAircraft table in its file (see the .cpp for how the
// table is found); remembered per type.
const std::vector<std::pair<std::string, kestrix::Value>>& declared_defaults(std::string_view type_id);
// Property id to (the type's default, the declared default) where the two differ.
std::vector<std::pair<std::string, std::pair<kestrix::Value, kestrix::Value>>> corrections_for(
    const kestrix::FlyingType& type);

// The gun-belt list the type's file declares: {"names": [...], "default": n or null}, or an empty object.
const json& ammo_types(std::string_view type_id);
// Property id to property value (text) to pylon number to CLSID, as the type's file declares them.
// Pylon number to CLSID, in file order.
using Pylons = std::vector<std::pair<std::int64_t, std::string>>;
using ForcedRules = std::vector<std::pair<std::string, std::vector<std::pair<std::string, Pylons>>>>;
const ForcedRules& forced_pylon_rules(std::string_view type_id);
// The pylons the game forces for a unit's aircraft property values (property id to value).
Pylons forced_pylons(std::string_view type_id, const kestrix::Table* addprops);

// The belt names of a type and its default index: the shipped table's row; nothing for a type the
// catalogue lists without a row; else the names the installed files declare, with no default.
struct GunBelts {
  std::vector<std::string> names;
  std::optional<std::int64_t> default_index;
};
GunBelts gun_belts(std::string_view type_id);

}  // namespace wendral::ed_properties
