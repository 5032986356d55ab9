// The resource, briefing picture and kneeboard tools: the media gate, keys, references and clean-up, on small
// missions and on the editor-saved fixtures.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "../read/support.h"
#include "new_mission.h"
#include "../support/test_env.h"
#include "kestrix/aircraft_types.h"
#include "kestrix/lua_table.h"
#include "kestrix/zip_archive.h"
#include "wendral/text/pyfmt.h"
#include "wendral/tools/resources/resources.h"

namespace {

using namespace read_test;
namespace res = wendral::tools::resources;
using test_support::EnvGuard;
using test_support::TempDir;

// The explicit length of 8 fixes the signature apart from the text joined to it. None of these
// constants is a picture that decodes: they carry just enough leading bytes for a check of the
// file's start.
const std::string PNG = std::string("\x89PNG\r\n\x1a\n", 8) + "rest-of-a-png";
// A hex escape runs on for as long as hex digits follow, and 'j' is none, so the fourth byte ends
// where it should. Text beginning with a letter from a to f would be drawn into the escape.
const std::string JPG = "\xFF\xD8\xFF\xE0jpeg";
const std::string BMP = "BMbitmap";
// Written under a .png name below, so that the extension passes and the contents are what gets
// refused.
const std::string GIF = "GIF89a...";

// Members are built in the order they are declared: the folder must come before the guard, which
// takes its path. The Missions folder made in the constructor is where the tools look for a bare
// file name such as 'logo.png'.
struct Files {
  TempDir dir;
  EnvGuard profile{"DCS_SAVED_GAMES", dir.path().c_str()};
  Files() { fs::create_directories(dir.path() / "Missions"); }
  // The name may hold folders, as in 'sub/horn.ogg', which lets two files share a file name. The
  // stream is a temporary, closed at the end of its statement, so the bytes are written out before
  // the path is returned. A file already there is overwritten.
  std::string put(const std::string& name, const std::string& bytes) {
    const fs::path p = dir.path() / name;
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
    return p.string();
  }
};

// The profile's folder is set before the server starts.
struct WithFiles {
  Files files;
};

// Bases are built from left to right, so the environment variable is set before NewMission starts
// the server and calls new_miz. Were Files a plain member of this struct, it would be built after
// both bases, too late for that.
struct Fixture : WithFiles, resources_test::NewMission {
  // The store's tables and members, for before/after comparisons.
  json store() {
    // Each table becomes its Lua text, so two snapshots compare by content and not by which table
    // object they hold. A member counts by its path and size alone: a replacement of equal length
    // would not show. The counter and the dirty flag are part of the snapshot, so a refused call
    // must neither use up a key number nor mark the session changed.
    const kestrix::ArchiveStore& s = mission().archive;
    json out = json::object();
    for (const auto& [lang, t] : s.resources) out["resources"][lang] = kestrix::dumps(Value(t));
    for (const auto& [path, bytes] : s.members) out["members"][path] = bytes.size();
    for (const auto& [key, list] : s.pictures) out["pictures"][key] = list;
    out["folders"] = s.folders;
    out["counter"] = s.max_dict_id;
    out["dirty"] = server.session(id).dirty;
    return out;
  }
};

}  // namespace

// Each case is a file that fails at a different check, and the full message is compared, so a
// change of wording or of the checks' order shows here.
TEST(MediaGate, RefusalsInTheirOrderAndWords) {
  Files f;
  // 'j.png' holds JPG bytes and is accepted: the contents must be one of the known image formats,
  // not the one the extension names. '.png' is refused although its bytes are good, because a name
  // that is only a dot and letters has no extension.
  const std::string png = f.put("a.png", PNG), gif = f.put("b.png", GIF), empty = f.put("e.png", ""),
                    jpg_named_png = f.put("j.png", JPG), text = f.put("notes.txt", "x"), noext = f.put("README", "x"),
                    dotonly = f.put(".png", PNG), lua = f.put("s.lua", "x = 1");
  // A folder with an accepted extension: its name cannot be what gets it refused, only its not
  // being a regular file.
  fs::create_directories(f.dir.path() / "folder.png");
  const std::string folder = (f.dir.path() / "folder.png").string();
  // Turns a call into the text of its exception, or into an empty string when nothing is thrown,
  // which is how the table below marks an accepted file.
  auto refusal = [](auto&& fn) -> std::string {
    try {
      fn();
    } catch (const std::exception& e) {
      return e.what();
    }
    return "";
  };
  struct Case {
    std::string path;
    std::string text;  // "" when accepted
  };
  const std::string missing = (f.dir.path() / "Missions" / "logo.png").string();
  // The hex in the GIF message is the file's first four bytes: 'G', 'I', 'F', '8' are 47, 49, 46,
  // 38. The last case puts a zero byte and an 'x' after the path of a file that exists. Handed on
  // as a C string, that path would end at the zero byte and find a.png, so the whole string has to
  // be judged.
  const std::vector<Case> image_cases = {
      {png, ""},
      {jpg_named_png, ""},
      {"logo.png", "File not found: " + wendral::pyfmt::repr(missing) + "."},
      {folder, wendral::pyfmt::repr(folder) + " is not a regular file."},
      {text, "Unsupported file extension '.txt' for " + wendral::pyfmt::repr(text) +
                 ". Accepted extensions: .bmp, .jpeg, .jpg, .lua, .ogg, .png, .wav."},
      {noext, "Unsupported file extension '' for " + wendral::pyfmt::repr(noext) +
                  ". Accepted extensions: .bmp, .jpeg, .jpg, .lua, .ogg, .png, .wav."},
      {dotonly, "Unsupported file extension '' for " + wendral::pyfmt::repr(dotonly) +
                    ". Accepted extensions: .bmp, .jpeg, .jpg, .lua, .ogg, .png, .wav."},
      {lua, "File " + wendral::pyfmt::repr(lua) +
                " has type 'script' but this tool requires one of: 'image'. Accepted extensions: .bmp, .jpeg, "
                ".jpg, .png."},
      {gif, wendral::pyfmt::repr(gif) +
                " does not look like a valid image: no PNG/JPG/BMP magic bytes at the start of the file (got "
                "47494638). The file extension is accepted but the contents are not a recognised image -- check the "
                "file is not renamed, truncated, or corrupt."},
      {empty, wendral::pyfmt::repr(empty) +
                  " does not look like a valid image: no PNG/JPG/BMP magic bytes at the start of the file (got "
                  "<empty>). The file extension is accepted but the contents are not a recognised image -- check the "
                  "file is not renamed, truncated, or corrupt."},
      {png + std::string(1, '\0') + "x", "File not found: " + wendral::pyfmt::repr(png + std::string(1, '\0') + "x") + "."},
  };
  for (const auto& c : image_cases) EXPECT_EQ(refusal([&] { res::_validate_image_file(c.path); }), c.text) << c.path;
  // The general check returns the file's type and takes the same script that the image check has
  // just refused.
  EXPECT_EQ(res::_validate_file(lua), "script");
  EXPECT_EQ(res::_classify_ext(".PNG"), "image");
  EXPECT_EQ(res::_classify_ext(""), std::nullopt);
  // Root reads a file whatever its permission bits say, so the unreadable file can only be tested
  // as another user.
  if (::geteuid() != 0) {
    const std::string locked = f.put("locked.png", PNG);
    ::chmod(locked.c_str(), 0);
    // A search from the end that is limited to position 0 is a test for a prefix. The reason after
    // the colon is left out of the comparison.
    EXPECT_EQ(refusal([&] { res::_validate_file(locked); }).rfind("Cannot read " + wendral::pyfmt::repr(locked) + ": ", 0), 0u);
  }
}

// In a new mission the first key made is number 6, and the keys here run 6, 7, 8 whatever the
// file's type.
TEST(ResourcePool, KeysCountOnFromTheMissionsCounter) {
  Fixture f;
  const std::string sound = f.files.put("horn.ogg", "ogg"), other = f.files.put("sub/horn.ogg", "other");
  json first = f.call("add_resource", {{"filepath", sound}});
  EXPECT_EQ(first, json({{"resource_key", "ResKey_Action_6"}, {"filepath", sound}, {"filename", "horn.ogg"},
                         {"resource_type", "sound"}}));
  // The same file added again gets a key of its own, but the archive keeps one copy of the bytes:
  // two keys, one member.
  EXPECT_EQ(f.call("add_resource", {{"filepath", sound}})["resource_key"], "ResKey_Action_7");
  EXPECT_EQ(f.mission().archive.members.size(), 1u);
  const json before = f.store();
  EXPECT_EQ(f.refuse("add_resource", {{"filepath", other}}),
            "A different file is already embedded under the name 'horn.ogg'. DCS stores resources by filename, so two "
            "files with the same name would collide. Rename one before adding it.");
  EXPECT_EQ(f.store(), before);
  // The number is 8, right after 7: the refused file in between used up none.
  EXPECT_EQ(f.call("add_resource", {{"filepath", f.files.put("b.lua", "x")}})["resource_key"], "ResKey_Action_8");
  // A file refused before the mission id is looked at.
  EXPECT_EQ(f.server.refusal("add_resource", {{"session_id", "nope"}, {"filepath", "/nowhere/x.ogg"}}),
            "File not found: '/nowhere/x.ogg'.");
}

// The counter stands at 3, so the next number would be 4. A resource key holds 4 and a dictionary
// key holds 5, and the numbers of both tables count whatever the words before them, so the new key
// takes 6.
TEST(ResourcePool, AMintPassesOverNumbersHeldKeysUse) {
  // A file whose counter stands below keys it holds: the next key must not re-point one of them.
  kestrix::ArchiveStore store = kestrix::ArchiveStore::new_store();
  store.max_dict_id = 3;
  store.resources["DEFAULT"]->set("ResKey_Action_4", "old.ogg");
  store.dictionaries["DEFAULT"]->set("DictKey_ActionText_5", "hello");
  EXPECT_EQ(store.add_file("Action", "new.ogg", "n"), "ResKey_Action_6");
  EXPECT_EQ(kestrix::text_form(*store.resources["DEFAULT"]->find("ResKey_Action_4")), "old.ogg");
}

// Tab names are trimmed and read without regard to case, and 'white' is another word for the
// neutral tab.
TEST(BriefingTabs, NamesAndTheirLists) {
  EXPECT_EQ(res::_normalize_tab("  BLUE "), "blue");
  EXPECT_EQ(res::_normalize_tab("White"), "neutral");
  EXPECT_EQ(res::_normalize_tab("server"), "server");
  try {
    res::_normalize_tab("neutrals");
    // Reached only when the call does not throw; without it a name wrongly accepted would pass the
    // test unnoticed.
    ADD_FAILURE();
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "coalition must be one of 'blue', 'red', 'neutral', 'server'; got 'neutrals'.");
  }
}

// The keys in this test are 6 and 7, both for map.png, and later 8 for chart.jpg. A key is dropped
// when no tab or task names it, a file only when no key is left for it.
TEST(BriefingPictures, AddRemoveAndSetKeepSharedFiles) {
  Fixture f;
  const std::string map = f.files.put("map.png", PNG), chart = f.files.put("chart.jpg", JPG);
  json a = f.call("add_briefing_picture", {{"coalition", "Blue"}, {"filepath", map}});
  EXPECT_EQ(a, json({{"resource_key", "ResKey_ImageBriefing_6"}, {"coalition", "blue"}, {"filename", "map.png"},
                     {"tab_count", 1}}));
  // The second add puts the same file on the tab under a new key, 7, so the blue tab now holds 6
  // and 7.
  f.call("add_briefing_picture", {{"coalition", "blue"}, {"filepath", map}});
  // The same key on the red tab too: removing it from blue keeps its file.
  f.mission().archive.pictures["pictureFileNameR"].push_back("ResKey_ImageBriefing_6");
  json r = f.call("remove_briefing_picture", {{"coalition", "blue"}, {"resource_key", "ResKey_ImageBriefing_6"}});
  EXPECT_EQ(r, json({{"coalition", "blue"}, {"resource_key", "ResKey_ImageBriefing_6"}, {"references_removed", 1},
                     {"resource_deleted", false}, {"remaining_referrers", {"briefing:red"}}}));
  // Taken after key 6 has left the blue tab. Both refusals below must leave this state as it is,
  // the second although two of its three paths are good pictures.
  const json before = f.store();
  EXPECT_EQ(f.refuse("remove_briefing_picture", {{"coalition", "blue"}, {"resource_key", "ResKey_ImageBriefing_6"}}),
            "Resource key 'ResKey_ImageBriefing_6' is not on the 'blue' briefing tab. Keys currently on this tab: "
            "['ResKey_ImageBriefing_7']. Use list_resources to see briefing pictures per tab.");
  // The third path names no file: the tab keeps its pictures and no key is minted.
  EXPECT_EQ(f.refuse("set_briefing_pictures", {{"coalition", "blue"}, {"filepaths", {chart, map, "/no/such.png"}}}),
            "File not found: '/no/such.png'.");
  EXPECT_EQ(f.store(), before);
  // The blue tab held key 7 alone, hence a previous count of 1. That key goes, as nothing else
  // names it, while map.png stays.
  json s = f.call("set_briefing_pictures", {{"coalition", "blue"}, {"filepaths", {chart}}});
  EXPECT_EQ(s, json({{"coalition", "blue"}, {"resource_keys", {"ResKey_ImageBriefing_8"}}, {"previous_count", 1},
                     {"resources_deleted", {"ResKey_ImageBriefing_7"}}}));
  EXPECT_TRUE(f.mission().archive.members.find("l10n/DEFAULT/map.png"));  // red still shows key 6
}

TEST(BriefingPictures, ACollisionFoundAfterTheTabWasClearedChangesNothing) {
  Fixture f;
  // The bytes must differ: two copies of one picture under one name would be taken as the same
  // file and not collide.
  const std::string one = f.files.put("one/pic.png", PNG), two = f.files.put("two/pic.png", PNG + "other");
  f.call("add_briefing_picture", {{"coalition", "red"}, {"filepath", f.files.put("keep.png", PNG)}});
  // The tab holds keep.png at this point. Both new files pass the image check, and the clash
  // arises only between the two of them, so the refused call has to give back the old picture, its
  // key, its file and the counter.
  const json before = f.store();
  EXPECT_EQ(f.refuse("set_briefing_pictures", {{"coalition", "red"}, {"filepaths", {one, two}}}),
            "A different file is already embedded under the name 'pic.png'. DCS stores resources by filename, so two "
            "files with the same name would collide. Rename one before adding it.");
  EXPECT_EQ(f.store(), before);
  // Replacing a tab's only picture with another file of the same name works once the old one is collected.
  const std::string newer = f.files.put("new/keep.png", PNG + "newer");
  // This works only if the old key and file are dropped before the new file is added; the other
  // way round the two keep.png files would collide.
  json s = f.call("set_briefing_pictures", {{"coalition", "red"}, {"filepaths", {newer}}});
  EXPECT_EQ(s["resources_deleted"], json({"ResKey_ImageBriefing_6"}));
  EXPECT_EQ(*f.mission().archive.members.find("l10n/DEFAULT/keep.png"), PNG + "newer");
}

TEST(References, ScanLabelsAndTheFilesOfRemovedTasks) {
  Fixture f;
  kestrix::Mission& m = f.mission();
  kestrix::ArchiveStore& store = m.archive;
  // The store's counter starts these at 6: a.ogg is 6, b.ogg is 7 and c.ogg is 8.
  for (const char* name : {"a.ogg", "b.ogg", "c.ogg"}) store.add_file("Action", name, name);  // keys 6, 7, 8
  store.resources["DEFAULT"]->set("ResKey_Action_12", "a.ogg");                       // a second key of a.ogg
  // Lua lists start at 1 while the labels count from 0: the rule at [2], which names key 7, is
  // reported as 'trigger:1', and the route point at [2] as 'waypoint 1'.
  auto rules = kestrix::loads(R"(trigrules = {
      [1] = {actions = {[1] = {predicate = "a_out_sound", file = "ResKey_Action_12"}}},
      [2] = {actions = {[1] = {predicate = "a_out_sound", file = "ResKey_Action_7"}}}})");
  m.mission->set("trigrules", *rules->find("trigrules"));
  TableRef g = add_group(m, "blue", "USA", "plane", 1, "Hawg", {{2, 0, 0}});
  // Both tables are read from one piece of Lua text and set on the group one by one. The second
  // point names key 8 in two tasks, the group's own task list names key 7.
  auto route = kestrix::loads(R"(route = {points = {
      [1] = {task = {id = "ComboTask", params = {tasks = {}}}},
      [2] = {task = {id = "ComboTask", params = {tasks = {
        [1] = {id = "WrappedAction", params = {action = {id = "TransmitMessage", params = {file = "ResKey_Action_8"}}}},
        [2] = {id = "WrappedAction", params = {action = {id = "TransmitMessage", params = {file = "ResKey_Action_8"}}}}}}}}}}
      tasks = {[1] = {id = "ScriptFile", params = {file = "ResKey_Action_7"}}})");
  g->set("route", *route->find("route"));
  g->set("tasks", *route->find("tasks"));
  store.pictures["pictureFileNameB"] = {"ResKey_Action_8", "ResKey_Action_8"};
  // A tab is reported once for each time it lists the key, so blue appears twice. A waypoint is
  // reported once, although two of its tasks name the key.
  EXPECT_EQ(res::_reskey_referrers(m, store, "ResKey_Action_8"),
            (std::vector<std::string>{"briefing:blue", "briefing:blue", "group:Hawg waypoint 1"}));
  EXPECT_EQ(res::_reskey_referrers(m, store, "ResKey_Action_7"),
            (std::vector<std::string>{"trigger:1", "group:Hawg triggered actions"}));
  // ResKey_Action_12 in a trigger does not name ResKey_Action_1.
  EXPECT_TRUE(res::_reskey_referrers(m, store, "ResKey_Action_1").empty());
  // The first trigger still plays key 12, so the key is not collected. Key 6, which nothing names,
  // is collected below.
  EXPECT_FALSE(res::_gc_resource_if_unreferenced(m, store, "ResKey_Action_12"));
  // a.ogg has two keys: collecting one keeps the file.
  EXPECT_TRUE(res::_gc_resource_if_unreferenced(m, store, "ResKey_Action_6"));
  EXPECT_TRUE(store.members.find("l10n/DEFAULT/a.ogg"));
  // Tasks taken out of the mission: their files go when nothing else names them.
  store.pictures["pictureFileNameB"].clear();
  // The copy is made while the point is still in the route, since the pointers followed here lead
  // into the table that the next line erases.
  Value removed = (*g->find("route")->table()->find("points")->table()->find(2)->table()->find("task")).clone();
  g->find("route")->table()->find("points")->table()->erase(2);
  // The same tasks are handed in twice, with an empty table beside them: key 8 is still recorded
  // once, and a value without tasks adds nothing.
  auto record = res::drop_files_of_removed_tasks(m, {removed, removed, Value(Table::make())});
  EXPECT_EQ(record.files_removed, std::vector<std::string>{"ResKey_Action_8"});
  EXPECT_TRUE(record.files_kept.empty());
  EXPECT_FALSE(store.members.find("l10n/DEFAULT/c.ogg"));
  Value script = g->find("tasks")->clone();
  record = res::drop_files_of_removed_tasks(m, {script});
  EXPECT_EQ(record.files_kept, std::vector<std::string>{"ResKey_Action_7"});  // a trigger still names it
}

// The key is on the blue tab twice, on the server tab once, and in the first trigger. The tabs are
// cleared of it and each is named once. The trigger is left as it is and only warned about, so a
// reference there does not stop the removal.
TEST(RemoveResource, StripsTabsWarnsAndRemoves) {
  Fixture f;
  const std::string pic = f.files.put("p.png", PNG);
  const std::string key = f.call("add_briefing_picture", {{"coalition", "blue"}, {"filepath", pic}})["resource_key"];
  f.mission().archive.pictures["pictureFileNameB"].push_back(key);
  f.mission().archive.pictures["pictureFileNameServer"].push_back(key);
  auto rules = kestrix::loads("trigrules = {[1] = {actions = {[1] = {file = '" + key + "'}}}}");
  f.mission().mission->set("trigrules", *rules->find("trigrules"));
  json r = f.call("remove_resource", {{"resource_key", key}});
  EXPECT_EQ(r["tabs_dereferenced"], json({"blue", "server"}));
  EXPECT_EQ(r["warnings"], json({"Resource key '" + key + "' may still be referenced by trigger:0; verify that trigger "
                                 "before saving."}));
  // The file goes with its last key, even though the trigger still names that key.
  EXPECT_TRUE(f.mission().archive.members.empty());
  f.call("add_resource", {{"filepath", f.files.put("x10.ogg", "1")}});
  f.call("add_resource", {{"filepath", f.files.put("x2.ogg", "2")}});
  // The two new keys are 7 and 8 although the pool was empty when they were made: the number of a
  // removed key is not handed out again.
  EXPECT_EQ(f.refuse("remove_resource", {{"resource_key", "ResKey_Action_99"}}),
            "Resource key 'ResKey_Action_99' not found in the mission resource pool. Available keys: ['ResKey_Action_7', "
            "'ResKey_Action_8']. Use list_resources to see all registered resources.");
}

TEST(Kneeboards, GenericAndPerAirframePages) {
  Fixture f;
  // The slash in this name would add a folder level to the page's path, KNEEBOARD/<type>/IMAGES/.
  // The type is registered so that the refusal further down is about the slash and not about an
  // unknown type.
  kestrix::plane_map().set("F/A-18C", std::make_shared<const kestrix::FlyingType>(kestrix::FlyingType{"F/A-18C"}));
  if (!kestrix::plane_map().find("Test-Plane"))
    kestrix::plane_map().set("Test-Plane", std::make_shared<const kestrix::FlyingType>(kestrix::FlyingType{"Test-Plane"}));
  // The two names differ only in case, and as archive paths they are two pages. The bytes are the
  // same, so only the path tells them apart.
  const std::string page = f.files.put("page.png", PNG), Page = f.files.put("Page.png", PNG);
  const json before = f.store();
  json g = f.call("add_kneeboard_image", {{"filepath", page}});
  EXPECT_EQ(g, json({{"scope", "generic"}, {"zip_path", "KNEEBOARD/IMAGES/page.png"}, {"filename", "page.png"},
                     {"aircraft_id", nullptr}, {"needs_in_sim_confirmation", false}}));
  // Adding the page also makes an entry for each folder above it; the last comparison of this test
  // expects them gone again.
  EXPECT_EQ(f.mission().archive.folders, (std::vector<std::string>{"KNEEBOARD/", "KNEEBOARD/IMAGES/"}));
  EXPECT_EQ(f.refuse("add_kneeboard_image", {{"filepath", page}}),
            "A kneeboard page already occupies 'KNEEBOARD/IMAGES/page.png'. Remove it first (remove_kneeboard) or "
            "rename the new file.");
  json a = f.call("add_aircraft_kneeboard", {{"aircraft_type", "Test-Plane"}, {"filepath", page}});
  EXPECT_EQ(a["page_index"], 0);
  EXPECT_EQ(f.call("add_aircraft_kneeboard", {{"aircraft_type", "Test-Plane"}, {"filepath", Page}})["page_index"], 1);
  // Aircraft types are matched by exact case, so 'test-plane' is unknown although 'Test-Plane' is
  // registered.
  EXPECT_EQ(f.refuse("add_kneeboard_image", {{"filepath", page}, {"aircraft_type", "test-plane"}}).rfind(
                "Aircraft type 'test-plane' is not in", 0),
            0u);
  EXPECT_NE(f.refuse("add_kneeboard_image", {{"filepath", page}, {"aircraft_type", "F/A-18C"}}).find("holds a '/'"),
            std::string::npos);
  json list = f.call("list_kneeboards", {});
  EXPECT_EQ(list["kneeboard_count"], 3);
  // The page added second is listed second. Plain byte order would put 'Page.png' first, since
  // capitals sort before small letters.
  EXPECT_EQ(list["per_airframe"][1]["zip_path"], "KNEEBOARD/Test-Plane/IMAGES/Page.png");
  for (const char* path : {"KNEEBOARD/IMAGES/page.png", "KNEEBOARD/Test-Plane/IMAGES/page.png",
                           "KNEEBOARD/Test-Plane/IMAGES/Page.png"})
    f.call("remove_kneeboard", {{"zip_path", path}});
  // The dirty flag is copied over to leave it out of the comparison, as adding and removing pages
  // are changes even when they cancel out. The counter is compared: kneeboard pages use no key
  // numbers.
  json after = f.store();
  after["dirty"] = before["dirty"];
  EXPECT_EQ(after, before);  // no member and no folder entry left behind
  EXPECT_EQ(f.refuse("remove_kneeboard", {{"zip_path", "KNEEBOARD/x.png"}}),
            "No kneeboard page at 'KNEEBOARD/x.png'. Current kneeboard paths: []. Use list_kneeboards to see them.");
}

TEST(ResourcesOnEditorFiles, ListingsAndRemovals) {
  const fs::path tti = fixture("TTI_GC_SC_1.68a.miz"), luna = fixture("LUNA.miz"),
                 sierra = fixture("SierraHotel_Training_Mission_04.miz"), forestry = fixture("Forestry_Operations.miz");
  if (tti.empty() || luna.empty() || sierra.empty() || forestry.empty()) GTEST_SKIP() << "shared fixtures absent";
  // One server holds all the missions opened below, so each call has to carry the id of the
  // session it means.
  Server server;
  auto call = [&](const std::string& id, const std::string& tool, json args) {
    args["session_id"] = id;
    return server.call(tool, std::move(args));
  };
  const std::string t = server.open(tti);
  json list = call(t, "list_resources", {});
  // There are far more keys than files, 132 to 4, because many keys may point at one file.
  EXPECT_EQ(list["resource_count"], 132);
  EXPECT_EQ(list["binary_file_count"], 4);
  EXPECT_GE(list["kneeboard_count"].get<int>(), 1);
  EXPECT_EQ(list["kneeboards"][0]["aircraft_type"], nullptr);
  // Listing only reads, so the session must not count as changed.
  EXPECT_FALSE(server.session(t).dirty);

  const std::string s = server.open(sierra);
  json r = call(s, "remove_resource", {{"resource_key", "ResKey_Action_1944"}});
  ASSERT_FALSE(r["warnings"].empty());
  // The semicolon closes the number; without it 'trigger:1' would also match 'trigger:10' or
  // 'trigger:17'.
  EXPECT_NE(r["warnings"][0].get<std::string>().find("trigger:1;"), std::string::npos) << r;

  const std::string l = server.open(luna);
  const kestrix::Table* pool = server.session(l).mission->archive.resources.find("DEFAULT")->get();
  std::vector<std::string> gudok;
  for (const auto& e : *pool)
    if (kestrix::text_form(e.value) == "gudok.wav") gudok.push_back(e.key.text_form());
  // An assertion that stops the test, since the next line uses the first key of the list. With 22
  // keys for one sound, removing one leaves 21, so the file has to stay.
  ASSERT_EQ(gudok.size(), 22u);
  call(l, "remove_resource", {{"resource_key", gudok[0]}});
  EXPECT_TRUE(server.session(l).mission->archive.members.find("l10n/DEFAULT/gudok.wav"));

  const std::string fo = server.open(forestry);
  json blue = call(fo, "list_resources", {})["briefing_pictures"]["blue"];
  ASSERT_EQ(blue.size(), 4u);
}

// A picture the next save could not write is never taken: a one-colour bitmap that would pack past the
// mission reader's ratio is stored as it is, so the mission saves and reads again; one past the size the
// reader unpacks is refused when it is added, naming the limit.
TEST(ArchiveLimits, PicturesAreWrittenWithinTheReadersLimitsOrRefusedWhenAdded) {
  Fixture f;
  // Two letters and 24 MiB of zeros, 25165826 bytes in all, which would pack down to almost
  // nothing.
  const std::string flat = f.files.put("flat.bmp", "BM" + std::string(std::size_t{24} << 20, '\0'));
  json added = f.call("add_briefing_picture", {{"coalition", "blue"}, {"filepath", flat}});
  f.call("add_kneeboard_image", {{"filepath", flat}});
  const std::string saved = (f.files.dir.path() / "Missions" / "flat.miz").string();
  json reply = f.call("save_miz", {{"path", saved}});
  EXPECT_EQ(reply["saved_to"], saved);
  // Opening the saved file and reading each entry puts it through the reader's own limits. The
  // picture is expected twice at its full size, once as a briefing resource and once as a
  // kneeboard page.
  kestrix::ZipReader reopened(saved);  // within the reader's limits
  int flat_members = 0;
  for (const auto& e : reopened.entries())
    if (reopened.read(e.index).size() == (std::size_t{24} << 20) + 2) ++flat_members;
  EXPECT_EQ(flat_members, 2);

  const std::string huge = f.files.put("huge.png", PNG);
  // The file grows to 536870913 bytes, one past the limit of 512 MiB, and keeps its PNG start, so
  // its size is the only thing to refuse.
  fs::resize_file(huge, (std::uint64_t{512} << 20) + 1);  // sparse: takes no room
  const json before = f.store();
  for (const char* tool : {"add_briefing_picture", "add_kneeboard_image"}) {
    json args = {{"filepath", huge}};
    // Only the briefing tool takes a tab; the kneeboard tool gets the path alone.
    if (std::string(tool) == "add_briefing_picture") args["coalition"] = "red";
    const std::string text = f.refuse(tool, args);
    EXPECT_NE(text.find("holds 536870913 bytes or more, past the limit of 536870912 bytes for a member of a mission "
                        "file, so it is not read. Nothing was changed."),
              std::string::npos)
        << text;
    EXPECT_EQ(f.store(), before);
  }
}
