// The trigger vocabulary reader: the kind maps it builds from the editor's two files, its refusals, and
// its cache per installation path.
#include <gtest/gtest.h>

#include <filesystem>

#include "wendral/triggers/ed_definitions.h"
#include "../support/test_env.h"

using namespace wendral::ed_triggers;
namespace fs = std::filesystem;

namespace {

// The smallest action and trigger file the reader accepts. The picture function must be present
// even for tests that ignore it, because a file without it is refused.
const std::string TRIGRULES =
    "local function out_picture_fields(out)\n local out = out or {}\n out[#out + 1] = {id = 'file'}\n return out\nend\n"
    "actionsDescr = { { name = 'a_set_flag', fields = { FLAG_FIELD } }, { name = 'a_pic', fields = out_picture_fields() } }\n"
    "triggersDescr = { { name = 'triggerOnce' } }\n";
// FLAG_FIELD is defined in neither text; the reader supplies it.
const std::string PREDICATES = "rulesDescr = { { name = 'c_flag_is_true', fields = { FLAG_FIELD } } }\n";

// A folder holding the two files under MissionEditor/modules.
std::string install(const test_support::TempDir& dir, const std::string& name, const std::string& predicates,
                    const std::string& trigrules = TRIGRULES) {
  // The result is the installation folder, the path that definitions takes, and not the modules
  // folder below it.
  const std::string modules = name + "/MissionEditor/modules/";
  // An empty text means the file is not written at all, which is how a test gets an installation
  // with a file missing.
  if (!predicates.empty()) dir.file(modules + "me_predicates.lua", predicates);
  if (!trigrules.empty()) dir.file(modules + "me_trigrules.lua", trigrules);
  return (dir / name).string();
}

// Gives the message of a DefinitionsUnavailable, or an empty string when f succeeds. Comparing
// with "" therefore checks that a read worked.
std::string refusal(const std::function<void()>& f) {
  try {
    f();
  } catch (const DefinitionsUnavailable& e) {
    return e.what();
  }
  return "";
}

}  // namespace

TEST(TriggerDefinitionsReader, KindMapsFromTheFiles) {
  test_support::TempDir dir;
  // The odd entries test what the reader must tolerate: a name used twice, a descriptor without a
  // name, one that is no table, and bytes that are not UTF-8 outside the values it reads.
  const std::string predicates =
      "-- \xff\xfe bytes that are no UTF-8 in a comment\n"
      "local SPINBOX_MAX_VALUE = 99\n"
      "UNIT_SELECTOR = { id = 'unit', displayFunc = unitIdToName, serializeFunc = null_transform }\n"
      "rulesDescr = {\n"
      "  { name = 'c_a', fields = { {id = 'p1'}, {id = 'p2'}, [5] = {id = 'k5'}, [4] = {id = 'k4'} } },\n"
      "  { name = 'c_b', fields = { FLAG_FIELD, SOMETHING_ELSE, UNIT_SELECTOR, {id = 'max', default = SPINBOX_MAX_VALUE} } },\n"
      "  { name = 'c_c', fields = { {id = 's', serializeFunc = 'text', displayFunc = function(a) return a end} } },\n"
      "  { name = 'c_d', pseudo = true },\n"
      "  { name = 'c_a', fields = {} },\n"
      "  { fields = { {id = 'nameless'} } },\n"
      "  'no table',\n"
      "}\n"
      "ignored = \xc3 a character no token accepts, far from the assignments read\n";
  auto defs = _definitions_for(install(dir, "one", predicates));
  const auto& c = defs->conditions;
  // Seven entries give four kinds: the nameless one and the text are skipped, and the second c_a
  // takes over the first one's place.
  ASSERT_EQ(c.size(), 4u);
  EXPECT_EQ(c.all()[0].name, "c_a");
  EXPECT_TRUE(c.all()[0].fields.empty());  // the later descriptor replaced it in place
  const auto& b = c.find("c_b")->fields;
  ASSERT_EQ(b.size(), 3u);  // SOMETHING_ELSE is a function value, not a field
  // FLAG_FIELD expands to a complete field, with its default held as the text "1" and not as a
  // number.
  EXPECT_EQ(b[0].id, "flag");
  EXPECT_EQ(b[0].type, "text");
  EXPECT_EQ(*b[0].default_value.if_text(), "1");
  EXPECT_EQ(b[0].serialize, "null_transform");
  EXPECT_EQ(b[0].display, "<inline>");
  EXPECT_FALSE(b[0].serialize_tbl);
  EXPECT_FALSE(b[0].exists);
  EXPECT_EQ(b[1].id, "unit");
  EXPECT_EQ(b[1].display, "unitIdToName");
  // The default names a local of the same file, so the reader has to resolve that assignment
  // before it reads the descriptors.
  EXPECT_EQ(*b[2].default_value.if_integer(), 99);
  const auto& s = c.find("c_c")->fields[0];
  // A serializeFunc that is a text and not a function is ignored, whereas the inline displayFunc
  // beside it is recorded as <inline>.
  EXPECT_FALSE(s.serialize);
  EXPECT_EQ(s.display, "<inline>");
  EXPECT_TRUE(c.find("c_d")->pseudo);
  EXPECT_FALSE(c.find("c_b")->pseudo);
  // The picture fields come from the file's own appender.
  ASSERT_EQ(defs->actions.find("a_pic")->fields.size(), 1u);
  EXPECT_EQ(defs->actions.find("a_pic")->fields[0].id, "file");

  // Fields without a key come first, then the explicit keys in rising order: 5 is written before
  // 4, but k4 precedes k5.
  auto ordered = _definitions_for(install(dir, "two", "rulesDescr = { { name = 'c_a', fields = { {id = 'p1'}, {id = 'p2'}, "
                                                      "[5] = {id = 'k5'}, [4] = {id = 'k4'} } } }\n"));
  std::vector<std::string> ids;
  for (const auto& f : ordered->conditions.find("c_a")->fields) ids.push_back(*f.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"p1", "p2", "k4", "k5"}));
}

TEST(TriggerDefinitionsReader, RefusalsNameTheFolderOrTheToken) {
  test_support::TempDir dir;
  // The empty text leaves me_predicates.lua out while me_trigrules.lua is written.
  const std::string missing = install(dir, "missing", "");
  const std::string modules = (fs::path(missing) / "MissionEditor" / "modules").string();
  // The sentence before the folder is 48 characters, so the 60 reaches past the colon and ten
  // characters into the file name. The rest of the message is not compared.
  EXPECT_EQ(refusal([&] { definitions(missing); }).substr(0, 60 + modules.size()),
            ("ED's trigger definitions are not readable under " + modules + ": me_predicates.lua").substr(0, 60 + modules.size()));
  // Not cached: once the file is put back, the next call reads it.
  install(dir, "missing", PREDICATES);
  // A failed read must not be remembered, or a repaired installation would stay refused for as
  // long as the program runs.
  EXPECT_EQ(refusal([&] { definitions(missing); }), "");

  // The file parses, but its one descriptor has no name and so gives no kind.
  const std::string nothing = install(dir, "nothing", "rulesDescr = { { fields = {} } }\n");
  EXPECT_EQ(refusal([&] { definitions(nothing); }),
            "ED's trigger definitions under " + (fs::path(nothing) / "MissionEditor" / "modules").string() + " yielded nothing");
  // Conditions and actions are both found here; missing triggers alone are enough to count as
  // nothing.
  const std::string no_triggers = install(dir, "no_triggers", PREDICATES, "local function out_picture_fields(out)\nreturn out\nend\n"
                                                                     "actionsDescr = { { name = 'a' } }\n");
  EXPECT_NE(refusal([&] { definitions(no_triggers); }).find("yielded nothing"), std::string::npos);
  const std::string bad = install(dir, "bad", "rulesDescr = { { name = 'c', fields = { {id = 1 + 2} } } }\n");
  EXPECT_EQ(refusal([&] { definitions(bad); }), "unexpected '+' in ED's trigger definitions");
  // The text ends inside a table, and the end of input is reported as an empty token.
  const std::string truncated = install(dir, "truncated", "rulesDescr = { { name = 'c', fields = {\n");
  EXPECT_EQ(refusal([&] { definitions(truncated); }), "unexpected '' in ED's trigger definitions");
  const std::string no_pictures = install(dir, "no_pictures", PREDICATES, "actionsDescr = {}\n");
  EXPECT_NE(refusal([&] { definitions(no_pictures); }).find("out_picture_fields"), std::string::npos);

  // The detected installation is asked for through the install capability, whose refusal is passed on.
  test_support::ScopedEnv env;
  const std::string bare = dir.dir("bare/CoreMods/aircraft");
  env.set("DCS_INSTALL_PATH", (dir / "bare").string());
  // Called without a path, the reader takes the installation from the environment. This message
  // names the file with forward slashes, unlike the refusal for a path given directly.
  const std::string detected = refusal([] { definitions(); });
  EXPECT_NE(detected.find("MissionEditor/modules/me_trigrules.lua"), std::string::npos) << detected;
  // rfind with position 0 can match at the start alone, so this is a prefix test.
  EXPECT_EQ(refusal([&] { definitions((dir / "bare").string()); }).rfind("ED's trigger definitions are not readable", 0), 0u);
}

TEST(TriggerDefinitionsReader, CachedPerInstallationPath) {
  test_support::TempDir dir;
  std::vector<std::string> paths;
  for (const char* name : {"a", "b", "c", "d", "e"}) paths.push_back(install(dir, name, PREDICATES));
  auto first = definitions(paths[0]);
  // The same folder spelled with backslashes and a trailing separator must find the same cache
  // entry.
  std::string spelled = paths[0] + "/";
  for (char& ch : spelled)
    if (ch == '/') ch = '\\';
  // Equal handles mean the same object, not merely equal contents.
  EXPECT_EQ(definitions(spelled), first);
  EXPECT_EQ(definitions(paths[0] + "//./"), first);
  EXPECT_EQ(reads_of(paths[0]), 1u);
  // Going round four paths in turn would evict on each step if the cache held three, so read
  // counts of 1 prove room for four.
  for (int round = 0; round < 3; ++round)
    for (int i = 0; i < 4; ++i) definitions(paths[i]);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(reads_of(paths[i]), 1u) << i;
  definitions(paths[4]);  // a fifth drops the least recently used, the first
  // The last round used the paths in the order 0 to 3, so the fifth pushed out path 0. Asking for
  // it again costs a second read.
  definitions(paths[0]);
  EXPECT_EQ(reads_of(paths[0]), 2u);
  // This counts reads and not presence in the cache, so path 1 stays at 1 even if it has been
  // dropped by now.
  EXPECT_EQ(reads_of(paths[1]), 1u);
}
