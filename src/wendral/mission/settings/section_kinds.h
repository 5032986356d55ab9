// The kinds the mission model gives the values of its weather, enforced options and ground control sections.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "kestrix/value.h"

namespace wendral::section_kinds {

// The section table the model keeps of `given`, as a loader keeps a file's section: a value equal to the one
// `held` has at the same place stays as it is; a key the model does not know is left out; a value of another
// kind than the model gives its key, or below its least value, is refused with a kestrix::ValueError naming
// its place. `held` may be null (the section had no table).
kestrix::Value kept(std::string_view section, const kestrix::Value& given, const kestrix::Value* held);

// Whether the model knows the place `keys` names under the section (each key a step down from the section table),
// so that `kept` may keep a value written there: false when a step is a key the model's table of its own keys does
// not know (a whole-number key, or a text it does not name). A step into a value the model holds whole (a table of
// any keys, or a leaf) knows every place below it.
bool knows(std::string_view section, const std::vector<kestrix::Key>& keys);

}  // namespace wendral::section_kinds
