// The shipped global land mask: its stamp, its range refusals, and that its generator gives the committed bytes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

#include "wendral/gamedata/global_land_mask.h"

namespace fs = std::filesystem;
namespace glm = wendral::global_land_mask;

namespace {

TEST(GlobalLandMask, ShipsStampedAndRefusesPositionsOffTheGlobe) {
  auto stamp = glm::stamp();
  ASSERT_TRUE(stamp) << "the mask did not load";
  EXPECT_NE(stamp->source.find("GSHHG"), std::string::npos) << stamp->source;
  EXPECT_EQ(stamp->resolution_arc_minutes, 2);
  for (auto [lat, lon] : {std::pair{90.5, 0.0}, std::pair{-91.0, 0.0}, std::pair{0.0, 180.01}, std::pair{0.0, -200.0},
                         std::pair{std::nan(""), 0.0}})
    EXPECT_THROW(glm::is_land(lat, lon), glm::OutOfRange) << lat << " " << lon;
  // The edges of the ranges are on the globe: both poles and both sides of the date line answer.
  EXPECT_TRUE(glm::is_land(-90.0, 0.0));
  EXPECT_FALSE(glm::is_land(90.0, 0.0));
  EXPECT_EQ(glm::is_land(0.0, 180.0), glm::is_land(0.0, 179.99));
  EXPECT_FALSE(glm::is_land(0.0, -180.0));
}

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

TEST(GlobalLandMask, RegeneratedFromTheShorelinesGivesTheCommittedBytes) {
  if (std::system("command -v gmt >/dev/null 2>&1") != 0 ||
      !fs::is_regular_file("/usr/share/gmt-gshhg/binned_GSHHS_h.nc"))
    GTEST_SKIP() << "GMT and the GSHHG shorelines are not installed (apt-get install gmt gmt-gshhg-high)";
  fs::path source = WENDRAL_SOURCE_DIR;
  fs::path out = fs::temp_directory_path() / ("wendral-land-mask-" + std::to_string(::getpid()) + ".bin");
  std::string cmd = "'" + (source / "tools" / "gen_land_mask").string() + "' '" + out.string() + "' >/dev/null 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  EXPECT_TRUE(slurp(out) == slurp(source / "data" / "global_land_mask.bin")) << "the generator's output differs";
  fs::remove(out);
}

}  // namespace
