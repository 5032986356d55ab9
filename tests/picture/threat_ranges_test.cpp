// The shipped air-defence table: telling rows of real types, stamped with the unit database's version.
#include <gtest/gtest.h>

#include "wendral/picture/threat_ranges.h"

namespace {

using wendral::picture::threat_type;

TEST(ThreatRanges, TellsSamSitesRadarsAndGunsApart) {
  struct Row {
    const char* type;
    const char* kind;  // nullptr: not in the table
    double range_m;
  } rows[] = {
      {"Kub 2P25 ln", "SAM", 25000},   // the SA-6 launcher carries the site's range
      {"Kub 1S91 str", "SAM", 0},      // its radar none of its own
      {"S-300PS 5P85C ln", "SAM", 120000},
      {"1L13 EWR", "EWR", 0},
      {"ZSU-23-4 Shilka", "AAA", 2500},  // a gun, though it carries a SAM site's tracking radar
      {"2S6 Tunguska", "SAM", 8000},     // guns and missiles: a SAM element
      {"ZU-23 Emplacement", "AAA", 2500},
      {"PERRY", "other", 100000},      // a ship's weapons
      {"M-1 Abrams", "other", 3500},
      {"Ural-375", nullptr, 0},        // a lorry: no range, no air defence
  };
  for (const Row& r : rows) {
    const auto row = threat_type(r.type);
    if (!r.kind) {
      EXPECT_FALSE(row.has_value()) << r.type;
      continue;
    }
    ASSERT_TRUE(row.has_value()) << r.type;
    EXPECT_EQ(row->kind, r.kind) << r.type;
    EXPECT_EQ(row->threat_range_m, r.range_m) << r.type;
  }
  EXPECT_EQ(wendral::picture::threat_table_version(), "2.9.27.25183");
}

}  // namespace
