// The value tree: ordered tables with an index, in-place edits through shared handles, deep copies.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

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

// A tree of the mission's shape: sides, countries, groups and units, each node with its own meta, lists,
// nil table handles, and one branch far deeper than the rest (a long chain), so that one handed-out node
// holds most of the copy.
kestrix::TableRef mission_shaped_tree() {
  auto root = Table::make();
  auto sides = Table::make();
  for (int s = 1; s <= 3; ++s) {
    auto countries = Table::make();
    for (int c = 1; c <= 12; ++c) {
      auto groups = Table::make();
      for (int g = 1; g <= 25; ++g) {
        auto group = Table::make();
        group->set("groupId", s * 10000 + c * 100 + g);
        group->set("name", "Group " + std::to_string(g));
        group->meta().data["cloned_from"] = "G" + std::to_string(g);
        auto units = Table::make();
        for (int u = 1; u <= 4; ++u) {
          auto unit = Table::make();
          unit->set("x", u * 1.5);
          unit->set("type", "T-72B");
          unit->set("payload", Value(kestrix::TableRef()));
          units->push_back(Value(unit));
        }
        group->set("units", Value(units));
        groups->push_back(Value(group));
      }
      auto country = Table::make();
      country->set("id", c);
      country->set("vehicle", Value(groups));
      countries->push_back(Value(country));
    }
    auto side = Table::make();
    side->set("country", Value(countries));
    sides->set(s == 1 ? "blue" : s == 2 ? "red" : "neutrals", Value(side));
  }
  root->set("coalition", Value(sides));
  Table* at = root.get();
  for (int k = 0; k < 20000; ++k) {
    auto next = Table::make();
    next->meta().origin = kestrix::Origin::tool;
    at->set("k", k);
    at->set("next", Value(next));
    at = next.get();
  }
  return root;
}

// Whether `b` is a copy of `a` node for node: the same keys in the same order, the same values and meta, and
// no node shared.
bool copied_node_for_node(const Table& a, const Table& b) {
  std::vector<std::pair<const Table*, const Table*>> pending{{&a, &b}};
  while (!pending.empty()) {
    auto [x, y] = pending.back();
    pending.pop_back();
    if (x == y || x->size() != y->size() ||
        x->meta().origin != y->meta().origin || x->meta().data != y->meta().data)
      return false;
    for (std::size_t i = 0; i < x->size(); ++i) {
      const kestrix::Entry& e = x->entry_at(i);
      const kestrix::Entry& f = y->entry_at(i);
      if (!(e.key == f.key)) return false;
      const kestrix::TableRef* tx = e.value.if_table();
      const kestrix::TableRef* ty = f.value.if_table();
      if (!tx != !ty) return false;
      if (!tx) {
        if (!(e.value == f.value)) return false;
      } else if (!*tx != !*ty) {
        return false;
      } else if (*tx) {
        pending.emplace_back(tx->get(), ty->get());
      }
    }
  }
  return true;
}

TEST(LuaValue, ASharedOutCopyIsTheSameTreeHoweverItsCallsRun) {
  const kestrix::TableRef tree = mission_shaped_tree();
  std::atomic<int> spreads{0};
  const std::vector<std::pair<const char*, Table::Spread>> spreads_by_kind = {
      {"each call on a thread of its own",
       [&](std::size_t count, const std::function<void(std::size_t)>& each) {
         ++spreads;
         std::vector<std::thread> threads;
         for (std::size_t i = 0; i < count; ++i) threads.emplace_back(each, i);
         for (std::thread& t : threads) t.join();
       }},
      {"one call after the other",
       [&](std::size_t count, const std::function<void(std::size_t)>& each) {
         ++spreads;
         for (std::size_t i = 0; i < count; ++i) each(i);
       }},
      {"the last call started only once the others are done",
       [&](std::size_t count, const std::function<void(std::size_t)>& each) {
         ++spreads;
         std::vector<std::thread> threads;
         for (std::size_t i = 0; i + 1 < count; ++i) threads.emplace_back(each, i);
         for (std::thread& t : threads) t.join();
         each(count - 1);
       }},
  };
  for (const auto& [kind, spread] : spreads_by_kind) {
    SCOPED_TRACE(kind);
    for (int round = 0; round < 5; ++round) {
      const int before = spreads;
      kestrix::TableRef copy = tree->clone(spread);
      EXPECT_EQ(spreads, before + 1);
      EXPECT_TRUE(copied_node_for_node(*tree, *copy));
      EXPECT_TRUE(*tree == *copy);
    }
  }
  // A small table is copied on the caller's thread alone.
  auto small = Table::make();
  for (int k = 0; k < 50; ++k) small->set(k, Value(Table::make()));
  const int before = spreads;
  kestrix::TableRef copy = small->clone(spreads_by_kind.front().second);
  EXPECT_EQ(spreads, before);
  EXPECT_TRUE(copied_node_for_node(*small, *copy));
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

// Two keys that write alike (1 and "1", true and "true") are one member, in the first one's place with the last
// one's value, in a small table and in one large enough to be looked up through an index.
TEST(ValueJson, KeysThatWriteAlikeAreOneMemberInTheFirstPlaceWithTheLastValue) {
  for (const int filler : {0, 40}) {
    SCOPED_TRACE(filler);
    kestrix::Table t;
    t.set(1, "number");
    t.set(true, "boolean");
    for (int i = 0; i < filler; ++i) t.set("k" + std::to_string(i), i);
    t.set("true", "text of true");
    t.set("1", "text of 1");
    const nlohmann::ordered_json out = kestrix::as_json(kestrix::Value(std::make_shared<kestrix::Table>(t)));
    ASSERT_EQ(out.size(), 2u + filler);
    EXPECT_EQ(out.begin().key(), "1");
    EXPECT_EQ(out["1"], "text of 1");
    EXPECT_EQ(std::next(out.begin()).key(), "true");
    EXPECT_EQ(out["true"], "text of true");
  }
}

}  // namespace
