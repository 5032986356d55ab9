// Deep and shared tables: the reader's limits on what variables build, and a tree of any depth freed,
// copied and compared without running out of stack.
#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <string>

#include "kestrix/limits.h"
#include "kestrix/lua_table.h"

namespace {

using kestrix::LuaSyntaxError;
using kestrix::Table;
using kestrix::TableRef;
using kestrix::Value;

std::string repeated(const std::string& s, int n) {
  std::string out;
  for (int k = 0; k < n; ++k) out += s;
  return out;
}

TEST(DeepValues, VariablesHoldTheNestingAndCopyLimits) {
  struct Case {
    std::string name, text, message;
  };
  const Case cases[] = {
      {"a chain as long as the text", "x = {} " + repeated("x = {x} ", 200000), "tables nested deeper than 256 levels"},
      {"a deep chain named inside a table", "x = {} " + repeated("x = {x} ", 250) + "m = {a = {b = {c = {d = {e = {f = {x}}}}}}}",
       "tables nested deeper than 256 levels"},
      {"doubling", "x = {} " + repeated("x = {x, x} ", 30), "variables copied into more than 1048576 table entries"},
      {"doubling in one table", "x = {1} " + repeated("x = {x, x, x, x} ", 12) + "m = {x}",
       "variables copied into more than 1048576 table entries"},
  };
  for (const Case& c : cases) {
    auto start = std::chrono::steady_clock::now();
    try {
      kestrix::loads(c.text);
      ADD_FAILURE() << c.name << " read";
    } catch (const LuaSyntaxError& e) {
      EXPECT_EQ(e.message(), c.message) << c.name;
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1)) << c.name;
  }
  // Within the limits a variable still names the very table, as deep as the limit allows.
  auto r = kestrix::loads("x = {} " + repeated("x = {x} ", kestrix::kMaxLuaNesting - 2) + "y = {x, x}");
  const Table* y = r->find("y")->table();
  EXPECT_EQ(y->find(1)->table(), y->find(2)->table());
  std::string text = kestrix::dumps(*r->find("y"), "y", 1);
  EXPECT_TRUE(*kestrix::loads(text)->find("y") == *r->find("y"));
}

TEST(DeepValues, AnyDepthIsFreedCopiedAndComparedWithoutRecursion) {
  constexpr int kDepth = 1000000;
  auto chain = [] {
    TableRef root = Table::make();
    Table* at = root.get();
    for (int k = 0; k < kDepth; ++k) {
      TableRef next = Table::make();
      at->set("n", Value(next));
      at->set("k", k);
      at = next.get();
    }
    return root;
  };
  TableRef a = chain();
  TableRef b = a->clone();
  EXPECT_NE(a.get(), b.get());
  EXPECT_TRUE(*a == *b);
  TableRef c = chain();
  Table* last = c.get();
  while (Value* n = last->find("n")) last = n->table();
  last->set("end", true);
  EXPECT_FALSE(*a == *c);
  // The writer refuses what the reader would refuse, rather than following it down.
  EXPECT_THROW(kestrix::dumps(Value(a), "a", 1), std::invalid_argument);
  a.reset();
  b.reset();
  c.reset();
}

}  // namespace
