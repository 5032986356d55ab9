// The table of what each trigger rule's fields name: its generator over the Mission Editor's trigger definitions
// (a small vocabulary, and the shared install, which must give the committed bytes), and the table as shipped.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "wendral/gamedata/ed_rule_fields.h"

namespace {

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

fs::path scratch(const std::string& name) {
  return fs::temp_directory_path() / ("wendral-rule-fields-" + std::to_string(::getpid()) + "-" + name);
}

// Runs the generator over `install`; its exit status, the file written at `out` and what it said.
int generate(const fs::path& install, const std::string& version, const std::string& built, const fs::path& out,
             std::string* said = nullptr) {
  const fs::path log = out.string() + ".log";
  const std::string cmd = std::string("'") + GEN_RULE_FIELDS + "' '" + install.string() + "' '" + version + "' '" +
                          built + "' '" + out.string() + "' >'" + log.string() + "' 2>&1";
  const int status = std::system(cmd.c_str());
  if (said) *said = slurp(log);
  fs::remove(log);
  return status;
}

TEST(RuleFields, TheGeneratorGivesEachFieldTheKindItNamesAndWhetherTheSaveTestsIt) {
  const fs::path out = scratch("small.json");
  ASSERT_EQ(generate(fs::path(WENDRAL_TEST_FIXTURES) / "rule-fields-install", "1.2.3.4", "2000-01-02", out), 0);
  const json doc = json::parse(slurp(out));
  fs::remove(out);
  EXPECT_EQ(doc["BUILT"], "2000-01-02");
  EXPECT_EQ(doc["DCS_VERSION"], "1.2.3.4");
  EXPECT_NE(doc["SOURCE"].get<std::string>().find("DCS 1.2.3.4"), std::string::npos);
  // The OR marker names nothing and is no rule; a field without an existence test names what its display names.
  EXPECT_EQ(doc["CONDITIONS"], json::parse(R"({
    "c_unit_alive": [{"id": "unit", "names": "unit", "tested": true}],
    "c_flag_equals": [{"id": "flag"}, {"id": "value"}],
    "c_cargo_unhooked_in_zone": [{"id": "cargo", "names": "cargo", "tested": true},
                                 {"id": "zone", "names": "zone", "tested": true}]})"));
  EXPECT_EQ(doc["ACTIONS"], json::parse(R"({
    "a_out_picture_g": [{"id": "group", "names": "group", "tested": false}, {"id": "file"}],
    "a_out_picture_u": [{"id": "unit", "names": "unit", "tested": true}, {"id": "file"}],
    "a_ai_task": [{"id": "ai_task", "names": "task", "tested": true}],
    "a_radio_transmission": [{"id": "zone", "names": "zone", "tested": true}, {"id": "file"}],
    "a_do_script_file": [{"id": "file"}]})"));
}

TEST(RuleFields, AnExistenceTestTheGeneratorDoesNotKnowStopsItAndWritesNothing) {
  const fs::path out = scratch("unknown.json");
  std::string said;
  EXPECT_NE(generate(fs::path(WENDRAL_TEST_FIXTURES) / "rule-fields-unknown-test", "1", "2000-01-02", out, &said), 0);
  EXPECT_NE(said.find("c_weather_is's field preset has the existence test isPresetExists"), std::string::npos) << said;
  EXPECT_FALSE(fs::exists(out));
}

// The shipped table is the generator's output over the shared install, byte for byte, on every run.
TEST(RuleFields, RegeneratedFromTheSharedInstallGivesTheCommittedBytes) {
  const fs::path install = fs::path(WENDRAL_SHARED_FIXTURES) / "dcs-install";
  if (!fs::exists(install / "MissionEditor" / "modules" / "me_predicates.lua"))
    GTEST_SKIP() << "no shared install at " << install;
  const fs::path committed = fs::path(WENDRAL_SOURCE_DIR) / "data" / "ed_rule_fields_data.json";
  const json stamps = json::parse(slurp(committed));
  EXPECT_EQ(stamps["DCS_VERSION"], "2.8.3.37556");
  for (const char* run : {"first.json", "second.json"}) {
    const fs::path out = scratch(run);
    ASSERT_EQ(generate(install, stamps["DCS_VERSION"], stamps["BUILT"], out), 0);
    EXPECT_TRUE(slurp(out) == slurp(committed)) << run << " differs from data/ed_rule_fields_data.json";
    fs::remove(out);
  }
}

TEST(RuleFields, TheShippedTableIsReadByPredicateConditionsApartFromActions) {
  using wendral::ed_rule_fields::fields;
  using Names = wendral::ed_rule_fields::Names;
  struct Case {
    const char* predicate;
    bool action;
    const char* field;
    std::optional<Names> names;  // of `field`; nothing for a field naming nothing
    bool tested;
  };
  for (const Case& c : {Case{"c_flag_equals", false, "flag", std::nullopt, false},
                        Case{"c_unit_in_zone_unit", false, "zoneunit", Names::Unit, true},
                        Case{"a_out_picture_g", true, "group", Names::Group, false},
                        Case{"a_out_picture_u", true, "unit", Names::Unit, true},
                        Case{"a_set_ai_task", true, "set_ai_task", Names::Task, true}}) {
    SCOPED_TRACE(c.predicate);
    const auto* row = fields(c.predicate, c.action);
    ASSERT_NE(row, nullptr);
    const auto f = std::find_if(row->begin(), row->end(), [&](const auto& x) { return x.id == c.field; });
    ASSERT_NE(f, row->end());
    EXPECT_EQ(f->names, c.names);
    EXPECT_EQ(f->tested, c.tested);
  }
  EXPECT_EQ(fields("c_flag_equals", false)->size(), 2u);
  EXPECT_EQ(fields("a_out_picture_g", false), nullptr);
  EXPECT_EQ(fields("c_unit_alive", true), nullptr);
  EXPECT_EQ(fields("a_no_such_action", true), nullptr);
}

}  // namespace
