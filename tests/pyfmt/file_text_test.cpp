// Reading the game's files: whole files of any size, and their text decoded with invalid bytes replaced.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "wendral/text/bounded_file.h"
#include "wendral/text/pystr.h"

namespace fs = std::filesystem;
using namespace std::string_view_literals;

TEST(FileText, ReadGivesEveryByteAtAndAroundTheReadSizes) {
  const fs::path dir = fs::temp_directory_path() / ("wendral-read-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  for (std::size_t size : {0u, 1u, 4095u, 16384u, 16385u, 65536u, 65537u, 200001u}) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + 7) % 256);
    const fs::path p = dir / ("f" + std::to_string(size));
    std::ofstream(p, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    EXPECT_EQ(wendral::bounded_file::read(p.string(), 1 << 20, "tests"), bytes) << size;
  }
  // Past the limit: refused, naming the size.
  const fs::path big = dir / "f200001";
  EXPECT_THROW(wendral::bounded_file::read(big.string(), 100000, "tests"), wendral::bounded_file::Refused);
  fs::remove_all(dir);
}

TEST(FileText, DecodingKeepsWellFormedTextAndReplacesEachBadSequence) {
  const std::vector<std::pair<std::string_view, std::string_view>> cases = {
      {""sv, ""sv},
      {"plain -- ascii\r\n"sv, "plain -- ascii\r\n"sv},
      {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x9B\xA9 \0nul"sv, "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x9B\xA9 \0nul"sv},
      {"a\xFFz"sv, "a\xEF\xBF\xBDz"sv},                   // a byte that starts nothing
      {"a\xC3"sv, "a\xEF\xBF\xBD"sv},                      // cut at the end
      {"\xE2\x82z"sv, "\xEF\xBF\xBDz"sv},                  // a cut sequence is one replacement
      {"\xED\xA0\x80"sv, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"sv},  // an encoded surrogate
      {"\xC0\xAF"sv, "\xEF\xBF\xBD\xEF\xBF\xBD"sv},        // overlong
      {"ok \xC3\xA9 then \x80"sv, "ok \xC3\xA9 then \xEF\xBF\xBD"sv},
      {"sixteen ascii by\xFF"sv, "sixteen ascii by\xEF\xBF\xBD"sv},  // after whole words of ASCII
      {"seven..\xFF" "eight..."sv, "seven..\xEF\xBF\xBD" "eight..."sv},
      {"eight...\xC3\xA9" "ascii..\xE2\x82"sv, "eight...\xC3\xA9" "ascii..\xEF\xBF\xBD"sv},
  };
  // Line ends are not the decoder's business, and a long well-formed text comes back as it is.
  std::string long_text;
  for (int i = 0; i < 1000; ++i) long_text += "V_opt = 220 / 3.6, -- \xE2\x80\x94 note\r\n";
  EXPECT_EQ(wendral::pystr::decode_utf8_replace(long_text), long_text);
  for (const auto& [in, want] : cases) EXPECT_EQ(wendral::pystr::decode_utf8_replace(in), want) << in;
}

TEST(FileText, DecodingAsUtf8OrElseAnsi) {
  const std::vector<std::pair<std::string_view, std::string_view>> cases = {
      {""sv, ""sv},
      {"livery = \"USAF\"\r\n"sv, "livery = \"USAF\"\r\n"sv},
      {"\xEF\xBB\xBF" "abc"sv, "\xEF\xBB\xBF" "abc"sv},                  // the mark is kept
      {"caf\xC3\xA9 \xF0\x9F\x9B\xA9 \0nul"sv, "caf\xC3\xA9 \xF0\x9F\x9B\xA9 \0nul"sv},
      {"caf\xE9"sv, "caf\xC3\xA9"sv},                                    // no UTF-8: Windows-1252
      {"\x80 \x9F"sv, "\xE2\x82\xAC \xC5\xB8"sv},
      {"\xED\xA0\x80"sv, "\xC3\xAD\xC2\xA0\xE2\x82\xAC"sv},              // an encoded surrogate is no UTF-8
      {"\xC0\xAF"sv, "\xC3\x80\xC2\xAF"sv},                              // nor an overlong form
      {"\xF4\x90\x80\x80"sv, "\xC3\xB4\xC2\x90\xE2\x82\xAC\xE2\x82\xAC"sv},  // nor past U+10FFFF
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(wendral::pystr::decode_utf8_or_ansi(in), want) << in;
}
