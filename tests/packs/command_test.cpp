// The terrain console command through the built executable, against a loopback catalogue and pack server.
#include <gtest/gtest.h>
#include <zip.h>

#include <map>
#include <string>
#include <vector>

#include "../support/http_server.h"
#include "../support/process.h"
#include "../support/test_env.h"
#include "wendral/mission/maps/terrain_packs.h"
#include "wendral/net/http_client.h"

namespace fs = std::filesystem;
using test_support::HttpReply;
using test_support::HttpServer;
using test_support::Outcome;
using test_support::TempDir;
using Json = nlohmann::ordered_json;

namespace {

std::string sha256_of(const std::string& bytes, const fs::path& scratch) {
  const fs::path p = scratch / "hash-me";
  std::ofstream(p, std::ios::binary) << bytes;
  std::string digest = wendral::terrain_packs::sha256_file(p);
  fs::remove(p);
  return digest;
}

// A zip archive of the members, in order, built with libzip.
std::string zip_of(const std::vector<std::pair<std::string, std::string>>& members, const fs::path& scratch,
                   bool stored = false) {
  const fs::path p = scratch / "pack.zip";
  int err = 0;
  zip_t* z = zip_open(p.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  for (const auto& [name, data] : members) {
    zip_source_t* src = zip_source_buffer(z, data.data(), data.size(), 0);
    const zip_int64_t index = zip_file_add(z, name.c_str(), src, ZIP_FL_ENC_UTF_8);
    if (stored) zip_set_file_compression(z, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
  }
  zip_close(z);
  std::string bytes = test_support::read_file(p);
  fs::remove(p);
  return bytes;
}

// Every file below a folder with its bytes.
std::map<std::string, std::string> snapshot(const fs::path& dir) {
  std::map<std::string, std::string> files;
  std::error_code ec;
  if (!fs::exists(dir, ec)) return files;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    if (e.is_regular_file()) files[fs::relative(e.path(), dir).string()] = test_support::read_file(e.path());
  }
  return files;
}

class TerrainCommand : public ::testing::Test {
 protected:
  TempDir home, store_parent, tmp, scratch;
  fs::path store = store_parent.path() / "store";
  // What the loopback service serves: the catalogue reply and the files under /packs/.
  int catalogue_status = 200;
  std::string catalogue_body = R"({"terrains": []})";
  std::map<std::string, HttpReply> packs;
  HttpServer server{[this](const std::string& target) {
    if (target.rfind("/v1/terrains", 0) == 0) return HttpReply{catalogue_status, catalogue_body};
    auto it = packs.find(target);
    return it == packs.end() ? HttpReply{404, "not here"} : it->second;
  }};

  void set_catalogue(const Json& entries) { catalogue_body = Json{{"terrains", entries}}.dump(); }

  Json entry(const std::string& name, const std::string& zip, std::optional<std::string> digest = {}) {
    packs["/packs/" + name + ".zip"] = HttpReply{200, zip};
    Json e = {{"name", name}, {"version", "2"}, {"url", server.base() + "/packs/" + name + ".zip"},
              {"size_bytes", 262144000}, {"sha256", digest ? *digest : sha256_of(zip, scratch.path())}};
    return e;
  }

  Outcome run(const std::vector<std::string>& args, const std::optional<std::string>& input = std::nullopt,
              bool with_service = true, const std::function<void(pid_t)>& while_running = {}) {
    std::map<std::string, std::string> env = {{"HOME", home.path().string()},
                                              {"LOCALAPPDATA", (home.path() / "Local").string()},
                                              {"PATH", "/usr/bin:/bin"},
                                              {"TMPDIR", tmp.path().string()},
                                              {"WENDRAL_DATA_DIR", store.string()}};
    if (with_service) env["WENDRAL_SERVICE_URL"] = server.base() + "/";
    std::vector<std::string> full = {"terrain"};
    full.insert(full.end(), args.begin(), args.end());
    return test_support::run_process(WENDRAL_BINARY, full, env, input, scratch.path(), std::chrono::seconds(20),
                                     while_running);
  }

  void put(const std::string& name, const std::string& bytes) {
    fs::create_directories(store);
    std::ofstream(store / name, std::ios::binary) << bytes;
  }
};

}  // namespace

TEST_F(TerrainCommand, InstallsAPackUnderTheCataloguesNameAndRecordsIt) {
  const std::string zip = zip_of({{"Caucasus.dat", "grid"}, {"Caucasus.airports.json", "{}"}}, scratch.path());
  set_catalogue(Json::array({entry("Caucasus", zip)}));
  Outcome o = run({"install", "caucasus"});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(o.out.rfind("installing Caucasus (250 MB) ...\n\r  downloading... 100% (0 / 0 MB)\n", 0), 0u) << o.out;
  EXPECT_NE(o.out.find("installed Caucasus -> " + store.string() + "\nthe running server uses the pack as soon "
                       "as it is installed, without a restart.\n"), std::string::npos);
  auto files = snapshot(store);
  EXPECT_EQ(files["Caucasus.dat"], "grid");
  EXPECT_EQ(files["Caucasus.airports.json"], "{}");
  Json record = Json::parse(files["Caucasus.pack.json"]);
  EXPECT_EQ(record["name"], "Caucasus");
  EXPECT_EQ(record["how"], "installed");
  EXPECT_EQ(record["sha256"], sha256_of(zip, scratch.path()));
  EXPECT_EQ(files.size(), 3u);  // no temporary file left in the store
  EXPECT_TRUE(fs::is_empty(tmp.path()));
  // The release check runs first, then the catalogue request with the client's version.
  std::vector<std::string> lines;
  for (const std::string& r : server.requests()) lines.push_back(r.substr(0, r.find('\r')));
  EXPECT_EQ(lines, (std::vector<std::string>{"GET /v1/version HTTP/1.1",
                                             std::string("GET /v1/terrains?client=") + WENDRAL_VERSION + " HTTP/1.1",
                                             "GET /packs/Caucasus.zip HTTP/1.1"}));
}

TEST_F(TerrainCommand, RefusedInstallsLeaveTheStoreAsItWas) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> members;
    std::string wanted = "Caucasus";
    std::optional<std::string> digest;
    std::string line;
    int catalogue_status = 200;
    bool missing_pack = false;
    std::string entry_name = "Caucasus";
  };
  const std::vector<Case> cases = {
      {"unknown name", {{"Caucasus.dat", "g"}}, "Nope", {}, "no terrain package named 'Nope'. Available: Caucasus\n"},
      {"digest mismatch", {{"Caucasus.dat", "g"}}, "Caucasus", std::string(64, 'a'),
       "checksum mismatch -- download corrupted or manifest stale; not installing.\n"},
      {"member in a folder", {{"Caucasus.dat", "g"}, {"maps/Caucasus.dat", "g"}}, "Caucasus", {},
       "unexpected path in member 'maps/Caucasus.dat'; aborting.\n"},
      {"backslash", {{"maps\\Caucasus.dat", "g"}}, "Caucasus", {}, "unexpected path in member 'maps\\\\Caucasus.dat'; aborting.\n"},
      {"drive-relative", {{"C:Caucasus.dat", "g"}}, "Caucasus", {}, "unexpected path in member 'C:Caucasus.dat'; aborting.\n"},
      {"dot-dot", {{"..", "g"}}, "Caucasus", {}, "unexpected path in member '..'; aborting.\n"},
      {"another kind last", {{"Caucasus.dat", "g"}, {"readme.txt", "r"}}, "Caucasus", {},
       "unexpected member 'readme.txt' in package; aborting.\n"},
      {"upper-case suffix", {{"Caucasus.DAT", "g"}}, "Caucasus", {}, "unexpected member 'Caucasus.DAT' in package; aborting.\n"},
      {"another map's file", {{"Caucasus.dat", "g"}, {"Syria.dat", "g"}}, "Caucasus", {},
       "the member 'Syria.dat' is not one of Caucasus's files (Caucasus.dat, Caucasus_scenery.dat, "
       "Caucasus_structures.dat, Caucasus.airports.json); aborting.\n"},
      {"another map's sidecar", {{"Syria_scenery.dat", "g"}}, "Caucasus", {},
       "the member 'Syria_scenery.dat' is not one of Caucasus's files (Caucasus.dat, Caucasus_scenery.dat, "
       "Caucasus_structures.dat, Caucasus.airports.json); aborting.\n"},
      {"pack not found", {{"Caucasus.dat", "g"}}, "Caucasus", {}, "download failed: HTTP status 404\n", 200, true},
      {"catalogue error status", {{"Caucasus.dat", "g"}}, "Caucasus", {}, "cannot reach the terrain server: HTTP status 500\n", 500},
      {"entry name with a path", {{"Caucasus.dat", "g"}}, "../Caucasus", {},
       "the catalogue names the package '../Caucasus', which is not a plain file name; not installing.\n", 200, false,
       "../Caucasus"},
  };
  put("Caucasus.dat", "old grid");
  put("Caucasus.pack.json", R"({"name": "Caucasus", "sha256": "old"})");
  const auto before = snapshot(store);
  for (const auto& c : cases) {
    const std::string zip = zip_of(c.members, scratch.path());
    Json e = entry(c.entry_name, zip, c.digest);
    if (c.missing_pack) packs.clear();
    set_catalogue(Json::array({e}));
    catalogue_status = c.catalogue_status;
    Outcome o = run({"install", c.wanted});
    EXPECT_EQ(o.status, 1) << c.what;
    EXPECT_EQ(o.err, c.line) << c.what;
    EXPECT_EQ(snapshot(store), before) << c.what;
    EXPECT_TRUE(fs::is_empty(tmp.path())) << c.what;
  }
}

TEST_F(TerrainCommand, DigestlessEntriesInstallAndCapitalDigestsMatch) {
  const std::string zip = zip_of({{"Sinai.dat", "g"}}, scratch.path());
  std::string upper = sha256_of(zip, scratch.path());
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (const std::string& digest : {std::string(""), std::string("placeholder"), std::string("PLACEHOLDER"), upper}) {
    set_catalogue(Json::array({entry("Sinai", zip, digest)}));
    Outcome o = run({"install", "Sinai"});
    EXPECT_EQ(o.status, 0) << digest << o.err;
  }
}

TEST_F(TerrainCommand, AReplyWithoutContentLengthShowsNoProgress) {
  const std::string zip = zip_of({{"Nevada.dat", "g"}}, scratch.path());
  set_catalogue(Json::array({entry("Nevada", zip)}));
  packs["/packs/Nevada.zip"].content_length = false;
  Outcome o = run({"install", "Nevada"});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out.rfind("installing Nevada (250 MB) ...\n\ninstalled Nevada", 0), 0u) << o.out;
}

TEST_F(TerrainCommand, NotAZipOrABrokenMemberFailsWithoutAFalseRecord) {
  set_catalogue(Json::array({entry("Syria", "this is not a zip")}));
  Outcome o = run({"install", "Syria"});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err.rfind("error: the downloaded file is not a zip archive", 0), 0u) << o.err;
  // A member whose data is damaged: the old record is gone before anything is extracted, so the old
  // record cannot vouch for half-replaced data.
  put("Syria.dat", "old");
  put("Syria.pack.json", R"({"name": "Syria", "sha256": "old"})");
  std::string zip = zip_of({{"Syria.dat", std::string(4000, 'x')}, {"Syria_scenery.dat", std::string(4000, 'y')}},
                           scratch.path(), /*stored=*/true);
  const auto at = zip.rfind(std::string(20, 'y'));
  ASSERT_NE(at, std::string::npos);
  zip[at] = 'z';  // the member's checksum no longer holds
  set_catalogue(Json::array({entry("Syria", zip, std::string("placeholder"))}));
  o = run({"install", "Syria"});
  EXPECT_EQ(o.status, 1);
  EXPECT_NE(o.err.find("extracting 'Syria_scenery.dat' failed"), std::string::npos) << o.err;
  EXPECT_FALSE(fs::exists(store / "Syria.pack.json"));
  for (const auto& [name, bytes] : snapshot(store)) EXPECT_NE(name.front(), '.') << name;
}

TEST_F(TerrainCommand, AnInterruptDuringTheDownloadDeletesTheTemporaryFolder) {
  const std::string zip = zip_of({{"Kola.dat", "g"}}, scratch.path());
  set_catalogue(Json::array({entry("Kola", zip)}));
  packs["/packs/Kola.zip"].hold = true;
  Outcome o = run({"install", "Kola"}, std::nullopt, true, [&](pid_t pid) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (server.requests().size() < 3 && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ::kill(pid, SIGINT);
  });
  EXPECT_EQ(o.status, 130);
  EXPECT_TRUE(fs::is_empty(tmp.path()));
  EXPECT_FALSE(fs::exists(store / "Kola.dat"));
}

TEST_F(TerrainCommand, ListingShowsInstalledPacksBesideTheCatalogue) {
  put("Caucasus.dat", "c");
  put("Caucasus.pack.json", R"({"name": "Caucasus", "version": "1", "sha256": "old"})");
  put("Nevada.dat", "n");
  put("Nevada.pack.json", R"({"name": "Nevada", "sha256": "cur"})");
  put("Kola.dat", "k");
  set_catalogue(Json::parse(R"([
    {"name": "Caucasus", "version": "2", "sha256": "new", "size_bytes": 262144000},
    {"name": "Nevada", "version": 3, "sha256": "CUR", "size_bytes": 1572864},
    {"name": "AVeryLongTheatreName", "size_bytes": 524288}])"));
  Outcome o = run({"LIST", "extra"});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out, "terrain store: " + store.string() + "\n"
                   "installed: Caucasus (update available), Kola (withdrawn), Nevada\n"
                   "available for download:\n"
                   "  * Caucasus            250 MB  (v2; installed: v1)\n"
                   "  * Nevada                2 MB  (v3)\n"
                   "    AVeryLongTheatreName      0 MB  (v?)\n"
                   "  (* = already installed)\n"
                   "\n"
                   "update available: Caucasus -- the terrain data installed here is older than the pack now published.\n"
                   "  Install it again to replace the old data:  install Caucasus\n"
                   "\n"
                   "withdrawn: Kola -- installed here but no longer in the catalog, so unusable by this build.\n"
                   "  Reclaim the disk space with:  remove Kola\n");
}

TEST_F(TerrainCommand, ListingOfflineAndCatalogueShapes) {
  put("Caucasus.dat", "c");
  Outcome o = run({"list"}, std::nullopt, /*with_service=*/false);
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.err, "(could not fetch the download list: no terrain service address is set (WENDRAL_SERVICE_URL))\n");
  EXPECT_EQ(o.out, "terrain store: " + store.string() + "\ninstalled: Caucasus\n  (couldn't check the catalog -- "
                   "offline? Installed theaters are listed without catalog status.)\n");
  catalogue_body = "<html>";
  o = run({"list"});
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.err, "(could not fetch the download list: the catalogue reply is not JSON)\n");
  catalogue_body = R"({"terrains": [{"url": "x"}]})";
  o = run({"list"});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err, "error: a catalogue entry is not an object with a text \"name\"\n");
  o = run({"install", "Caucasus"});
  EXPECT_EQ(o.status, 1);
}

TEST_F(TerrainCommand, RemoveDeletesWhatIsThereAndNothingElse) {
  put("Caucasus.dat", "c");
  put("Sinai.dat", "s");
  Outcome o = run({"remove", "Caucasus"});
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.out, "removed Caucasus.dat\n");
  EXPECT_TRUE(fs::exists(store / "Sinai.dat"));
  o = run({"remove", "Caucasus"});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err, "Caucasus is not installed (store: " + store.string() + ")\n");
  put("x.dat", "outside");
  fs::create_directories(store / "sub");
  o = run({"remove", "sub/../x"});
  EXPECT_EQ(o.status, 1);
  EXPECT_TRUE(fs::exists(store / "x.dat"));
}

TEST_F(TerrainCommand, GrammarAndTheMenu) {
  for (const std::vector<std::string>& args : {std::vector<std::string>{"install"}, {"install", "a", "b"}, {"remove"}, {"frob"}}) {
    Outcome o = run(args);
    EXPECT_EQ(o.status, 2);
    EXPECT_EQ(o.err, "usage: wendral terrain [list | install <name> | remove <name>]\n");
  }
  Outcome o = run({}, std::string("\n   \ninstall\nremove nothing\nQUIT\nlist\n"));
  EXPECT_EQ(o.status, 0);
  const std::string listing = "terrain store: " + store.string() + "\ninstalled: (none)\navailable for download:\n"
                              "  (* = already installed)\n";
  const std::string commands = "commands: install <name> | remove <name> | list | quit\n";
  EXPECT_EQ(o.out, listing + "\n" + commands + "terrain> terrain> terrain> " + commands + "terrain> terrain> ");
  EXPECT_EQ(o.err, "nothing is not installed (store: " + store.string() + ")\n");
  o = run({}, std::string("list"));  // the end of input ends the menu quietly
  EXPECT_EQ(o.status, 0);
}

// A member packed past the ratio the mission reader allows (a megabyte run that unpacks to gigabytes) is
// refused before anything of it is unpacked.
TEST_F(TerrainCommand, AMemberPackedPastTheRatioIsRefused) {
  const std::string zip = zip_of({{"Caucasus.dat", std::string(std::size_t{24} << 20, '\0')}}, scratch.path());
  set_catalogue(Json::array({entry("Caucasus", zip)}));
  put("Caucasus.dat", "old grid");
  const auto before = snapshot(store);
  Outcome o = run({"install", "Caucasus"});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err.rfind("the member 'Caucasus.dat' would unpack to 25165824 bytes from ", 0), 0u) << o.err;
  EXPECT_NE(o.err.find(", more than 500 times its stored size; aborting."), std::string::npos) << o.err;
  EXPECT_EQ(snapshot(store), before);
}

// The catalogue reply is held to its size and to an overall deadline, and its JSON to the nesting limit.
TEST(Catalogue, EndlessSlowAndDeepRepliesAreRefused) {
  namespace packs = wendral::terrain_packs;
  test_support::EnvGuard p1{"http_proxy", nullptr}, p2{"HTTP_PROXY", nullptr};
  const struct {
    const char* what;
    HttpReply reply;
    std::string text;
  } cases[] = {
      {"endless", HttpReply{200, std::string(65536, ' '), {}, false, false, true}, "the reply is longer than 4194304 bytes"},
      {"slow", HttpReply{200, std::string(200, ' '), {}, false, false, false, 300}, "Operation timed out"},
      {"deep", HttpReply{200, "{\"terrains\": " + std::string(100000, '[') + std::string(100000, ']') + "}"},
       "the catalogue reply nests deeper than 512 levels"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    HttpServer server([&](const std::string&) { return c.reply; });
    test_support::EnvGuard url{"WENDRAL_SERVICE_URL", (server.base() + "/").c_str()};
    try {
      packs::fetch_catalogue(0.3);
      ADD_FAILURE() << "fetched";
    } catch (const std::exception& e) {
      EXPECT_NE(std::string(e.what()).find(c.text), std::string::npos) << e.what();
    }
    server.stop();
  }
}

TEST(HttpClient, TimeOutsRedirectsAndCredentials) {
  namespace http = wendral::http_client;
  test_support::EnvGuard p1{"http_proxy", nullptr}, p2{"HTTP_PROXY", nullptr};
  HttpServer silent(std::nullopt);  // accepts and never answers
  http::Options quick;
  quick.connect_timeout_s = 1;
  quick.read_timeout_s = 1;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_THROW(http::get_text(silent.base() + "/x", quick), http::NetworkError);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  HttpServer redirecting([](const std::string& target) {
    if (target == "/file") return HttpReply{302, "", {{"Location", "file:///etc/passwd"}}};
    if (target == "/hop") return HttpReply{302, "", {{"Location", "/final"}}};
    return HttpReply{200, "arrived"};
  });
  EXPECT_EQ(http::get_text(redirecting.base() + "/hop", quick), "arrived");
  EXPECT_THROW(http::get_text(redirecting.base() + "/file", quick), http::NetworkError);
  EXPECT_EQ(http::without_credentials("https://user:secret@host:8/v1?a=b"), "https://host:8/v1?a=b");
  EXPECT_EQ(http::without_credentials("https://host/v1"), "https://host/v1");
  EXPECT_EQ(http::percent_encode("1.0.1 beta/é"), "1.0.1%20beta/%C3%A9");
}
