// Tests of the null-parameter rule for tasks, triggers and goals.
#include <gtest/gtest.h>

#include "wendral/boundary/null_params.h"

using namespace wendral::null_params;
using json = nlohmann::ordered_json;
using Names = std::vector<std::string>;

namespace {

struct Case {
  const char* what;
  // Held as a function so that the call runs inside the loop, under the trace naming its case.
  std::function<Stripped()> run;
  json kept;
  // The paths of the removed nulls, in the order they are met.
  Names dropped;
};

TEST(NullParams, DropsTopLevelNullsAndNamesThem) {
  // Both input and expected result of the "nested stays" case: nulls below the top level, in an
  // object or a list, are left alone.
  const json nested = json::parse(R"({"a": {"x": null}, "b": [null]})");
  // An inner_params that loses its last key goes too, and only the keys inside it are named; one
  // that came in empty stays. An inner_params that is itself null is dropped under its own name.
  const std::vector<Case> cases = {
      {"null", [] { return strip_nulls(nullptr); }, nullptr, {}},
      {"list", [] { return strip_nulls(json::array({nullptr})); }, json::array({nullptr}), {}},
      {"text", [] { return strip_nulls("x"); }, "x", {}},
      {"map order", [] { return strip_nulls(json::parse(R"({"z": null, "b": 1, "a": null})")); }, {{"b", 1}}, {"z", "a"}},
      {"prefix", [] { return strip_nulls(json{{"a", nullptr}}, "inner_params."); }, json::object(), {"inner_params.a"}},
      {"nested stays", [&] { return strip_nulls(nested); }, nested, {}},
      {"task inner emptied",
       [] { return strip_nulls_in_task(json::parse(R"({"x": null, "inner_params": {"group_attack": null}})")); },
       json::object(), {"x", "inner_params.group_attack"}},
      {"task inner kept",
       [] { return strip_nulls_in_task(json::parse(R"({"inner_params": {"a": 1, "b": null}, "c": 2})")); },
       json::parse(R"({"inner_params": {"a": 1}, "c": 2})"), {"inner_params.b"}},
      {"task inner empty stays", [] { return strip_nulls_in_task(json{{"inner_params", json::object()}}); },
       json{{"inner_params", json::object()}}, {}},
      {"task inner null", [] { return strip_nulls_in_task(json{{"inner_params", nullptr}}); }, json::object(),
       {"inner_params"}},
      {"task null", [] { return strip_nulls_in_task(nullptr); }, nullptr, {}},
      {"entries",
       [] {
         // In entries only the nulls inside params go, and an emptied params stays as {}. The path
         // is built from the label, the index and the key: conditions[0].seconds. The index counts
         // the entries passed over as well, so the third entry gives actions[2].
         return strip_nulls_in_entries(json::parse(R"([{"type": "TimeAfter", "params": {"seconds": null}}])"),
                                       "conditions");
       },
       json::parse(R"([{"type": "TimeAfter", "params": {}}])"), {"conditions[0].seconds"}},
      {"entries untouched shapes",
       [] { return strip_nulls_in_entries(json::parse(R"(["x", {"type": null, "params": null}, {"params": {"a": null}}])"), "actions"); },
       json::parse(R"(["x", {"type": null, "params": null}, {"params": {}}])"), {"actions[2].a"}},
      {"entries null", [] { return strip_nulls_in_entries(nullptr, "rules"); }, nullptr, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Stripped s = c.run();
    // An ordered_json compares its keys in sequence, so this also holds the kept keys to their
    // original order.
    EXPECT_EQ(s.kept, c.kept);
    EXPECT_EQ(s.dropped, c.dropped);
  }
}

}  // namespace
