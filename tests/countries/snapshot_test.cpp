// Snapshot tables: packing and unpacking, the stamps of every shipped table, and the shared registries.
#include <gtest/gtest.h>

#include <set>

#include <string>
#include <vector>

#include <openssl/evp.h>
#include <zlib.h>

#include "wendral/install/dcs_version.h"
#include "wendral/gamedata/ed_export_data.h"
#include "wendral/gamedata/embedded_data.h"
#include "wendral/gamedata/snapshot.h"

namespace {

using json = nlohmann::ordered_json;
using namespace wendral;

TEST(Snapshot, PackedTextRoundTripsAndIsCompactSortedAscii) {
  json value = json::parse(R"({"b": [1, 2.5, "Zürich"], "a": {"y": null, "x": true}})");
  std::string text = snapshot::pack(value);
  json back = snapshot::unpack(text);
  // ordered_json keeps keys as they were inserted and the input has b before a and y before x, so
  // this order shows that packing sorts the keys, in nested objects too.
  EXPECT_EQ(back.dump(), R"({"a":{"x":true,"y":null},"b":[1,2.5,"Zürich"]})");
  EXPECT_TRUE(back["b"][0].is_number_integer());
  EXPECT_TRUE(back["b"][1].is_number_float());
  // Python's zlib and base64 of json.dumps(sort_keys=True, separators=(',', ':')) of {"a":[1,"\u00e9"]}.
  EXPECT_EQ(snapshot::unpack("eJyrVkpUsoo21FGKKTUwSLVUiq0FAC4lBQA=").dump(), R"({"a":[1,"é"]})");
}

// The packed form of any text: zlib, then Base64.
std::string packed_text(const std::string& raw) {
  // compressBound gives the worst case for the buffer. compress() then overwrites size with the
  // length really used, and the resize cuts the string to it.
  uLongf size = compressBound(raw.size());
  std::string deflated(size, '\0');
  compress(reinterpret_cast<Bytef*>(deflated.data()), &size, reinterpret_cast<const Bytef*>(raw.data()), raw.size());
  deflated.resize(size);
  // Base64 writes four characters for each started group of three bytes, and EVP_EncodeBlock adds
  // a closing NUL. Ten bytes need 4 * (12 / 3) = 16 characters, so 17 are reserved. The returned
  // length leaves the NUL out, and the resize to it drops that byte.
  std::string out(4 * ((deflated.size() + 2) / 3) + 1, '\0');
  out.resize(EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                             reinterpret_cast<const unsigned char*>(deflated.data()), static_cast<int>(deflated.size())));
  return out;
}

TEST(Snapshot, UnpackedTextReadsAsTheJsonParserReadsIt) {
  // Repeated and unordered keys, nesting, every kind of number, escapes; then text the parser refuses.
  const std::vector<std::string> texts = {
      R"({"b":1,"a":2,"b":3})",
      R"({"z":{"y":[{"k":1,"k":{"deep":[1,2]}},{}],"x":{}},"a":[],"m":null})",
      R"([1,-2,18446744073709551615,2.5,-0.0,1e300,true,false,null,"\u00e9\"\\\n"])",
      R"({"a":{"b":{"c":{"d":[[[]]]}}},"a":"replaced"})",
      R"("only a text")",
      R"(  {"spaced" : [ 1 , 2 ] }  )",
  };
  // json::parse is the yardstick, so unpack must agree with it on repeated keys, where the later
  // value replaces the earlier one, and on the kind of each number.
  for (const std::string& text : texts) {
    const json want = json::parse(text);
    const json got = snapshot::unpack(packed_text(text));
    EXPECT_EQ(got, want) << text;
    // The comparison above counts 1 and 1.0 as equal, and 0.0 and -0.0 too. The dumped text tells
    // them apart.
    EXPECT_EQ(got.dump(), want.dump()) << text;
  }
  // The five texts fail for different reasons: a trailing comma, characters after the value, a
  // number too large for a double, a byte that is not UTF-8, and an object that ends before its
  // colon.
  for (const std::string bad : {R"({"a":1,})", R"({"a":1} x)", R"([1e400])", "{\"a\":\"\xff\"}", R"({"a")"}) {
    EXPECT_THROW(snapshot::unpack(packed_text(bad)), json::exception) << bad;
    // EXPECT_THROW swallows the exception, so the call is made again to catch it. Its message and
    // id must equal those json::parse gives for the same text, so callers see one kind of error
    // whichever reader ran.
    try {
      snapshot::unpack(packed_text(bad));
    } catch (const json::exception& e) {
      try {
        const json parsed = json::parse(bad);
        // Reached only if json::parse accepts the text, in which case the sample has no error to
        // compare with.
        ADD_FAILURE() << "parsed: " << parsed.dump();
      } catch (const json::exception& want) {
        EXPECT_STREQ(e.what(), want.what()) << bad;
        EXPECT_EQ(e.id, want.id) << bad;
      }
    }
  }
}

// A packed text back to its JSON text: Base64, then zlib.
std::string inflated(const std::string& text) {
  // Does not go through snapshot::unpack, so that the table test below has a second opinion. It
  // expects non-empty, well-formed Base64, where four characters give three bytes.
  std::string bytes(text.size() / 4 * 3, '\0');
  int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(bytes.data()), reinterpret_cast<const unsigned char*>(text.data()),
                          static_cast<int>(text.size()));
  // EVP_DecodeBlock counts the padding as zero bytes, so they are taken off here: two for a text
  // ending in "==", one for a single "=". Sixteen characters with one "=" decode to 12, of which
  // 11 are data.
  bytes.resize(static_cast<std::size_t>(n) - (text.size() > 1 && text[text.size() - 2] == '=' ? 2 : text.back() == '=' ? 1 : 0));
  std::string out;
  z_stream z{};
  inflateInit(&z);
  z.next_in = reinterpret_cast<Bytef*>(bytes.data());
  z.avail_in = static_cast<uInt>(bytes.size());
  char buffer[65536];
  int rc = Z_OK;
  // Runs while inflate reports progress. It stops at the end of the stream and on any error, so a
  // stream that is cut short ends the loop too.
  while (rc == Z_OK) {
    z.next_out = reinterpret_cast<Bytef*>(buffer);
    z.avail_out = sizeof buffer;
    rc = inflate(&z, Z_NO_FLUSH);
    // avail_out is the room left over, so the difference is what this round wrote. The last round
    // seldom fills the buffer.
    out.append(buffer, sizeof buffer - z.avail_out);
  }
  inflateEnd(&z);
  return out;
}

TEST(Snapshot, EveryShippedPackedTableUnpacksAsTheJsonParserReadsIt) {
  // The map records of the airfield catalogue and every packed constant of the snapshot documents.
  std::vector<std::pair<std::string, std::string>> texts;
  const json airfields = json::parse(*embedded::find("ed_airfield_data.json"));
  // In the airfield catalogue the packed texts sit one level down, under "packed". The other
  // documents keep theirs at the top level, under keys that start with an underscore.
  for (auto it = airfields.at("packed").begin(); it != airfields.at("packed").end(); ++it)
    texts.emplace_back(it.key(), it.value().get<std::string>());
  for (const auto& f : embedded::files()) {
    const std::string name(f.name);
    // The length test must come before substr: for a name of four characters, size() - 5 would
    // wrap round to a huge offset and substr would throw.
    if (name.find('/') != std::string::npos || name.size() < 6 || name.substr(name.size() - 5) != ".json") continue;
    const json doc = json::parse(*embedded::find(name));
    // it.key() is defined only for objects, so documents that are lists are passed over.
    if (!doc.is_object()) continue;
    for (auto it = doc.begin(); it != doc.end(); ++it)
      if (it.key().size() > 1 && it.key()[0] == '_' && it.value().is_string())
        texts.emplace_back(name + " " + it.key(), it.value().get<std::string>());
  }
  // Keeps the loop below from passing on nothing, should the filter above stop matching the
  // documents.
  ASSERT_GT(texts.size(), 16u);
  for (const auto& [what, text] : texts) {
    const json want = json::parse(inflated(text));
    const json got = snapshot::unpack(text);
    EXPECT_TRUE(got == want) << what;
    EXPECT_EQ(got.dump(), want.dump()) << what;
  }
}

TEST(Snapshot, DamagedPackedTextFailsWithTheDecoderError) {
  std::string good = snapshot::pack(json{{"k", "v"}});
  // The second sample loses one whole Base64 group, so its length is still a multiple of four and
  // the damage shows only in the zlib stream, whose end is gone. The third keeps its length and
  // has four characters overwritten inside.
  for (std::string bad : {std::string("not base64!"), good.substr(0, good.size() - 4),
                          snapshot::pack(json{{"k", "v"}}).replace(8, 4, "AAAA")}) {
    EXPECT_THROW(snapshot::unpack(bad), std::exception) << bad;
  }
}

TEST(Snapshot, EveryShippedTableCarriesTheStampsTheVersionComparisonReads) {
  // The tables generated from the game's unit-database dump carry its version; the airfield catalogue
  // (map frames of 2.9.33) and the tables no export holds keep the documented stamps.
  const std::set<std::string_view> from_dump = {
      "ed_unit_types",      "ed_export_data",     "ed_speed_table",   "ed_aircraft_types",
      "ed_aircraft_properties", "ed_gun_ammo_data", "ed_fuel_data",    "ed_aircraft_wstypes_data",
      "ed_required_modules_data", "ed_callnames_data", "ed_vehicles_data", "ed_unit_gates_data",
      "ed_tow_data",        "ed_unit_rates_data", "ed_human_radio_data", "ed_launcher_settings_data",
      "ed_static_objects_data"};
  for (std::string_view module : dcs_version::SNAPSHOT_MODULES) {
    snapshot::Stamps s = snapshot::stamps(module);
    bool dumped = from_dump.count(module) > 0;
    // The airfield catalogue is asked for first because it has a build date of its own, although
    // it shares its game version with the tables that are not from the dump.
    EXPECT_EQ(s.built, module == "ed_airfield_data" ? "2026-12-31" : dumped ? "2026-12-19" : "2026-12-09") << module;
    EXPECT_EQ(dcs_version::normalise(std::optional<std::string>(s.dcs_version)).value_or(""),
              dumped ? "2.9.27.25183" : "2.9.33.31054") << module;
  }
  // The version reported for the data as a whole is the dump's, not the higher one that the other
  // tables carry.
  EXPECT_EQ(dcs_version::data().value_or(""), "2.9.27.25183");
  auto coalitions = snapshot::stamps("ed_default_coalitions_data");
  // This table was read from one of the game's Lua files, so it names a source but has no export
  // version.
  EXPECT_FALSE(coalitions.export_dcs_version);
  EXPECT_EQ(coalitions.source.value_or(""), "MissionEditor/data/scripts/default_coalitions.lua");
  for (const char* m : {"ed_export_data", "ed_callnames_data", "ed_unit_types", "ed_vehicles_data",
                        "ed_unit_rates_data", "ed_required_modules_data"}) {
    auto s = snapshot::stamps(m);
    EXPECT_EQ(s.export_dcs_version.value_or(""), "2.9.27.25183") << m;
    EXPECT_TRUE(s.source) << m;
  }
}

TEST(Snapshot, PackedTablesAreOneSharedTableThatRowsCanBeAddedTo) {
  // A reference, not a copy: the row added below goes into the table that the rest of the process
  // reads.
  json& first = ed_export_data::radios();
  ASSERT_FALSE(first.contains("Mod-Plane"));
  first["Mod-Plane"] = json::array({{{"index", 1}, {"name", "Mod radio"}, {"channels", 20},
                                     {"range", {{"min", 225}, {"max", 400}}}}});
  EXPECT_EQ(&ed_export_data::radios(), &first);
  EXPECT_EQ(ed_export_data::radios()["Mod-Plane"][0]["name"], "Mod radio");
  // The row has to go again, or the tests that run later in this process would find it. The checks
  // above are EXPECT, not ASSERT, so a failed comparison does not skip this line.
  first.erase("Mod-Plane");
  EXPECT_THROW(snapshot::literal("ed_export_data", "NO_SUCH_TABLE"), std::runtime_error);
}

}  // namespace
