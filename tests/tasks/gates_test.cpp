// The unit capability table's accessors and the editor's capability gates, against the shipped unit table.
#include <gtest/gtest.h>

#include "wendral/gamedata/ed_unit_gates.h"
#include "wendral/tasks/capability_gates.h"

namespace {

namespace ug = wendral::ed_unit_gates;
namespace cg = wendral::capability_gates;
using json = nlohmann::ordered_json;
using Types = std::vector<std::string>;
using std::nullopt;
using Text = std::optional<std::string>;

// Answers have three states: true, false, and nullopt for unknown. A type with a row gets a
// definite false for a flag it lacks, even for a text that is no flag at all. A single column can
// be unknown too: KC-135 has a row but no category.
TEST(UnitTable, AccessorsAnswerYesNoOrUnknown) {
  EXPECT_EQ(ug::has_flag("AH-64D_BLK_II", "TACAN"), std::optional<bool>(false));
  EXPECT_EQ(ug::has_flag("AH-64D_BLK_II", "TACAN_AA"), std::optional<bool>(true));
  EXPECT_EQ(ug::has_flag("CH-47Fbl1", "OPEN_RAMP"), std::optional<bool>(true));
  EXPECT_EQ(ug::has_flag("AH-64D_BLK_II", "NOT_A_FLAG"), std::optional<bool>(false));
  EXPECT_EQ(ug::has_attribute("ZU-23 Emplacement", "AA_flak"), std::optional<bool>(true));
  EXPECT_EQ(ug::has_attribute("KC-135", "Tanker"), std::optional<bool>(false));  // a name outside the vocabulary
  EXPECT_EQ(ug::category_of("KC-135"), nullopt);
  EXPECT_EQ(ug::category_of("FARP"), Text("Heliport"));
  // The trailing space is part of the stored name, so comparing it with a trimmed text would fail.
  EXPECT_EQ(ug::name_of("MCV-80"), "IFV Warrior ");
  EXPECT_EQ(ug::attributes("1L13 EWR").front(), "Air Defence");
  EXPECT_EQ(ug::refuel_system("KC-135"), Text("boom"));
  EXPECT_EQ(ug::refuel_system("F/A-18C"), Text("basket"));
  EXPECT_EQ(ug::refuel_system("M-2000C"), Text("basket"));
  // The text "none" is a definite answer that the type takes no fuel, whereas nullopt on the next
  // line leaves the question open.
  EXPECT_EQ(ug::refuel_system("KC130"), Text("none"));  // carries Refuelable, takes no fuel
  EXPECT_EQ(ug::refuel_system("C-130J-30"), nullopt);
  EXPECT_EQ(ug::rotor_diameter("Mi-8MT"), std::optional<double>(21.33));
  // A type without a row: unknown, never false.
  EXPECT_EQ(ug::name_of("Mod-Tank"), "Mod-Tank");
  EXPECT_EQ(ug::has_flag("Mod-Tank", "EPLRS"), nullopt);
  EXPECT_EQ(ug::has_attribute("Mod-Tank", "Tanks"), nullopt);
  EXPECT_TRUE(ug::attributes("Mod-Tank").empty());
  EXPECT_EQ(ug::category_of("Mod-Tank"), nullopt);
  EXPECT_EQ(ug::refuel_system("Mod-Tank"), nullopt);
  EXPECT_EQ(ug::rotor_diameter("Mod-Tank"), nullopt);
}

TEST(UnitTable, ExportRowsBecomeGateRows) {
  struct FlagCase {
    json row;
    std::vector<std::string> flags;
  };
  // Each flag has its own test of truth. EPLRS needs a real boolean, so 1 and "true" do not count.
  // openRamp takes true, 1 and 1.0 but not 2, and canTow takes 1. InternalCargo counts when it
  // holds a filled table. In the last row it comes first yet its flag comes last, so the order of
  // the flags does not follow the order of the row.
  for (const FlagCase& c : std::vector<FlagCase>{
           {{{"EPLRS", 1}}, {}},
           {{{"EPLRS", true}}, {"EPLRS"}},
           {{{"EPLRS", "true"}}, {}},
           {{{"canTow", 1}}, {"CAN_TOW"}},
           {{{"openRamp", 1}}, {"OPEN_RAMP"}},
           {{{"openRamp", 1.0}}, {"OPEN_RAMP"}},
           {{{"openRamp", true}}, {"OPEN_RAMP"}},
           {{{"openRamp", 2}}, {}},
           {{{"InternalCargo", {{"x", 1}}}, {"EWR", 0}, {"TACAN", true}, {"PRMG", true}}, {"TACAN", "PRMG", "INTERNAL_CARGO"}},
       })
    EXPECT_EQ(ug::gate_row(c.row).flags, c.flags) << c.row.dump();
  // In a list the texts are kept and the numbers dropped. In an object a key counts unless its
  // value is false, and a text value counts as well, so "3": "Refuelable" adds both "3" and
  // "Refuelable". A bare number or text in place of the list gives an empty set.
  EXPECT_EQ(ug::export_attributes({{"attribute", {1, 1, 5, 60, "Tankers", "Refuelable"}}}),
            (std::set<std::string>{"Tankers", "Refuelable"}));
  EXPECT_TRUE(ug::export_attributes({{"attribute", 5}}).empty());
  EXPECT_TRUE(ug::export_attributes({{"attribute", "Tankers"}}).empty());
  EXPECT_TRUE(ug::export_attributes(json::object()).empty());
  EXPECT_EQ(ug::export_attributes({{"attribute", {{"Tankers", true}, {"Jammer", false}, {"3", "Refuelable"}}}}),
            (std::set<std::string>{"Tankers", "3", "Refuelable"}));
  // An empty Name is passed over like a missing one, and DisplayName comes next, ahead of type.
  EXPECT_EQ(ug::gate_row({{"Name", ""}, {"DisplayName", "Shown"}, {"type", "t"}}).name, Text("Shown"));
  EXPECT_EQ(ug::gate_row(json::object()).name, nullopt);
  EXPECT_EQ(ug::gate_row({{"category", 3}}).category, nullopt);
  EXPECT_EQ(ug::gate_row({{"category", "Armor"}}).category, Text("Armor"));
}

// One call of check and its expected answer, where nullopt means no refusal. The rows are written
// by position, so the order of the fields matters, and expect stands third although it is not an
// argument. The defaults leave the context unknown, and a gate that needs it then does not refuse:
// START is refused at waypoint 0 but passes without a waypoint.
struct GateCase {
  const char* action;
  // Unit types in group order, the lead first, because REFUELING looks at the lead.
  Types types;
  Text expect;
  std::string group = "";
  std::optional<std::int64_t> waypoint = nullopt;
  Text category = nullopt;
  std::optional<std::int64_t> country = nullopt;
};

TEST(Gates, TheEditorsRefusalsForRealTypes) {
  const std::string never = *cg::never_offered("SWITCH_ITEM");
  // Gates combine the units of a group in different ways. REFUELING asks the lead alone.
  // DISEMBARKING asks each unit, skips the unknown Mod-Heli and names the third, which lacks the
  // ability. EVASION_OF_ARM is content with one fitting unit anywhere in the group. ATTACH_TRAILER
  // refuses for Ural-375 with M-113, but one unknown type among the units is enough to hold the
  // refusal back. With an empty group name, gates such as ALT_RESTRICTION_MAX write "Group" in its
  // place.
  const std::vector<GateCase> cases = {
      {"SWITCH_ITEM", {}, never},
      {"START", {"F-16C_50"}, "Not available for waypoint action.", "", 0},
      {"START", {"F-16C_50"}, nullopt},
      {"FAC", {"F-16C_50"}, "It is not a western country", "", 1, "plane", 0},
      {"FAC_ATTACK_GROUP", {"F-16C_50"}, nullopt, "", 1, "plane", 2},
      {"FAC_ENGAGE_GROUP", {"F-16C_50"}, nullopt},
      {"OPTION_SET_COLUMN_INTERVAL", {"Stennis"}, "\"Group\" has no vehicle", "", 0, "ship"},
      {"OPTION_SET_COLUMN_INTERVAL", {"M-113"}, nullopt, "", 0, "vehicle"},
      {"OPTION_SET_COLUMN_INTERVAL", {"M-113"}, nullopt},
      {"REFUELING", {}, nullopt},
      {"CARGO_TRANSPORTATION_PLANE", {"C-130J-30"}, "The waypoint is not the first.", "", 1},
      {"CARGO_TRANSPORTATION_PLANE", {"C-130J-30"}, nullopt, "", 0},
      {"CARGO_UNLOAD_PLANE", {"C-130J-30"}, nullopt, "", 3},
      {"CARGO_TRANSPORTATION_PLANE", {"F-16C_50"}, "Cargo transportation can not be assigned to \"F-16CM bl.50\""},
      {"CARGO_TRANSPORTATION_PLANE", {"Mi-8MT"}, nullopt},  // a transport helicopter
      // F-16C, Hornet, Apache, Mi-8, a tanker and ships.
      {"REFUELING", {"F-16C_50"}, nullopt},
      {"REFUELING", {"Mi-8MT"}, "\"Mi-8MTV2\" has no aerial refueling capabilities"},
      {"REFUELING", {"Mod-Heli", "Mi-8MT"}, nullopt},  // the lead decides, and the table lacks it
      {"EPLRS", {"FA-18C_hornet"}, nullopt},
      {"EPLRS", {"Mi-8MT", "F-16C_50"}, "\"Mi-8MTV2\" has no EPLRS"},
      {"EMBARKING", {"AH-64D_BLK_II"}, "\"AH-64D BLK.II\" has no embarking capabilities"},
      {"EMBARKING", {"Mi-8MT"}, nullopt},
      {"EXTERNAL_CARGO_LOAD", {"AH-64D_BLK_II"}, "Cargo transportation can not be assigned to \"AH-64D BLK.II\""},
      {"EXTERNAL_CARGO_LOAD", {"Mi-8MT"}, nullopt},
      {"DISEMBARKING", {"Mi-8MT", "Mod-Heli", "AH-64D_BLK_II"}, "\"AH-64D BLK.II\" has no disembarking capabilities"},
      {"ACTIVATE_TACAN", {"AH-64D_BLK_II"}, nullopt},  // through TACAN_AA
      {"ACTIVATE_TACAN", {"KC-135"}, nullopt},
      {"ACTIVATE_TACAN", {"Mi-8MT"}, "\"Mi-8MTV2\" has no TACAN"},
      {"DEACTIVATE_BEACON", {"Mi-8MT"}, "\"Flight 1\" has no beacon to deactivate", "Flight 1"},
      {"ACTIVATE_LINK4", {"FA-18C_hornet"}, "\"Hornets\" has no Link 4", "Hornets"},
      {"ACTIVATE_ACLS", {"FA-18C_hornet"}, "\"Hornets\" has no ACLS", "Hornets"},
      {"ACTIVATE_LINK4", {"Stennis"}, nullopt},
      {"ACTIVATE_ACLS", {"Stennis", "FA-18C_hornet"}, nullopt},
      {"ACTIVATE_ICLS", {"Stennis"}, nullopt},
      {"DEACTIVATE_ICLS", {"KC-135"}, "\"KC-135\" has no ICLS to deactivate"},
      {"LOADING_SHIP", {"HandyWind"}, nullopt},
      {"LOADING_SHIP", {"Stennis"}, "\"CVN-74 John C. Stennis\" has no loading"},
      {"ACTIVATE_RSBN", {"rsbn_beacon"}, nullopt},
      {"DEACTIVATE_RSBN", {"Ural-375"}, "\"Truck Ural-4320\" has no RSBN to deactivate"},
      {"ATTACH_TRAILER", {"Ural-375", "S_75_ZIL"}, nullopt},
      {"ATTACH_TRAILER", {"Ural-375", "M-113"}, "\"Convoy\" has no tow", "Convoy"},
      {"ATTACH_TRAILER", {"Ural-375", "Mod-Tank"}, nullopt},  // one type the table lacks: no opinion
      {"ALT_RESTRICTION_MIN", {"ZU-23 Emplacement"}, nullopt},
      {"ALT_RESTRICTION_MAX", {"Ural-375"}, "\"Group\" has no AAA"},
      {"EVASION_OF_ARM", {"Ural-375", "1L13 EWR"}, nullopt},
      {"EVASION_OF_ARM", {"Ural-375"}, "\"Group\" has no Air Defence units"},
      {"EWR", {"1L13 EWR"}, nullopt},
      {"EWR", {"Ural-375"}, "\"Truck Ural-4320\" is not EWR"},
      {"EMBARK_TO_TRANSPORT", {"Infantry AK", "Ural-375"}, "\"Truck Ural-4320\" has no embark to transport capabilities"},
      {"SET_CALLSIGN", {"F-16C_50"}, nullopt},
      {"ORBIT", {"F-16C_50"}, nullopt},
  };
  for (const GateCase& c : cases) {
    SCOPED_TRACE(std::string(c.action) + " " + (c.types.empty() ? "" : c.types[0]));
    EXPECT_EQ(cg::check(c.action, c.types, c.group, c.waypoint, c.category, c.country), c.expect);
  }
  // check returns nullopt both for an action without a gate and for one whose gate lets it pass,
  // so is_gated is needed to tell them apart. It covers actions never offered as well as those
  // bound to a waypoint, a country or a unit.
  EXPECT_TRUE(cg::is_gated("SWITCH_ITEM"));
  EXPECT_TRUE(cg::is_gated("FAC"));
  EXPECT_TRUE(cg::is_gated("OPTION_SET_COLUMN_INTERVAL"));
  EXPECT_TRUE(cg::is_gated("LOADING_SHIP"));
  EXPECT_FALSE(cg::is_gated("SET_CALLSIGN"));
  EXPECT_FALSE(cg::is_gated("ORBIT"));
}

// Every type of the shipped table gets an answer from every unit gate, and a type the table lacks never refuses.
TEST(Gates, AnswerForEveryTypeOfTheTable) {
  // The lower bound keeps the loop from passing on an empty or truncated table, and the refusal
  // count does the same for gates that would let everything through.
  ASSERT_GT(ug::UNITS().size(), 800u);
  std::size_t refusals = 0;
  for (const auto& [type, row] : ug::UNITS())
    for (const std::string& action : cg::unit_gated_actions()) {
      Text text = cg::check(action, {type});
      if (!text) continue;
      ++refusals;
      EXPECT_TRUE(text->find("\"" + row.name + "\"") != std::string::npos || text->find("\"Group\"") == 0 ||
                  text->rfind("Cargo", 0) == 0)
          << action << " " << type << ": " << *text;
    }
  EXPECT_GT(refusals, 0u);
  for (const std::string& action : cg::unit_gated_actions())
    EXPECT_EQ(cg::check(action, {"Mod-Type-Nobody-Knows"}), nullopt) << action;
}

}  // namespace
