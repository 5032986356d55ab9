// The trigger summary the trigger tools reply with.
#include <gtest/gtest.h>

#include "kestrix/lua_table.h"
#include "wendral/tools/triggers/trigger.h"

using kestrix::Key;
using nlohmann::ordered_json;

TEST(TriggerSummary, CountsEntriesAndMeasuresScriptsInCharacters) {
  // The action keys are written out of order, yet the summary must list them by index: 1, 2, 3.
  // The text "é = 1" is five characters but six bytes in UTF-8.
  const auto entry = *kestrix::loads(R"(t = { predicate = "triggerOnce", comment = "c", rules = { [1] = {}, [2] = {} },
      actions = { [2] = { predicate = "a_set_flag" }, [1] = { predicate = "a_do_script", text = "é = 1" },
                  [3] = { predicate = "a_do_script", text = 5 } } })")
                         ->find(Key("t"))
                         ->if_table();
  const ordered_json s = wendral::tools::trigger::_trigger_summary(*entry);
  // The third action's text is a number, so it gets no script_chars. Comparing the dump also pins
  // the key order.
  EXPECT_EQ(s.dump(), R"({"trigger_type":"triggerOnce","comment":"c","condition_count":2,"action_count":3,)"
                      R"("actions":[{"predicate":"a_do_script","script_chars":5},{"predicate":"a_set_flag"},)"
                      R"({"predicate":"a_do_script"}]})");
  const auto bare = kestrix::Table::make();
  // An empty table gives a null type and zero counts; the index passed adds trigger_index at the
  // end.
  EXPECT_EQ(wendral::tools::trigger::_trigger_summary(*bare, 4).dump(),
            R"({"trigger_type":null,"comment":"","condition_count":0,"action_count":0,"actions":[],"trigger_index":4})");
}
