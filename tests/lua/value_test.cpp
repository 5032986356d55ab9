// The value tree: ordered tables with an index, in-place edits through shared handles, deep copies.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "kestrix/lua_table.h"
#include "kestrix/table_text.h"
#include "kestrix/value.h"
#include "kestrix/value_json.h"

using kestrix::Key;
using kestrix::Table;
using kestrix::Value;

namespace {

TEST(LuaValue, KindsStayApart) {
  EXPECT_FALSE(Value(1) == Value(1.0));
  EXPECT_FALSE(Value(true) == Value(1));
  EXPECT_FALSE(Key(1) == Key("1"));
  EXPECT_TRUE(Value("a") == Value(std::string("a")));
  EXPECT_EQ(Value(std::int64_t{5}).kind(), Value::Kind::integer);
  EXPECT_EQ(Value(2.5).if_integer(), nullptr);
}

TEST(LuaValue, LargeTableKeepsOrderAndFindsEveryKey) {
  Table t;
  for (int k = 0; k < 5000; ++k) t.set(k % 2 ? Key(k) : Key("k" + std::to_string(k)), k);
  t.set(Key(1), "again");  // replaces in place
  ASSERT_EQ(t.size(), 5000u);
  EXPECT_EQ(*t.entries()[1].value.if_text(), "again");
  for (int k = 0; k < 5000; k += 7) {
    const Value* v = t.find(k % 2 ? Key(k) : Key("k" + std::to_string(k)));
    ASSERT_NE(v, nullptr) << k;
    if (k != 1) {
      EXPECT_EQ(*v->if_integer(), k);
    }
  }
  EXPECT_TRUE(t.erase(Key("k2")));
  EXPECT_FALSE(t.erase(Key("k2")));
  EXPECT_EQ(t.find(Key("k2")), nullptr);
  EXPECT_EQ(*t.entries()[2].key.if_integer(), 3);
  EXPECT_EQ(*t.find(Key(4999))->if_integer(), 4999);
  EXPECT_EQ(t.find(Key(5000)), nullptr);
}

TEST(LuaValue, HandlesShareAndCloneCopies) {
  auto inner = Table::make();
  inner->set("x", 1);
  inner->meta().origin = kestrix::Origin::tool;
  inner->meta().data["cloned_from"] = "Group-1";
  auto outer = Table::make();
  outer->set("a", Value(inner));
  Value shared(outer);
  Value copy = shared.clone();
  shared.table()->find("a")->table()->set("x", 2);
  EXPECT_EQ(*inner->find("x")->if_integer(), 2);
  const Table* cinner = copy.table()->find("a")->table();
  EXPECT_EQ(*cinner->find("x")->if_integer(), 1);
  EXPECT_NE(cinner, inner.get());
  EXPECT_EQ(cinner->meta().origin, kestrix::Origin::tool);
  EXPECT_EQ(cinner->meta().data["cloned_from"], "Group-1");
}

TEST(LuaValue, EqualityIgnoresOrderButNotKinds) {
  auto a = Table::make();
  a->set("x", 1);
  a->set("y", Value(Table::make()));
  auto b = Table::make();
  b->set("y", Value(Table::make()));
  b->set("x", 1);
  EXPECT_TRUE(Value(a) == Value(b));
  b->set("x", 1.0);
  EXPECT_FALSE(Value(a) == Value(b));
  auto s = Table::make_sequence();
  s->push_back(1);
  auto t = Table::make();
  t->set(1, 1);
  EXPECT_FALSE(Value(s) == Value(t));
}

}  // namespace

namespace {

// A table's text field: the text itself, the empty text too; none for a number, a table or an absent key.
TEST(LuaValue, TextFieldAnswersATextOrNone) {
  Table t;
  t.set("name", "Batumi");
  t.set("blank", "");
  t.set("count", 4);
  t.set("ratio", 0.5);
  t.set("inner", Table::make());
  EXPECT_EQ(kestrix::text_field(t, "name"), std::optional<std::string>("Batumi"));
  EXPECT_EQ(kestrix::text_field(t, "blank"), std::optional<std::string>("")) << "the empty text is a text";
  EXPECT_EQ(kestrix::text_field(t, "count"), std::nullopt) << "a number is no text";
  EXPECT_EQ(kestrix::text_field(t, "ratio"), std::nullopt);
  EXPECT_EQ(kestrix::text_field(t, "absent"), std::nullopt);
  EXPECT_EQ(kestrix::text_field(t, "inner"), std::nullopt) << "a table is no text";
  EXPECT_EQ(kestrix::text_field(&t, "name"), std::optional<std::string>("Batumi"));
  EXPECT_EQ(kestrix::text_field(static_cast<const Table*>(nullptr), "name"), std::nullopt);
}

// A task's tables keyed by unit id come back from JSON keyed by those ids, not by their text; text that is no
// whole number as as_json writes one stays text.
TEST(ValueJson, NumberedKeysComeBackAsTheIntegersAsJsonWrote) {
  kestrix::TableRef t = kestrix::loads(
      "t = { distribution = { [57] = { 12 }, [-3] = { 15 } }, named = { ['07'] = 1, ['5x'] = 2, ['+5'] = 3, "
      "['99999999999999999999'] = 4 } }");
  const kestrix::Value tree = *t->find("t");
  const kestrix::Value back = kestrix::value_of_json_numbered(kestrix::as_json(tree));
  EXPECT_TRUE(back == tree) << "the round trip keeps every key's kind";
  const kestrix::Value plain = kestrix::value_of_json(kestrix::as_json(tree));
  EXPECT_TRUE(plain.table()->find("distribution")->table()->find("57")) << "the plain reading keeps text keys";
}

}  // namespace
