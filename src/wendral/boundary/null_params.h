// The rule that a null in free-form task, trigger and goal parameters means "not named".
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace wendral::null_params {

using json = nlohmann::ordered_json;

// The cleaned value and the names of the nulls dropped from it, in the order met.
struct Stripped {
  json kept;
  std::vector<std::string> dropped;
};

// A map without its null entries (top level only); anything else unchanged. Names are `where` + key.
Stripped strip_nulls(const json& params, std::string_view where = "");

// A task's parameters, and one level further inside a wrapped task's "inner_params"; a task that wraps none
// (`wraps` false) keeps its inner_params as any other value, for its build to answer.
Stripped strip_nulls_in_task(const json& params, bool wraps = true);

// A list of {type, params} entries, each entry's params cleaned; names as label[i].key.
Stripped strip_nulls_in_entries(const json& entries, std::string_view label);

}  // namespace wendral::null_params
