// What the report's checks and renderers share inside the report module.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "kestrix/value.h"
#include "wendral/mission/open/references.h"

namespace wendral::tools::report {

// A table's quoted form: "{k: v, ...}" in entry order.
std::string table_repr(const kestrix::Table& t);
bool is_blank(const std::string& s);
// The readers of a stored reference that the rule reader shares: read as a whole number, stored as a name, absent.
using references::absent_ref;
using references::read_id;
using references::stored_as_name;

}  // namespace wendral::tools::report
