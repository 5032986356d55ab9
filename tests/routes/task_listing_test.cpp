// get_route's per-waypoint task list and the readable task type, on a small action database whose option
// table gives one id two names: every stored task listed once in stored order, wrappers taken off, options
// named from the installed table and named afresh after the install changes.
#include <gtest/gtest.h>

#include <string>

#include "../dcs/dcs_env.h"
#include "kestrix/lua_table.h"
#include "wendral/install/dcs_paths.h"
#include "wendral/tools/routes/task_listing.h"

namespace {

using json = nlohmann::ordered_json;
namespace tl = wendral::tools::task_listing;

// Every expected option name below, and the map size of 4, comes from the option table under this
// directory, so a change to that fixture has to be matched here.
const std::string LISTING_DB = std::string(WENDRAL_TEST_FIXTURES) + "/dcs-listing";

// Each test starts on the small fixture install and ends with none. Tests that need another state
// switch through use(), which is also how the fixture sets up and tears down.
class TaskListing : public dcs_test::DcsMachine {
 protected:
  // The variable is set before the change is announced. Setting it alone leaves the option names
  // already held in place, as OptionNamesAreReadOncePerInstall checks. A nullopt root stands for
  // no install.
  void use(const std::optional<std::string>& root) {
    env.set("DCS_INSTALL_PATH", root);
    wendral::dcs_paths::install_changed();
  }
  void SetUp() override {
    DcsMachine::SetUp();
    use(LISTING_DB);
  }
  // The path is dropped and the change announced while the base is still set up, so option names
  // read from the fixture are not held over into the next test.
  void TearDown() override {
    use(std::nullopt);
    DcsMachine::TearDown();
  }
};

// The text must be a bare Lua table constructor: the "t = " prefix makes it a loadable chunk, and
// the result is dereferenced without a check. The returned TableRef keeps the table usable after
// the loaded chunk's own table is gone.
kestrix::TableRef lua(const std::string& text) { return *kestrix::loads("t = " + text)->find("t")->if_table(); }

// A waypoint whose task list holds every stored form the listing meets, numbered as the file numbers them.
kestrix::TableRef mixed_waypoint() {
  // Keys and number fields count from 1 while the listing's index counts from 0, so [4] is
  // expected as index 3. Entries 6 to 9 each lack a part the listing reads, 10 holds a nested list
  // that must not be unfolded, and 11 and 12 differ only in a numeric against a string zero.
  return lua(R"({ x = 0, y = 0, task = { id = 'ComboTask', params = { tasks = {
    [1] = { number = 1, id = 'ControlledTask', auto = false, enabled = true,
            params = { task = { id = 'Orbit', params = { pattern = 'Circle' } }, condition = { time = 60 } } },
    [2] = { number = 2, id = 'WrappedAction', auto = true,
            params = { action = { id = 'ActivateBeacon', params = { channel = 5 } } } },
    [3] = { number = 3, id = 'EngageTargets', auto = true, enabled = false, params = { priority = 0 } },
    [4] = { number = 4, id = 'WrappedAction', params = { action = { id = 'Option', params = { name = 3, value = 0 } } } },
    [5] = { number = 5, id = 'WrappedAction', params = { action = { id = 'Option', params = { name = 35, value = 1 } } } },
    [6] = { number = 6, id = 'WrappedAction', params = { action = { id = 'Option' } } },
    [7] = { number = 7, id = 'WrappedAction', params = { } },
    [8] = { number = 8, id = 'WrappedAction', params = { action = { params = { value = 1 } } } },
    [9] = { number = 9, params = { } },
    [10] = { number = 10, id = 'ComboTask', params = { tasks = { [1] = { id = 'Orbit', number = 1 } } } },
    [11] = { number = 11, id = 'WrappedAction', params = { action = { id = 'Option', params = { name = 0.0, value = 4 } } } },
    [12] = { number = 12, id = 'WrappedAction', params = { action = { id = 'Option', params = { name = '0', value = 4 } } } },
  } } } })");
}

// An ordered_json object compares its keys in sequence, so the order written here is part of what
// the tests require of the listing.
json entry(int index, json type, bool enabled, bool automatic) {
  return json{{"index", index}, {"task_type", std::move(type)}, {"enabled", enabled}, {"auto", automatic}};
}
// Enabled is true and auto false because no option in mixed_waypoint stores either field, so these
// are the values the listing falls back to. The name goes under both name keys, null included.
json option(int index, json id, json name) {
  json e = entry(index, "Option", true, false);
  e["option_id"] = std::move(id);
  e["option_name"] = name;
  e["ed_action_id"] = name;
  return e;
}

// Only the option names depend on the install. Ids, flags and indices are expected to be the same
// without one, and ids 35 and '0' have no name in either case.
json expected_listing(bool installed) {
  auto named = [&](const char* name) { return installed ? json(name) : json(nullptr); };
  return json::array({
      entry(0, "ControlledTask", true, false),
      entry(1, "ActivateBeacon", true, true),
      entry(2, "EngageTargets", false, true),
      // One id under two names: the later one in the table's order.
      option(3, 3, named("RADAR_TWIN")),
      option(4, 35, nullptr),
      option(5, nullptr, nullptr),
      entry(6, "WrappedAction", true, false),
      entry(7, "WrappedAction", true, false),
      entry(8, nullptr, true, false),
      entry(9, "ComboTask", true, false),
      option(10, 0.0, named("ROE")),
      option(11, "0", nullptr),
  });
}

// The second pass runs after the names were read once, so it also shows that they are dropped when
// the install goes away.
TEST_F(TaskListing, EveryStoredTaskIsListedOnceInStoredOrder) {
  EXPECT_EQ(tl::_task_summary(*mixed_waypoint()), expected_listing(true));
  use(std::nullopt);
  EXPECT_EQ(tl::_task_summary(*mixed_waypoint()), expected_listing(false));
}

// The three waypoints stop at different depths: no task, a task without a list, and an empty list.
// Each has to give an empty array, not null.
TEST_F(TaskListing, AWaypointWithoutTasksListsNothing) {
  for (const char* wp : {"{ x = 0, y = 0 }", "{ task = { id = 'ComboTask', params = { } } }",
                         "{ task = { id = 'ComboTask', params = { tasks = { } } } }"})
    EXPECT_EQ(tl::_task_summary(*lua(wp)), json::array()) << wp;
}

TEST_F(TaskListing, OptionNamesAreReadOncePerInstall) {
  const auto wp = lua("{ task = { id = 'ComboTask', params = { tasks = { [1] = { number = 1, id = 'WrappedAction', "
                      "params = { action = { id = 'Option', params = { name = 7, value = true } } } } } } } }");
  // Every call summarises the same unchanged waypoint, so a different answer can only come from
  // the option names held at that moment.
  auto name = [&] { return tl::_task_summary(*wp)[0]["option_name"]; };
  use(std::nullopt);
  EXPECT_EQ(name(), nullptr);
  // The empty read stays until the install path changes.
  env.set("DCS_INSTALL_PATH", LISTING_DB);
  EXPECT_EQ(name(), nullptr);
  wendral::dcs_paths::install_changed();
  // Announcing a change only discards the held names. This check has to precede the next name()
  // call, since that lookup is what reads the table again.
  EXPECT_FALSE(tl::_ED_OPTION_ACTION_IDS().read());
  EXPECT_EQ(name(), "SILENCE");
  // The ids are 0, 3, 7 and 99. Id 3 has two names in the table but counts once.
  EXPECT_EQ(tl::_ED_OPTION_ACTION_IDS().size(), 4u);
  // A read held is kept while the path stays.
  env.set("DCS_INSTALL_PATH", std::nullopt);
  EXPECT_EQ(name(), "SILENCE");
  wendral::dcs_paths::install_changed();
  EXPECT_EQ(name(), nullptr);
}

TEST_F(TaskListing, OptionMapLookups) {
  tl::_OptionIds& map = tl::_ED_OPTION_ACTION_IDS();
  EXPECT_EQ(map.get(0), "ROE");
  EXPECT_EQ(map.get(3.0), "RADAR_TWIN");
  EXPECT_EQ(map.get(99), "NO_OPTION");
  // A whole float such as 3.0 is accepted as id 3 above, but a fraction, a numeric string, a
  // boolean, a negative number or an array gives nullopt and no conversion is tried.
  for (const json& not_an_id : {json(3.5), json("3"), json(true), json(nullptr), json(-1), json::array({3})})
    EXPECT_EQ(map.get(not_an_id), std::nullopt) << not_an_id;
  EXPECT_EQ(map.at(7), "SILENCE");
  // For an id outside the table at() throws, where get() returns nullopt.
  EXPECT_THROW(map.at(35), std::out_of_range);
  std::vector<std::int64_t> ids;
  for (const auto& [id, name] : map) ids.push_back(id);
  EXPECT_EQ(ids, (std::vector<std::int64_t>{0, 3, 7, 99}));
}

// For id 3 this function answers OptRadarUsing while the listing's option_name is RADAR_TWIN. The
// two take different names for one id, so neither can stand in for the other.
TEST_F(TaskListing, ReadableTypeTakesTheWrapperOff) {
  struct Case {
    const char* stored;
    const char* installed;  // with the small action database
    const char* bare;       // without an install
  };
  const Case cases[] = {
      {"{ id = 'Orbit', params = { } }", "Orbit", "Orbit"},
      {"{ params = { } }", "", ""},
      {"{ id = '', params = { } }", "", ""},
      {"{ id = 'ControlledTask', params = { task = { id = 'Orbit' } } }", "ControlledTask", "ControlledTask"},
      {"{ id = 'WrappedAction', params = { action = { id = 'ActivateBeacon' } } }", "ActivateBeacon",
       "ActivateBeacon"},
      {"{ id = 'WrappedAction', params = { } }", "WrappedAction", "WrappedAction"},
      {"{ id = 'WrappedAction', params = { action = { id = '' } } }", "WrappedAction", "WrappedAction"},
      // One id under two names: the first in the table's order, as the catalogue prints it.
      {"{ id = 'WrappedAction', params = { action = { id = 'Option', params = { name = 3 } } } }", "OptRadarUsing",
       "Option"},
      {"{ id = 'WrappedAction', params = { action = { id = 'Option', params = { name = 0.0 } } } }", "ROE", "Option"},
      {"{ id = 'WrappedAction', params = { action = { id = 'Option', params = { name = 7 } } } }", "OptRadioSilence",
       "Option"},
      {"{ id = 'WrappedAction', params = { action = { id = 'Option', params = { name = 35 } } } }", "Option",
       "Option"},
      {"{ id = 'WrappedAction', params = { action = { id = 'Option', params = { name = '7' } } } }", "Option",
       "Option"},
      {"{ id = 'WrappedAction', params = { action = { id = 'Option' } } }", "Option", "Option"},
  };
  // The pass without an install comes second, so names kept from the first pass would show up as
  // OptRadarUsing or ROE where plain Option is expected.
  for (bool installed : {true, false}) {
    use(installed ? std::optional<std::string>(LISTING_DB) : std::nullopt);
    for (const Case& c : cases) {
      const auto task = lua(c.stored);
      const char* want = installed ? c.installed : c.bare;
      EXPECT_EQ(tl::_readable_task_type(*task), want) << c.stored;
      // The JSON form of the task has to give the same answer as the Lua table it was made from.
      EXPECT_EQ(tl::_readable_task_type(tl::_jsonsafe_task_dict(*task)), want) << c.stored;
    }
  }
}

}  // namespace
