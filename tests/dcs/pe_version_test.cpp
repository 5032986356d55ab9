// Tests of the portable reader of an executable's fixed version information, on crafted images.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "pe_image.h"
#include "wendral/install/pe_version.h"

namespace {

using wendral::pe_version::read_fixed_info;

TEST(PeVersion, ReadsTheFileVersionOfBothImageKinds) {
  for (bool pe32plus : {true, false}) {
    std::string image = dcs_test::pe_image({2, 9, 33, 31054}, {9, 8, 7, 6}, pe32plus);
    auto info = read_fixed_info(image);
    ASSERT_TRUE(info) << pe32plus;
    EXPECT_EQ(info->words[0], 0xFEEF04BDu);
    EXPECT_EQ(info->file_version_ms(), (2u << 16) | 9u);
    EXPECT_EQ(info->file_version_ls(), (33u << 16) | 31054u);
    EXPECT_EQ(info->words[4], (9u << 16) | 8u);  // the product version is a different word
  }
}

TEST(PeVersion, DamagedOrForeignImagesGiveNothing) {
  std::string good = dcs_test::pe_image({1, 2, 3, 4}, {1, 2, 3, 4}, true);
  EXPECT_FALSE(read_fixed_info(std::string_view()));
  EXPECT_FALSE(read_fixed_info(std::string("ELF\x7f and more bytes than a header needs", 40)));
  for (std::size_t cut : {std::size_t(0x3C), std::size_t(0x100), std::size_t(0x210), dcs_test::kFixedInfoOffset + 20}) {
    EXPECT_FALSE(read_fixed_info(std::string_view(good).substr(0, cut))) << cut;
  }
  std::string bad_signature = good;
  bad_signature[dcs_test::kFixedInfoOffset] ^= 0x01;
  EXPECT_FALSE(read_fixed_info(bad_signature));
  std::string no_version_type = good;
  no_version_type[dcs_test::kRootEntryOffset] = 3;  // an icon resource, not a version resource
  EXPECT_FALSE(read_fixed_info(no_version_type));
  std::string looping = good;  // a subdirectory offset pointing far outside the section
  looping[dcs_test::kRootEntryOffset + 4] = '\x7f';
  looping[dcs_test::kRootEntryOffset + 6] = '\x7f';
  EXPECT_FALSE(read_fixed_info(looping));
}

}  // namespace
