// Tests of the path form, variable and "~" expansion, and absolute user paths.
#include <gtest/gtest.h>

#include "dcs_env.h"
#include "wendral/install/platform.h"
#include "wendral/install/user_paths.h"

namespace {

using namespace wendral::dcs_paths;
// Each policy is passed explicitly, so the Windows expectations hold whatever platform runs the
// tests.
const PathPolicy kWin{true};
const PathPolicy kPosix{false};

// Normalising drops empty and "." segments and a trailing separator but leaves ".." where it
// stands, so "a/../b" is not shortened to "b". A root keeps its separator ("C:/" gives "C:\"), a
// bare "C:" gains none, and empty input becomes ".".
TEST(PathForm, NormalFormByPlatform) {
  struct Case { PathPolicy policy; const char* in; const char* out; };
  const Case cases[] = {
      {kWin, "C:/Program Files//Eagle Dynamics/./DCS World/", "C:\\Program Files\\Eagle Dynamics\\DCS World"},
      {kWin, "C:\\", "C:\\"},
      {kWin, "C:/", "C:\\"},
      {kWin, "C:", "C:"},
      {kWin, "D:\\a\\..\\b", "D:\\a\\..\\b"},
      {kWin, "//server/share/x/", "\\\\server\\share\\x"},
      {kWin, "a/./b", "a\\b"},
      {kWin, "", "."},
      {kPosix, "/a//b/./c/", "/a/b/c"},
      {kPosix, "a/../b", "a/../b"},
      {kPosix, "", "."},
      {kPosix, "/", "/"},
  };
  for (const auto& c : cases) EXPECT_EQ(normal_form(c.in, c.policy), c.out) << c.in;
}

TEST(PathForm, AbsoluteJoinParentAndKey) {
  EXPECT_TRUE(is_absolute("C:\\x", kWin));
  EXPECT_TRUE(is_absolute("\\\\srv\\sh\\x", kWin));
  // Under Windows rules a path needs both a drive and a separator after it, or a leading double
  // separator, to be absolute; a drive alone or a single leading separator still depends on the
  // current folder or drive.
  EXPECT_FALSE(is_absolute("C:x", kWin));
  EXPECT_FALSE(is_absolute("\\x", kWin));
  EXPECT_TRUE(is_absolute("/x", kPosix));
  EXPECT_FALSE(is_absolute("x", kPosix));

  EXPECT_EQ(join("C:\\DCS", "CoreMods/aircraft", kWin), "C:\\DCS\\CoreMods\\aircraft");
  // An absolute second part replaces the base entirely.
  EXPECT_EQ(join("C:\\DCS", "D:\\other", kWin), "D:\\other");
  // A rooted part without a drive discards the base's folders but keeps its drive: "C:" plus
  // "\root".
  EXPECT_EQ(join("C:\\DCS", "\\root", kWin), "C:\\root");
  EXPECT_EQ(join("/m", "", kPosix), "/m");
  EXPECT_EQ(parent("C:\\a\\b.miz", kWin), "C:\\a");
  // A root is its own parent, so a loop climbing parents must stop when the path no longer
  // changes.
  EXPECT_EQ(parent("C:\\", kWin), "C:\\");
  EXPECT_EQ(parent("b.miz", kPosix), ".");

  // Trailing separators of either kind and letter case do not make another install.
  EXPECT_EQ(path_key("D:\\DCS World\\"), path_key("d:\\dcs world"));
  EXPECT_EQ(path_key("D:\\DCS World/"), "d:\\dcs world");
  // Lowering case reaches beyond ASCII, so folders with accented names also compare equal.
  EXPECT_EQ(path_key("C:\\ÄRGER"), "c:\\ärger");
}

class Expand : public ::testing::Test {
 protected:
  void SetUp() override {
    env.set("WENDRAL_T_FOO", "bar");
    // NOPE must be absent even if the host defines it, since the cases expect references to it to
    // stay as written.
    env.set("NOPE", std::nullopt);
    // The last segment of the home folder equals USERNAME; the "~alice" cases rely on that match
    // to find a sibling home.
    env.set("USERPROFILE", "/home/bob");
    env.set("USERNAME", "bob");
  }
  dcs_test::ScopedEnv env;
};

TEST_F(Expand, VariablesByTheWindowsRules) {
  struct Case { const char* in; const char* out; };
  // Text in single quotes, closed or not, is left alone, and a doubled sign yields one literal
  // sign. In "%NOPE%%WENDRAL_T_FOO%" the unknown name uses up its closing percent, so the next
  // percent opens a new reference instead of forming a doubled sign.
  const Case cases[] = {
      {"%WENDRAL_T_FOO%\\x", "bar\\x"},
      {"%wendral_t_foo%", "bar"},  // names are looked up without regard to case
      {"%NOPE%\\a.miz", "%NOPE%\\a.miz"},
      {"'%WENDRAL_T_FOO%'x", "'%WENDRAL_T_FOO%'x"},
      {"'unclosed %WENDRAL_T_FOO%", "'unclosed %WENDRAL_T_FOO%"},
      {"100%% sure", "100% sure"},
      {"$$HOME", "$HOME"},
      {"${WENDRAL_T_FOO}x", "barx"},
      {"${WENDRAL_T_FOO", "${WENDRAL_T_FOO"},
      {"${NOPE}", "${NOPE}"},
      {"$WENDRAL_T_FOO\\x", "bar\\x"},
      {"$WENDRAL_T_FOO-x", "$WENDRAL_T_FOO-x"},  // "-" belongs to the name
      {"$NOPE/a", "$NOPE/a"},
      {"50%", "50%"},
      {"a$", "a$"},
      {"  %WENDRAL_T_FOO%  ", "bar"},
      {"%WENDRAL_T_FOO%%WENDRAL_T_FOO%", "barbar"},
      {"%%WENDRAL_T_FOO%%", "%WENDRAL_T_FOO%"},
      {"$WENDRAL_T_FOO$WENDRAL_T_FOO", "barbar"},
      {"${}x", "${}x"},
      {"$/x", "$/x"},
      {"a${", "a${"},
      {"%NOPE%%WENDRAL_T_FOO%", "%NOPE%bar"},
      {"${NOPE}${WENDRAL_T_FOO}", "${NOPE}bar"},
  };
  for (const auto& c : cases) EXPECT_EQ(expand(c.in), c.out) << c.in;
}

TEST_F(Expand, LeadingTilde) {
  EXPECT_EQ(expand("~"), "/home/bob");
  EXPECT_EQ(expand("~/x.miz"), "/home/bob/x.miz");
  // Just the tilde is replaced; the separator after it stays as typed.
  EXPECT_EQ(expand("~\\x.miz"), "/home/bob\\x.miz");
  EXPECT_EQ(expand("~bob/x"), "/home/bob/x");
  EXPECT_EQ(expand("~alice/x"), "/home/alice/x");
  EXPECT_EQ(expand("a/~"), "a/~");
  env.set("USERPROFILE", "/home/other");
  EXPECT_EQ(expand("~alice/x"), "~alice/x");  // the home folder is not the current user's
  env.set("USERPROFILE", "/home/bob");
  env.set("USERNAME", std::nullopt);
  // USER is cleared as well, so that a value inherited from the host cannot supply the current
  // user's name.
  env.set("USER", std::nullopt);
  EXPECT_EQ(expand("~alice/x"), "~alice/x");  // no current user: only a bare "~" expands
  EXPECT_EQ(expand("~/x"), "/home/bob/x");
  env.set("USERNAME", "bob");

  // Windows: without USERPROFILE the home is HOMEDRIVE joined with HOMEPATH; with neither, unchanged.
  env.set("USERPROFILE", std::nullopt);
  env.set("HOMEDRIVE", "C:");
  env.set("HOMEPATH", "\\Users\\bob");
  EXPECT_EQ(expand("~\\x", kWin), "C:\\Users\\bob\\x");
  // HOMEDRIVE is still set here, which shows that a drive without HOMEPATH does not count as a
  // home.
  env.set("HOMEPATH", std::nullopt);
  EXPECT_EQ(expand("~\\x", kWin), "~\\x");
}

TEST_F(Expand, ResolveUserPath) {
  const std::string cwd = wendral::platform::current_dir();
  const std::optional<std::string> missions = std::string("/saved/DCS/Missions");
  struct Case { const char* in; std::optional<std::string> dflt; std::string out; };
  // A relative path is put on the default folder, or on the current one without a default, and its
  // ".." is then folded: "../x.miz" on "/saved/DCS/Missions" gives "/saved/DCS/x.miz". An absolute
  // path keeps its "..". Blank input gives the base folder itself.
  const Case cases[] = {
      {"strike.miz", missions, "/saved/DCS/Missions/strike.miz"},
      {"  strike.miz ", missions, "/saved/DCS/Missions/strike.miz"},
      {"strike.miz", std::nullopt, cwd + "/strike.miz"},
      {"missions/a.miz", missions, "/saved/DCS/Missions/missions/a.miz"},
      {"a/../b.miz", missions, "/saved/DCS/Missions/b.miz"},
      {"../x.miz", missions, "/saved/DCS/x.miz"},
      {".", missions, "/saved/DCS/Missions"},
      {"..", missions, "/saved/DCS"},
      {"sub/x.miz", std::nullopt, cwd + "/sub/x.miz"},
      {"~/x.miz", missions, "/home/bob/x.miz"},
      {"", missions, "/saved/DCS/Missions"},
      {"   ", std::nullopt, cwd},
      {"/abs//a/../x.miz", missions, "/abs/a/../x.miz"},
      {"%NOPE%/a.miz", std::nullopt, cwd + "/%NOPE%/a.miz"},
  };
  // The quotes in the failure message make the empty and all-blank inputs visible.
  for (const auto& c : cases) EXPECT_EQ(resolve_user_path(c.in, c.dflt), c.out) << '"' << c.in << '"';

  // The same rules with Windows paths.
  EXPECT_EQ(resolve_user_path("C:/Users/x/../a.miz", std::nullopt, kWin), "C:\\Users\\x\\..\\a.miz");
  EXPECT_EQ(resolve_user_path("strike.miz", std::string("D:\\Missions"), kWin), "D:\\Missions\\strike.miz");
}

}  // namespace
