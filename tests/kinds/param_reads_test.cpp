// Tests of the read-tracking parameters: what counts as a read, what is checked, what stays unread.
#include <gtest/gtest.h>

#include "wendral/boundary/param_reads.h"

using wendral::ParamReads;
using namespace wendral::param_kinds;
using json = nlohmann::ordered_json;
using Names = std::vector<std::string>;

namespace {

// Rows that the table tests share: speed from 0 up, count a whole number from 1 to 4, and group as
// a second name for group_id. Each test keeps the result in a local declared before the
// ParamReads, because kinds holds only a pointer and the table must outlive it.
ParamTable table() {
  ParamTable t;
  t["speed"] = make_kind(NUMBER, 0);
  t["count"] = make_kind(WHOLE, 1, 4);
  t["group_id"] = make_kind(ID);
  Kind alias = make_kind(ID);
  alias.alias_of = "group_id";
  t["group"] = alias;
  return t;
}

TEST(ParamReads, RecordsReadsWithoutATable) {
  ParamReads p(json::parse(R"({"b": 1, "a": "x", "C": null})"));
  // Names come back sorted by character code, so C precedes a and b, whatever order the JSON had.
  EXPECT_EQ(p.unread(), (Names{"C", "a", "b"}));
  EXPECT_EQ(p.at("b"), 1);
  EXPECT_FALSE(p.get("missing"));
  EXPECT_EQ(*p.get("missing", json(5)), 5);
  EXPECT_TRUE(p.contains("C"));
  // The presence test on C counted as a read, just as at("b") did, so only a is left.
  EXPECT_EQ(p.unread(), Names{"a"});
  EXPECT_THROW(p.at("nope"), std::out_of_range);
  EXPECT_EQ(p.pop("a"), "x");
  EXPECT_FALSE(p.plain().contains("a"));
  EXPECT_TRUE(p.unread().empty());
  p.set("late", 1);  // stored through the plain operation: nobody read it
  EXPECT_EQ(p.unread(), Names{"late"});
  p.setdefault("late2", 2);
  // Unlike set, setdefault also reads its key, so late2 does not join late here.
  EXPECT_EQ(p.unread(), Names{"late"});
}

TEST(ParamReads, HandingOutEverythingCountsAsReadingAll) {
  ParamReads p(json{{"x", 1}});
  json copy = p.copy();
  EXPECT_EQ(copy, json({{"x", 1}}));
  p.set("y", 2);
  EXPECT_TRUE(p.unread().empty());
}

TEST(ParamReads, ChecksEveryReadAgainstTheTable) {
  const ParamTable t = table();
  ParamReads p(json{{"speed", 2.0}, {"count", 2.0}, {"bad", 1}, {"none", nullptr}});
  p.kinds = &t;
  p.kinds_owner = "Orbit";
  EXPECT_EQ(p.at("count"), 2);
  // json compares 2 and 2.0 as equal, so only this type test shows that the stored 2.0 was handed
  // out as an integer.
  EXPECT_TRUE(p.at("count").is_number_integer());
  EXPECT_THROW(p.at("bad"), NotInTable);
  EXPECT_THROW(p.at("none"), NotInTable);  // a null must still be listed
  EXPECT_FALSE(p.contains("unlisted"));    // a presence test never raises
  EXPECT_THROW(p.get("unlisted"), NotInTable);
  EXPECT_EQ(*p.get("group_id", json("raw")), "raw");  // a default comes back unchecked
  ParamTable empty;
  ParamReads q(json{{"x", 1}});
  q.kinds = &empty;
  EXPECT_THROW(q.get("x"), NotInTable);
  // at looks for the key before it consults the table, so an absent y is out_of_range; get asks
  // the table even for an absent name, as with "unlisted" above.
  EXPECT_THROW(q.at("y"), std::out_of_range);
}

TEST(ParamReads, RefusalsCarryTheLabelAndTheEntrysEnd) {
  const ParamTable t = table();
  ParamReads p(json{{"count", 9}, {"group", 1}, {"group_id", 2}});
  p.kinds = &t;
  p.kinds_owner = "ActivateGroup";
  p.kinds_label = "ActivateGroup: ";
  p.kinds_end = "";
  try {
    p.get("count");
    FAIL();
  } catch (const WrongKind& e) {
    EXPECT_STREQ(e.what(),
                 "ActivateGroup: count must be from 1 to 4, the Mission Editor's range for it, not 9.");
  }
  try {
    p.at("group_id");
    FAIL();
  } catch (const WrongKind& e) {
    // 2 alone would pass as an id; the refusal comes from group also holding a value.
    EXPECT_STREQ(e.what(), "ActivateGroup: group_id and group are two names for one setting; give it once.");
  }
  // A pop takes the entry out before its value is checked.
  EXPECT_THROW(p.pop("count"), WrongKind);
  EXPECT_FALSE(p.plain().contains("count"));
}

TEST(ParamReads, NullIsNeitherCheckedNorHeldToTheAliasRule) {
  const ParamTable t = table();
  ParamReads p(json{{"group", nullptr}, {"group_id", 2}});
  p.kinds = &t;
  EXPECT_TRUE(p.at("group").is_null());
  ParamReads untouched(json{{"group", 1}, {"group_id", 2}});
  untouched.kinds = &t;
  // The alias clash is found only on a read, so listing the unread names of the same pair throws
  // nothing.
  EXPECT_EQ(untouched.unread(), (Names{"group", "group_id"}));
}

TEST(ParamReads, ProbeModeRecordsWithoutRefusing) {
  const ParamTable t = table();
  ParamReads probe(json{{"speed", 5}, {"stored_extra", 1}});
  probe.kinds = &t;
  probe.speculative = true;
  probe.get("speed");
  probe.supported = std::set<std::string>{"speed"};
  EXPECT_EQ(probe.read, (std::set<std::string>{"speed"}));
  // Narrowing supported to speed does not hide stored_extra, which is neither supported nor listed
  // in the table.
  EXPECT_EQ(probe.unread(), Names{"stored_extra"});
}

}  // namespace
