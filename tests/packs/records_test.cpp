// Terrain pack records, the store listing, the judgement of installed packs and the catalogue cache.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "../support/http_server.h"
#include "../support/test_env.h"
#include "wendral/mission/maps/terrain_packs.h"
#include "wendral/net/http_client.h"

namespace tp = wendral::terrain_packs;
namespace fs = std::filesystem;
using test_support::EnvGuard;
using test_support::HttpReply;
using test_support::HttpServer;
using test_support::TempDir;
using Json = tp::Json;

namespace {

void write(const fs::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary) << bytes;
}

std::string read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// SHA-256 of "abc" and of "hello".
const std::string SHA_ABC = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
const std::string SHA_HELLO = "2cf24dba5fb0a30e26e83b2ac5b9e29e1b161e5c1fa7425e73043362938b9824";

class Store : public ::testing::Test {
 protected:
  TempDir dir;
  EnvGuard data{"WENDRAL_DATA_DIR", dir.path().c_str()};
  EnvGuard no_proxy1{"http_proxy", nullptr}, no_proxy2{"HTTP_PROXY", nullptr};
  fs::path at(const std::string& name) const { return dir.path() / name; }
};

}  // namespace

TEST_F(Store, InstalledTheatersAreGridFilesOnlySorted) {
  EXPECT_TRUE(tp::installed_theaters().empty());
  for (const char* f : {"Syria.dat", "Syria_scenery.dat", "Syria_structures.dat", "Syria.airports.json",
                        "Caucasus.dat", "Afghanistan.dat", "Kola_scenery.dat", "Nevada.DAT", "Sinai.pack.json"}) {
    write(at(f), "x");
  }
  fs::create_directory(at("Folder.dat"));
  EXPECT_EQ(tp::installed_theaters(), (std::vector<std::string>{"Afghanistan", "Caucasus", "Syria"}));
  EnvGuard missing("WENDRAL_DATA_DIR", (dir.path() / "absent").c_str());
  EXPECT_TRUE(tp::installed_theaters().empty());
}

TEST_F(Store, OnlyAValidRecordIsARecord) {
  struct Case {
    const char* what;
    std::optional<std::string> bytes;
    bool record;
  };
  const Case cases[] = {
      {"missing", std::nullopt, false},
      {"valid", R"({"name": "Caucasus", "sha256": "ab"})", true},
      {"byte-order mark", "\xEF\xBB\xBF{\"sha256\": \"ab\"}", false},
      {"bad UTF-8", "{\"sha256\": \"a\xff\"}", false},
      {"not JSON", "{sha256: ab}", false},
      {"an array", R"([{"sha256": "ab"}])", false},
      {"no sha256", R"({"name": "Caucasus"})", false},
      {"empty sha256", R"({"sha256": ""})", false},
      {"null sha256", R"({"sha256": null})", false},
      {"zero sha256", R"({"sha256": 0})", false},
      {"empty object sha256", R"({"sha256": {}})", false},
      {"other members unchecked", R"({"sha256": "ab", "version": [1, 2]})", true},
  };
  for (const auto& c : cases) {
    fs::remove(tp::record_path("Caucasus"));
    if (c.bytes) write(tp::record_path("Caucasus"), *c.bytes);
    EXPECT_EQ(tp::read_record("Caucasus").has_value(), c.record) << c.what;
  }
}

TEST_F(Store, RecordIsWrittenInItsFixedLayoutAndRemoved) {
  Json entry = {{"name", "Caucasus"}, {"version", "2.1"}, {"sha256", "ABCDEF"}, {"url", "http://x"}};
  tp::write_record("Caucasus", entry, "installed");
  const std::string text = read(tp::record_path("Caucasus"));
  const std::string head = "{\n \"name\": \"Caucasus\",\n \"version\": \"2.1\",\n \"sha256\": \"abcdef\",\n"
                           " \"how\": \"installed\",\n \"at\": \"";
  ASSERT_EQ(text.substr(0, head.size()), head);
  const std::string rest = text.substr(head.size());
  // "at" is whole seconds in UTC, then the client's version; one line break after the brace.
  ASSERT_GE(rest.size(), 20u);
  EXPECT_EQ(rest[19], 'Z');
  EXPECT_EQ(rest.substr(20), std::string("\",\n \"client\": \"") + WENDRAL_VERSION + "\"\n}\n");
  // Non-ASCII is escaped; an entry without a digest writes an empty one, which reads as no record.
  tp::write_record("Caucasus", Json{{"name", "Caucasus"}, {"version", "é"}}, "matched");
  EXPECT_NE(read(tp::record_path("Caucasus")).find("\"version\": \"\\u00e9\""), std::string::npos);
  EXPECT_FALSE(tp::read_record("Caucasus"));
  tp::remove_record("Caucasus");
  tp::remove_record("Caucasus");  // an absent record is no error
  EXPECT_FALSE(fs::exists(tp::record_path("Caucasus")));
  // No temporary file is left beside it.
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST_F(Store, StatusFollowsRecordEntryAndJudgement) {
  write(at("Caucasus.dat"), "abc");
  const Json files = {{"Caucasus.dat", {{"sha256", SHA_ABC}, {"size_bytes", 3}}}};
  struct Case {
    const char* what;
    bool record;  // a record with digest "aa"
    std::optional<Json> entry;
    bool judge;
    std::string state;
    std::optional<std::string> why;
    bool written;
  };
  const std::vector<Case> cases = {
      {"no entry", true, std::nullopt, true, "unknown", "not_in_catalogue", false},
      {"hash equal", true, Json{{"name", "Caucasus"}, {"sha256", "AA"}}, false, "current", std::nullopt, false},
      {"hash differs", true, Json{{"name", "Caucasus"}, {"sha256", "bb"}}, false, "older_than_catalogue", std::nullopt, false},
      {"digest gone", true, Json{{"name", "Caucasus"}}, false, "older_than_catalogue", std::nullopt, false},
      {"unrecorded, not judged", false, Json{{"name", "Caucasus"}, {"files", files}}, false, "unknown",
       "installed_before_packs_were_recorded", false},
      {"unrecorded, no files", false, Json{{"name", "Caucasus"}, {"files", Json::object()}}, true, "unknown",
       "installed_before_packs_were_recorded", false},
      {"unrecorded, files match", false,
       Json{{"name", "Caucasus"}, {"version", 7}, {"sha256", "ff"}, {"files", files}}, true, "current", std::nullopt, true},
      {"unrecorded, files differ", false,
       Json{{"name", "Caucasus"}, {"files", {{"Caucasus.dat", {{"sha256", SHA_HELLO}}}}}}, true,
       "older_than_catalogue", std::nullopt, false},
  };
  for (const auto& c : cases) {
    tp::remove_record("Caucasus");
    if (c.record) write(tp::record_path("Caucasus"), R"({"sha256": "aa", "version": "1"})");
    const Json s = tp::status("Caucasus", c.entry ? &*c.entry : nullptr, c.judge);
    EXPECT_EQ(s["state"], c.state) << c.what;
    EXPECT_EQ(s.contains("why"), c.why.has_value()) << c.what;
    if (c.why) {
      EXPECT_EQ(s["why"], *c.why) << c.what;
    }
    EXPECT_EQ(s.contains("catalogue_version"), c.entry.has_value()) << c.what;
    if (!c.record) {
      EXPECT_EQ(fs::exists(tp::record_path("Caucasus")), c.written) << c.what;
    }
  }
  // After a match the record carries the catalogue's version, which the status reports.
  tp::remove_record("Caucasus");
  const Json matching = cases[6].entry.value();
  EXPECT_EQ(tp::status("Caucasus", &matching, true)["installed_version"], 7);
  EXPECT_EQ(tp::status("Caucasus", nullptr)["installed_version"], 7);
}

TEST_F(Store, FilesAreJudgedBySizeBeforeAnyHashAndStopAtTheFirstDifference) {
  write(at("A.dat"), "abc");
  write(at("B.dat"), "abc");
  struct Case {
    const char* what;
    Json files;
    std::optional<bool> match;
  };
  const std::vector<Case> cases = {
      {"all equal", {{"A.dat", {{"sha256", SHA_ABC}, {"size_bytes", 3}}}, {"B.dat", {{"sha256", SHA_ABC}}}}, true},
      {"hash only, upper case", {{"A.dat", {{"sha256", "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD"}}}}, true},
      {"a file missing", {{"A.dat", {{"sha256", SHA_ABC}}}, {"Missing.dat", {{"sha256", SHA_ABC}}}}, false},
      {"another size", {{"A.dat", {{"sha256", SHA_ABC}, {"size_bytes", 4}}}}, false},
      {"no hash never matches", {{"A.dat", {{"size_bytes", 3}}}}, false},
      {"null fingerprint", {{"A.dat", nullptr}}, false},
      {"a path outside the store", {{"../A.dat", {{"sha256", SHA_ABC}}}}, false},
      {"no files", Json::object(), std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(tp::files_match(Json{{"name", "A"}, {"files", c.files}}), c.match) << c.what;
  }
  EXPECT_EQ(tp::files_match(Json{{"name", "A"}, {"files", "A.dat"}}), std::nullopt);
  // A file that cannot be read is raised, never judged.
  write(at("C.dat"), "abc");
  fs::permissions(at("C.dat"), fs::perms::none);
  if (::geteuid() != 0) {
    EXPECT_ANY_THROW(tp::files_match(Json{{"files", {{"C.dat", {{"sha256", SHA_ABC}}}}}}));
  }
}

TEST_F(Store, SurveyNotesUseSingularAndPluralForms) {
  for (const char* f : {"A.dat", "B.dat", "C.dat", "D.dat"}) write(at(f), "abc");
  write(tp::record_path("A"), R"({"sha256": "old", "version": "1"})");
  write(tp::record_path("B"), R"({"sha256": "old"})");
  const tp::Entries one_older = {Json{{"name", "A"}, {"sha256", "new"}}, Json{{"name", "C"}}};
  Json r = tp::survey(&one_older);
  EXPECT_EQ(r["older"], Json({"A"}));
  EXPECT_EQ(r["not_recorded"], Json({"C"}));
  EXPECT_EQ(r["note"],
            "The terrain data installed for A is older than the pack wendral now publishes. Tell the user: open the "
            "wendral Terrain Manager and install it again -- installing replaces the old data; the running server uses "
            "the pack as soon as it is installed, without a restart. wendral has no record of which pack is installed for C: it was installed before wendral kept one, "
            "so whether it is up to date is not known. Opening the wendral Terrain Manager checks it, once, and says if "
            "any is out of date. Nothing is wrong meanwhile; mention it if the user asks about terrain data or reports "
            "terrain that looks wrong.");
  // B and D are not in the catalogue: listed in neither list.
  EXPECT_EQ(r["packs"][1]["why"], "not_in_catalogue");
  const tp::Entries several = {Json{{"name", "A"}, {"sha256", "new"}}, Json{{"name", "B"}, {"sha256", "new"}},
                               Json{{"name", "C"}}, Json{{"name", "D"}}};
  r = tp::survey(&several);
  const std::string note = r["note"];
  EXPECT_NE(note.find("installed for A, B is older"), std::string::npos);
  EXPECT_NE(note.find("install each again"), std::string::npos);
  EXPECT_NE(note.find("for C, D: they were installed"), std::string::npos);
  EXPECT_NE(note.find("whether they are up to date"), std::string::npos);
  EXPECT_NE(note.find("checks them, once"), std::string::npos);
  // An empty catalogue is a catalogue: no request, every pack not in it.
  const tp::Entries none;
  r = tp::survey(&none);
  EXPECT_TRUE(r["checked"]);
  EXPECT_FALSE(r.contains("note"));
  for (const Json& p : r["packs"]) EXPECT_EQ(p["why"], "not_in_catalogue");
}

TEST_F(Store, OnReadingIsCalledBeforeAPackIsReadWhole) {
  write(at("A.dat"), "abc");
  write(at("B.dat"), "abc");
  const tp::Entries entries = {Json{{"name", "A"}, {"sha256", "ab"}, {"files", {{"A.dat", {{"sha256", SHA_ABC}}}}}},
                               Json{{"name", "B"}, {"files", Json::object()}}};
  std::vector<std::string> read_names;
  Json r = tp::survey(&entries, true, [&](const std::string& n) { read_names.push_back(n); });
  EXPECT_EQ(read_names, std::vector<std::string>{"A"});
  EXPECT_EQ(r["packs"][0]["state"], "current");
  read_names.clear();
  tp::survey(&entries, true, [&](const std::string& n) { read_names.push_back(n); });
  EXPECT_TRUE(read_names.empty());  // A now has its record
}

TEST_F(Store, CatalogueIsCachedForItsLifetimeAndFailuresAreNot) {
  double now = 1000;
  tp::set_clock([&] { return now; });
  int status = 200;
  std::string body = R"({"terrains": []})";
  HttpServer server([&](const std::string&) { return HttpReply{status, body}; });
  EnvGuard base("WENDRAL_SERVICE_URL", (server.base() + "//").c_str());
  EXPECT_TRUE(tp::catalogue().empty());
  now += 899;
  EXPECT_TRUE(tp::catalogue().empty());
  EXPECT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(server.requests()[0].rfind(std::string("GET /v1/terrains?client=") + WENDRAL_VERSION + " HTTP/1.1", 0), 0u);
  now += 1;
  status = 500;
  EXPECT_THROW(tp::catalogue(), wendral::http_client::NetworkError);
  EXPECT_THROW(tp::catalogue(), wendral::http_client::NetworkError);
  EXPECT_EQ(server.requests().size(), 3u);
  status = 200;
  body = R"({"terrains": [{"name": "Caucasus"}], "other": 1})";
  EXPECT_EQ(tp::catalogue().size(), 1u);
  EXPECT_EQ(tp::catalogue().size(), 1u);
  EXPECT_EQ(server.requests().size(), 4u);
  tp::set_clock({});
}

TEST_F(Store, SurveyWithoutACatalogueKnowsNothing) {
  tp::set_clock({});
  write(at("A.dat"), "abc");
  write(at("B.dat"), "abc");
  write(tp::record_path("A"), R"({"sha256": "x", "version": "3"})");
  EnvGuard base("WENDRAL_SERVICE_URL", nullptr);
  Json r = tp::survey();
  EXPECT_FALSE(r["checked"]);
  EXPECT_EQ(r["why"], "NetworkError: no terrain service address is set (WENDRAL_SERVICE_URL)");
  EXPECT_EQ(r["packs"], Json::parse(R"([{"name": "A", "installed_version": "3", "state": "unknown",
    "why": "catalogue_not_reached"}, {"name": "B", "installed_version": null, "state": "unknown",
    "why": "catalogue_not_reached"}])"));
  EXPECT_EQ(r["older"], Json::array());
  EXPECT_FALSE(r.contains("note"));
}

TEST(CatalogueReply, ShapesOtherThanACatalogueAreDecodingFailures) {
  struct Case {
    const char* body;
    int kind;  // 0 entries, 1 not JSON, 2 wrong shape
    std::size_t entries;
  };
  const Case cases[] = {
      {R"({"terrains": [{"name": "A"}, {"name": "B", "sha256": 5}]})", 0, 2},
      {R"({})", 0, 0},
      {"<html>", 1, 0},
      {R"([])", 2, 0},
      {R"({"terrains": {"name": "A"}})", 2, 0},
      {R"({"terrains": [1]})", 2, 0},
      {R"({"terrains": [{"url": "x"}]})", 2, 0},
      {R"({"terrains": [{"name": 5}]})", 2, 0},
  };
  for (const auto& c : cases) {
    try {
      EXPECT_EQ(tp::decode_catalogue(c.body).size(), c.entries) << c.body;
      EXPECT_EQ(c.kind, 0) << c.body;
    } catch (const tp::CatalogueShapeError&) {
      EXPECT_EQ(c.kind, 2) << c.body;
    } catch (const tp::DecodingError&) {
      EXPECT_EQ(c.kind, 1) << c.body;
    }
  }
  // A field of the wrong type reads as absent.
  EXPECT_EQ(tp::text_field(Json{{"sha256", 5}}, "sha256"), "");
}
