// The kinds the mission model gives the values of its weather, enforced options and ground control sections.
#pragma once

#include <string>
#include <string_view>

#include "kestrix/value.h"

namespace wendral::section_kinds {

// The section table the model keeps of `given`, as a loader keeps a file's section: a value equal to the one
// `held` has at the same place stays as it is; a key the model does not know is left out; a value of another
// kind than the model gives its key, or below its least value, is refused with a kestrix::ValueError naming
// its place. `held` may be null (the section had no table).
kestrix::Value kept(std::string_view section, const kestrix::Value& given, const kestrix::Value* held);

}  // namespace wendral::section_kinds
