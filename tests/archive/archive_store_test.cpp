// The archive store: key numbering, text resolution, files and resources, briefing texts, mission keys.
#include <gtest/gtest.h>

#include "kestrix/archive_store.h"
#include "kestrix/errors.h"

namespace {

using kestrix::ArchiveStore;
using kestrix::Table;
using kestrix::Value;

// Drives an ArchiveStore through its public calls and checks what the store holds afterwards.
// Texts live in per-language dictionaries and files in members that resource keys point to, while
// a single counter, max_dict_id, supplies the number at the end of every new key of either kind.
// Because the tests spell out whole keys, the order of calls inside a test fixes the expected
// numbers. Refused calls are checked for both their message and the state they leave behind.
TEST(ArchiveStore, OneCounterNumbersTextAndResourceKeys) {
  ArchiveStore s = ArchiveStore::new_store();
  EXPECT_EQ(s.max_dict_id, 5);
  const char* expected[] = {"DictKey_descriptionText_1", "DictKey_descriptionRedTask_2", "DictKey_descriptionBlueTask_3",
                            "DictKey_descriptionNeutralsTask_4", "DictKey_sortie_5"};
  int i = 0;
  for (const auto& [name, key] : s.briefing) {
    EXPECT_EQ(*key.if_text(), expected[i]);
    // A new store already holds an empty DEFAULT text under each briefing key, so a lookup finds
    // "" and does not fall back to showing the key itself.
    EXPECT_EQ(*s.dictionaries.find("DEFAULT")->get()->find(expected[i])->if_text(), "");
    ++i;
  }
  EXPECT_EQ(s.new_text("subtitle", ""), "DictKey_subtitle_6");
  EXPECT_EQ(s.add_file("Action", "a.ogg", "bytes"), "ResKey_Action_7");
  // The source key does not exist, yet a new key is still made and uses up number 8. With no file
  // behind it, it is left out of resource_keys().
  EXPECT_EQ(s.alias_resource("ResKey_none", "Action"), "ResKey_Action_8");
  EXPECT_TRUE(s.resource_keys() == std::vector<std::string>{"ResKey_Action_7"});
  EXPECT_EQ(s.max_dict_id, 8);
}

TEST(ArchiveStore, TextResolution) {
  ArchiveStore s;
  s.dictionaries.find("DEFAULT")->get()->set("k", Value("default text"));
  auto ru = Table::make();
  ru->set("r", Value("russian"));
  s.dictionaries.set("RU", ru);
  struct Case {
    Value key;
    const char* language;
    Value expected;
  } cases[] = {
      {Value("k"), "RU", Value("default text")},
      {Value("r"), "RU", Value("russian")},
      {Value("r"), "DEFAULT", Value("r")},
      {Value("nothing"), "DEFAULT", Value("nothing")},
      {Value(7), "DEFAULT", Value(7)},
  };
  // Lookup tries the asked language, then DEFAULT, and finally gives back the key unchanged. So
  // "k" asked in RU finds the DEFAULT text, "r" asked in DEFAULT does not search RU, and the
  // number 7 passes through.
  for (const Case& c : cases) EXPECT_TRUE(s.text(c.key, c.language) == c.expected) << c.language;
}

TEST(ArchiveStore, SetTextFillsOnlyEmptyTranslations) {
  ArchiveStore s;
  auto de = Table::make();
  de->set("filled", Value("Deutsch"));
  de->set("empty", Value(""));
  s.dictionaries.set("DE", de);
  s.set_text("filled", Value("new"));
  s.set_text("empty", Value("new"));
  s.set_text("absent", Value("new"));
  EXPECT_EQ(*de->find("filled")->if_text(), "Deutsch");
  EXPECT_EQ(*de->find("empty")->if_text(), "new");
  // A key the translation lacks stays absent there; it is created in DEFAULT alone.
  EXPECT_FALSE(de->contains("absent"));
  EXPECT_EQ(*s.dictionaries.find("DEFAULT")->get()->find("absent")->if_text(), "new");
}

TEST(ArchiveStore, FilesAndResources) {
  ArchiveStore s;
  std::string k1 = s.add_file("A", "x.ogg", "one");
  std::string k2 = s.add_file("A", "x.ogg", "one");
  // The same name with the same bytes gives a second key but shares one stored member.
  EXPECT_NE(k1, k2);
  EXPECT_EQ(s.members.size(), 1u);
  std::int64_t before = s.max_dict_id;
  EXPECT_THROW(s.add_file("A", "x.ogg", "other"), kestrix::ValueError);
  // The clash is found before a number is taken, so a refused file leaves no gap in the numbering.
  EXPECT_EQ(s.max_dict_id, before);
  // k2 still points to x.ogg, so removing k1 deletes no member. The returned list names the
  // members deleted, which happens once the last key is gone.
  EXPECT_TRUE(s.remove_resource(k1).empty());
  EXPECT_EQ(s.remove_resource(k2), std::vector<std::string>{"l10n/DEFAULT/x.ogg"});
  EXPECT_TRUE(s.members.empty());
  // This key names a file that has no member; removing it must not fail or report a deletion.
  s.resources.find("DEFAULT")->get()->set("ResKey_lost", Value("missing.ogg"));
  EXPECT_TRUE(s.remove_resource("ResKey_lost").empty());
  EXPECT_FALSE(s.remove_member("nothing"));
  s.add_member("KNEEBOARD/IMAGES/a.png", "p");
  s.add_member("kneeboard/b.png", "p");
  s.add_member("l10n/DEFAULT/KNEEBOARD/c.png", "p");
  // The match is case-sensitive and anchored at the start of the path, which rules out both the
  // lower-case folder and the one under l10n.
  EXPECT_EQ(s.kneeboard_pages(), std::vector<std::string>{"KNEEBOARD/IMAGES/a.png"});
  try {
    s.add_member("kneeboard/b.png", "q");
    FAIL();
  } catch (const kestrix::ValueError& e) {
    EXPECT_STREQ(e.what(), "'kneeboard/b.png' is already in the mission.");
  }
}

TEST(ArchiveStore, BriefingTexts) {
  ArchiveStore s = ArchiveStore::new_store();
  // The field already holds a dictionary key, so that key is reused and the counter stays at 5.
  EXPECT_EQ(s.set_briefing_text("sortie", "Go"), "DictKey_sortie_5");
  EXPECT_EQ(s.briefing_text("sortie"), "Go");
  // Here the field holds plain text instead of a key. Setting it makes key 6 and puts that key in
  // the field.
  s.briefing.set("descriptionText", Value("inline old briefing"));
  EXPECT_EQ(s.set_briefing_text("descriptionText", "New"), "DictKey_descriptionText_6");
  EXPECT_EQ(*s.briefing.find("descriptionText")->if_text(), "DictKey_descriptionText_6");
  EXPECT_EQ(s.briefing_text("elsewhere"), "");
  try {
    s.set_briefing_text("title", "x");
    FAIL();
  } catch (const kestrix::ValueError& e) {
    EXPECT_STREQ(e.what(),
                 "'title' is not one of the mission's briefing texts ('descriptionText', 'descriptionRedTask', "
                 "'descriptionBlueTask', 'descriptionNeutralsTask', 'sortie')");
  }
}

TEST(ArchiveStore, MissionKeysOfNewStore) {
  auto keys = ArchiveStore::new_store().mission_keys();
  std::vector<std::string> names;
  for (const auto& [k, v] : keys) names.push_back(k);
  // The order is checked as well as the names: the counter, then the briefing texts, then the
  // picture lists.
  EXPECT_EQ(names, (std::vector<std::string>{"maxDictId", "descriptionText", "descriptionRedTask",
                                             "descriptionBlueTask", "descriptionNeutralsTask", "sortie",
                                             "pictureFileNameB", "pictureFileNameR", "pictureFileNameN",
                                             "pictureFileNameServer"}));
  EXPECT_TRUE(*keys.find("maxDictId") == Value(5));
  EXPECT_TRUE(keys.find("pictureFileNameServer")->table()->empty());
}

TEST(ArchiveStore, PictureListsInKeyOrder) {
  auto t = Table::make();
  t->set(2, Value("second"));
  t->set(1, Value("first"));
  struct Case {
    Value v;
    std::vector<std::string> expected;
  } cases[] = {
      {Value("one"), {"one"}}, {Value(""), {}}, {Value(t), {"first", "second"}}, {Value(3), {}}, {Value(), {}}};
  // The table was filled with 2 before 1, so the result follows the keys and not the order of
  // insertion. An empty string, a number and an empty value each give no pictures.
  for (const Case& c : cases) EXPECT_EQ(kestrix::_ordered(&c.v), c.expected);
  EXPECT_TRUE(kestrix::_ordered(nullptr).empty());
}

TEST(ArchiveStore, FolderUpkeep) {
  ArchiveStore s;
  s.folders = {"l10n/", "KNEEBOARD/"};
  s.add_folders({"KNEEBOARD/", "KNEEBOARD/IMAGES/"});
  EXPECT_EQ(s.folders, (std::vector<std::string>{"l10n/", "KNEEBOARD/", "KNEEBOARD/IMAGES/"}));
  s.add_member("KNEEBOARD/IMAGES/p.png", "x");
  s.drop_empty_folders("KNEEBOARD/");
  // The page keeps its own folder and the parent folder above it.
  EXPECT_EQ(s.folders.size(), 3u);
  s.remove_member("KNEEBOARD/IMAGES/p.png");
  s.drop_empty_folders("KNEEBOARD/");
  // "l10n/" has no members either, but it lies outside the given prefix and so remains.
  EXPECT_EQ(s.folders, std::vector<std::string>{"l10n/"});
}

}  // namespace
