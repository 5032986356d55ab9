// Raw access to the mission table by dotted path: reading any value, writing within five reloadable sections.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "kestrix/mission.h"
#include "kestrix/value.h"
#include "mcp/server.h"
#include "wendral/text/errors.h"
#include "wendral/mission/open/sessions.h"
#include "wendral/triggers/ed_errors.h"

namespace wendral::tools::raw {

// A path that does not resolve, or a write the raw tools refuse.
struct RawRefusal : Refusal {
  using Refusal::Refusal;
  std::string_view kind() const noexcept override { return "ValueError"; }
};

// A write the mission model has no place for; always a refusal, never a warning.
struct DroppedPath : RawRefusal {
  using RawRefusal::RawRefusal;
  std::string_view kind() const noexcept override { return "_DroppedPath"; }
};

// The installed Mission Editor's trigger definitions cannot be read.
using ed_triggers::DefinitionsUnavailable;

// One path token: a text key, or a whole-number index given by its digits (leading zeros dropped).
struct Token {
  bool is_index = false;
  std::string text;                  // the key, or the index's digits
  std::optional<std::int64_t> index; // the index's value; none when it is beyond the integer range
  static Token key(std::string k) { return {false, std::move(k), std::nullopt}; }
  static Token number(std::int64_t n) { return {true, std::to_string(n), n}; }
  friend bool operator==(const Token&, const Token&) = default;
};

// The descriptions of get_raw_lua and set_raw_lua.
const char* get_raw_lua_doc();
const char* set_raw_lua_doc();

std::vector<Token> _parse_path(const std::string& path);
std::string _fmt_path(const std::vector<Token>& tokens);

// The shown form of a value, cut as a sentence repeats a value (pyfmt::excerpt).
std::string shown(const kestrix::Value& value);

RawRefusal _path_error(const std::string& op, const std::string& full_path, const std::vector<Token>& consumed,
                       const std::string& detail, const std::string& hint = {});
kestrix::Value _step_descend(const kestrix::Value& cur, const Token& step, const std::string& op,
                             const std::string& full_path, const std::vector<Token>& consumed);
kestrix::Value _walk_read(const kestrix::Value& root, const std::vector<Token>& tokens, const std::string& op,
                          const std::string& full_path);
// The container the last token is written in (a table; missing text keys added on the way), and that token.
std::pair<kestrix::Value, Token> _walk_for_set(const kestrix::Value& root, const std::vector<Token>& tokens,
                                               const std::string& op, const std::string& full_path);

// The read-back checks: paths written null that read back as the text "None", and written keys the
// read-back lacks; paths joined with "." onto `path`.
std::vector<std::string> _none_as_text(const kestrix::Value& written, const kestrix::Value& read_back,
                                       const std::string& path);
std::vector<std::string> _dropped_keys(const kestrix::Value& written, const kestrix::Value& read_back,
                                       const std::string& path);

// Loose equality of a written and a read-back value: numbers by value (true is 1), tables by keys and
// values.
bool same_value(const kestrix::Value& a, const kestrix::Value& b);

// The section reloads of the trigger zones and the scored goals. The zones reload takes the tables of `triggers` into
// the mission as they are: they are to be the caller's own.
void _reload_zones(kestrix::Mission& mission, const kestrix::Value& triggers);
void _reload_goals(kestrix::Mission& mission, const kestrix::Value& goals);
// The highest zone id the mission's zones have held, above which new zones take their ids.
std::int64_t max_zone_id(const kestrix::Mission& mission);

// The condition names of the installed Mission Editor: those of the installed game's trigger definitions
// (DefinitionsUnavailable when they cannot be read), unless a test puts another source in.
using ConditionNames = std::function<std::set<std::string>()>;
void set_condition_names_source(ConditionNames source);

// Registers get_raw_lua, and right after it set_raw_lua unless the server is read-only.
void register_tools(mcp::Server& server, SessionManager& pool, bool read_only);

}  // namespace wendral::tools::raw
