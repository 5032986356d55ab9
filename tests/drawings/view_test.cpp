// The drawings view of the mission library: key order, stored number and colour forms.
#include <gtest/gtest.h>

#include "kestrix/drawings.h"
#include "kestrix/lua_table.h"

namespace {

using kestrix::Value;

TEST(DrawingView, PointsAndObjectsAreReadInAscendingKeyOrder) {
  auto layer = kestrix::loads(R"(l = { name = "Blue", objects = {
      [2] = { name = "b", points = { [2] = { x = 2, y = 20 }, [3] = { x = 3, y = 30 }, [1] = { x = 1, y = 10 } } },
      [1] = { name = "a" }, note = "kept" } })")->find("l")->table()->clone();
  kestrix::Layer l(layer);
  auto objects = l.objects();
  ASSERT_EQ(objects.size(), 2u);
  EXPECT_EQ(objects[0].name(), Value("a"));
  auto points = objects[1].points();
  ASSERT_EQ(points.size(), 3u);
  EXPECT_EQ(points[0].y, 10);
  EXPECT_EQ(points[2].y, 30);
  // An edited list is rewritten 1..n; what is no drawing stays under its key.
  l.remove(0);
  const kestrix::Table& list = *layer->find("objects")->table();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(*list.find(1)->table()->find("name"), Value("b"));
  EXPECT_EQ(*list.find("note"), Value("kept"));
  EXPECT_EQ(l.clear(), 1u);
  EXPECT_EQ(list.size(), 1u);
}

TEST(DrawingView, NumbersAndColoursInTheEditorsForm) {
  EXPECT_EQ(kestrix::editor_number(1.0), Value(1));
  EXPECT_EQ(kestrix::editor_number(-0.0), Value(0));
  EXPECT_EQ(kestrix::editor_number(-90.0), Value(-90));
  EXPECT_EQ(kestrix::editor_number(0.5), Value(0.5));
  EXPECT_EQ(kestrix::editor_number(1e300), Value(1e300));
  EXPECT_EQ((kestrix::Rgba{255.9, 0.5, 16, 1}.text()), "0xff001001");
  EXPECT_EQ((kestrix::Rgba{0, 0, 0, 0}.text()), "0x00000000");
}

}  // namespace
