// The data tables under data/, compiled into the executable; looked up by their path below data/.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

namespace wendral::embedded {

struct File {
  std::string_view name;   // path below data/, with '/' separators
  std::string_view bytes;  // the file's bytes, exactly as shipped
};

// Every embedded file, in the order the build listed them.
const std::vector<File>& files();

// The bytes of one embedded file, or nothing when no such file was shipped.
std::optional<std::string_view> find(std::string_view name);

// The "DCS_VERSION" text at the top of an embedded JSON table, read when the build embedded it; nothing
// for a file not shipped, no JSON object, or without that text.
std::optional<std::string_view> dcs_version_stamp(std::string_view name);

}  // namespace wendral::embedded
