// Drops the nulls of free-form parameter maps and names what was dropped, for the tool's reply.
#include "wendral/boundary/null_params.h"

namespace wendral::null_params {

Stripped strip_nulls(const json& params, std::string_view where) {
  if (!params.is_object()) return {params, {}};
  Stripped out{json::object(), {}};
  for (auto it = params.begin(); it != params.end(); ++it) {
    // The prefix goes straight before the key, so it must bring its own separator: "inner_params."
    // and "a" give "inner_params.a".
    if (it.value().is_null()) out.dropped.push_back(std::string(where) + it.key());
    else out.kept[it.key()] = it.value();
  }
  return out;
}

Stripped strip_nulls_in_task(const json& params, bool wraps) {
  Stripped out = strip_nulls(params);
  if (!wraps || !out.kept.is_object() || !out.kept.contains("inner_params") || !out.kept["inner_params"].is_object()) return out;
  Stripped inner = strip_nulls(out.kept["inner_params"], "inner_params.");
  // An inner map that held nothing but nulls goes out whole, as if never given: {"a": null}
  // removes inner_params. One that came in empty drops no name and stays as {}.
  if (!inner.dropped.empty() && inner.kept.empty()) out.kept.erase("inner_params");
  else out.kept["inner_params"] = std::move(inner.kept);
  out.dropped.insert(out.dropped.end(), inner.dropped.begin(), inner.dropped.end());
  return out;
}

Stripped strip_nulls_in_entries(const json& entries, std::string_view label) {
  if (!entries.is_array()) return {entries, {}};
  Stripped out{json::array(), {}};
  for (size_t i = 0; i < entries.size(); ++i) {
    // An entry without an object under params is passed on as it came, and none is left out, so
    // positions hold and the [i] in a dropped name matches the caller's own list.
    json element = entries[i];
    if (element.is_object() && element.contains("params") && element["params"].is_object()) {
      Stripped clean = strip_nulls(element["params"], std::string(label) + "[" + std::to_string(i) + "].");
      element["params"] = std::move(clean.kept);
      out.dropped.insert(out.dropped.end(), clean.dropped.begin(), clean.dropped.end());
    }
    out.kept.push_back(std::move(element));
  }
  return out;
}

}  // namespace wendral::null_params
