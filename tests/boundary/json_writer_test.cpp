// The reply writer writes the bytes nlohmann's dump(indent, ' ', false, replace) writes, compact and indented.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "mcp/json_writer.h"

namespace {

using mcp::json;

std::string reference(const json& v, int indent) { return v.dump(indent, ' ', false, json::error_handler_t::replace); }

void expect_same(const json& v, const std::string& what) {
  for (int indent : {-1, 0, 2, 4}) EXPECT_EQ(mcp::json_text(v, indent), reference(v, indent)) << what << ", indent " << indent;
}

// Texts whose escaping differs by byte class: the escaped ASCII, the other control characters, DEL, UTF-8 of
// each length at the ends of its range, and the byte sequences that are not UTF-8 (stray continuation bytes,
// overlong forms, surrogates, past U+10FFFF, cut short, in the middle and at the end of the text).
const std::vector<std::string>& texts() {
  static const std::vector<std::string> cases = {
      "",
      "plain text",
      "\"quoted\" and back\\slash",
      "\b\t\n\f\r",
      std::string("\0\x01\x1f x", 5),
      "\x7f",
      "\xC2\x80 \xDF\xBF \xE0\xA0\x80 \xEF\xBF\xBF \xF0\x90\x80\x80 \xF4\x8F\xBF\xBF",
      "caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC",
      "\x80",
      "a\xBF" "b",
      "\xC0\x80",
      "\xC1\xBF",
      "\xE0\x80\x80",
      "\xED\xA0\x80",
      "\xED\x9F\xBF",
      "\xF0\x80\x80\x80",
      "\xF4\x90\x80\x80",
      "\xF5\x80\x80\x80",
      "\xFF",
      "cut \xE6\x97",
      "cut \xF0\x90\x80",
      "\xC3",
      "\xE6\x97x\"\n",
      "two \xC3\xA9\xC3 bad \xE6\x97 ends",
  };
  return cases;
}

TEST(JsonWriter, TextsAsValuesAndKeys) {
  for (const std::string& s : texts()) {
    expect_same(json(s), "value " + reference(json(s), -1));
    json o = json::object();
    o[s] = s;
    o["after"] = json::array({s, 1});
    expect_same(o, "key " + reference(json(s), -1));
  }
}

TEST(JsonWriter, NumbersAndLiterals) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const json cases[] = {
      json(0), json(-1), json(std::numeric_limits<std::int64_t>::min()), json(std::numeric_limits<std::int64_t>::max()),
      json(std::numeric_limits<std::uint64_t>::max()), json(0u),
      json(0.0), json(-0.0), json(1.5), json(0.1), json(1e16), json(1e-7), json(45.00362210168833),
      json(std::numeric_limits<double>::denorm_min()), json(std::numeric_limits<double>::max()),
      json(nan), json(inf), json(-inf),
      json(true), json(false), json(nullptr),
      json(json::value_t::discarded),
      json::binary({1, 2, 255}), json::binary({}, 7), json::binary({0}, 0),
  };
  for (const json& v : cases) expect_same(v, reference(v, -1));
}

TEST(JsonWriter, NestingAndEmptyContainers) {
  json group = {{"group_id", 3}, {"name", "G3"}, {"position", {{"lat", 45.005422394054435}, {"lon", 33.57756926347364}}}};
  const json cases[] = {
      json::object(),
      json::array(),
      json::array({json::object(), json::array(), json::array({json::array()})}),
      group,
      json::array({group, group}),
      {{"content", json::array({{{"type", "text"}, {"text", group.dump(2)}}})},
       {"structuredContent", {{"result", json::array({group})}}},
       {"isError", false},
       {"empty", json::object()},
       {"bytes", json::binary({4, 5}, 2)}},
  };
  for (const json& v : cases) expect_same(v, reference(v, -1));
}

// Texts longer than the stretch the writer makes room for at a time, with sequences across its ends.
TEST(JsonWriter, LongTexts) {
  for (std::size_t lead = 4090; lead <= 4097; ++lead) {
    const std::string cases[] = {
        std::string(lead, 'a') + "\xF0\x90\x80\x80" + std::string(9000, '"') + "\xE6\x97\xA5",
        std::string(lead, '\n') + "\xC3\xA9" + std::string(lead, '\x01'),
        std::string(lead, 'a') + "\xE6\x97",
    };
    for (const std::string& s : cases) expect_same(json::array({s, s}), "lead " + std::to_string(lead));
  }
}

// Random byte texts drawn mostly from the bytes where the classes meet, against the same dump.
TEST(JsonWriter, RandomTexts) {
  const unsigned char alphabet[] = {'a',  '"',  '\\', '\n', 0x00, 0x1F, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0,
                                    0xBF, 0xC0, 0xC2, 0xDF, 0xE0, 0xED, 0xEF, 0xF0, 0xF4, 0xF5, 0xFF};
  std::mt19937 rng(62);
  std::uniform_int_distribution<std::size_t> pick(0, sizeof alphabet - 1), length(0, 12);
  for (int round = 0; round < 20000; ++round) {
    std::string s(length(rng), '\0');
    for (char& c : s) c = static_cast<char>(alphabet[pick(rng)]);
    json o = {{s, s}};
    ASSERT_EQ(mcp::json_text(o, -1), reference(o, -1)) << "round " << round;
  }
}

// The blocks of a list written from its items: the bytes of the value holding each item's block built as JSON,
// {"type": "text", "text": <the item indented by two>}, on every byte class of text (the ones that are not UTF-8
// among them), keys, numbers, nesting, binary data and long texts; the items before or after the blocks, and the
// blocks the array holds itself after the items' blocks.
TEST(JsonWriter, BlocksWrittenFromTheirItems) {
  json group = {{"group_id", 3}, {"name", "G\"3\"\\"}, {"position", {{"lat", 45.005422394054435}, {"lon", -0.0}}}};
  std::vector<json> lists = {
      json::array({group}),
      json::array({group, group, {{"lat", 1e16}, {"lon", 1e-7}, {"max", std::numeric_limits<double>::max()}}}),
      json::array({json::object(), json::array(), json::array({json::array(), json::object()}), 0, 1.5, true,
                   {{"nested", {{"deeper", json::array({1, 2.25, "x", nullptr, false})}}}}}),
      json::array({{{"nan", std::numeric_limits<double>::quiet_NaN()},
                    {"inf", -std::numeric_limits<double>::infinity()},
                    {"tiny", std::numeric_limits<double>::denorm_min()}}}),
      json::array({{{"bytes", json::binary({4, 5}, 2)}}, group}),
      json::array({std::string(5000, '"'), {{std::string(4100, '\x01'), std::string(4095, 'a') + "\n\xE6\x97\xA5"}}}),
  };
  for (const std::string& s : texts()) {
    lists.push_back(json::array({{{s, s}, {"after", json::array({s, 2.5})}}, group}));
    lists.push_back(json::array({json::array({s}), s}));
  }
  for (const json& items : lists) {
    json blocks = json::array();
    for (const json& item : items) blocks.push_back({{"type", "text"}, {"text", reference(item, 2)}});
    // Blocks the array holds itself (a cut reply's notes) come after the items' blocks.
    const std::vector<json> own_blocks = {json::array(),
                                          json::array({{{"type", "text"}, {"text", "a note \"cut\"\n"}},
                                                       {{"type", "text"}, {"text", "another"}}})};
    for (bool items_first : {false, true}) {
      for (const json& own : own_blocks) {
        json value = json::object();
        if (items_first) value["structuredContent"] = {{"result", items}};
        value["content"] = own;
        if (!items_first) value["structuredContent"] = {{"result", items}};
        value["isError"] = false;
        json expected = value;
        expected["content"] = blocks;
        for (const json& block : own) expected["content"].push_back(block);
        EXPECT_EQ(mcp::json_text_with_blocks(value, value["content"], value["structuredContent"]["result"]),
                  reference(expected, -1))
            << reference(items, -1) << (items_first ? ", items first" : "") << ", " << own.size() << " own blocks";
      }
    }
    // A value that is its own one block: each item alone.
    for (const json& item : items) {
      if (item.is_string() || item.is_array() || item.is_null()) continue;
      json value = {{"content", json::array()}, {"structuredContent", {{"result", item}}}, {"isError", false}};
      json expected = value;
      expected["content"] = json::array({{{"type", "text"}, {"text", reference(item, 2)}}});
      EXPECT_EQ(mcp::json_text_with_blocks(value, value["content"], value["structuredContent"]["result"], true),
                reference(expected, -1))
          << reference(item, -1);
    }
  }
}

// A text held to a bound: the whole text when it is at most the bound, else nothing, its whole length told either
// way; at every bound across values whose writing cuts back (a text that is not UTF-8, written again with nlohmann's
// replacement characters), crosses the writer's stretches (long texts) or reuses the reals of blocks.
TEST(JsonWriter, ATextHeldToABoundIsWholeOrNothingWithItsLength) {
  json group = {{"group_id", 3}, {"name", "G\"3\"\\"}, {"position", {{"lat", 45.005422394054435}, {"lon", -0.0}}}};
  std::vector<json> values = {json::array({group, 1.5, nullptr, true}),
                              {{std::string(5000, '"'), std::string(4095, 'a') + "\n\xE6\x97\xA5"}}};
  for (const std::string& s : texts()) values.push_back({{s, s}, {"after", json::array({s, 2.5, 7})}});
  for (const json& value : values) {
    const std::string whole = mcp::json_text(value);
    for (std::size_t bound = 0; bound <= whole.size() + 1; bound += whole.size() > 2000 ? 97 : 1) {
      std::size_t size = 0;
      const std::optional<std::string> text = mcp::json_text_within(value, bound, size);
      EXPECT_EQ(size, whole.size()) << whole << ", bound " << bound;
      if (bound >= whole.size()) EXPECT_EQ(text, whole) << "bound " << bound;
      else EXPECT_EQ(text, std::nullopt) << whole << ", bound " << bound;
    }
  }
  // With blocks written from items: the last item repeats the reals of the first, written once for both.
  json items = json::array({group, {{"bad", "\xC3"}, {"more", "\xE6\x97x\"\n"}}, group});
  json value = {{"content", json::array({{{"type", "text"}, {"text", "a note"}}})}, {"structuredContent", {{"result", items}}}};
  const std::string whole = mcp::json_text_with_blocks(value, value["content"], value["structuredContent"]["result"]);
  for (std::size_t bound = 0; bound <= whole.size() + 1; ++bound) {
    std::size_t size = 0;
    const std::optional<std::string> text =
        mcp::json_text_with_blocks_within(value, value["content"], value["structuredContent"]["result"], bound, size);
    EXPECT_EQ(size, whole.size()) << "bound " << bound;
    EXPECT_EQ(text, bound >= whole.size() ? std::optional<std::string>(whole) : std::nullopt) << "bound " << bound;
  }
}

}  // namespace
