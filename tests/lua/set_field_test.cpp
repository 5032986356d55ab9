// The setter policy on tables read from a file and on tables a tool built.
#include <gtest/gtest.h>

#include "kestrix/lua_table.h"
#include "kestrix/set_field.h"

namespace {

using kestrix::Table;
using kestrix::TableRef;
using kestrix::Value;

// A group table as a file holds it: `hidden` stored, `uncontrolled` absent.
TableRef read_group() {
  TableRef vars = kestrix::loads("g = { [\"hidden\"] = false, [\"name\"] = \"G\" }");
  // The returned reference keeps the group alive after vars is gone.
  return *vars->find("g")->if_table();
}

TEST(SetField, AbsentKeysStayAbsentAtTheReaderDefault) {
  // The steps of a case run in order on one table, so each one starts from what the last one left.
  struct Step {
    Value value;
    bool present;     // the key is in the table afterwards
  };
  struct Case {
    const char* what;
    const char* key;
    Value reader_default;
    std::vector<Step> steps;
  } cases[] = {
      {"absent key set to its default", "uncontrolled", Value(false), {{Value(false), false}}},
      {"absent key set to 0 where the default is false", "uncontrolled", Value(false), {{Value(0), false}}},
      {"absent key changed, then changed back", "uncontrolled", Value(false),
       {{Value(true), true}, {Value(false), false}, {Value(true), true}}},
      {"none is not false", "uncontrolled", Value(false), {{Value(), true}}},
      {"the text 5 is not the number 5", "frequency", Value(5), {{Value("5"), true}, {Value(5.0), false}}},
      {"a stored key set to its default is written", "hidden", Value(false), {{Value(false), true}}},
      {"a stored key changed is written", "hidden", Value(false), {{Value(true), true}, {Value(false), true}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh group for each case, so no key written by one case is seen by the next.
    TableRef g = read_group();
    for (const Step& s : c.steps) {
      // A key the file lacked goes away again when it returns to the default: uncontrolled set to
      // true is stored, then set to false is removed. With a default of 5, the text "5" is stored
      // but 5.0 equals the default and removes the key. hidden, which the file held, stays even at
      // its default.
      kestrix::set_field(*g, c.key, s.value, c.reader_default);
      // Must stop the test on a mismatch, because the next check dereferences what find returns.
      ASSERT_EQ(g->contains(c.key), s.present);
      if (s.present) {
        EXPECT_TRUE(*g->find(c.key) == s.value);
      }
    }
  }
}

TEST(SetField, ForcedWritesAndToolTablesAlwaysWrite) {
  TableRef g = read_group();
  // The mark outweighs the default: without it, the same set_field call leaves the key absent, as
  // the first case above shows.
  kestrix::mark_written(*g, "uncontrolled");
  kestrix::set_field(*g, "uncontrolled", Value(false), Value(false));
  EXPECT_TRUE(g->contains("uncontrolled")) << "a key an editor action wrote is written whatever its value";

  TableRef made = Table::make();
  // This table was not read from text, so its origin is set by hand; that origin makes the default
  // be written.
  made->meta().origin = kestrix::Origin::tool;
  kestrix::set_field(*made, "uncontrolled", Value(false), Value(false));
  EXPECT_TRUE(made->contains("uncontrolled")) << "a table a tool built is written in full";

  // A copy carries the records: the pasted group is written by its source's rules.
  TableRef h = read_group();
  // Stores the key before the copy is made, so the copy starts with it present and the next
  // set_field has something to remove.
  kestrix::set_field(*h, "uncontrolled", Value(true), Value(false));
  TableRef copy = h->clone();
  kestrix::set_field(*copy, "uncontrolled", Value(false), Value(false));
  EXPECT_FALSE(copy->contains("uncontrolled"));
  // The record outlives the key: the key has been stored and removed since, yet the copy still
  // knows that the file lacked it.
  EXPECT_TRUE(kestrix::file_lacked(*copy, "uncontrolled"));
  EXPECT_FALSE(kestrix::file_lacked(*copy, "hidden"));
}

TEST(SetField, SameValueComparesNumbersByValue) {
  struct Case {
    Value a, b;
    bool same;
  } cases[] = {
      {Value(5), Value(5.0), true},  {Value(true), Value(1), true}, {Value(false), Value(0.0), true},
      {Value(), Value(false), false}, {Value("1"), Value(1), false}, {Value("a"), Value("a"), true},
      {Value(), Value(), true},       {Value(2), Value(3), false},
  };
  // Booleans count as numbers here, so true matches 1 and false matches 0.0. Nil matches only nil,
  // not false, and the text "1" does not match the number 1.
  for (const Case& c : cases) EXPECT_EQ(kestrix::same_value(c.a, c.b), c.same);
}

}  // namespace
