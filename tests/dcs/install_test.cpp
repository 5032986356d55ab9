// Tests of install resolution, the stored install path and the install-change resets.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>

#include "dcs_env.h"
#include "wendral/install/dcs_paths.h"
#include "wendral/install/platform.h"

namespace {

using namespace wendral::dcs_paths;
using dcs_test::DcsMachine;

// Checks how an install folder is chosen, stored, forgotten and announced. Every test runs on a
// fresh DcsMachine, creates install roots under its temporary tree and names them through the
// variable, the stored file or the registry map. It then compares the resolved path, its source,
// the candidates and often the exact message text. Storing and forgetting run the callbacks given
// to on_install_change, so a test that counts them registers its counter first. Those callbacks
// outlive the test that registered them, which is why whatever they touch is held by shared_ptr.
std::string slurp(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

using Install = DcsMachine;

// A reset that counts its calls; it stays registered (and harmless) after the test.
std::shared_ptr<int> counter() {
  // The callback owns a share of the count, so a notification raised by a later test still
  // increments live memory instead of a local that has gone.
  auto n = std::make_shared<int>(0);
  on_install_change([n] { ++*n; });
  return n;
}

TEST_F(Install, EnvironmentVariableOutranksEverything) {
  std::string from_env = install("env"), from_store = install("stored"), from_reg = install("reg");
  store_install_path(from_store);
  registry["HKCU"] = from_reg;
  // The added slash must vanish from the result: the comparison with from_env also proves that the
  // value is normalised. All three folders are real installs, so only precedence can decide.
  env.set("DCS_INSTALL_PATH", from_env + "/");
  Resolution r = resolve_install();
  EXPECT_EQ(r.path, from_env);
  EXPECT_EQ(r.source, "DCS_INSTALL_PATH environment variable");
  // The stored path and the registry value are valid too, yet neither is listed: once the variable
  // is set, it is the sole candidate.
  ASSERT_EQ(r.candidates.size(), 1u);
  EXPECT_EQ(r.candidates[0].source, "DCS_INSTALL_PATH environment variable");
  EXPECT_FALSE(r.ambiguous);
  // Comparing the dumped text of an ordered_json pins the order of the keys as well as their
  // values, and shows that reason is written as null when a path was found.
  EXPECT_EQ(r.to_json().dump(), nlohmann::ordered_json({{"path", from_env},
                                                         {"source", "DCS_INSTALL_PATH environment variable"},
                                                         {"candidates", {{{"source", "DCS_INSTALL_PATH environment variable"},
                                                                          {"path", from_env}}}},
                                                         {"ambiguous", false},
                                                         {"reason", nullptr}})
                                    .dump());
}

TEST_F(Install, BadEnvironmentVariableIsAnErrorQuotingTheValueAsRead) {
  install("real");
  // The backslashes must come back in the message, each one doubled by the quoting and not turned
  // into slashes, which shows that the value is quoted as it was before normalisation.
  env.set("DCS_INSTALL_PATH", tmp.str() + "\\not\\there");
  try {
    resolve_install();
    FAIL() << "no error";
  } catch (const InstallEnvInvalid& e) {
    EXPECT_EQ(std::string(e.what()), "DCS_INSTALL_PATH is set to '" + tmp.str() +
                                         "\\\\not\\\\there', but no CoreMods/aircraft directory exists there. "
                                         "Point it at the DCS World install root.");
  }
  // A bad variable also escapes from find_install_dir as an exception. It is not reported as
  // nullopt, the answer given for "nothing found" and "ambiguous".
  EXPECT_THROW(find_install_dir(), std::runtime_error);
  // Blanks only: the working folder is tested and the blanks are quoted.
  env.set("DCS_INSTALL_PATH", "  ");
  try {
    resolve_install();
    FAIL() << "no error";
  } catch (const InstallEnvInvalid& e) {
    // 26 is the length of the fixed opening text, 16 characters for the variable name and 10 for "
    // is set to".
    EXPECT_EQ(std::string(e.what()).substr(0, 26), "DCS_INSTALL_PATH is set to");
    EXPECT_NE(std::string(e.what()).find("'  '"), std::string::npos);
  }
  // Set but empty: treated as unset.
  env.set("DCS_INSTALL_PATH", "");
  EXPECT_EQ(resolve_install().reason.has_value(), true);
}

TEST_F(Install, RegistrySourcesAreOneInstallWhenTheyNameOneFolder) {
  std::string root = install("DCS World");
  std::string upper = root;
  for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // Two spellings of one folder: outer blanks here and doubled trailing slashes below. Both reduce
  // to root, while the blank inside "DCS World" has to survive.
  registry["HKCU"] = "  " + root + "  ";
  registry["HKLM"] = root + "//";
  Resolution r = resolve_install();
  EXPECT_EQ(r.path, root);
  // HKCU is consulted before HKLM, so the merged candidate keeps the HKCU label.
  EXPECT_EQ(r.source, "registry HKCU");
  EXPECT_EQ(r.candidates.size(), 1u);
  EXPECT_FALSE(r.ambiguous);

  auto sources = install_sources();
  // Two registry entries and three default folders. The registry pair stays separate here although
  // both name one folder, so duplicates are merged in resolve_install and not in this list.
  ASSERT_EQ(sources.size(), 5u);
  EXPECT_EQ(sources[1].first, "registry HKLM uninstall");
  EXPECT_EQ(sources[1].second, root);
  EXPECT_EQ(sources[2].first, "default path");
}

TEST_F(Install, TwoDistinctInstallsAreAmbiguousUnlessOneIsStored) {
  std::string a = install("a"), b = install("b");
  registry["HKCU"] = a;
  registry["HKLM"] = b;
  Resolution r = resolve_install();
  EXPECT_FALSE(r.path);
  EXPECT_FALSE(r.source);
  EXPECT_TRUE(r.ambiguous);
  ASSERT_EQ(r.candidates.size(), 2u);
  // The message names the candidates in the order they were consulted, each with its source, so
  // the user can pick one.
  EXPECT_EQ(r.reason, "More than one DCS World install was found and I cannot tell which you want: " + a +
                          " (via registry HKCU); " + b + " (via registry HKLM uninstall). Tell me which one to use.");
  // Ambiguity yields nullopt here; only resolve_install tells the caller why.
  EXPECT_EQ(find_install_dir(), std::nullopt);

  std::string stored = install("c");
  store_install_path(stored);
  r = resolve_install();
  EXPECT_EQ(r.path, stored);
  EXPECT_EQ(r.source, "stored path");
  // The stored path settles the choice but hides nothing: c comes first, then a and b from the
  // registry, which makes three candidates and still no ambiguity.
  ASSERT_EQ(r.candidates.size(), 3u);
  EXPECT_EQ(r.candidates[0].source, "stored path");
  EXPECT_EQ(r.candidates[1].path, a);
  EXPECT_FALSE(r.ambiguous);
}

TEST_F(Install, NothingFound) {
  // The folder exists but lacks CoreMods/aircraft, so it must not become a candidate.
  registry["HKCU"] = tmp.dir("no-coremods");
  Resolution r = resolve_install();
  EXPECT_FALSE(r.path);
  EXPECT_TRUE(r.candidates.empty());
  EXPECT_FALSE(r.ambiguous);
  // This result also needs the default folders on C: to hold no install where the tests run, since
  // they are consulted too.
  EXPECT_EQ(r.reason,
            "No DCS World install was found. I checked the registry (both keys DCS writes) and the default install "
            "folders on C:. If DCS is installed somewhere else, tell me the path to the folder containing "
            "CoreMods\\aircraft.");
  EXPECT_EQ(find_install_dir(), std::nullopt);
}

TEST_F(Install, StoredPathRoundTrip) {
  // The root lies under the fixture's home folder so that %USERPROFILE% in the stored text can
  // expand to it.
  std::string root = install("home/Games/DCS World");
  auto resets_p = counter();
  int& resets = *resets_p;
  // Earlier tests in the same process may already have raised this number, so only the difference
  // is checked.
  const auto generation = install_generation();

  // Every clean-up step at once: the outer blanks go, %USERPROFILE% becomes the temporary home,
  // the double slash becomes one and the last slash is dropped, which leaves exactly root.
  StoreResult s = store_install_path("  %USERPROFILE%/Games//DCS World/ ");
  EXPECT_EQ(s.stored, root);
  EXPECT_EQ(s.file, tmp.str() + "/localappdata/wendral/dcs-install-path.txt");
  EXPECT_EQ(slurp(s.file), root);  // the expanded text, no line end
  EXPECT_EQ(resets, 1);
  EXPECT_EQ(install_generation(), generation + 1);
  EXPECT_EQ(stored_install_path(), root);
  EXPECT_EQ(resolve_install().source, "stored path");

  // A stored folder that stops being an install is passed over, and the file stays.
  std::filesystem::remove_all(std::filesystem::path(root) / "CoreMods");
  EXPECT_EQ(stored_install_path(), std::nullopt);
  EXPECT_EQ(slurp(s.file), root);

  // Forgetting concerns the file and not the folder: it succeeds and notifies although the stored
  // folder is no longer an install. The second call finds no file, returns false and runs no
  // reset.
  EXPECT_TRUE(forget_install_path());
  EXPECT_EQ(resets, 2);
  EXPECT_FALSE(forget_install_path());
  EXPECT_EQ(resets, 2);
}

TEST_F(Install, StoredFileWrittenByHandIsTrimmedAndExpanded) {
  std::string root = install("home/DCS");
  // A file edited by hand may hold a tilde and a Windows line end; "~/DCS\r\n" has to give the DCS
  // folder in the fixture's home.
  tmp.file("localappdata/wendral/dcs-install-path.txt", "~/DCS\r\n");
  EXPECT_EQ(stored_install_path(), root);
  // These two bytes are not valid UTF-8. Unreadable content counts as no stored path and raises no
  // error.
  tmp.file("localappdata/wendral/dcs-install-path.txt", "\xff\xfe");
  EXPECT_EQ(stored_install_path(), std::nullopt);
  tmp.file("localappdata/wendral/dcs-install-path.txt", "  \n");
  EXPECT_EQ(stored_install_path(), std::nullopt);
}

TEST_F(Install, StoringAFolderThatIsNotAnInstallChangesNothing) {
  std::string root = install("good");
  store_install_path(root);
  auto resets_p = counter();
  int& resets = *resets_p;
  // The folder does exist, so the refusal can only come from the missing CoreMods/aircraft. The
  // backslash in its name checks the quoting in the message, where it appears twice.
  std::string bad = tmp.dir("bad\\dir");
  const std::string quoted = "'" + tmp.str() + "/bad\\\\dir'";
  try {
    store_install_path(bad);
    FAIL() << "no error";
  } catch (const NotAnInstall& e) {
    EXPECT_EQ(std::string(e.what()),
              quoted + " does not look like a DCS World install: no CoreMods\\aircraft directory inside it. "
              "Point me at the folder that CONTAINS CoreMods -- usually named 'DCS World'.");
  }
  // The folder is checked before anything is written: no reset runs and the path stored earlier is
  // still in force.
  EXPECT_EQ(resets, 0);
  EXPECT_EQ(stored_install_path(), root);
}

TEST_F(Install, StoringWhileTheVariableIsSetStillWritesAndNotifies) {
  std::string from_env = install("env"), other = install("other");
  env.set("DCS_INSTALL_PATH", from_env);
  auto resets_p = counter();
  int& resets = *resets_p;
  store_install_path(other);
  // The reset runs even though the variable keeps the resolved path the same, so a callback must
  // not take a notification as proof that the path has changed.
  EXPECT_EQ(resets, 1);
  EXPECT_EQ(resolve_install().path, from_env);
}

TEST_F(Install, ResetsRunInOrderTwiceWhenRegisteredTwiceAndStopAtAFailure) {
  std::string root = install("r");
  auto calls = std::make_shared<std::vector<std::string>>();
  // The return value can be registered again, and doing so adds a second call; duplicates are not
  // merged.
  auto a = on_install_change([calls] { calls->push_back("a"); });
  on_install_change(a);
  auto late_ran = std::make_shared<bool>(false);
  auto once = std::make_shared<bool>(true);
  // This callback adds another one while the notification is under way. The once flag limits that
  // to a single time, since the callback stays registered and would otherwise add one more at each
  // later notification.
  on_install_change([calls, late_ran, once] {
    calls->push_back("registering");
    if (*once) on_install_change([late_ran] { *late_ran = true; });
    *once = false;
  });
  install_changed();
  EXPECT_EQ(*calls, (std::vector<std::string>{"a", "a", "registering"}));
  EXPECT_FALSE(*late_ran);  // registered during the notification: first called by the next one

  // The throwing callback also stays registered, so it is governed by a flag that is cleared at
  // the end. Left armed, it would make every later test that stores a path fail.
  auto armed = std::make_shared<bool>(true);
  on_install_change([armed] {
    if (*armed) throw std::runtime_error("reset failed");
  });
  auto after = counter();
  // The second notification runs a, a, the registering callback and the late one, then meets the
  // throw. The exception reaches the caller of store_install_path, and the counter registered last
  // is never called.
  EXPECT_THROW(store_install_path(root), std::runtime_error);
  EXPECT_TRUE(*late_ran);
  EXPECT_EQ(*after, 0);
  EXPECT_EQ(stored_install_path(), root);  // the file was written before the resets ran
  *armed = false;
}

TEST_F(Install, BadVariableMessageQuotesTheValueAsPythonWouldWriteIt) {
  const std::string tail = ", but no CoreMods/aircraft directory exists there. Point it at the DCS World install root.";
  // quoted is the complete expected form, including the quote characters around the value.
  struct Case { std::string value; std::string quoted; };
  const std::string base = tmp.str();
  const Case cases[] = {
      {base + "\\a\\b", "'" + base + "\\\\a\\\\b'"},
      {base + "/it's", "\"" + base + "/it's\""},                 // a single quote and no double quote
      {base + "/it's \"x\"", "'" + base + "/it\\'s \"x\"'"},     // both quotes: single, the single escaped
      {base + "/tab\there", "'" + base + "/tab\\there'"},        // control characters as escapes
      {" %NOPE_WENDRAL% ", "' %NOPE_WENDRAL% '"},                 // before expansion, blanks kept
  };
  // Makes sure the name cannot expand to a real folder on the machine running the tests.
  env.set("NOPE_WENDRAL", std::nullopt);
  for (const auto& c : cases) {
    env.set("DCS_INSTALL_PATH", c.value);
    try {
      resolve_install();
      // ADD_FAILURE records the problem and lets the loop go on, whereas FAIL would return and
      // leave the remaining values untested.
      ADD_FAILURE() << "no error for " << c.value;
    } catch (const InstallEnvInvalid& e) {
      EXPECT_EQ(std::string(e.what()), "DCS_INSTALL_PATH is set to " + c.quoted + tail);
    }
  }
}

TEST_F(Install, PerUserDataFolder) {
  // local tells an unset variable (nullopt) from one that is set but empty; both must fall back to
  // the home folder.
  struct Case { std::optional<std::string> local; std::string folder; };
  const Case cases[] = {
      {tmp.str() + "/local/", tmp.str() + "/local/wendral"},
      {std::string(), tmp.str() + "/home/AppData/Local/wendral"},
      {std::nullopt, tmp.str() + "/home/AppData/Local/wendral"},
  };
  for (const auto& c : cases) {
    env.set("LOCALAPPDATA", c.local);
    // The answer has to follow each change of the variable, so app_dir cannot keep its first
    // result.
    EXPECT_EQ(app_dir(), c.folder) << c.local.value_or("<unset>");
  }
  // Only storing creates it, with its parents.
  EXPECT_FALSE(std::filesystem::exists(tmp.str() + "/home/AppData"));
  // The last case left LOCALAPPDATA unset, so this store goes below the home folder and has to
  // create AppData/Local/wendral itself.
  std::string root = install("dcs");
  EXPECT_EQ(store_install_path(root).file, tmp.str() + "/home/AppData/Local/wendral/dcs-install-path.txt");
  EXPECT_EQ(resolve_install().source, "stored path");
}

TEST_F(Install, StoringReplacesTheFileInOneStepAndNeverWritesThroughALink) {
  std::string first = install("first"), second = install("second");
  store_install_path(first);
  const std::string folder = tmp.str() + "/localappdata/wendral";
  const std::string file = folder + "/dcs-install-path.txt";

  // A link standing at the file's name: the link is replaced, the file it points at stays as it was.
  std::string elsewhere = tmp.file("elsewhere.txt", "keep me");
  // create_symlink fails when the name is taken, so the stored file has to go first.
  std::filesystem::remove(file);
  std::filesystem::create_symlink(elsewhere, file);
  store_install_path(second);
  EXPECT_FALSE(std::filesystem::is_symlink(file));
  EXPECT_EQ(slurp(file), second);
  EXPECT_EQ(slurp(elsewhere), "keep me");

  // No temporary file is left beside it.
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  EXPECT_EQ(names, std::vector<std::string>{"dcs-install-path.txt"});

  // A name that cannot be replaced (a folder stands there): the error reaches the caller, no reset
  // runs, and nothing is left behind.
  std::filesystem::remove(file);
  // The nested folder makes the obstacle a non-empty directory, which a file cannot replace.
  std::filesystem::create_directories(file + "/inside");
  auto resets = counter();
  const auto generation = install_generation();
  EXPECT_THROW(store_install_path(first), std::filesystem::filesystem_error);
  EXPECT_EQ(*resets, 0);
  // The generation moves only after a successful replacement, so a failed store looks to its
  // readers as if nothing had happened.
  EXPECT_EQ(install_generation(), generation);
  names.clear();
  // The iterator does not descend, so the obstacle shows up as one name and a leftover temporary
  // file would show up as a second.
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  EXPECT_EQ(names, std::vector<std::string>{"dcs-install-path.txt"});
  EXPECT_FALSE(forget_install_path());  // a folder is never deleted as the stored file
}

TEST_F(Install, CandidatesDifferingOnlyInCaseAreOneInstallUnderTheFirstLabel) {
  // On a case-sensitive file system these are two real folders, yet they still count as one
  // install.
  std::string lower = install("dcs"), upper = install("DCS");
  registry["HKCU"] = upper;
  store_install_path(lower);
  Resolution r = resolve_install();
  EXPECT_EQ(r.path, lower);
  ASSERT_EQ(r.candidates.size(), 1u);
  EXPECT_EQ(r.candidates[0].source, "stored path");

  EXPECT_TRUE(forget_install_path());
  // With the stored path gone, HKCU comes first and its spelling wins; the lower-case HKLM value
  // is merged into it.
  registry["HKLM"] = lower + "/";
  r = resolve_install();
  EXPECT_EQ(r.path, upper);
  EXPECT_EQ(r.source, "registry HKCU");
  EXPECT_EQ(r.candidates.size(), 1u);
}

TEST_F(Install, DetectedSourcesInOrder) {
  // Neither registry folder is created: install_sources reports the expanded, normalised names
  // without testing that an install is there.
  registry["HKCU"] = "%USERPROFILE%/DCS";
  registry["HKLM"] = tmp.str() + "/DCS World//";
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"registry HKCU", tmp.str() + "/home/DCS"},
      {"registry HKLM uninstall", tmp.str() + "/DCS World"},
      {"default path", wendral::dcs_paths::normal_form("C:\\Program Files\\Eagle Dynamics\\DCS World")},
      {"default path", wendral::dcs_paths::normal_form("C:\\Program Files\\Eagle Dynamics\\DCS World OpenBeta")},
      {"default path", wendral::dcs_paths::normal_form("C:\\Program Files\\Eagle Dynamics\\DCS World Server")},
  };
  EXPECT_EQ(install_sources(), expected);
  registry["HKCU"] = "   ";  // blank values give nothing
  registry.erase("HKLM");
  // Only the three default folders remain, as neither registry hive contributes an entry.
  EXPECT_EQ(install_sources().size(), 3u);
}

TEST_F(Install, AFolderNameHoldingANulIsNoInstall) {
  // The operating system would read the name cut short at the NUL and test another folder.
  std::string root = install("dcs");
  // The length 11 covers the NUL and the ten characters of "/elsewhere". Without it the string
  // would be built from an empty literal and the case would test plain root.
  const std::string cut = root + std::string("\0/elsewhere", 11);
  struct Case { std::string folder; bool install; };
  const Case cases[] = {{root, true}, {cut, false}, {root + std::string("\0", 1), false}};
  for (const auto& c : cases) EXPECT_EQ(install_has_aircraft(c.folder), c.install);
  auto resets = counter();
  try {
    store_install_path(cut);
    FAIL() << "no error";
  } catch (const NotAnInstall& e) {
    // The prefix is one quote, the root, four characters for the escaped NUL and one slash, hence
    // root.size() + 6.
    EXPECT_EQ(std::string(e.what()).substr(0, root.size() + 6), "'" + root + "\\x00/");
  }
  EXPECT_EQ(*resets, 0);
  EXPECT_EQ(stored_install_path(), std::nullopt);
}

}  // namespace
