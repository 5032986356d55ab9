// The archive on disk: member order of a save, members back byte for byte, name encodings, repeated names.
#include <gtest/gtest.h>

#include <ctime>
#include <functional>
#include <memory>
#include <stdexcept>

#include "kestrix/lua_table.h"
#include "kestrix/zip_archive.h"
#include "miz_fixture.h"
#include "wendral/mission/open/mission_loader.h"
#include "wendral/mission/open/model_rules.h"

namespace {

using namespace miz_fixture;
using wendral::mission_loader::open;
using wendral::model_rules::LoadReport;
using wendral::model_rules::save;
using kestrix::Value;

Contents round_trip(const TempDir& dir, const std::vector<RawEntry>& entries) {
  fs::path in = write_miz(dir, "in.miz", entries);
  LoadReport report;
  auto m = open(in.string(), report);
  fs::path out = dir / "out.miz";
  save(*m, out.string());
  return contents(out);
}

TEST(ArchiveFormat, MemberOrderOfASave) {
  TempDir dir;
  auto entries = small_mission();
  entries.insert(entries.begin(), entry("KNEEBOARD/IMAGES/page.png", "PNG"));
  entries.push_back(entry("l10n/RU/dictionary", "dictionary = {}\n"));
  entries.push_back(entry("l10n/DE/mapResource", "mapResource = {}\n"));
  entries.push_back(entry("l10n/DE/dictionary", "dictionary = {}\n"));
  entries.push_back(entry("l10n/RU/mapResource", "mapResource = {}\n"));
  entries.push_back(entry("KNEEBOARD/", ""));
  entries.push_back(entry("Mission", "not the mission"));
  entries.push_back(entry("l10n/FR/mapResource", "mapResource = {}\n"));
  Contents c = round_trip(dir, entries);
  EXPECT_EQ(c.names, (std::vector<std::string>{
                         "options", "warehouses", "l10n/DEFAULT/dictionary", "l10n/DEFAULT/mapResource",
                         "l10n/DE/dictionary", "l10n/DE/mapResource", "l10n/FR/mapResource", "l10n/RU/dictionary",
                         "l10n/RU/mapResource", "KNEEBOARD/", "KNEEBOARD/IMAGES/page.png", "Mission", "mission",
                         "theatre"}));
  EXPECT_EQ(c.data["Mission"], "not the mission");
  EXPECT_EQ(c.data["theatre"], "Caucasus");
}

TEST(ArchiveFormat, UnknownMembersComeBackByteForByte) {
  TempDir dir;
  std::string binary;
  for (int i = 0; i < 4096; ++i) binary += static_cast<char>((i * 7919) & 0xff);
  auto entries = small_mission();
  entries.push_back(entry("l10n/DEFAULT/sound.ogg", binary, false));  // stored uncompressed
  entries.push_back(entry("l10n/DEFAULT/dictionary.bak", "\xff\xfe not lua"));
  entries.push_back(entry("l10n/dictionary", "loose"));
  entries.push_back(entry("l10n/DEFAULT/deeper/dictionary", "deeper"));
  Contents c = round_trip(dir, entries);
  EXPECT_TRUE(c.data["l10n/DEFAULT/sound.ogg"] == binary);
  EXPECT_EQ(c.data["l10n/DEFAULT/dictionary.bak"], "\xff\xfe not lua");
  EXPECT_EQ(c.data["l10n/dictionary"], "loose");
  EXPECT_EQ(c.data["l10n/DEFAULT/deeper/dictionary"], "deeper");
  // Written back Deflate-compressed.
  int err = 0;
  zip_t* z = zip_open((dir / "out.miz").c_str(), ZIP_RDONLY, &err);
  zip_stat_t st;
  zip_stat(z, "l10n/DEFAULT/sound.ogg", 0, &st);
  EXPECT_EQ(st.comp_method, ZIP_CM_DEFLATE);
  zip_close(z);
}

TEST(ArchiveFormat, NamesInCodePage437AndUtf8) {
  TempDir dir;
  auto entries = small_mission();
  entries.push_back(RawEntry{"KNEEBOARD/\x80" "a.png", "cp437", false, false});            // Ç in CP437
  entries.push_back(RawEntry{"KNEEBOARD/\xe6\x97\xa5.png", "utf8", true, false});           // 日, flagged
  Contents c = round_trip(dir, entries);
  EXPECT_EQ(c.data["KNEEBOARD/\xc3\x87" "a.png"], "cp437");
  EXPECT_EQ(c.data["KNEEBOARD/\xe6\x97\xa5.png"], "utf8");
}

TEST(ArchiveFormat, RepeatedNameKeepsLastContentAtFirstPlace) {
  TempDir dir;
  auto entries = small_mission();
  entries.push_back(entry("a.txt", "first"));
  entries.push_back(entry("b.txt", "bee"));
  entries.push_back(entry("a.txt", "last"));
  Contents c = round_trip(dir, entries);
  auto a = std::find(c.names.begin(), c.names.end(), "a.txt");
  auto b = std::find(c.names.begin(), c.names.end(), "b.txt");
  EXPECT_LT(a, b);
  EXPECT_EQ(std::count(c.names.begin(), c.names.end(), "a.txt"), 1);
  EXPECT_EQ(c.data["a.txt"], "last");
}

// Every entry of a written archive as its central directory records it: name bytes, general-purpose
// flags, compression method and uncompressed size.
struct CentralEntry {
  std::string name;
  unsigned flags, method;
  std::uint32_t size;
};

std::vector<CentralEntry> central_directory(const std::string& zip) {
  auto u16 = [&](std::size_t at) {
    return static_cast<unsigned>(static_cast<unsigned char>(zip[at])) |
           static_cast<unsigned>(static_cast<unsigned char>(zip[at + 1])) << 8;
  };
  auto u32 = [&](std::size_t at) { return static_cast<std::uint32_t>(u16(at)) | static_cast<std::uint32_t>(u16(at + 2)) << 16; };
  std::size_t eocd = zip.rfind(std::string("PK\x05\x06", 4));
  std::vector<CentralEntry> out;
  if (eocd == std::string::npos) return out;
  std::size_t at = u32(eocd + 16);
  for (unsigned n = u16(eocd + 10); n > 0; --n) {
    unsigned name_len = u16(at + 28), extra_len = u16(at + 30), comment_len = u16(at + 32);
    out.push_back({zip.substr(at + 46, name_len), u16(at + 8), u16(at + 10), u32(at + 24)});
    at += 46 + name_len + extra_len + comment_len;
  }
  return out;
}

// Four bytes that, put after `prefix`, give the whole the zip checksum `target`.
std::string checksum_forcing_suffix(const std::string& prefix, std::uint32_t target) {
  std::uint32_t table[256];
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[i] = c;
  }
  std::uint32_t reg = ~static_cast<std::uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(prefix.data()), static_cast<uInt>(prefix.size())));
  std::uint32_t r = ~target;
  unsigned idx[4];
  for (int k = 3; k >= 0; --k) {
    unsigned i = 0;
    while ((table[i] >> 24) != (r >> 24)) ++i;
    idx[k] = i;
    r = (r ^ table[i]) << 8;
  }
  std::string out;
  for (unsigned i : idx) {
    out += static_cast<char>((reg ^ i) & 0xff);
    reg = (reg >> 8) ^ table[i];
  }
  return out;
}

std::uint32_t checksum(const std::string& s) {
  return static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(s.data()), static_cast<uInt>(s.size())));
}

TEST(ArchiveFormat, ChangedMemberWithTheSameChecksumIsWrittenAsHeld) {
  const std::string opened = "kneeboard page, first edition!!";
  const std::string prefix = "kneeboard page, other text";
  const std::string changed = prefix + checksum_forcing_suffix(prefix, checksum(opened));
  ASSERT_EQ(changed.size(), opened.size() - 1);
  // Same size as well: one more byte before the forced four.
  const std::string longer = prefix + "!";
  const std::string same = longer + checksum_forcing_suffix(longer, checksum(opened));
  ASSERT_EQ(same.size(), opened.size());
  ASSERT_EQ(checksum(same), checksum(opened));
  ASSERT_NE(same, opened);

  struct Case {
    const char* name;
    std::string held;
  } cases[] = {{"unchanged", opened}, {"same checksum and size", same}, {"other size", changed}};
  for (const Case& c : cases) {
    TempDir dir;
    auto entries = small_mission();
    entries.push_back(entry("KNEEBOARD/page.txt", opened));
    fs::path in = write_miz(dir, "in.miz", entries);
    LoadReport report;
    auto m = open(in.string(), report);
    m->archive.remove_member("KNEEBOARD/page.txt");
    m->archive.add_member("KNEEBOARD/page.txt", c.held);
    save(*m, (dir / "out.miz").string());
    EXPECT_TRUE(contents(dir / "out.miz").data["KNEEBOARD/page.txt"] == c.held) << c.name;
  }
}

// A member's stored stream in an archive, as its bytes lie in the file.
std::string stored_stream(const fs::path& archive, const std::string& name) {
  int err = 0;
  zip_t* z = zip_open(archive.c_str(), ZIP_RDONLY, &err);
  zip_stat_t st;
  zip_stat(z, name.c_str(), 0, &st);
  std::string out(st.comp_size, '\0');
  zip_file_t* f = zip_fopen(z, name.c_str(), ZIP_FL_COMPRESSED);
  if (st.comp_size) zip_fread(f, out.data(), st.comp_size);
  zip_fclose(f);
  zip_close(z);
  return out;
}

// An opened member is held in memory as the file stored it, not read again from the file: a save after the
// file vanished or was replaced writes what was opened, the unchanged members' streams as they were.
TEST(ArchiveFormat, OpenedMembersAreSavedFromWhatWasOpened) {
  std::string script, picture;
  for (int i = 0; i < 400; ++i) script += "trigger.action.outText('line " + std::to_string(i % 37) + "', 10)\n";
  for (int i = 0; i < 4096; ++i) picture += static_cast<char>((i * 7919) & 0xff);
  // Packed at zlib's fastest level, which the save's own compression would not give back.
  z_stream zs{};
  deflateInit2(&zs, Z_BEST_SPEED, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  std::string fast(deflateBound(&zs, script.size()), '\0');
  zs.next_in = reinterpret_cast<Bytef*>(script.data());
  zs.avail_in = static_cast<uInt>(script.size());
  zs.next_out = reinterpret_cast<Bytef*>(fast.data());
  zs.avail_out = static_cast<uInt>(fast.size());
  deflate(&zs, Z_FINISH);
  fast.resize(zs.total_out);
  deflateEnd(&zs);
  ASSERT_NE(fast, raw_deflate(script));

  for (const char* afterwards : {"removed", "replaced"}) {
    SCOPED_TRACE(afterwards);
    TempDir dir;
    auto entries = small_mission();
    RawEntry packed = entry("l10n/DEFAULT/script.lua", script);
    packed.stored = fast;
    entries.push_back(packed);
    entries.push_back(entry("l10n/DEFAULT/picture.png", picture, false));  // stored uncompressed
    entries.push_back(entry("KNEEBOARD/IMAGES/page.png", "first page"));
    fs::path in = write_miz(dir, "in.miz", entries);
    LoadReport report;
    auto m = open(in.string(), report);
    if (std::string(afterwards) == "removed") {
      fs::remove(in);
    } else {
      auto others = small_mission();
      others.push_back(entry("l10n/DEFAULT/script.lua", "other"));
      others.push_back(entry("l10n/DEFAULT/picture.png", "other", false));
      others.push_back(entry("KNEEBOARD/IMAGES/page.png", "other"));
      write_file(in, zip_bytes(others));
    }
    EXPECT_TRUE(m->archive.members.find("l10n/DEFAULT/script.lua")->bytes() == script);
    EXPECT_EQ(m->archive.members.find("l10n/DEFAULT/script.lua")->size(), script.size());
    // A member a tool changes is written anew.
    m->archive.members.set("KNEEBOARD/IMAGES/page.png", std::string("second page"));
    fs::path out = dir / "out.miz";
    save(*m, out.string());
    Contents c = contents(out);
    EXPECT_TRUE(c.data["l10n/DEFAULT/script.lua"] == script);
    EXPECT_TRUE(c.data["l10n/DEFAULT/picture.png"] == picture);
    EXPECT_EQ(c.data["KNEEBOARD/IMAGES/page.png"], "second page");
    EXPECT_TRUE(stored_stream(out, "l10n/DEFAULT/script.lua") == fast);
    // Saved again from the written file, the members come back once more.
    save(*m, (dir / "again.miz").string());
    EXPECT_TRUE(contents(dir / "again.miz").data == c.data);
  }
}

TEST(ArchiveFormat, RepeatedFolderEntryIsWrittenOnce) {
  struct Case {
    std::vector<std::string> folders;
    std::vector<std::string> written;
  } cases[] = {
      {{"KNEEBOARD/", "KNEEBOARD/"}, {"KNEEBOARD/"}},
      {{"KNEEBOARD/", "KNEEBOARD/IMAGES/", "KNEEBOARD/"}, {"KNEEBOARD/", "KNEEBOARD/IMAGES/"}},
      {{"KNEEBOARD//", "KNEEBOARD/"}, {"KNEEBOARD/"}},
  };
  for (const Case& c : cases) {
    TempDir dir;
    auto entries = small_mission();
    for (const std::string& f : c.folders) entries.push_back(entry(f, "", false));
    Contents out = round_trip(dir, entries);
    std::vector<std::string> folders;
    for (const std::string& n : out.names)
      if (n.back() == '/') folders.push_back(n);
    EXPECT_EQ(folders, c.written) << c.folders.size();
  }
}

TEST(ArchiveFormat, EntriesAsASaveWritesThem) {
  TempDir dir;
  auto entries = small_mission();
  entries.push_back(entry("KNEEBOARD/", "", false));
  entries.push_back(entry("KNEEBOARD/plain.png", "ascii name"));
  entries.push_back(RawEntry{"KNEEBOARD/\xe6\x97\xa5.png", "utf8", true, true});
  entries.push_back(RawEntry{"KNEEBOARD/\x80.png", "cp437", false, false});
  std::time_t before = std::time(nullptr);
  round_trip(dir, entries);
  std::time_t after = std::time(nullptr);
  struct Case {
    std::string name;
    bool utf8_flag;
    unsigned method;
  } cases[] = {
      {"options", false, 8},
      {"KNEEBOARD/", false, 0},
      {"KNEEBOARD/plain.png", false, 8},
      {"KNEEBOARD/\xe6\x97\xa5.png", true, 8},
      {"KNEEBOARD/\xc3\x87.png", true, 8},
      {"mission", false, 8},
  };
  std::vector<CentralEntry> central = central_directory(read_file(dir / "out.miz"));
  for (const Case& c : cases) {
    auto e = std::find_if(central.begin(), central.end(), [&](const CentralEntry& x) { return x.name == c.name; });
    ASSERT_NE(e, central.end()) << c.name;
    EXPECT_EQ((e->flags & 0x800) != 0, c.utf8_flag) << c.name;
    EXPECT_EQ(e->method, c.method) << c.name;
    if (c.name.back() == '/') {
      EXPECT_EQ(e->size, 0u);
    }
  }
  // Every entry carries the time of the save (DOS times count in two-second steps).
  int err = 0;
  zip_t* z = zip_open((dir / "out.miz").c_str(), ZIP_RDONLY, &err);
  ASSERT_TRUE(z);
  for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i) {
    zip_stat_t st;
    zip_stat_index(z, static_cast<zip_uint64_t>(i), 0, &st);
    EXPECT_GE(st.mtime, before - 2) << st.name;
    EXPECT_LE(st.mtime, after + 2) << st.name;
  }
  zip_close(z);
}

// The value of a variable of a Lua member of a saved archive.
Value saved_value(const Contents& c, const std::string& member, const std::string& var, const char* key) {
  auto it = c.data.find(member);
  if (it == c.data.end()) return Value();
  auto vars = kestrix::loads(it->second);
  const Value* v = vars->find(var);
  if (!v || !key) return v ? *v : Value();
  const Value* k = v->table()->find(key);
  return k ? *k : Value();
}

TEST(ArchiveFormat, StoreKeysAsASaveWritesThem) {
  struct Case {
    const char* extra;  // mission-table entries in place of the file's maxDictId
    const char* key;
    std::string expected;  // the saved value as the Lua writer writes it
  } cases[] = {
      {"", "maxDictId", "0"},
      {"  [\"maxDictId\"] = 12.0,\n", "maxDictId", "12"},
      {"  [\"maxDictId\"] = 12.75,\n", "maxDictId", "12"},
      {"  [\"maxDictId\"] = false,\n", "maxDictId", "0"},
      {"  [\"maxDictId\"] = \"\",\n", "maxDictId", "0"},
      {"  [\"pictureFileNameB\"] = \"ResKey_pic_3\",\n", "pictureFileNameB", "{[1]=\"ResKey_pic_3\"}"},
      {"  [\"pictureFileNameB\"] = { [2] = \"second\", [1] = \"first\" },\n", "pictureFileNameB",
       "{[1]=\"first\",[2]=\"second\"}"},
      {"  [\"pictureFileNameB\"] = \"\",\n", "pictureFileNameB", "{}"},
      {"", "pictureFileNameServer", "{}"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    std::string text = mission_text();
    text.erase(text.find("  [\"maxDictId\"] = 2,\n"), 21);
    text.insert(text.find("  [\"descriptionText\"]"), c.extra);
    Contents out = round_trip(dir, small_mission(text));
    EXPECT_EQ(kestrix::dumps(saved_value(out, "mission", "mission", c.key)), c.expected) << c.extra;
  }
}

TEST(ArchiveFormat, WhatTheStoreKeepsComesBack) {
  TempDir dir;
  auto entries = small_mission();
  entries.push_back(entry("l10n/DEFAULT/mapResource",
                          "mapResource = { [\"ResKey_lost_1\"] = \"not-in-archive.ogg\" }\n"));
  entries.push_back(entry("l10n/RU/dictionary", "dictionary = { [\"k\"] = \"bad \xff byte\" }\n"));
  entries[4].data = "Syria";  // the theatre member names another map than the mission table
  Contents out = round_trip(dir, entries);
  EXPECT_EQ(kestrix::dumps(saved_value(out, "l10n/DEFAULT/mapResource", "mapResource", "ResKey_lost_1")),
            "\"not-in-archive.ogg\"");
  EXPECT_EQ(kestrix::dumps(saved_value(out, "l10n/RU/dictionary", "dictionary", "k")), "\"bad \xef\xbf\xbd byte\"");
  EXPECT_EQ(out.data["theatre"], "Caucasus");
}

TEST(ArchiveFormat, MissingLanguageTablesAreWrittenEmpty) {
  TempDir dir;
  auto entries = small_mission();
  entries.erase(entries.begin() + 3);  // the DEFAULT dictionary
  entries.push_back(entry("l10n/default/dictionary", "dictionary = { [\"k\"] = \"v\" }\n"));
  Contents c = round_trip(dir, entries);
  ASSERT_TRUE(c.data.count("l10n/DEFAULT/dictionary"));
  ASSERT_TRUE(c.data.count("l10n/DEFAULT/mapResource"));
  ASSERT_TRUE(c.data.count("l10n/default/dictionary"));
  EXPECT_FALSE(c.data.count("l10n/default/mapResource"));
}

}  // namespace

namespace {

// The stored stream, checksum and size of an archive's first member.
kestrix::ZipReader::Deflated first_member(const fs::path& path) {
  kestrix::ZipReader reader(path.string());
  auto d = reader.read_deflated(reader.entries().at(0).index);
  if (!d) throw std::runtime_error("the member is not stored with Deflate");
  return *d;
}

// The text as the archive compresses it whole, and as the stream compresses the pieces `feed` hands it:
// the same stream, checksum and size.
void expect_same_stream(const TempDir& dir, const std::string& text,
                        const std::function<void(kestrix::DeflateStream&)>& feed) {
  {
    kestrix::ZipWriter zip((dir / "whole.zip").string());
    zip.add_file("mission", text);
    zip.commit();
  }
  const kestrix::ZipReader::Deflated whole = first_member(dir / "whole.zip");
  kestrix::DeflateStream stream;
  feed(stream);
  stream.close();
  ASSERT_TRUE(stream.made_aside());
  EXPECT_TRUE(stream.joined() == text);
  const kestrix::ZipReader::Deflated* pieces = stream.get();
  ASSERT_NE(pieces, nullptr);
  EXPECT_EQ(pieces->crc, whole.crc);
  EXPECT_EQ(pieces->size, whole.size);
  EXPECT_TRUE(pieces->stream == whole.stream) << "the streams differ";
}

}  // namespace

// A member compressed from pieces while its text is written is stored as the one stream the archive makes
// of the whole text: on the text a save writes of every shared editor-saved mission (small ones, which
// libzip compresses itself, and large ones, compressed aside), and on a text cut at odd places.
TEST(ArchiveFormat, AMemberCompressedFromPiecesIsTheWholeTextsStream) {
  TempDir dir;
  std::string text;
  for (int i = 0; i < 120000; ++i)
    text += "\t[" + std::to_string(i * 7919 % 1000) + "]=\"unit " + std::to_string(i) + "\",\n";
  expect_same_stream(dir, text, [&](kestrix::DeflateStream& s) {
    const std::size_t cuts[] = {1, 0, 7, 65539, 3, 300000};
    for (std::size_t at = 0, k = 0; at < text.size(); ++k) {
      const std::size_t n = std::min(cuts[k % 6], text.size() - at);
      s.write(text.substr(at, n));
      at += n;
    }
  });
  // Through the archive: the member written from the stream is the one written from the whole text.
  auto stream = std::make_shared<kestrix::DeflateStream>();
  stream->write(text.substr(0, 1000));
  stream->write(text.substr(1000));
  {
    kestrix::ZipWriter zip((dir / "pieces.zip").string());
    zip.add_stream("mission", stream);
    zip.commit();
  }
  EXPECT_TRUE(first_member(dir / "pieces.zip").stream == first_member(dir / "whole.zip").stream);
  EXPECT_TRUE(contents(dir / "pieces.zip").data["mission"] == text);

  fs::path shared = fs::path(WENDRAL_SHARED_FIXTURES) / "miz";
  if (!fs::is_directory(shared)) GTEST_SKIP() << "no shared missions at " << shared;
  int files = 0;
  for (const auto& entry : fs::directory_iterator(shared)) {
    if (entry.path().extension() != ".miz") continue;
    SCOPED_TRACE(entry.path().filename().string());
    LoadReport report;
    auto m = open(entry.path().string(), report);
    const Value table(wendral::model_rules::mission_table(*m));
    expect_same_stream(dir, kestrix::dumps(table, "mission", 1), [&](kestrix::DeflateStream& s) {
      kestrix::dumps(table, "mission", 1, [&](std::string piece) { s.write(std::move(piece)); });
    });
    ++files;
  }
  EXPECT_EQ(files, 16);
}

// A member name is held in the archive's 16-bit length field: a save of a member named past 65,535 bytes is refused
// naming the limit, the target left as it was, where it cut the name to its length's last 16 bits.
TEST(ArchiveFormat, AMemberNamePastWhatTheArchiveHoldsIsRefusedNotCut) {
  struct Case {
    std::size_t name_bytes;
    bool saved;
  } cases[] = {{65535, true}, {65536, false}, {70034, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name_bytes);
    TempDir dir;
    fs::path in = write_miz(dir, "in.miz", small_mission());
    LoadReport report;
    auto m = open(in.string(), report);
    const std::string prefix = "KNEEBOARD/IMAGES/";
    const std::string name = prefix + std::string(c.name_bytes - prefix.size() - 4, 'V') + ".png";
    m->archive.add_member(name, "PNG");
    const fs::path out = dir / "out.miz";
    if (c.saved) {
      save(*m, out.string());
      EXPECT_EQ(contents(out).data[name], "PNG");
      continue;
    }
    try {
      save(*m, out.string());
      ADD_FAILURE() << "saved";
    } catch (const std::exception& e) {
      EXPECT_NE(std::string(e.what()).find("65535 bytes"), std::string::npos) << std::string(e.what()).substr(0, 300);
    }
    EXPECT_FALSE(fs::exists(out));
  }
}
