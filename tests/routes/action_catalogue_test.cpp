// The action catalogue on add_task's description, from a small action database: sections in the editor's
// order, the Switch Action and valueless options left out, actions the description or a dedicated builder
// explains listed by name, others with their targets starred and no editor bookkeeping keys; attached once.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "../dcs/dcs_env.h"
#include "mcp/server.h"
#include "mcp/types.h"
#include "wendral/install/dcs_paths.h"
#include "wendral/tasks/task_door.h"
#include "wendral/text/errors.h"
#include "wendral/tools/catalog/action_catalogue.h"

namespace {

using json = nlohmann::ordered_json;
namespace ac = wendral::tools::action_catalogue;

const std::string LISTING_DB = std::string(WENDRAL_TEST_FIXTURES) + "/dcs-listing";
const std::string REAL = std::string(WENDRAL_SHARED_FIXTURES) + "/dcs-install";

class Catalogue : public dcs_test::DcsMachine {
 protected:
  void use(const std::optional<std::string>& root) {
    env.set("DCS_INSTALL_PATH", root);
    wendral::dcs_paths::install_changed();
  }
  void SetUp() override {
    DcsMachine::SetUp();
    use(LISTING_DB);
  }
  void TearDown() override {
    wendral::task_door::unregister_builder("CargoLoad");
    use(std::nullopt);
    DcsMachine::TearDown();
  }
};

// A description in the form add_task's takes: a per-type reference whose entries stand two blanks in.
const char* const DOC =
    "Add an action to a waypoint.\n"
    "\n"
    "Per-type reference:\n"
    "  \"Orbit\" -- circles where the flight is.\n"
    "    \"Quiet\" -- a parameter line stands deeper and explains nothing.\n"
    "  \"DeActivateBeacon\" / \"DeactivateLink4\" -- switch a beacon off; \"Follow\" after the dashes is no name.\n"
    "  \"FACAttackGroup\" -- a FAC attack.\n";

// The whole catalogue of the small database; cargo_row is how the one undescribed task shows.
std::string catalogue_text(const std::string& cargo_row) {
  return "\n" + std::string(ac::CATALOGUE_HEADER) +
         "\n"
         "\n"
         "PERFORM TASK (3):\n" +
         cargo_row +
         "\n"
         "  FAC_AttackGroup\n"
         "  Orbit\n"
         "\n"
         "START ENROUTE TASK (0):\n"
         "\n"
         "PERFORM COMMAND (2):\n"
         "  DeactivateBeacon\n"
         "  Quiet\n"
         "\n"
         "SET OPTION (3):\n"
         "  OptRadarUsing\n"
         "  OptRadioSilence\n"
         "  ROE";
}

const std::string CARGO_WITH_PARAMS =
    "  CargoLoad -- group_id*, unit_id*, unit_id_transport*, last_wpt_index_flag, last_wpt_index";

mcp::Tool& add_task_on(mcp::Server& server, const std::string& doc) {
  return server.add_tool("add_task", doc, {}, mcp::types::dict(), [](json&) { return json::object(); });
}

TEST(DescribedActions, OnlyQuotedNamesOfTheReferenceEntries) {
  struct Case {
    std::string doc;
    ac::Described want;
  };
  const Case cases[] = {
      {DOC, {"orbit", "deactivatebeacon", "deactivatelink4", "facattackgroup"}},
      {"", {}},
      // A common indentation of the later lines is not part of an entry's indentation; the first line's is
      // dropped.
      {"    Add.\n\n      \"Orbit\" -- x\n        \"Hold\" -- y\n    tail", {"orbit"}},
      {"Add.\n  x\n\t\"Orbit\" -- a tab is eight blanks", {}},
      {"Add.\n  \"Orbit\"\n  \"Land\": no dashes at all\n   \"Hold\" -- three blanks\nEnd.", {"orbit", "land"}},
      // Every later line two blanks in: that is the margin, and no line is an entry.
      {"Add.\n  \"Orbit\" -- x\n  \"Land\" -- y", {}},
      {"Add.\n  'Orbit' -- single quotes\n  \"Ho-ld\" -- not a name\n  x \"Hold\" -- not at the start", {}},
      {"  \"Orbit\" -- the first line's blanks are dropped", {}},
      {"Add.\r\n  \"Orbit\" -- x\r\nEnd.\r\n", {"orbit"}},
  };
  for (const Case& c : cases) EXPECT_EQ(ac::described_actions(c.doc), c.want) << c.doc;
}

TEST(DescribedActions, KeysAndBookkeeping) {
  EXPECT_EQ(ac::_action_key("FAC_AttackGroup"), ac::_action_key("FACAttackGroup"));
  EXPECT_EQ(ac::_action_key("DeActivateBeacon"), "deactivatebeacon");
  for (const char* key : {"speedEdited", "altitudeEdited", "lastWptIndexFlagChangedManually"})
    EXPECT_TRUE(ac::_bookkeeping(key)) << key;
  for (const char* key : {"edited", "EditedSpeed", "ChangedManuallyFlag", "altitude", ""})
    EXPECT_FALSE(ac::_bookkeeping(key)) << key;
}

TEST_F(Catalogue, SectionsRowsAndParameters) {
  EXPECT_EQ(ac::action_catalogue(ac::described_actions(DOC)), catalogue_text(CARGO_WITH_PARAMS));
  // Nothing described: every action without a dedicated builder shows what it takes.
  const std::string bare = ac::action_catalogue();
  EXPECT_NE(bare.find("\n  Orbit -- pattern, altitude, clock_wise, hot_leg_dir, leg_length, speed, width\n"),
            std::string::npos)
      << bare;
  EXPECT_NE(bare.find("\n  DeactivateBeacon -- beacon\n"), std::string::npos) << bare;
  EXPECT_NE(bare.find("\n  FAC_AttackGroup -- group_id, "), std::string::npos) << bare;
  EXPECT_EQ(bare.find("SwitchAction"), std::string::npos);
  EXPECT_EQ(bare.find("NO_OPTION"), std::string::npos);
}

TEST_F(Catalogue, ADedicatedBuilderExplainsItsAction) {
  // A builder that refuses empty parameters builds the action all the same; so does one that fails.
  for (bool refuses : {true, false}) {
    wendral::task_door::register_builder("CargoLoad", [refuses](const wendral::task_door::BuilderCall&)
                                                       -> wendral::task_door::BuiltTask {
      if (refuses) throw wendral::Refusal("Follow needs a group to follow.");
      throw std::out_of_range("map::at");
    });
    test_support::LogCapture log;
    EXPECT_TRUE(ac::_built_by_refinement("EXTERNAL_CARGO_LOAD"));
    // The builder's refusal of empty parameters is its answer; any other failure is a fault, and logged.
    EXPECT_EQ(log.text().find("WARNING wendral: the CargoLoad builder failed on empty parameters with "
                              "out_of_range: map::at") != std::string::npos,
              !refuses)
        << log.text();
    EXPECT_EQ(ac::action_catalogue(ac::described_actions(DOC)), catalogue_text("  CargoLoad"));
  }
  wendral::task_door::unregister_builder("CargoLoad");
  EXPECT_FALSE(ac::_built_by_refinement("EXTERNAL_CARGO_LOAD"));
}

TEST_F(Catalogue, AttachedOnceAndOnlyWithATable) {
  mcp::Server server("t");
  mcp::Tool& tool = add_task_on(server, std::string(DOC) + "\n\n  ");
  ASSERT_TRUE(ac::attach_action_catalogue(server));
  const std::string once = tool.description;
  EXPECT_EQ(once, std::string(DOC).substr(0, std::string(DOC).size() - 1) + "\n" +
                      catalogue_text(CARGO_WITH_PARAMS));
  EXPECT_NE(once.find("explains nothing.\n  \"DeActivateBeacon\""), std::string::npos);
  EXPECT_TRUE(ac::attach_action_catalogue(server));
  EXPECT_EQ(tool.description, once);

  // Without an install nothing is attached.
  use(std::nullopt);
  mcp::Server bare("t");
  mcp::Tool& plain = add_task_on(bare, DOC);
  EXPECT_FALSE(ac::attach_action_catalogue(bare));
  EXPECT_EQ(plain.description, DOC);
  EXPECT_EQ(ac::action_catalogue(), "");

  // Without add_task (read-only mode) neither.
  use(LISTING_DB);
  mcp::Server read_only("t");
  EXPECT_FALSE(ac::attach_action_catalogue(read_only));
}

TEST_F(Catalogue, TheRealTableListsEveryOfferedSection) {
  if (!std::filesystem::is_regular_file(REAL + "/MissionEditor/modules/me_action_db.lua"))
    GTEST_SKIP() << "no shared install";
  use(REAL);
  const std::string text = ac::action_catalogue();
  ASSERT_FALSE(text.empty());
  for (const char* heading : {"\nPERFORM TASK (", "\nSTART ENROUTE TASK (", "\nPERFORM COMMAND (", "\nSET OPTION ("})
    EXPECT_NE(text.find(heading), std::string::npos) << heading;
  EXPECT_EQ(text.find("SwitchAction"), std::string::npos);
  EXPECT_EQ(text.find("Edited"), std::string::npos);
  EXPECT_EQ(text.find("ChangedManually"), std::string::npos);
  EXPECT_EQ(text.find("_edited"), std::string::npos);
  EXPECT_EQ(text.find("_changed_manually"), std::string::npos);
  EXPECT_EQ(text.back() == '\n', false);
}

}  // namespace
