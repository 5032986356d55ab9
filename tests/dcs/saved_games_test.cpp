// Tests of the Saved Games profile resolution, the loadouts folder and the provenance block.
#include <gtest/gtest.h>

#include "dcs_env.h"
#include "wendral/install/dcs_paths.h"

namespace {

using namespace wendral::dcs_paths;
using Profile = dcs_test::DcsMachine;

const char* kNote =
    "The DCS Saved Games folder was not found on this machine. Pass absolute paths, or set the DCS_SAVED_GAMES "
    "environment variable to your Saved Games\\DCS folder.";

TEST_F(Profile, VariableNamingAProfileIsTheOnlySource) {
  std::string profile = tmp.dir("custom/DCS") ;
  tmp.dir("custom/DCS/Logs");
  tmp.dir("home/Saved Games/DCS.openbeta/Config");
  env.set("DCS_SAVED_GAMES", profile);
  Resolution r = resolve_saved_games();
  EXPECT_EQ(r.path, profile);
  EXPECT_EQ(r.source, "DCS_SAVED_GAMES environment variable");
  EXPECT_EQ(r.candidates.size(), 1u);
  EXPECT_EQ(find_missions_dir(), profile + "/Missions");  // returned though it does not exist yet
}

TEST_F(Profile, VariableNamingAFolderMakesItTheProfileAndNothingIsProbed) {
  tmp.dir("home/Saved Games/DCS/Missions");
  // An empty folder is the profile all the same: the first save makes its Missions.
  std::string empty = tmp.dir("empty");
  env.set("DCS_SAVED_GAMES", empty);
  EXPECT_EQ(resolve_saved_games().path, empty);
  EXPECT_EQ(find_missions_dir(), empty + "/Missions");
  EXPECT_EQ(saved_games_missing_sentence(), kNote) << "only a variable naming no folder changes the sentence";

  // No folder where it points: reported, the home folder's profile is not probed, and the sentence names where
  // it looked rather than telling to set a variable that is set.
  const std::string wrong = (tmp / "wrong").string();
  env.set("DCS_SAVED_GAMES", wrong);
  Resolution r = resolve_saved_games();
  EXPECT_FALSE(r.path);
  EXPECT_FALSE(r.ambiguous);
  EXPECT_TRUE(r.candidates.empty());
  EXPECT_EQ(r.reason, "DCS_SAVED_GAMES is set to '" + wrong + "', but there is no folder at '" + wrong + "'.");
  EXPECT_EQ(saved_games_missing_sentence(),
            "The DCS Saved Games folder was looked for where DCS_SAVED_GAMES points, '" + wrong +
                "', and no folder is there. Pass an absolute path, or point DCS_SAVED_GAMES at your Saved "
                "Games\\DCS folder.");
  env.set("DCS_SAVED_GAMES", "");
  EXPECT_EQ(resolve_saved_games().source, "Saved Games/DCS");
}

TEST_F(Profile, ProbesHomeAndUserProfileOnceAndReportsAmbiguity) {
  // The home folder and USERPROFILE are the same folder here: each profile counts once.
  std::string dcs = tmp.dir("home/Saved Games/DCS");
  tmp.dir("home/Saved Games/DCS/Config");
  Resolution one = resolve_saved_games();
  EXPECT_EQ(one.path, dcs);
  EXPECT_EQ(one.source, "Saved Games/DCS");
  EXPECT_EQ(one.candidates.size(), 1u);
  EXPECT_EQ(saved_games_choice_sentence(), std::nullopt);

  std::string beta = tmp.dir("home/Saved Games/DCS.openbeta");
  tmp.dir("home/Saved Games/DCS.openbeta/MissionEditor/UnitPayloads");
  Resolution two = resolve_saved_games();
  EXPECT_FALSE(two.path);
  EXPECT_TRUE(two.ambiguous);
  EXPECT_EQ(two.reason, "More than one DCS profile was found and I cannot tell which you use: " + dcs + "; " + beta +
                            ". Tell me which one to use.");
  EXPECT_EQ(find_missions_dir(), std::nullopt);
  // A refusal asks the question and names the variable that chooses.
  EXPECT_EQ(saved_games_choice_sentence(), *two.reason + " To choose one, set the DCS_SAVED_GAMES environment "
                                                         "variable to its folder, or pass an absolute path.");

  // Unresolved: the first candidate holding UnitPayloads is read, with a note and the reason.
  auto [payloads, note] = user_payloads_dir();
  EXPECT_EQ(payloads, beta + "/MissionEditor/UnitPayloads");
  EXPECT_EQ(note, "Your own saved loadouts were read from " + *payloads + ". " + *two.reason);

  Provenance p = describe_resolution(" %X%/a.miz ", "/tmp/x/a.miz");
  EXPECT_EQ(p.to_json().dump(), nlohmann::ordered_json({{"path_as_given", " %X%/a.miz "},
                                                         {"resolved_path", "/tmp/x/a.miz"},
                                                         {"resolved_folder", "/tmp/x"},
                                                         {"missions_folder", nullptr},
                                                         {"missions_folder_note", kNote}})
                                    .dump());
}

TEST_F(Profile, ResolvedProfileWithoutPayloadsNeverReadsAnother) {
  std::string mine = tmp.dir("mine");
  tmp.dir("mine/Logs");
  tmp.dir("home/Saved Games/DCS/MissionEditor/UnitPayloads");
  env.set("DCS_SAVED_GAMES", mine);
  auto [payloads, note] = user_payloads_dir();
  EXPECT_EQ(payloads, std::nullopt);
  EXPECT_EQ(note, std::nullopt);
  Provenance p = describe_resolution("a.miz", mine + "/Missions/a.miz");
  EXPECT_EQ(p.missions_folder, mine + "/Missions");
  EXPECT_EQ(p.missions_folder_note, std::nullopt);
}

TEST_F(Profile, NoProfile) {
  Resolution r = resolve_saved_games();
  EXPECT_EQ(r.reason,
            "I could not find your DCS Saved Games profile -- the folder holding Missions, Config and Logs, usually "
            "Saved Games\\DCS. Tell me where it is.");
  EXPECT_EQ(find_user_payloads_dir(), std::nullopt);
}

}  // namespace
