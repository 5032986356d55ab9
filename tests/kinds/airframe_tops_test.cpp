// The fuel and countermeasure tops of modify_unit follow the airframe; types without figures pass unchanged.
#include <gtest/gtest.h>

#include "wendral/boundary/param_kinds.h"
#include "wendral/boundary/tool_kinds.h"

namespace {

namespace tk = wendral::tool_kinds;
using json = nlohmann::ordered_json;

TEST(AirframeTops, TopsComeFromTheChargeTotalOverTheCartridgeSize) {
  struct Case {
    const char* name;
    const char* type;
    std::optional<json> top;
  };
  const std::vector<Case> cases = {
      {"chaff", "A-10A", json(480)},  // 480 charges, one per chaff cartridge
      {"flare", "A-10A", json(240)},  // two per flare cartridge
      {"chaff", "UH-1H", std::nullopt},  // no chaff cartridge size: not held
      {"flare", "UH-1H", json(60)},
      {"chaff", "Christen Eagle II", std::nullopt},  // no charges at all
      {"chaff", "no-such-type", std::nullopt},
      {"chaff", "", std::nullopt},
      {"fuel", "A-10A", json(5029.0)},  // the fuel table's max
      {"fuel", "no-such-type", std::nullopt},
      {"altitude", "A-10A", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.type);
    EXPECT_EQ(tk::airframe_top("modify_unit", c.name, c.type), c.top);
  }
}

TEST(AirframeTops, ValuesAboveTheAirframesTopAreRefusedNamingIt) {
  EXPECT_EQ(tk::check_airframe("modify_unit", "chaff", json(480), "A-10A"), json(480));
  try {
    tk::check_airframe("modify_unit", "flare", json(241), "A-10A");
    FAIL() << "241 flares were accepted";
  } catch (const wendral::param_kinds::WrongKind& e) {
    EXPECT_STREQ(e.what(),
                 "flare must be from 0 to 240, the Mission Editor's range for the A-10A, not 241. Nothing was changed.");
  }
  // Not held, or not named: the value passes as given, whatever it is.
  EXPECT_EQ(tk::check_airframe("modify_unit", "chaff", json(100000), "UH-1H"), json(100000));
  EXPECT_EQ(tk::check_airframe("modify_unit", "flare", json(), "A-10A"), json());
}

TEST(AirframeTops, TypesWithoutAFigureAreListedByLowerCasedId) {
  auto ids = tk::airframe_tops_not_held("modify_unit", "chaff");
  EXPECT_NE(std::find(ids.begin(), ids.end(), "UH-1H"), ids.end());
  EXPECT_EQ(std::find(ids.begin(), ids.end(), "A-10A"), ids.end());
  EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end(), [](const std::string& a, const std::string& b) {
    std::string la = a, lb = b;
    for (auto& ch : la) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    for (auto& ch : lb) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return la < lb;
  }));
}

}  // namespace
