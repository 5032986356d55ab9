// Argument tops that depend on the airframe: the fuel and countermeasure limits of the editor's payload panel.
#include <algorithm>
#include <cmath>
#include <functional>

#include "wendral/gamedata/ed_aircraft_types.h"
#include "wendral/text/pystr.h"
#include "wendral/gamedata/snapshot.h"
#include "wendral/boundary/tool_kinds.h"

namespace wendral::tool_kinds {
namespace {

// Finds the upper limit of a tool argument that varies with the aircraft type, and holds a given
// value to it. A table ties a tool and argument name to a function from unit type to an optional
// number. airframe_top looks up the row and runs that function, check_airframe puts the result in
// place of the argument's general top, and airframe_tops_not_held lists the types without one. An
// empty result means no limit is known, and check_airframe then returns the value as it came.
constexpr const char* kME = "MissionEditor/modules/";

using TopFunction = std::function<std::optional<double>(std::string_view unit_type)>;

struct AirframeTop {
  std::string tool;
  std::string name;
  TopFunction top;
  std::string source;
};

// A record that is no object, an absent key and a null value all give nullptr. The pointer aims
// into `record`, so it must not outlive it.
const json* field(const json& record, std::string_view key) {
  if (!record.is_object()) return nullptr;
  auto it = record.find(std::string(key));
  if (it == record.end() || it->is_null()) return nullptr;
  return &*it;
}

// The maximum internal fuel of a type, from the shipped fuel table; nothing while the table holds no row.
std::optional<double> fuel_top(std::string_view unit_type) {
  const json& doc = snapshot::document("ed_fuel_data");
  const json* table = field(doc, "FUEL");
  if (!table || !table->is_object()) return std::nullopt;
  const json* row = field(*table, unit_type);
  if (!row) return std::nullopt;
  const json* max = field(*row, "max");
  if (!max || !max->is_number()) return std::nullopt;
  return max->get<double>();
}

// What the dispensers hold of one cartridge kind: the type's charge total over the cartridge's charge size.
TopFunction countermeasure_top(std::string which) {
  // `which` is captured by value because the function is kept in the static table long after this
  // call has returned.
  return [which](std::string_view unit_type) -> std::optional<double> {
    // Two fields of the type's row, read together.
    const std::string size_key = which + "_charge_size";
    std::optional<std::vector<json>> values = ed_aircraft_types::fields(unit_type, {"charge_total", size_key});
    if (!values) return std::nullopt;
    const json& total = (*values)[0];
    const json& size = (*values)[1];
    if (!total.is_number() || !size.is_number()) return std::nullopt;
    // A size of 0 would divide by zero, and a total of 0 counts as no limit known, not as a top of
    // 0. A total of 120 with a size of 2 gives 60.
    if (total.get<double>() == 0 || size.get<double>() == 0) return std::nullopt;
    return total.get<double>() / size.get<double>();
  };
}

const std::vector<AirframeTop>& AIRFRAME_TOPS() {
  // Built once and never changed, so the pointers entry() hands out stay valid.
  static const std::vector<AirframeTop> tops = {
      {"modify_unit", "fuel", fuel_top, std::string("ED: ") + kME + "me_payload.lua:168-171, :429-448 (MaxFuelWeight)"},
      {"modify_unit", "chaff", countermeasure_top("chaff"),
       std::string("ED: ") + kME + "me_payload.lua:475-486 (SingleChargeTotal / chaff.chargeSz)"},
      {"modify_unit", "flare", countermeasure_top("flare"),
       std::string("ED: ") + kME + "me_payload.lua:475-491 (SingleChargeTotal / flare.chargeSz)"},
  };
  return tops;
}

const AirframeTop* entry(std::string_view tool, std::string_view name) {
  for (const auto& e : AIRFRAME_TOPS())
    if (e.tool == tool && e.name == name) return &e;
  return nullptr;
}

}  // namespace

std::optional<json> airframe_top(std::string_view tool, std::string_view name, std::string_view unit_type) {
  const AirframeTop* e = entry(tool, name);
  if (!e || unit_type.empty()) return std::nullopt;
  std::optional<double> hi = e->top(unit_type);
  if (!hi) return std::nullopt;
  // A whole result becomes an integer, so 60.0 turns into 60 while 62.5 stays a double. The bound
  // lies just under 2^53, which keeps the cast exact.
  if (std::isfinite(*hi) && std::floor(*hi) == *hi && std::fabs(*hi) < 9.0e15) return json(static_cast<std::int64_t>(*hi));
  return json(*hi);
}

std::vector<std::string> airframe_tops_not_held(std::string_view tool, std::string_view name) {
  std::vector<std::string> ids;
  for (std::string& id : ed_aircraft_types::ids())
    if (!airframe_top(tool, name, id)) ids.push_back(std::move(id));
  // Ids that differ only in case keep the order ids() gave them.
  std::stable_sort(ids.begin(), ids.end(),
                   [](const std::string& a, const std::string& b) { return pystr::lower(a) < pystr::lower(b); });
  return ids;
}

json check_airframe(std::string_view tool, std::string_view name, const json& value, std::string_view unit_type,
                    std::string_view end) {
  std::optional<json> hi = airframe_top(tool, name, unit_type);
  if (value.is_null() || !hi) return value;
  const ToolRows* rows = tool_rows(tool);
  const Arg* base = nullptr;
  if (rows)
    for (const auto& [path, arg] : *rows)
      if (path == name) base = &arg;
  if (!base) return value;
  // Only the top is replaced; the lower bound and the unit stay the argument's own.
  Kind kind = param_kinds::make_kind(base->kind.kind, base->kind.lo, hi);
  kind.unit = base->kind.unit;
  // entry() cannot give nullptr here, since airframe_top found the same row above.
  kind.ed = entry(tool, name)->source;
  kind.whose = "the Mission Editor's range for the " + std::string(unit_type);
  return kind.check(name, value, std::string(end));
}

}  // namespace wendral::tool_kinds
