// The map picture drawn in bands side by side is the picture drawn whole: every pixel (at the bands' edges too,
// where routes, rings, labels and their halos and a terrain pack's water cross them) and every count of the record.
#include <gtest/gtest.h>

#include <cairo.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>

#include "../read/support.h"
#include "../support/png_decode.h"
#include "../support/terrain_pack.h"
#include "wendral/mission/open/mission_loader.h"
#include "wendral/mission/open/model_rules.h"
#include "wendral/picture/map_render.h"

namespace {

using namespace read_test;
using namespace wendral::picture;

// The picture's pixels, the unused top byte left out.
std::vector<std::uint32_t> pixels(const std::string& png, int& width, int& height) {
  cairo_surface_t* s = test_support::decode_png(png);
  EXPECT_EQ(cairo_surface_status(s), CAIRO_STATUS_SUCCESS);
  width = cairo_image_surface_get_width(s), height = cairo_image_surface_get_height(s);
  const int stride = cairo_image_surface_get_stride(s);
  std::vector<std::uint32_t> out;
  for (int r = 0; r < height; ++r)
    for (int c = 0; c < width; ++c) {
      std::uint32_t px;
      std::memcpy(&px, cairo_image_surface_get_data(s) + r * stride + c * 4, 4);
      out.push_back(px & 0xffffff);
    }
  cairo_surface_destroy(s);
  return out;
}

// Inland Georgia: groups in a column north to south, so that the whole mission's picture is tall, their routes
// zigzagging across every band's edge, late-activated groups' rings, and names and waypoint numbers close enough
// that some cross each edge.
std::shared_ptr<kestrix::Mission> column_mission() {
  auto m = small_mission();
  constexpr double X0 = -250000, Y0 = 760000;
  for (int k = 0; k < 48; ++k) {
    const bool blue = k % 2 == 0;
    const double x = X0 + 60000 - k * 2500, y = Y0 + (k % 3) * 4000;
    TableRef g = add_group(*m, blue ? "blue" : "red", blue ? "USA" : "Russia", "vehicle", 10 + k,
                           "Column " + std::to_string(k), {{100 + k, x, y}});
    if (k % 3 == 1) g->set("lateActivation", true);
    set_route(g, {{x, y}, {x - 14000, y + 6000}, {x - 3000, y - 5000}, {x - 21000, y + 2000}});
  }
  return m;
}

// A Caucasus pack over a picture's bounds, of 500 m cells, its water in stripes slanting across every band's edge.
std::unique_ptr<test_support::TerrainStore> striped_pack(const json& bounds) {
  const test_support::TerrainHeader h =
      test_support::header_over(bounds["x_min"].get<double>(), bounds["y_min"].get<double>(),
                                bounds["x_max"].get<double>(), bounds["y_max"].get<double>(), 500);
  auto store = std::make_unique<test_support::TerrainStore>();
  store->put("Caucasus.dat", test_support::grid_file(
                                 h, [](auto, auto) { return 0; },
                                 [](std::uint32_t ix, std::uint32_t iy) {
                                   return (ix + iy) % 9 < 4 ? wendral::terrain_data::SURFACE_WATER
                                                            : wendral::terrain_data::SURFACE_LAND;
                                 }));
  return store;
}

TEST(MapBands, APictureInBandsIsThePictureDrawnWhole) {
  struct Case {
    const char* what;
    std::shared_ptr<kestrix::Mission> mission;
    MapRequest request;
  };
  std::vector<Case> cases;
  {
    MapRequest whole;
    whole.layers = default_layers();
    cases.push_back({"a column of groups, the whole mission", column_mission(), whole});
    MapRequest page = whole;
    page.width_px = 768;
    page.page_height_px = 1024;
    cases.push_back({"a column of groups on a kneeboard page", column_mission(), page});
  }
  const std::filesystem::path tti =
      std::filesystem::path(WENDRAL_SHARED_FIXTURES) / "miz" / "TTI_GC_SC_1.68a.miz";
  if (std::filesystem::exists(tti)) {
    wendral::model_rules::LoadReport report;
    MapRequest all;
    all.layers = default_layers();
    cases.push_back({"TTI, the whole mission", wendral::mission_loader::open(tti.string(), report), all});
  }
  for (const Case& k : cases) {
    // Each drawn over the shoreline, then over a terrain pack's water.
    std::unique_ptr<test_support::TerrainStore> pack;
    for (const bool with_pack : {false, true}) {
      const std::string what = std::string(k.what) + (with_pack ? ", a pack's water drawn" : "");
      if (with_pack) pack = striped_pack(paint::draw_map_in_bands(*k.mission, k.request, 1).record["bounds"]);
      const MapPicture one = paint::draw_map_in_bands(*k.mission, k.request, 1);
      std::vector<json> bands;
      const MapPicture four = paint::draw_map_in_bands(*k.mission, k.request, 4, &bands);
      ASSERT_GE(one.height_px, 4 * paint::BAND_ROWS) << what << ": too short for four bands";
      EXPECT_EQ(one.record["coastline"]["terrain_pack"].get<bool>(), with_pack) << what;
      EXPECT_EQ(four.record, one.record) << what;
      // Every band's own record, not the first's alone, is the picture's.
      ASSERT_EQ(bands.size(), 4u) << what;
      for (std::size_t b = 0; b < bands.size(); ++b)
        for (const char* part : {"legend", "drawn", "left_out"})
          EXPECT_EQ(bands[b][part], one.record[part]) << what << ": band " << b << "'s " << part;
      int w1 = 0, h1 = 0, w4 = 0, h4 = 0;
      const auto p1 = pixels(one.png, w1, h1), p4 = pixels(four.png, w4, h4);
      ASSERT_EQ(w4, w1) << what;
      ASSERT_EQ(h4, h1) << what;
      int differ = 0, first_row = -1;
      for (std::size_t i = 0; i < p1.size(); ++i)
        if (p1[i] != p4[i] && differ++ == 0) first_row = static_cast<int>(i / w1);
      EXPECT_EQ(differ, 0) << what << ": first at row " << first_row;
      EXPECT_GT(one.record["drawn"]["routes"].get<int>(), 0) << what;
      EXPECT_GT(one.record["drawn"]["labels"].get<int>(), 0) << what;
    }
  }
}

}  // namespace
