// Snapshot tables: game data taken from one version of the game, shipped as data/<module>.json.
#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace wendral::snapshot {

// The version stamps every snapshot table carries beside its data.
struct Stamps {
  std::string built;
  std::string dcs_version;
  std::optional<std::string> export_dcs_version;
  std::optional<std::string> source;
};

// The whole decoded document of data/<module>.json, parsed on first use and kept for the process.
// Throws std::runtime_error when the module was not shipped or does not parse (a build defect).
const nlohmann::ordered_json& document(std::string_view module);

// The stamps of a module's document.
Stamps stamps(std::string_view module);

// One literal constant of a module (e.g. "TYPES"); throws std::runtime_error when it is absent.
const nlohmann::ordered_json& literal(std::string_view module, std::string_view name);

// One member of a constant that is an object, or null when it has none: from the constant once it is read
// whole (or its document parsed), else parsed alone, once. Throws as literal() does.
const nlohmann::ordered_json* literal_member(std::string_view module, std::string_view name, std::string_view key);

// One element of a constant that is an array, or null past its end (or when it is no array): from the constant
// once it is read whole (or its document parsed), else parsed alone, once. Throws as literal() does.
const nlohmann::ordered_json* literal_element(std::string_view module, std::string_view name, std::size_t position);

// A packed constant unpacked: the text under "_NAME" of the module, unpacked on the first call.
// The same process-wide value is returned on every later call, so rows added to it are seen by
// every reader.
nlohmann::ordered_json& packed(std::string_view module, std::string_view name);

// One member of a packed constant that is an object (e.g. one aircraft's row of a table keyed by type id),
// or null when it has none. Reads the member from the process-wide value once packed() has unpacked it (rows
// added to it included); before that, parses only that member's text, once, inflating the table only as far
// as that member, so a caller that needs one row does not pay for the whole table. Throws as packed() does.
const nlohmann::ordered_json* packed_member(std::string_view module, std::string_view name, std::string_view key);

// The compact JSON text of each element of a packed constant that is an array, in order, unparsed (the text is
// kept for the process), while packed() has not unpacked it whole; null once it has (rows may have been added
// to the whole value since) or when the text is not an array this reads. Throws as packed() does.
const std::vector<std::string_view>* packed_elements(std::string_view module, std::string_view name);

// The unparsed JSON text of one member of an object's JSON text, or nothing when it has no such member; throws
// std::runtime_error when the text is not one object.
std::optional<std::string_view> member_text(std::string_view object_text, std::string_view key);
// The texts of several members, as member_text gives each, in one walk of the object.
std::vector<std::optional<std::string_view>> member_texts(std::string_view object_text,
                                                          std::initializer_list<std::string_view> keys);

// A JSON text's value as json::parse gives it (a repeated key keeps its first place and its last value), built
// without copying an object's members as it grows. Throws as json::parse does.
nlohmann::ordered_json parse(std::string_view text);

// Base64 text of zlib data of UTF-8 JSON text, back to the JSON value. Throws std::runtime_error
// when the text does not decode, inflate or parse.
nlohmann::ordered_json unpack(std::string_view text);

// The packed form of a value: compact JSON with sorted keys and ASCII only, zlib-compressed,
// in Base64.
std::string pack(const nlohmann::ordered_json& value);

}  // namespace wendral::snapshot
