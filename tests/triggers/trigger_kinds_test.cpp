// The trigger and goal parameter kinds: the spellings that name a type, the rows a type lists, and the
// one check holding values to them.
#include <gtest/gtest.h>

#include "wendral/boundary/param_reads.h"
#include "wendral/boundary/trigger_kinds.h"

using namespace wendral;
using namespace wendral::trigger_kinds;
using json = nlohmann::ordered_json;

namespace {

std::vector<std::string> names(const TypeKinds& t) {
  std::vector<std::string> out;
  for (const auto& [n, k] : t.rows) out.push_back(n);
  return out;
}

// The refusal of a parameter read through the type's map, or the value read.
std::string read(const std::string& kind, const std::string& type, json params, const std::string& name) {
  const TypeKinds* t = for_entry(kind, type);
  if (!t) return "<no type>";
  ParamReads reads(params);
  reads.kinds = &t->table;
  reads.kinds_owner = t->name;
  reads.kinds_label = t->name + ": ";
  reads.kinds_end = "";
  try {
    return reads.at(name).dump();
  } catch (const Refusal& e) {
    return e.what();
  }
}

}  // namespace

TEST(TriggerKinds, TheTablesHoldEveryType) {
  EXPECT_EQ(CONDITIONS().size(), 58u);
  EXPECT_EQ(ACTIONS().size(), 63u);
  EXPECT_EQ(names(TRIGGER()), (std::vector<std::string>{"trigger_type", "comment", "conditions", "actions"}));
  EXPECT_EQ(names(GOAL()), (std::vector<std::string>{"side", "new_side", "score", "comment", "rules"}));
  EXPECT_EQ(SMOKE_COLORS(), (std::vector<std::string>{"0", "1", "2", "3", "4"}));
  EXPECT_EQ(FLARE_COLORS(), (std::vector<std::string>{"0", "1", "2", "3"}));
  EXPECT_EQ(ALIASES("conditions").size(), 1u);
  EXPECT_EQ(ALIASES("actions").size(), 18u);
  // Rows keep their order; a builder's rows stand at their place.
  EXPECT_EQ(names(*for_entry("conditions", "UnitInMovingZone")),
            (std::vector<std::string>{"unit_id", "unit", "unit_name", "zone_id", "zone_unit_id", "zone_unit", "zone_unit_name"}));
  EXPECT_EQ(names(*for_entry("actions", "MessageToCoalition")),
            (std::vector<std::string>{"coalition", "coalitionlist", "text", "seconds", "clearview", "start_delay"}));
  EXPECT_EQ(names(*for_entry("conditions", "CargoUnhookedInZone")), (std::vector<std::string>{"cargo_id", "zone_id"}));
  EXPECT_TRUE(for_entry("conditions", "Or")->rows.empty());
  const auto& seconds = for_entry("conditions", "TimeAfter")->rows;
  ASSERT_EQ(seconds.size(), 1u);
  EXPECT_EQ(seconds[0].second.kind, "whole");
  EXPECT_EQ(*seconds[0].second.lo, 1);
  EXPECT_EQ(*seconds[0].second.hi, 1000000000);
  EXPECT_EQ(seconds[0].second.unit, " s");
}

TEST(TriggerKinds, EveryRowIsWhatItsCheckNeeds) {
  for (const auto* table : {&CONDITIONS(), &ACTIONS()})
    for (const TypeKinds& t : *table)
      for (const auto& [name, kind] : t.rows) {
        const std::string where = t.name + "." + name;
        if (kind.alias_of) {
          // An alias names a primary of the same type, of the same kind, resolved the same way.
          auto primary = t.table.find(*kind.alias_of);
          ASSERT_NE(primary, t.table.end()) << where;
          EXPECT_FALSE(primary->second.alias_of) << where;
          EXPECT_EQ(primary->second.kind, kind.kind) << where;
          EXPECT_EQ(primary->second.by_builder.empty(), kind.by_builder.empty()) << where;
        }
        // A list is either resolved by its builder or checked against its choices.
        if (kind.kind == "list") {
          EXPECT_TRUE(!kind.by_builder.empty() || !kind.choices.empty()) << where;
        }
        if (kind.kind == "id") {
          EXPECT_EQ(kind.ref, "group") << where;
          EXPECT_TRUE(kind.kind_sentence) << where;
        }
        if (kind.kind == "boolean") {
          EXPECT_TRUE(kind.kind_sentence) << where;
        }
      }
}

TEST(TriggerKinds, SpellingsNameTypes) {
  struct Case {
    const char* kind;
    json spelling;
    std::optional<std::string> want;
  } cases[] = {
      {"conditions", "time_after", "TimeAfter"},
      {"conditions", "TIME_AFTER", "TimeAfter"},
      {"conditions", "TimeAfter", "TimeAfter"},
      {"conditions", "time after", std::nullopt},
      {"conditions", "group_in_zone", "PartOfGroupInZone"},
      {"conditions", "outsound", std::nullopt},
      {"conditions", 5, std::nullopt},
      {"actions", "message_to_all", "MessageToAll"},
      {"actions", "Out_Sound", "SoundToAll"},
      {"actions", "LUA", "DoScript"},
      {"actions", "radio_trans", "RadioTransmission"},
      {"actions", "time_after", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(type_of(c.kind, c.spelling), c.want) << c.spelling.dump();
  EXPECT_THROW(type_of("zones", "x"), std::out_of_range);
}

TEST(TriggerKinds, ValuesAreHeldToTheirRows) {
  struct Case {
    const char* kind;
    const char* type;
    json params;
    const char* name;
    std::string want;
  } cases[] = {
      {"conditions", "TimeAfter", {{"seconds", 0}}, "seconds",
       "TimeAfter: seconds must be from 1 to 1000000000 s, the Mission Editor's range for it, not 0."},
      {"conditions", "TimeAfter", {{"seconds", 1000000000}}, "seconds", "1000000000"},
      {"conditions", "FlagEquals", {{"value", 2.0}}, "value", "2"},
      {"conditions", "FlagEquals", {{"flag", 7}}, "flag", "\"7\""},
      {"conditions", "FlagEquals", {{"flag", true}}, "flag", "FlagEquals: flag must be a flag's name or number, not true."},
      {"conditions", "GroupDead", {{"group_id", "7"}}, "group_id",
       "GroupDead: group_id must be a group's integer id; got '7'. Use list_groups."},
      {"conditions", "GroupDead", {{"group_id", 7}, {"group", 7}}, "group",
       "GroupDead: group and group_id are two names for one setting; give it once."},
      {"conditions", "UnitAltitudeHigher", {{"altitude", -1}}, "altitude",
       "UnitAltitudeHigher: altitude must be 0 m or more, the Mission Editor's range for it, not -1."},
      {"conditions", "UnitBankWithin", {{"min_bank", -45.5}}, "min_bank", "-45.5"},
      {"conditions", "SignalFlareInZone", {{"count", 11}}, "count",
       "SignalFlareInZone: count must be from 1 to 10, the Mission Editor's range for it, not 11."},
      {"actions", "MessageToAll", {{"clearview", "yes"}}, "clearview", "MessageToAll: clearview takes true or false; got 'yes'."},
      {"actions", "PictureToAll", {{"size", 101}}, "size", "size must be 1..100; got 101."},
      {"actions", "EndMission", {{"winner", "RED"}}, "winner", "\"RED\""},
      {"actions", "DoScript", {{"script", "a"}, {"lua", "b"}}, "lua",
       "DoScript: lua and script are two names for one setting; give it once."},
  };
  for (const Case& c : cases) EXPECT_EQ(read(c.kind, c.type, c.params, c.name), c.want) << c.type << " " << c.name;
}
