// What the report's checks and renderers share inside the report module.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "kestrix/value.h"

namespace wendral::tools::report {

// A table's quoted form: "{k: v, ...}" in entry order.
std::string table_repr(const kestrix::Table& t);
bool is_blank(const std::string& s);
std::string strip(const std::string& s);
// A stored reference read as a whole number: a number cut toward zero, a text of decimal digits with blanks
// around and one sign; none for anything else.
std::optional<std::int64_t> read_id(const kestrix::Value* v);
// A text that, blanks and leading minus signs set aside, is no run of digits: a name where an id belongs.
bool stored_as_name(const kestrix::Value* v);
// Absent, nil or the empty text.
bool absent_ref(const kestrix::Value* v);

}  // namespace wendral::tools::report
