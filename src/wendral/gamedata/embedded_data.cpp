// Lookup of the data tables compiled into the executable.
#include "wendral/gamedata/embedded_data.h"

namespace wendral::embedded {

std::optional<std::string_view> find(std::string_view name) {
  for (const File& f : files()) {
    if (f.name == name) return f.bytes;
  }
  return std::nullopt;
}

}  // namespace wendral::embedded
