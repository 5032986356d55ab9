// How a raw path's refusal repeats what the call gave and lists the keys of a table: a path of megabytes by its start,
// a table of thousands of keys by their count and the few nearest the one asked for, so that a refusal stays short.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "kestrix/value.h"

namespace wendral::tools::raw {

// A text a refusal repeats of what the call gave (a path, a key of it): quoted, and cut as a long value is.
std::string said(const std::string& text);
// A key as a listing shows it: a number's digits, a text quoted.
std::string key_shown(const kestrix::Key& k);
// Texts each quoted and joined into a list.
std::string text_list(const std::vector<std::string>& texts);
// The whole-number keys of a table (ascending) as a refusal lists them: all of a few; of many their count and the
// few nearest `to` (the highest when none is given).
std::string integer_keys_listed(const std::vector<std::int64_t>& keys, std::optional<std::int64_t> to);
// The keys of a table as a refusal lists them, each as key_shown gives it: all of a few, sorted; of many their count
// and the few whose text is likest the one asked for.
std::string keys_listed(const kestrix::Table& t, const std::string& asked);

}  // namespace wendral::tools::raw
