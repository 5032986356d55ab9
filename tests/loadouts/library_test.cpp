// The loadout library: which payload file of a type is read (folder precedence, file names letter case aside,
// the unitType line), how the user's loadouts merge into the game's, the readers of one loadout, the roles.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "../support/test_env.h"
#include "kestrix/lua_table.h"
#include "wendral/install/dcs_paths.h"
#include "wendral/tools/payload/loadouts.h"

namespace {

namespace fs = std::filesystem;
namespace lo = wendral::tools::loadouts;
using nlohmann::ordered_json;
using test_support::TempDir;

// The parent folders are made first because an ofstream creates none, so a test can write into any
// new path of the tree. Binary mode keeps each newline as one byte. An existing file is truncated,
// and the temporary stream closes at the end of its statement, so a caller may set the file's time
// right afterwards.
void write(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

// A payload file of the given loadouts (Lua table bodies) under the given keys.
std::string payloads(const std::string& type, const std::string& body) {
  // The body goes between the braces as it stands, so its entries bring their own commas, and ""
  // gives an empty payloads table. The type is written both as name and as unitType; a file saved
  // under another name can still be found by the latter.
  return "local unitPayloads = {\n\t[\"name\"] = \"" + type + "\",\n\t[\"payloads\"] = {\n" + body +
         "\n\t},\n\t[\"unitType\"] = \"" + type + "\",\n}\nreturn unitPayloads\n";
}
// The key is pasted raw between the brackets: "10" makes a number key, while a text key needs its
// own quotes. The extra fields follow the name's comma, and a trailing comma is valid Lua, so
// results can be joined one after another.
std::string loadout(const std::string& key, const std::string& name, const std::string& extra = "") {
  return "\t\t[" + key + "] = { [\"name\"] = \"" + name + "\", " + extra + "},\n";
}

// Each loadout as name (or "-") and, when it has one, its marker.
std::vector<std::string> rows(const lo::Gathered& g) {
  // The order of g.loadouts is kept, so one comparison checks both the merge and the ordering. A
  // name or mark that is present must be a text, since if_text() is dereferenced without a test.
  std::vector<std::string> out;
  for (const auto& pl : g.loadouts) {
    const kestrix::Value* n = pl->find("name");
    const kestrix::Value* m = pl->find("mark");
    out.push_back((n ? *n->if_text() : std::string("-")) + (m ? "@" + *m->if_text() : ""));
  }
  return out;
}

// A fresh temporary tree for each test, with an install under "game" and a profile under
// "profile". The lookup is steered to them through two environment variables, so a test sets up a
// case just by writing files.
class Tree : public ::testing::Test {
 protected:
  void SetUp() override {
    // This folder has to exist even for tests that put nothing in it: without CoreMods/aircraft
    // the gathering ends in the capability refusal, as the refusals test shows by removing it.
    fs::create_directories(install() / "CoreMods/aircraft");
    fs::create_directories(profile() / "MissionEditor/UnitPayloads");
    env_.set("DCS_INSTALL_PATH", install().string());
    env_.set("DCS_SAVED_GAMES", profile().string());
  }
  fs::path install() const { return tmp_.path() / "game"; }
  fs::path profile() const { return tmp_.path() / "profile"; }
  fs::path user(const std::string& file) const { return profile() / "MissionEditor/UnitPayloads" / file; }
  // The game's file comes first in source_files when both kinds were read, so front() is the
  // winner among the game's candidates. The path is made relative to the temporary folder to match
  // the short paths of the tables. A type with no file throws from the gathering and does not get
  // as far as the "".
  std::string file_of(const std::string& type) const {
    auto g = lo::_gather_loadouts(type);
    return g.source_files.empty() ? "" : fs::relative(g.source_files.front(), tmp_.path()).string();
  }
  // Members are destroyed in reverse order of declaration, so env_ goes before the folder that its
  // variables point into.
  TempDir tmp_;
  test_support::ScopedEnv env_;
};

TEST_F(Tree, TheGameFileIsTheOneOfTheLastRootThatHoldsOne) {
  // Each type's candidate files, lowest rank first; the expected file is the last one written.
  const fs::path ed = install() / "MissionEditor/data/scripts/UnitPayloads";
  write(ed / "Editor.lua", payloads("Editor", ""));
  write(ed / "Module.lua", payloads("Module", ""));
  // It differs from the editor's Module.lua in both name and extension case, yet it must match the
  // type and, lying under CoreMods, outrank that file.
  write(install() / "CoreMods/aircraft/M/UnitPayloads/module.LUA", payloads("Module", ""));  // name, letter case aside
  write(install() / "CoreMods/aircraft/alpha/UnitPayloads/Two.lua", payloads("Two", ""));
  write(install() / "CoreMods/aircraft/Beta/UnitPayloads/Two.lua", payloads("Two", ""));  // "beta" sorts after "alpha"
  write(install() / "CoreMods/aircraft/.hidden/UnitPayloads/Two.lua", payloads("Two", ""));  // a star skips dot-names
  write(install() / "CoreMods/aircraft/Z/UnitPayloads/Level.lua", payloads("Level", ""));
  write(install() / "CoreMods/Top/UnitPayloads/Level.lua", payloads("Level", ""));  // one level below CoreMods wins
  write(install() / "CoreMods/Top/UnitPayloads/Mods.lua", payloads("Mods", ""));
  write(install() / "mods/aircraft/X/unitpayloads/Mods.lua", payloads("Mods", ""));  // the install's Mods
  // This copy is there to lose: with it present, the profile's Mine.lua has to win by rank and not
  // for want of a rival.
  write(install() / "Mods/aircraft/X/UnitPayloads/Mine.lua", payloads("Mine", ""));
  write(profile() / "Mods/aircraft/P/UnitPayloads/Mine.lua", payloads("Mine", ""));  // a profile mod wins all
  // No file named after the type: the first whose unitType line names it exactly.
  write(ed / "FA-18C.lua", payloads("F/A-18C", ""));
  // The slash cannot be part of a file name, so F/A-18C is found through the unitType line. This
  // neighbour's type, F/A-18, is the beginning of the one asked for, so a comparison by prefix
  // could settle on the wrong file.
  write(ed / "FA-18.lua", payloads("F/A-18", ""));
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Editor", "game/MissionEditor/data/scripts/UnitPayloads/Editor.lua"},
      {"Module", "game/CoreMods/aircraft/M/UnitPayloads/module.LUA"},
      {"Two", "game/CoreMods/aircraft/Beta/UnitPayloads/Two.lua"},
      {"Level", "game/CoreMods/Top/UnitPayloads/Level.lua"},
      {"Mods", "game/mods/aircraft/X/unitpayloads/Mods.lua"},
      {"Mine", "profile/Mods/aircraft/P/UnitPayloads/Mine.lua"},
      {"F/A-18C", "game/MissionEditor/data/scripts/UnitPayloads/FA-18C.lua"},
  };
  for (const auto& [type, file] : cases) EXPECT_EQ(file_of(type), file) << type;
}

TEST_F(Tree, UserLoadoutsReplaceTheirNamesakesInPlaceAndTheRestAreAppended) {
  // The keys stand out of order on purpose, and two loadouts share the name Dup. The last two
  // entries test the edges: a text key still counts as a loadout, while the number 7 is no table
  // and is dropped.
  write(install() / "CoreMods/aircraft/J/UnitPayloads/Jet.lua",
        payloads("Jet", loadout("10", "Ten") + loadout("2", "Dup", "[\"mark\"] = \"a\", ") + loadout("1", "One") +
                            loadout("3", "Dup", "[\"mark\"] = \"b\", ") +
                            loadout("4", "Shown", "[\"displayName\"] = \"Same\", ") +
                            "\t\t[\"x\"] = { [\"name\"] = \"Keyed\" },\n\t\t[5] = 7,\n"));
  // The user's Dup has a namesake twice in the game's file, New appears twice in this file, and
  // Other shares just its displayName with the game's Shown.
  write(user("jet.lua"), payloads("Jet", loadout("1", "Dup", "[\"mark\"] = \"u\", ") +
                                           loadout("2", "New", "[\"mark\"] = \"first\", ") +
                                           loadout("3", "Other", "[\"displayName\"] = \"Same\", ") +
                                           loadout("4", "New", "[\"mark\"] = \"second\", ")));
  const lo::Gathered g = lo::_gather_loadouts("Jet");
  // Number keys come first in numeric order (1, 2, 3, 4, 10, so Ten follows Shown), then the text
  // key. Both Dup rows take the user's version in place. The second New overwrites the first but
  // keeps its position ahead of Other. Other is appended and does not replace Shown, because
  // namesakes are matched by name and not by displayName.
  EXPECT_EQ(rows(g), (std::vector<std::string>{"One", "Dup@u", "Dup@u", "Shown", "Ten", "Keyed", "New@second", "Other"}));
  // The size is asserted because the next check indexes the second entry. The game's file is
  // listed before the user's.
  ASSERT_EQ(g.source_files.size(), 2u);
  EXPECT_EQ(fs::path(g.source_files[1]).filename(), "jet.lua");

  // A user file alone; a file without unitPayloads gives nothing and is still read.
  write(user("Solo.lua"), payloads("Solo", loadout("1", "Only")));
  const lo::Gathered solo = lo::_gather_loadouts("Solo");
  EXPECT_EQ(rows(solo), std::vector<std::string>{"Only"});
  EXPECT_EQ(solo.source_files, std::vector<std::string>{user("Solo.lua").string()});
  write(install() / "CoreMods/aircraft/J/UnitPayloads/Bare.lua", "local other = { [\"unitType\"] = \"Bare\" }\n");
  EXPECT_TRUE(lo::_gather_loadouts("Bare").loadouts.empty());
  EXPECT_EQ(lo::_gather_loadouts("Bare").source_files.size(), 1u);
}

TEST_F(Tree, RefusalsNameWhatWasSearchedAndWhatCannotBeRead) {
  const std::string g = install().string(), p = profile().string();
  const std::string tail =
      ". This is common and is not a failed read: ED ships no loadout library file for many airframes, core ED ones "
      "included, so there are no named loadouts for this type. Arm it with set_payload -- list_weapons shows what "
      "each pylon takes.";
  write(profile() / "Outside.lua", payloads("Outside", loadout("1", "Never")));
  // One plain type without a file and three that hold path parts end in the same refusal: the type
  // is treated as a name to look up, and the loadout written outside the searched folders is not
  // returned.
  for (const std::string type : {"KC130", "../Outside", "..\\Outside", "C:Outside"}) {
    try {
      lo::_gather_loadouts(type);
      // Reached when nothing was thrown. It marks the failure but lets the loop go on to the
      // remaining types.
      ADD_FAILURE() << type;
    } catch (const wendral::Refusal& e) {
      // The whole text is compared, so each searched folder must appear with its real path. The
      // type is quoted with its backslashes doubled: ..\Outside is shown as '..\\Outside', which
      // takes four backslashes in the C++ literal.
      EXPECT_EQ(std::string(e.what()),
                "No UnitPayloads file found for aircraft type " + std::string(type == "..\\Outside" ? "'..\\\\Outside'" : "'" + type + "'") +
                    ". Searched the Mission Editor's own folder (" + g +
                    "/MissionEditor/data/scripts/UnitPayloads), the UnitPayloads folder of every module under " + g +
                    "/CoreMods and " + g + "/Mods, of every mod under " + p + "/Mods, and your own (" + p +
                    "/MissionEditor/UnitPayloads)" + tail);
    }
  }
  // A file of Lua code refuses the whole gathering, even with a sound file beside it.
  write(install() / "CoreMods/aircraft/J/UnitPayloads/Code.lua", payloads("Code", loadout("1", "A")));
  // The call to string.format is what the reader cannot evaluate; the same value written as a
  // plain text would be data.
  write(user("Code.lua"), "local unitPayloads = { payloads = { [1] = { name = string.format(\"%d\", 1) } } }");
  try {
    lo::_gather_loadouts("Code");
    ADD_FAILURE();
  } catch (const wendral::Refusal& e) {
    // user("") ends in a separator, and parent_path() strips it, which gives the folder as the
    // message prints it.
    EXPECT_EQ(std::string(e.what()), "ED's loadout file Code.lua (" + user("").parent_path().string() +
                                         ") is Lua code this server cannot run, so its named loadouts are not available "
                                         "here (LuaSyntaxError). The editor runs it. Arm the aircraft with set_payload "
                                         "-- list_weapons shows what each pylon takes.");
  }
  // Without the install's CoreMods/aircraft the capability refusal comes first, a user file notwithstanding.
  fs::remove_all(install() / "CoreMods");
  // Solo has no file at all here, and EXPECT_THROW also accepts a type derived from Refusal, so
  // this check does not tell which refusal came. The next block does, once a user file exists.
  EXPECT_THROW(lo::_gather_loadouts("Solo"), wendral::Refusal);
  write(user("Solo.lua"), payloads("Solo", loadout("1", "Only")));
  try {
    // With a readable user file in place, a missing file can no longer be the reason. The handler
    // names the narrower type, so a plain Refusal would escape it and fail the test.
    lo::_gather_loadouts("Solo");
    ADD_FAILURE();
  } catch (const wendral::dcs_paths::CapabilityUnavailable& e) {
    EXPECT_EQ(e.capability, "payload_library");
    EXPECT_NE(std::string(e.what()).find("no CoreMods/aircraft directory exists there"), std::string::npos) << e.what();
  }
}

TEST_F(Tree, TheReadersOfOneLoadout) {
  // Each task and pylon entry stands for one case: bare words known and unknown, a padded number
  // text, a fraction, a table, a repeated id; then pylons with a num, without one, with a num that
  // is no number, with a num used twice, and one that is no table.
  write(user("R.lua"), payloads("R", "\t\t[1] = {\n\t\t\t[\"name\"] = \"R\",\n"
                                     "\t\t\t[\"tasks\"] = { [1] = Intercept, [2] = CAP, [3] = Unheard, [4] = \" 31 \", "
                                     "[5] = 29.9, [6] = {}, [7] = 11 },\n"
                                     "\t\t\t[\"pylons\"] = {\n"
                                     "\t\t\t\t[1] = { [\"CLSID\"] = \"<clean>\", [\"num\"] = 4 },\n"
                                     "\t\t\t\t[2] = { [\"CLSID\"] = \"\", [\"num\"] = 2 },\n"
                                     "\t\t\t\t[3] = { [\"CLSID\"] = \"{A}\" },\n"
                                     "\t\t\t\t[5] = { [\"CLSID\"] = \"{B}\", [\"num\"] = \"left\" },\n"
                                     "\t\t\t\t[6] = { [\"CLSID\"] = \"{C}\", [\"num\"] = 4 },\n"
                                     "\t\t\t\t[7] = \"{D}\",\n"
                                     "\t\t\t},\n\t\t},"));
  const lo::Gathered g = lo::_gather_loadouts("R");
  ASSERT_EQ(g.loadouts.size(), 1u);
  // Intercept gives 10 and CAP 11, " 31 " is trimmed to 31 and 29.9 is cut to 29. Unheard and the
  // empty table are dropped, the second 11 collapses into the first, and the ids come out sorted:
  // 31 stands before 29.9 in the file but after 29 here.
  EXPECT_EQ(lo::_task_ids(*g.loadouts[0]), (std::vector<std::int64_t>{10, 11, 29, 31}));
  // Pylon 4 is set twice: the later {C} wins but keeps the place of the first entry. The entry
  // without a num falls back to its key, 3. The num "left" drops its entry instead of falling back
  // to key 5, and the bare text {D} is dropped too. An empty store id is kept.
  EXPECT_EQ(lo::_pylon_dict(*g.loadouts[0]),
            (std::vector<std::pair<std::int64_t, std::string>>{{4, "{C}"}, {2, ""}, {3, "{A}"}}));
  // The dump is compared as text, so the field order is checked as well. A missing displayName
  // becomes "", and the pylons keep their order of reading, 4, 2, 3, with the numbers turned into
  // text keys.
  EXPECT_EQ(lo::_loadout_summary(*g.loadouts[0], std::nullopt).dump(),
            R"({"displayName":"","name":"R","role":"Intercept","role_numeric":10,"task_ids":[10,11,29,31],)"
            R"("pylons":{"4":"{C}","2":"","3":"{A}"}})");
}

TEST_F(Tree, WithSeveralProfilesNoneIsChosenTheFirstWithLoadoutsIsReadAndNamed) {
  const fs::path home = tmp_.path() / "home";
  // Clearing the variable makes the lookup search for profiles below the home folder. HOME and
  // USERPROFILE are both set, and the other two cleared, so the machine's real home cannot leak
  // into the result.
  env_.set("DCS_SAVED_GAMES", std::nullopt);
  env_.set("HOME", home.string());
  env_.set("USERPROFILE", home.string());
  env_.set("HOMEPATH", std::nullopt);
  env_.set("HOMEDRIVE", std::nullopt);
  // The first profile exists but holds no loadouts, so the reading has to move on to the second.
  fs::create_directories(home / "Saved Games/DCS/Config");
  const fs::path beta = home / "Saved Games/DCS.openbeta";
  write(install() / "CoreMods/aircraft/J/UnitPayloads/Jet.lua", payloads("Jet", loadout("1", "Game")));
  write(beta / "MissionEditor/UnitPayloads/Jet.lua", payloads("Jet", loadout("1", "Mine")));
  write(beta / "Mods/aircraft/M/UnitPayloads/Jet.lua", payloads("Jet", loadout("1", "Mod")));  // not searched
  const lo::Gathered g = lo::_gather_loadouts("Jet");
  // Had the profile's mod been searched, it would have outranked the install's file and the first
  // row would read Mod.
  EXPECT_EQ(rows(g), (std::vector<std::string>{"Game", "Mine"}));
  const ordered_json note = lo::_user_loadouts_note();
  ASSERT_TRUE(note.contains("user_loadouts_note"));
  // rfind with position 0 can match just at the start, so a result of 0 means that the note begins
  // with this text. What follows it is left open.
  EXPECT_EQ(note["user_loadouts_note"].get<std::string>().rfind(
                "Your own saved loadouts were read from " + (beta / "MissionEditor/UnitPayloads").string() +
                    ". More than one DCS profile was found",
                0),
            0u)
      << note.dump();
  // With one profile named, no note.
  env_.set("DCS_SAVED_GAMES", profile().string());
  EXPECT_EQ(lo::_user_loadouts_note(), ordered_json::object());
}

// The files and folders are kept while unchanged: every change a later call must see, whether the file's
// clock moved on (an old file rewritten), or not (a rewrite in the same tick of a fresh file's clock).
TEST_F(Tree, AChangedAddedOrRemovedFileIsReadAgain) {
  const fs::path game = install() / "CoreMods/aircraft/J/UnitPayloads/Jet.lua";
  // An hour back is far enough from the present that a changed time or size alone has to reveal a
  // rewrite. The steps with a fresh time further down cover the harder case.
  const auto old = fs::file_time_type::clock::now() - std::chrono::hours(1);
  auto names = [] {
    std::vector<std::string> out;
    for (const std::string& row : rows(lo::_gather_loadouts("Jet"))) out.push_back(row);
    return out;
  };
  // The time is set after the write because writing moves it to the present.
  auto rewrite = [](const fs::path& file, const std::string& text, fs::file_time_type when) {
    write(file, text);
    fs::last_write_time(file, when);
  };
  using Names = std::vector<std::string>;
  rewrite(game, payloads("Jet", loadout("1", "AA")), old);
  // Creating the file also touched its folder, so both folders are set back as well; otherwise
  // their fresh times would blur the first steps.
  fs::last_write_time(game.parent_path(), old);
  fs::last_write_time(user("").parent_path(), old);
  EXPECT_EQ(names(), Names{"AA"});
  rewrite(game, payloads("Jet", loadout("1", "BB")), old + std::chrono::seconds(1));  // same size, later
  EXPECT_EQ(names(), Names{"BB"});
  rewrite(game, payloads("Jet", loadout("1", "CCC")), old + std::chrono::seconds(1));  // other size, same time
  EXPECT_EQ(names(), Names{"CCC"});
  const auto fresh = fs::file_time_type::clock::now();
  // The same time value serves this rewrite and the next, and DDD and EEE are equally long, so
  // between those two neither time nor size differs.
  rewrite(game, payloads("Jet", loadout("1", "DDD")), fresh);
  EXPECT_EQ(names(), Names{"DDD"});
  rewrite(game, payloads("Jet", loadout("1", "EEE")), fresh);  // same size, same time: its bytes tell
  EXPECT_EQ(names(), Names{"EEE"});

  write(user("Jet.lua"), payloads("Jet", loadout("1", "Mine")));  // added to a folder listed before
  // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
  EXPECT_EQ(names(), (Names{"EEE", "Mine"}));
  fs::remove(user("Jet.lua"));
  EXPECT_EQ(names(), Names{"EEE"});
  // The type was read successfully just before, so a kept result must not outlive its last file.
  fs::remove(game);
  EXPECT_THROW(lo::_gather_loadouts("Jet"), wendral::Refusal) << "no file is left for the type";
}

TEST(LoadoutRoles, NamesAliasesAndIdsResolveAndTheRestIsRefusedWithSuggestions) {
  // The leading space joins the list to the sentence before it. Names are sorted alphabetically
  // here, whereas the refusal of an unknown id lists them by number.
  const std::string valid =
      " Valid roles: AFAC, AWACS, AntishipStrike, CAP, CAS, Escort, FighterSweep, GroundAttack, Intercept, Nothing, "
      "PinpointStrike, Reconnaissance, Refueling, RunwayAttack, SEAD, Transport.";
  // The expected text is either "id name" or the full refusal. Letter case and outer blanks are
  // ignored, but inner spacing is not: "ground attack" resolves and two spaces do not. The number
  // 30 is an id while the text "31" is not, and 12 fails although it lies between the valid 11 and
  // 13. Suggestions come best match first and are left out when nothing is close, as with Tanker.
  const std::vector<std::pair<ordered_json, std::string>> cases = {
      {"cas", "31 CAS"},
      {"Cas", "31 CAS"},
      {" CAS\t\n", "31 CAS"},
      {"Antiship Strike", "30 AntishipStrike"},
      {"antishipstrike", "30 AntishipStrike"},
      {30, "30 AntishipStrike"},
      {"ground attack", "32 GroundAttack"},
      {"Ground  Attack", "Unknown role 'Ground  Attack'. Did you mean: GroundAttack, RunwayAttack?" + valid},
      {12, "Unknown role task id 12. Valid task ids: 10=Intercept, 11=CAP, 13=Refueling, 14=AWACS, 15=Nothing, "
           "16=AFAC, 17=Reconnaissance, 18=Escort, 19=FighterSweep, 29=SEAD, 30=AntishipStrike, 31=CAS, "
           "32=GroundAttack, 33=PinpointStrike, 34=RunwayAttack, 35=Transport."},
      {"31", "Unknown role '31'." + valid},
      {true, "role must be a task name or numeric id, not a boolean."},
      {"Refuelling", "Unknown role 'Refuelling'. Did you mean: Refueling?" + valid},
      {"CAX", "Unknown role 'CAX'. Did you mean: CAS, CAP?" + valid},
      {"Ground-Attack", "Unknown role 'Ground-Attack'. Did you mean: GroundAttack, RunwayAttack?" + valid},
      {"Strike", "Unknown role 'Strike'. Did you mean: PinpointStrike, AntishipStrike?" + valid},
      {"Tanker", "Unknown role 'Tanker'." + valid},
  };
  for (const auto& [role, expected] : cases) {
    // Result and refusal end up in the same string, so one comparison serves both outcomes, and a
    // refusal where a role was expected shows its message in the failure.
    std::string got;
    try {
      auto [id, name] = lo::_resolve_role(role);
      got = std::to_string(id) + " " + name;
    } catch (const wendral::Refusal& e) {
      got = e.what();
    }
    EXPECT_EQ(got, expected) << role.dump();
  }
  // The refusals list 16 roles, so the table holds more names than roles; spaced spellings such as
  // "Antiship Strike" resolve as well. The count makes an added or lost entry show up.
  EXPECT_EQ(lo::_role_name_to_id().size(), 21u);
}

TEST(LoadoutRoles, ThePrimaryTaskPrefersTheAskedRoleThenTheFirstTaskThenTheSmallest) {
  auto tasks = [](const std::string& body) {
    // The parsed document is a temporary that ends with this statement, so the inner table is
    // cloned to be returned on its own.
    return kestrix::loads("pl = { tasks = { " + body + " } }")->find("pl")->table()->clone();
  };
  // A preferred id counts just when the loadout has it: 32 is taken from "31, 32", while 11 is
  // absent and the first task, 31, is used. If the first task is unreadable the smallest id wins,
  // so 'Unheard', 32, 31 gives 31 and not the next in line. No tasks give no id.
  const std::vector<std::tuple<std::string, std::optional<std::int64_t>, std::optional<std::int64_t>>> cases = {
      {"31, 32", 32, 32}, {"31, 32", std::nullopt, 31}, {"31, 32", 11, 31},
      {"'Unheard', 32, 31", std::nullopt, 31}, {"", std::nullopt, std::nullopt},
  };
  for (const auto& [body, prefer, expected] : cases) EXPECT_EQ(lo::_primary_task(*tasks(body), prefer), expected) << body;
}

}  // namespace
