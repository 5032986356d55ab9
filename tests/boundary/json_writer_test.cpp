// The reply writer gives nlohmann's own text for every kind of value, compact and indented.
#include <gtest/gtest.h>

#include <limits>

#include "mcp/json_writer.h"

namespace {

using mcp::json;

TEST(JsonWriter, WritesTheTextNlohmannWrites) {
  const std::string bad_utf8 = std::string("a\xC3") + "(b\xFF\xFE" + "c\xE2\x82";
  const std::string control = std::string("\x01\x1f\x7f", 3) + std::string(1, '\0') + "end";
  json texts = json::array({"", "plain", "quote \" and \\ backslash", "tab\tnew\nline\rcr\bback\fform", control,
                            "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", bad_utf8, "/slash"});
  json numbers = json::array({0, -1, std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max(),
                              std::numeric_limits<std::uint64_t>::max(), 0.0, -0.0, 1.0, 0.1, 1e300, -2.5e-300, 42.125,
                              std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()});
  json object = json::object();
  object["z first"] = 1;
  object["a\"key\n"] = texts;
  object["cl\xC3\xA9"] = json::object();
  object[bad_utf8] = json::array();
  object["nested"] = {{"list", json::array({json::array(), json::object(), nullptr, true, false})}, {"n", numbers}};
  const json values[] = {nullptr, true, false, 7, -3.75, "text", bad_utf8, texts, numbers, json::array(), json::object(),
                         object, json::array({object, object}), json::binary({1, 2, 3}),
                         json::object({{"with", json::binary({4})}})};
  for (const json& v : values)
    for (int indent : {-1, 0, 1, 2, 4}) {
      SCOPED_TRACE(std::to_string(indent) + ": " + v.dump(-1, ' ', true, json::error_handler_t::replace));
      EXPECT_EQ(mcp::dump_text(v, indent), v.dump(indent, ' ', false, json::error_handler_t::replace));
    }
}

}  // namespace
