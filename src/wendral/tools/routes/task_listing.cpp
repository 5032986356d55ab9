/*
 * Turns stored waypoint tasks into JSON: a listing of each task on a waypoint, a readable type
 * name for one task, and a copy for replies. Tables are first converted to JSON, and small lookup
 * helpers then walk it, so a missing or wrongly shaped level reads as empty instead of throwing.
 * Option names in the listing come from one process-wide map filled on first use, while the
 * readable type reads the name-to-number table afresh on each call. Task editing relies on the
 * readable type and the copy.
 */
#include "wendral/tools/routes/task_listing.h"

#include <cmath>
#include <exception>
#include <limits>
#include <memory>
#include <stdexcept>

#include "kestrix/value_json.h"
#include "wendral/install/dcs_paths.h"
#include "wendral/install/dcs_task_filter.h"
#include "wendral/routes/waypoint_refs.h"
#include "wendral/tasks/ed_actions.h"
#include "wendral/text/pyfmt.h"

namespace wendral::tools::task_listing {

namespace {

// What a Python reader takes for "nothing": null, false, zero, the empty text, list or mapping.
bool falsy(const json& v) {
  if (v.is_null()) return true;
  if (v.is_boolean()) return !v.get<bool>();
  // An unsigned value above the signed range wraps to a negative number, never to zero, so the
  // test still holds.
  if (v.is_number_integer() || v.is_number_unsigned()) return v.get<std::int64_t>() == 0;
  if (v.is_number_float()) return v.get<double>() == 0;
  if (v.is_string()) return v.get_ref<const std::string&>().empty();
  return v.empty();
}

// The mapping under key, or an empty mapping when it is absent, empty or not a mapping.
const json& mapping_at(const json& m, const char* key) {
  // Static because callers keep the returned reference, and nested calls pass it straight back in.
  static const json empty = json::object();
  if (!m.is_object()) return empty;
  auto it = m.find(key);
  if (it == m.end() || !it->is_object()) return empty;
  return *it;
}

// The pointer refers into m, so m must outlive it; null means absent, while a stored null gives a
// pointer to a null value.
const json* value_at(const json& m, const char* key) {
  if (!m.is_object()) return nullptr;
  auto it = m.find(key);
  return it == m.end() ? nullptr : &*it;
}

// The value under key as text: a text as itself, a number or boolean in its Python form; "" when falsy.
std::string text_or_empty(const json& m, const char* key) {
  const json* v = value_at(m, key);
  if (!v || falsy(*v)) return "";
  return v->is_string() ? v->get<std::string>() : pyfmt::repr(*v);
}

// A stored option number as a whole number; nothing for a boolean, a text or a number with a fraction.
std::optional<std::int64_t> option_number(const json& v) {
  if (v.is_number_integer()) return v.get<std::int64_t>();
  if (v.is_number_unsigned()) {
    const auto u = v.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return static_cast<std::int64_t>(u);
  }
  if (v.is_number_float()) {
    const double d = v.get<double>();
    // The 9.0e18 bound stays below the int64 limit of about 9.22e18, so the cast below is defined.
    // 7.0 gives 7; 7.5 and NaN give nothing.
    if (!std::isfinite(d) || d != std::floor(d) || std::fabs(d) > 9.0e18) return std::nullopt;
    return static_cast<std::int64_t>(d);
  }
  return std::nullopt;
}

// Copies the table because a Value needs a shared owner and the caller has just a reference. A
// task whose JSON is not an object becomes an empty one.
json stored_form(const kestrix::Table& task) {
  json d = kestrix::as_json(kestrix::Value(std::make_shared<kestrix::Table>(task)));
  return d.is_object() ? d : json::object();
}

}  // namespace

// ---- The option-name map ----

_OptionIds::Data _ed_option_action_ids() {
  try {
    return dcs_task_filter::option_id_to_name();
  } catch (const std::exception&) {
    return {};
  }
}

const _OptionIds::Data& _OptionIds::data() {
  // An empty map from a failed read counts as held too, so the read is not tried again until
  // forget.
  if (!_data) _data = _ed_option_action_ids();
  return *_data;
}

std::optional<std::string> _OptionIds::get(const json& option_id) {
  const Data& d = data();
  const auto n = option_number(option_id);
  if (!n) return std::nullopt;
  auto it = d.find(*n);
  if (it == d.end()) return std::nullopt;
  return it->second;
}

const std::string& _OptionIds::at(std::int64_t option_id) { return data().at(option_id); }
std::size_t _OptionIds::size() { return data().size(); }
// Iterators, like the reference from at, point into the held map and are invalid after forget.
_OptionIds::Data::const_iterator _OptionIds::begin() { return data().begin(); }
_OptionIds::Data::const_iterator _OptionIds::end() { return data().end(); }
void _OptionIds::forget() { _data.reset(); }

_OptionIds& _ED_OPTION_ACTION_IDS() {
  static _OptionIds map;
  // Registered once, after map is constructed; the callback can name map without a capture because
  // it is static.
  static const bool registered = (dcs_paths::on_install_change([] { map.forget(); }), true);
  (void)registered;
  return map;
}

// ---- The listing ----

json _task_summary(const kestrix::Table& wp) {
  json out = json::array();
  const std::vector<kestrix::TableRef> tasks = waypoint_refs::waypoint_tasks(wp);
  for (std::size_t k = 0; k < tasks.size(); ++k) {
    const kestrix::Table& t = *tasks[k];
    const json d = stored_form(t);
    const json* id = value_at(d, "id");
    json e = json::object();
    e["index"] = k;
    e["task_type"] = id ? *id : json(nullptr);
    const kestrix::Value* enabled = t.find("enabled");
    // A missing or nil flag counts as enabled; a stored false does not.
    e["enabled"] = !enabled || enabled->is_nil() || !kestrix::empty_or_false(enabled);
    e["auto"] = !kestrix::empty_or_false(t.find("auto"));
    if (id && *id == "WrappedAction") {
      const json& action = mapping_at(mapping_at(d, "params"), "action");
      const json* inner = value_at(action, "id");
      // With no usable inner id the entry keeps the container's own type, WrappedAction.
      if (inner && !falsy(*inner)) e["task_type"] = *inner;
      if (inner && *inner == "Option") {
        const json* name = value_at(mapping_at(action, "params"), "name");
        const json option_id = name ? *name : json(nullptr);
        const auto option_name = _ED_OPTION_ACTION_IDS().get(option_id);
        // The stored id is reported as it stands, even when no name is found for it.
        e["option_id"] = option_id;
        e["option_name"] = option_name ? json(*option_name) : json(nullptr);
        const auto ed_action_id = _ED_OPTION_ACTION_IDS().get(option_id);
        e["ed_action_id"] = ed_action_id ? json(*ed_action_id) : json(nullptr);
      }
    }
    out.push_back(std::move(e));
  }
  return out;
}

// ---- The readable type ----

std::string _readable_task_type(const json& task) {
  // The conditional yields a temporary copy whose life this reference extends, so the pointers
  // taken from d below stay valid until return.
  const json& d = task.is_object() ? task : json::object();
  const json* id = value_at(d, "id");
  if (!id || *id != "WrappedAction") return text_or_empty(d, "id");
  const json& action = mapping_at(mapping_at(d, "params"), "action");
  const json* inner = value_at(action, "id");
  if (inner && *inner == "Option") {
    const json* number = value_at(mapping_at(action, "params"), "name");
    const auto wanted = number ? option_number(*number) : std::nullopt;
    if (wanted) {
      json names;
      try {
        names = dcs_task_filter::option_ids();
      } catch (const std::exception&) {
        names = json::object();
      }
      // Searches name to number, so the first matching entry in table order wins. Entries without
      // a whole number never match, since wanted is set here.
      for (auto it = names.begin(); it != names.end(); ++it)
        if (option_number(it.value()) == wanted) return ed_actions::canonical_name(it.key());
    }
  }
  // Also reached by an option with no usable number or no match, which then reads "Option".
  const std::string inner_text = text_or_empty(action, "id");
  return inner_text.empty() ? "WrappedAction" : inner_text;
}

std::string _readable_task_type(const kestrix::Table& task) { return _readable_task_type(stored_form(task)); }

// ---- Reply copies ----

json _jsonsafe_task_dict(const json& task) { return task; }

// Unlike stored_form, this keeps whatever shape the conversion gives.
json _jsonsafe_task_dict(const kestrix::Table& task) {
  return kestrix::as_json(kestrix::Value(std::make_shared<kestrix::Table>(task)));
}

}  // namespace wendral::tools::task_listing
