// Tests of the MO catalogue reader and of the editor's translations of "default".
#include <gtest/gtest.h>
#include <iconv.h>

#include <utility>
#include <vector>

#include "dcs_env.h"
#include "wendral/install/dcs_paths.h"
#include "wendral/install/ed_l10n.h"
#include "wendral/install/mo_catalog.h"

namespace {

using wendral::mo::BadCatalog;
using wendral::mo::Catalog;
using Entries = std::vector<std::pair<std::string, std::string>>;

// Builds gettext MO files in memory and checks both the catalogue reader and the lookup of
// translations of "default" built on it. put32 stores a number in either byte order inside a
// buffer that must already be large enough, mo_file lays out a whole catalogue with it, and encode
// supplies text in older charsets. The MoCatalog tests pass such bytes straight to Catalog::parse.
// The Translations tests write them as files under a temporary install and question the ed_l10n
// functions, whose table is cached and therefore cleared around each test.
void put32(std::string& b, std::size_t off, std::uint32_t v, bool big) {
  for (int i = 0; i < 4; ++i) b[off + i] = static_cast<char>(v >> (big ? 24 - 8 * i : 8 * i));
}

std::string mo_file(const Entries& entries, bool big = false, std::uint32_t revision = 0) {
  const std::size_t n = entries.size();
  // A 28-byte header, then two tables of n slots with 8 bytes each, then the strings. With two
  // entries the originals start at 28, the translations at 44 and the text at 60. The hash table
  // fields at 20 and 24 stay zero, meaning there is none.
  std::string b(28 + 16 * n, '\0');
  put32(b, 0, 0x950412de, big);
  put32(b, 4, revision, big);
  put32(b, 8, static_cast<std::uint32_t>(n), big);
  put32(b, 12, 28, big);
  put32(b, 16, static_cast<std::uint32_t>(28 + 8 * n), big);
  for (std::size_t i = 0; i < n; ++i) {
    for (int t = 0; t < 2; ++t) {
      const std::string& s = t ? entries[i].second : entries[i].first;
      // For the second translation of two entries this gives 28 + 16 + 8 = 52.
      std::size_t slot = 28 + (t ? 8 * n : 0) + 8 * i;
      // The recorded length leaves out the closing NUL, although the NUL is written.
      put32(b, slot, static_cast<std::uint32_t>(s.size()), big);
      // The offset must be taken before the string is appended, while the buffer's size is still
      // the place where the string will start.
      put32(b, slot + 4, static_cast<std::uint32_t>(b.size()), big);
      b += s;
      b += '\0';
    }
  }
  return b;
}

std::string encode(const std::string& utf8, const char* charset) {
  iconv_t cd = iconv_open(charset, "UTF-8");
  std::string out(utf8.size() * 4, '\0');
  // iconv takes a non-const pointer but does not modify the input.
  char* in = const_cast<char*>(utf8.data());
  char* o = out.data();
  std::size_t il = utf8.size(), ol = out.size();
  iconv(cd, &in, &il, &o, &ol);
  iconv_close(cd);
  // ol is the space left over. For kRu, 23 bytes of UTF-8 get a 92-byte buffer; KOI8-R fills 12
  // and leaves 80, so 12 bytes are kept.
  out.resize(out.size() - ol);
  return out;
}

const std::string kRu = "по умолчанию";

TEST(MoCatalog, BothByteOrdersAndTheHeaderCharset) {
  Entries utf8 = {{"", "Content-Type: text/plain; charset=UTF-8\n"}, {"default", kRu}};
  for (bool big : {false, true}) {
    // The major revision sits in the upper 16 bits, so 0x10000 is revision 1.0 and must be
    // accepted along with 0.
    Catalog c = Catalog::parse(mo_file(utf8, big, big ? 0x10000 : 0));
    EXPECT_EQ(c.gettext("default"), kRu) << big;
    EXPECT_EQ(c.charset(), "UTF-8");
  }
  Entries koi8 = {{"", "Project-Id-Version: x\nContent-Type: text/plain; charset=KOI8-R\n"},
                  {"default", encode(kRu, "KOI8-R")}};
  EXPECT_EQ(Catalog::parse(mo_file(koi8, true)).gettext("default"), kRu);
  Entries cp1251 = {{"", "Content-Type: text/plain; charset=CP1251\n"}, {"default", encode(kRu, "CP1251")}};
  EXPECT_EQ(Catalog::parse(mo_file(cp1251)).gettext("default"), kRu);

  // Context and plural entries are not the plain entry.
  Entries others = {{"menu\x04" "default", "A"}, {std::string("default\0defaults", 16), std::string("B\0C", 3)}};
  // The lookup must match the whole original, so neither a context prefix nor a plural tail may
  // pass. The literal is split after \x04 because the letters "defa" would otherwise be read as
  // further hex digits.
  EXPECT_EQ(Catalog::parse(mo_file(others)).gettext("default"), std::nullopt);
}

TEST(MoCatalog, DamagedCatalogues) {
  std::string good = mo_file({{"default", "x"}});
  std::string bad_magic = good;
  bad_magic[0] = 'X';
  std::string outside = good;
  // Overwrites the offset field in the first original's slot, leaving its length valid.
  put32(outside, 28 + 4, 0x7fffffff, false);
  const std::string cases[] = {
      "",
      bad_magic,
      mo_file({{"default", "x"}}, false, 0x20000),                                         // revision 2
      outside,                                                                              // string outside the file
      good.substr(0, 30),                                                                   // tables cut short
      mo_file({{"", "Content-Type: text/plain; charset=UTF-8\n"}, {"default", "\xff\xfe"}}),  // not UTF-8
      mo_file({{"default", "\xc3\xa9"}}),                                                   // no header: ASCII
      mo_file({{"", "Content-Type: text/plain; charset=NO-SUCH-SET\n"}, {"default", "x"}}),
  };
  // Undecodable text is refused while parsing, so one bad string rejects the whole catalogue
  // before any lookup.
  for (const auto& c : cases) EXPECT_THROW(Catalog::parse(c), BadCatalog);
}

class Translations : public dcs_test::DcsMachine {
 protected:
  void SetUp() override {
    // The base class must isolate the machine first, so that a table built after the reset sees
    // only the fixture's sources.
    DcsMachine::SetUp();
    wendral::ed_l10n::reset_cache();
  }
  void TearDown() override {
    wendral::ed_l10n::reset_cache();
    DcsMachine::TearDown();
  }
  void catalogue(const std::string& rel, const std::string& translation) {
    tmp.file(rel, mo_file({{"", "Content-Type: text/plain; charset=UTF-8\n"}, {"default", translation}}));
  }
};

TEST_F(Translations, ReadsEveryCatalogueInOrderAndSkipsDamagedOnes) {
  namespace l10n = wendral::ed_l10n;
  // Asked before an install is stored, so a table cached here would be out of date unless the
  // store below resets it.
  EXPECT_TRUE(l10n::is_default("default"));  // no install at all
  EXPECT_FALSE(l10n::is_default("Default"));

  std::string root = install("inst");
  // The files are created in an order unlike the expected one, so the listing cannot pass by
  // following creation order.
  catalogue("inst/Mods/tech/T/l10n/ru/LC_MESSAGES/t.mo", kRu);
  catalogue("inst/Mods/aircraft/A/l10n/ru/LC_MESSAGES/a.mo", kRu);
  catalogue("inst/l10n/ru/LC_MESSAGES/dcs.mo", kRu);
  catalogue("inst/l10n/de/LC_MESSAGES/dcs.mo", "Standard");
  catalogue("inst/l10n/fr/LC_MESSAGES/dcs.mo", "default");
  catalogue("inst/l10n/es/LC_MESSAGES/dcs.mo", "");
  tmp.file("inst/l10n/cn/LC_MESSAGES/dcs.mo", "broken");
  wendral::dcs_paths::store_install_path(root);

  auto catalogues = l10n::catalogues(root);
  // The damaged file is counted too: listing does not open catalogues, and the damage only matters
  // when the table is built.
  ASSERT_EQ(catalogues.size(), 7u);
  EXPECT_EQ(catalogues[0], root + "/l10n/cn/LC_MESSAGES/dcs.mo");
  EXPECT_EQ(catalogues[5], root + "/Mods/aircraft/A/l10n/ru/LC_MESSAGES/a.mo");

  const auto& table = l10n::default_translations();
  // Each translation maps to the catalogues that hold it, relative to the root and in listing
  // order. The French text adds no key, as it equals "default" itself.
  EXPECT_EQ(table.dump(), nlohmann::ordered_json({{"Standard", {"l10n/de/LC_MESSAGES/dcs.mo"}},
                                                  {kRu,
                                                   {"l10n/ru/LC_MESSAGES/dcs.mo",
                                                    "Mods/aircraft/A/l10n/ru/LC_MESSAGES/a.mo",
                                                    "Mods/tech/T/l10n/ru/LC_MESSAGES/t.mo"}}})
                              .dump());
  EXPECT_TRUE(l10n::is_default(kRu));
  EXPECT_TRUE(l10n::is_default_value(nlohmann::ordered_json("Standard")));
  // The comparison is exact: surrounding blanks are not trimmed, and values that are not strings
  // never match.
  EXPECT_FALSE(l10n::is_default(" default"));
  EXPECT_FALSE(l10n::is_default_value(nlohmann::ordered_json(5)));
  EXPECT_FALSE(l10n::is_default_value(nlohmann::ordered_json(nullptr)));

  // Storing another install path resets the table: the next question reads the new install.
  std::string other = install("other");
  catalogue("other/l10n/it/LC_MESSAGES/dcs.mo", "predefinito");
  wendral::dcs_paths::store_install_path(other);
  EXPECT_TRUE(l10n::is_default("predefinito"));
  EXPECT_FALSE(l10n::is_default("Standard"));
}

TEST_F(Translations, BadInstallVariableCountsAsNoInstall) {
  // The folder exists but is no install. resolve_install throws for such a variable, and here that
  // must end as an empty table instead of reaching the caller.
  env.set("DCS_INSTALL_PATH", tmp.dir("nothing"));
  EXPECT_TRUE(wendral::ed_l10n::default_translations().empty());
  EXPECT_TRUE(wendral::ed_l10n::is_default("default"));
}

}  // namespace
