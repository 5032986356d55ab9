// The walk for numbers that are not finite, over the groups and units of a mission table.
#include "wendral/mission/open/finite_values.h"

#include <cmath>

#include "kestrix/mission.h"
#include "wendral/text/pyfmt.h"

namespace wendral::finite_values {

using kestrix::Table;
using kestrix::Value;

namespace {

// Deeper than any table a mission holds; a table inside itself ends here.
constexpr int kMaxDepth = 64;

// The dotted key and the value of the first number under the table that is not finite, keys in table order.
std::optional<std::pair<std::string, double>> first_in(const Table& t, const char* skipped, int depth) {
  if (depth > kMaxDepth) return std::nullopt;
  for (const kestrix::Entry& e : t) {
    const std::string key = e.key.text_form();
    if (skipped && key == skipped) continue;
    if (const double* d = e.value.if_real(); d && !std::isfinite(*d)) return std::pair{key, *d};
    if (const Table* inner = e.value.table())
      if (auto found = first_in(*inner, nullptr, depth + 1)) return std::pair{key + "." + found->first, found->second};
  }
  return std::nullopt;
}

}  // namespace

std::string Place::described() const {
  const std::string where = unit ? "the unit " + pyfmt::repr(*unit) + " of the group " + pyfmt::repr(group)
                                 : "the group " + pyfmt::repr(group);
  return where + " holds " + field + " = " + pyfmt::repr(value);
}

std::vector<Place> non_finite(const Table& mission_table) {
  std::vector<Place> out;
  const Table* sides = kestrix::child_table(&mission_table, "coalition");
  if (!sides) return out;
  for (const kestrix::Entry& side : *sides) {
    const Table* countries = kestrix::child_table(side.value.table(), "country");
    if (!countries) continue;
    for (const kestrix::Entry& country : *countries)
      for (std::string_view category : kestrix::GROUP_CATEGORIES) {
        const Table* list = kestrix::child_table(kestrix::child_table(country.value.table(), category), "group");
        if (!list) continue;
        for (const kestrix::Entry& g : *list) {
          const Table* group = g.value.table();
          if (!group) continue;
          const std::string name = kestrix::shown_name(*group).value_or("");
          if (const Table* units = kestrix::child_table(group, "units"))
            for (const kestrix::Entry& u : *units)
              if (const Table* unit = u.value.table())
                if (auto found = first_in(*unit, nullptr, 0))
                  out.push_back(Place{name, kestrix::shown_name(*unit).value_or(""), found->first, found->second});
          if (auto found = first_in(*group, "units", 0))
            out.push_back(Place{name, std::nullopt, found->first, found->second});
        }
      }
  }
  return out;
}

}  // namespace wendral::finite_values
