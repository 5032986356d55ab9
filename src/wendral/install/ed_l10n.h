// The editor's translations of "default": what an editor in another language writes for it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace wendral::ed_l10n {

inline constexpr std::string_view DEFAULT = "default";

// Translation text -> the catalogues giving it (install-relative, "/" separators), in catalogue
// order; read from the install once and kept until the install path changes.
const nlohmann::ordered_json& default_translations();

// True for "default" itself and for any of its translations; false for anything else.
bool is_default(std::string_view text);
bool is_default_value(const nlohmann::ordered_json& value);  // any value: only a text can be

// Forgets the table; the next question reads the install again.
void reset_cache();

// Every catalogue below the install: the editor's own, then the aircraft, then the tech plug-ins'.
std::vector<std::string> catalogues(const std::string& install);

}  // namespace wendral::ed_l10n
