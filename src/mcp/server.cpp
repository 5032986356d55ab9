// The MCP server: the handshake, the tool-call operation, result conversion and the shaping of replies.
#include "mcp/server.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <utility>

#include "mcp/call_context.h"
#include "mcp/dispatcher.h"
#include "mcp/json_reader.h"
#include "mcp/json_writer.h"
#include "mcp/limits.h"

namespace mcp {
namespace {

constexpr int kParseError = -32700;
constexpr int kInvalidRequest = -32600;
constexpr int kMethodNotFound = -32601;
constexpr int kInvalidParams = -32602;
constexpr int kInternalError = -32603;

// Whether a message's id is a text past the bound on an id's length.
bool id_too_long(const json& id) { return id.is_string() && id.get_ref<const std::string&>().size() > kMaxIdBytes; }

// The id of a message, where it has one a reply can carry; otherwise null.
json readable_id(const json& message) {
  if (!message.is_object() || !message.contains("id")) return json();
  const json& id = message["id"];
  return (id.is_string() && !id_too_long(id)) || id.is_number_integer() ? id : json();
}

// How much of a name the caller gave (a tool's, a method's) an error repeats: tool names are at most 128
// characters.
constexpr std::size_t kEchoedName = 128;

json error_reply(const json& id, int code, const std::string& message) {
  return {{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", message}}}};
}

json result_reply(const json& id, json result) {
  return {{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(result)}};
}

bool is_content_block(const json& v) {
  if (!v.is_object() || !v.contains("type") || !v["type"].is_string()) return false;
  const std::string t = v["type"].get<std::string>();
  return (t == "text" && v.contains("text")) || ((t == "image" || t == "audio") && v.contains("data")) ||
         (t == "resource" && v.contains("resource")) || (t == "resource_link" && v.contains("uri"));
}

json text_block(std::string text) {
  json block = json::object();
  auto& members = block.get_ref<json::object_t&>();
  members.reserve(2);  // growing member by member would copy the text
  members.emplace_back("type", "text");
  members.emplace_back("text", std::move(text));
  return block;
}

void append_content(json& blocks, const json& value) {
  if (value.is_null()) return;
  if (value.is_string()) {
    blocks.push_back(text_block(value.get<std::string>()));
  } else if (value.is_array()) {
    for (const json& item : value) append_content(blocks, item);
  } else if (is_content_block(value)) {
    blocks.push_back(value);
  } else {
    blocks.push_back(text_block(json_text(value, 2)));
  }
}

// True when each item of a list makes exactly one block: the list's items are no texts, lists, content blocks
// nor nulls.
bool one_block_each(const json& value) {
  if (!value.is_array() || value.empty()) return false;
  for (const json& item : value)
    if (item.is_null() || item.is_string() || item.is_array() || is_content_block(item)) return false;
  return true;
}

// True when a value makes exactly one block, the text of the value itself: a table, a number or a truth value.
bool one_block(const json& value) {
  return !value.is_null() && !value.is_string() && !value.is_array() && !is_content_block(value);
}

}  // namespace

json to_content(const json& value) {
  json blocks = json::array();
  if (value.is_array()) blocks.get_ref<json::array_t&>().reserve(value.size());
  append_content(blocks, value);
  // An empty list is still an answer: without a block some clients show none at all.
  if (value.is_array() && blocks.empty()) blocks.push_back({{"type", "text"}, {"text", "[]"}});
  return blocks;
}

void fill_content(CallResult& result) {
  if (!result.content_in_result) return;
  result.content = to_content(result.structured->at("result"));
  result.content_in_result = false;
}

const std::vector<std::string>& Server::supported_protocol_versions() {
  static const std::vector<std::string> versions = {"2025-11-25", "2025-06-18", "2025-03-26", "2024-11-05"};
  return versions;
}

Server::Server(std::string name, std::string version) : name_(std::move(name)), version_(std::move(version)) {
  argument_step_ = [](const Tool& tool, json arguments) {
    json params = validate(*tool.arg_model, arguments);
    return tool.fn(params);
  };
  call_tool_ = [this](const std::string& name, json arguments) { return default_call_tool(name, std::move(arguments)); };
}

CallResult Server::default_call_tool(const std::string& name, json arguments) {
  Tool* tool = table_find(name);
  if (!tool) throw ToolError("Unknown tool: " + cut_text(name, kEchoedName));
  json value;
  try {
    value = argument_step_(*tool, std::move(arguments));
  } catch (const Cancelled&) {
    throw;  // no error of the tool's: its request is not answered
  } catch (const std::exception& e) {
    throw ToolError("Error executing tool " + tool->name + ": " + e.what(), std::current_exception());
  } catch (...) {
    throw ToolError("Error executing tool " + tool->name + ": unknown error", std::current_exception());
  }
  CallResult r;
  if (blocks_by_text_ && tool->result_type && tool->wraps_result && (one_block_each(value) || one_block(value))) {
    // The reply's text writes each item's block (or the value's one block) from the item itself (handle_text).
    r.structured = json::object();
    (*r.structured)["result"] = std::move(value);
    r.content_in_result = true;
    return r;
  }
  json leading;
  if (tool->result_type && !tool->wraps_result && value.is_object() && value.contains(LEADING_BLOCKS)) {
    leading = std::move(value[LEADING_BLOCKS]);
    value.erase(LEADING_BLOCKS);
  }
  r.content = to_content(value);
  if (leading.is_array() && !leading.empty()) {
    json blocks = std::move(leading);
    for (json& block : r.content) blocks.push_back(std::move(block));
    r.content = std::move(blocks);
  }
  if (tool->result_type) {
    if (!tool->wraps_result) {
      r.structured = std::move(value);
    } else {
      r.structured = json::object();
      (*r.structured)["result"] = std::move(value);
    }
  }
  return r;
}

json Server::handle_request(json& request) {
  const json id = request.contains("id") ? std::as_const(request)["id"] : json();
  const bool notification = !request.contains("id");
  const std::string method = std::as_const(request)["method"].get<std::string>();
  if (!request.contains("params")) request["params"] = json::object();
  json& params = request["params"];
  if (!params.is_object() && !params.is_null()) {
    return notification ? json() : error_reply(id, kInvalidParams, "Invalid params: params must be an object");
  }
  if (notification) return json();  // notifications/initialized, notifications/cancelled and the like
  try {
    if (method == "initialize") {
      std::string asked = params.is_object() && params.contains("protocolVersion") && params["protocolVersion"].is_string()
                              ? params["protocolVersion"].get<std::string>()
                              : "";
      const auto& versions = supported_protocol_versions();
      std::string chosen = std::find(versions.begin(), versions.end(), asked) != versions.end() ? asked : versions.front();
      protocol_version_ = chosen;
      json info = {{"name", name_}};
      if (!version_.empty()) info["version"] = version_;
      return result_reply(id, {{"protocolVersion", chosen},
                               {"capabilities", {{"tools", {{"listChanged", false}}}, {"logging", json::object()}}},
                               {"serverInfo", info}});
    }
    if (method == "ping") return result_reply(id, json::object());
    if (method == "logging/setLevel") {
      const json* level = params.is_object() && params.contains("level") ? &params["level"] : nullptr;
      const std::optional<int> rank = level && level->is_string() ? log_level_rank(level->get<std::string>()) : std::nullopt;
      if (!rank)
        return error_reply(id, kInvalidParams,
                           "Invalid params: level must be one of debug, info, notice, warning, error, critical, alert, "
                           "emergency");
      log_level_ = *rank;
      return result_reply(id, json::object());
    }
    if (method == "tools/list") {
      if (!listing_by_text_) return result_reply(id, {{"tools", tool_listing()}});
      // handle_text() writes the list into the reply's text.
      publish();
      listing_wanted_ = true;
      return result_reply(id, {{"tools", json::array()}});
    }
    if (method == "resources/list") return result_reply(id, {{"resources", json::array()}});
    if (method == "resources/templates/list") return result_reply(id, {{"resourceTemplates", json::array()}});
    if (method == "prompts/list") return result_reply(id, {{"prompts", json::array()}});
    if (method == "tools/call") {
      if (!params.is_object() || !params.contains("name") || !params["name"].is_string())
        return error_reply(id, kInvalidParams, "Invalid params: tools/call needs a tool name");
      json arguments =
          params.contains("arguments") && !params["arguments"].is_null() ? std::move(params["arguments"]) : json::object();
      if (!arguments.is_object()) return error_reply(id, kInvalidParams, "Invalid params: arguments must be an object");
      json result;
      try {
        CallResult r = call_tool_(params["name"].get<std::string>(), std::move(arguments));
        if (r.content_in_result && !blocks_by_text_) fill_content(r);
        result = json::object();
        // Growing member by member would copy the content blocks and the structured content.
        result.get_ref<json::object_t&>().reserve(3);
        result["content"] = std::move(r.content);
        if (r.structured) result["structuredContent"] = std::move(*r.structured);
        result["isError"] = r.is_error;
        blocks_wanted_ = r.content_in_result;
      } catch (const std::exception& e) {
        result = {{"content", json::array({{{"type", "text"}, {"text", e.what()}}})}, {"isError", true}};
      } catch (...) {
        result = {{"content", json::array({{{"type", "text"}, {"text", "unknown error"}}})}, {"isError", true}};
      }
      return result_reply(id, std::move(result));
    }
    return error_reply(id, kMethodNotFound, "Method not found: " + cut_text(method, kEchoedName));
  } catch (const std::exception& e) {
    return error_reply(id, kInternalError, std::string("Internal error: ") + e.what());
  }
}

json Server::handle(json message) {
  if (message.is_array()) {
    if (message.empty()) return error_reply(json(), kInvalidRequest, "Invalid Request: empty batch");
    if (auto refused = batch_refusal()) return error_reply(json(), kInvalidRequest, *refused);
    json replies = json::array();
    for (json& m : message) {
      // A batch holds requests and notifications, never another batch.
      json r = m.is_array() ? error_reply(json(), kInvalidRequest, "Invalid Request") : handle(std::move(m));
      if (!r.is_null()) replies.push_back(std::move(r));
    }
    return replies.empty() ? json() : replies;
  }
  if (!message.is_object()) return error_reply(json(), kInvalidRequest, "Invalid Request");
  const bool has_id = message.contains("id");
  json id = has_id ? std::as_const(message)["id"] : json();
  // A response from the client (to a request this server never sends) is dropped.
  const bool response = !message.contains("method") && (message.contains("result") || message.contains("error"));
  // An id is a text or a whole number; any other id makes the message an invalid request. Null is the id only of
  // the answer to a message whose id could not be read, so a request with it is refused too.
  const bool id_ok = !has_id || id.is_string() || id.is_number_integer() || (id.is_null() && response);
  if (!id_ok) return error_reply(json(), kInvalidRequest, "Invalid Request");
  if (response) return json();
  // Every reply repeats its request's id, and a reply cut to fit cannot cut it: a longer id is refused unrun.
  if (id_too_long(id))
    return error_reply(json(), kInvalidRequest,
                       "Invalid Request: the message's id is " + std::to_string(id.get_ref<const std::string&>().size()) +
                           " bytes long, past the " + std::to_string(kMaxIdBytes) +
                           " bytes an id may be, so the message was not run. Send it again with a shorter id.");
  if (!message.contains("method")) return error_reply(id, kInvalidRequest, "Invalid Request");
  if (!std::as_const(message)["method"].is_string() || !message.contains("jsonrpc") ||
      std::as_const(message)["jsonrpc"] != "2.0")
    return error_reply(id, kInvalidRequest, "Invalid Request");
  return handle_request(message);
}

std::string Server::handle_text(const std::string& line) {
  json reply;
  return reply_text(line, reply);
}

std::string Server::written_within(Asked asked, json& reply, std::size_t bound, const Writer& write) {
  // Only a call's result is cut; any other reply is written whole.
  if (!asked.call || !reply.is_object() || !reply.contains("result")) {
    std::size_t size = 0;
    return *write(static_cast<std::size_t>(-1), size);
  }
  std::size_t whole = 0;
  if (std::optional<std::string> text = write(bound, whole)) return std::move(*text);
  return fitted(std::move(asked), reply, whole, bound);
}

namespace {

std::string mib(std::size_t bytes) {
  char out[32];
  std::snprintf(out, sizeof out, "%.1f MiB", static_cast<double>(bytes) / (1 << 20));
  return out;
}

// The text of the reply holding the most of `most` items that is within `bound`: `written(n)` makes the reply with
// the first n and its text, and the reply is left as that text says. Nothing when even none is past the bound.
// Each reply made costs the time of its items, so the count is guessed from the sizes of the replies made so far
// and `whole`, the size of the reply holding every item, as a reply grows with its items (a listing of 45,000
// zones takes three replies instead of seventeen); where two guesses in turn do not halve the counts left, the
// next try halves them, so that no listing takes many more tries than halving alone.
template <typename Written>
std::optional<std::string> most_that_fit(std::size_t most, std::size_t bound, Written& written, std::size_t whole) {
  std::string best = written(0);
  if (best.size() > bound) return std::nullopt;
  // lo fits and hi does not, each with the size of its reply; hi starts past the last item, at the whole reply.
  std::size_t lo = 0, hi = most + 1, lo_size = best.size(), hi_size = std::max(whole, best.size() + 1), last = 0;
  int slow = 0;  // guesses in turn that did not halve the counts left
  while (hi - lo > 1) {
    const std::size_t left = hi - lo;
    std::size_t mid = lo + left / 2;
    if (slow < 2 && bound < hi_size) {
      const double share = static_cast<double>(bound - lo_size) / static_cast<double>(hi_size - lo_size);
      mid = std::clamp<std::size_t>(lo + static_cast<std::size_t>(share * static_cast<double>(left)), lo + 1, hi - 1);
    } else {
      slow = -1;
    }
    std::string attempt = written(mid);
    last = mid;
    if (attempt.size() <= bound) {
      lo = mid;
      lo_size = attempt.size();
      best = std::move(attempt);
    } else {
      hi = mid;
      hi_size = attempt.size();
    }
    slow = hi - lo > left / 2 ? slow + 1 : 0;
  }
  if (last != lo) written(lo);
  return best;
}

// How much of a long text the call gave a reply past the bound repeats.
constexpr std::size_t kEchoKept = 256;

// The texts of a call's arguments longer than kEchoKept, longest first.
void long_texts(const json& value, std::vector<std::string>& out) {
  if (value.is_string()) {
    if (value.get_ref<const std::string&>().size() > kEchoKept) out.push_back(value.get<std::string>());
  } else if (value.is_structured()) {
    for (const json& item : value) long_texts(item, out);
  }
}

// How many of a call's long texts a reply is searched for.
constexpr std::size_t kMostGiven = 32;

// The long texts a call gave, longest first, each with what a reply shows of it and the table its search uses
// (the search goes once through a text whatever the texts hold, where a plain search may go back over a long
// run of one letter again and again).
struct Given {
  explicit Given(std::vector<std::string> given) : texts(std::move(given)) {
    std::sort(texts.begin(), texts.end(), [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
    // The longest few: they are what makes a reply long, and each one more is one more search of every text.
    if (texts.size() > kMostGiven) texts.resize(kMostGiven);
    for (const std::string& t : texts) {
      shown.push_back(cut_text(t, kEchoKept));
      // borders[k]: how long the longest proper border of the text's first k + 1 bytes is.
      std::vector<std::size_t> borders(t.size(), 0);
      for (std::size_t k = 1, b = 0; k < t.size(); ++k) {
        while (b > 0 && t[k] != t[b]) b = borders[b - 1];
        if (t[k] == t[b]) ++b;
        borders[k] = b;
      }
      tables.push_back(std::move(borders));
    }
  }
  // Where text `i` is first found in `text` from `from`, or npos.
  std::size_t find(std::size_t i, const std::string& text, std::size_t from) const {
    const std::string& t = texts[i];
    const std::vector<std::size_t>& borders = tables[i];
    for (std::size_t at = from, b = 0; at < text.size(); ++at) {
      while (b > 0 && text[at] != t[b]) b = borders[b - 1];
      if (text[at] == t[b]) ++b;
      if (b == t.size()) return at + 1 - t.size();
    }
    return std::string::npos;
  }
  std::vector<std::string> texts;
  std::vector<std::string> shown;
  std::vector<std::vector<std::size_t>> tables;
};

// Every repeat in `text` of a text the call gave cut to what a reply shows of it; how many were cut.
std::size_t cut_repeats(std::string& text, const Given& given) {
  std::size_t cuts = 0;
  for (std::size_t i = 0; i < given.texts.size(); ++i) {
    if (text.size() < given.texts[i].size()) continue;
    std::string out;
    std::size_t from = 0;
    for (std::size_t at; (at = given.find(i, text, from)) != std::string::npos; from = at + given.texts[i].size()) {
      out.append(text, from, at - from);
      out += given.shown[i];
      ++cuts;
    }
    if (from == 0) continue;
    out.append(text, from, std::string::npos);
    text = std::move(out);
  }
  return cuts;
}

// The same in every text of a JSON value, keys left as they are.
std::size_t cut_repeats(json& value, const Given& given) {
  if (value.is_string()) return cut_repeats(value.get_ref<std::string&>(), given);
  std::size_t cuts = 0;
  if (value.is_structured())
    for (json& item : value) cuts += cut_repeats(item, given);
  return cuts;
}

// A text of a reply's own longer than this is one a reply past the bound may cut: far longer than any text the
// Mission Editor writes (its files' longest are some 40,000 characters), and so long that a reply holding a few
// of them reaches the bound (a briefing of megabytes, which a file the server saved can hold).
constexpr std::size_t kLongText = std::size_t{64} << 10;

// A part of a reply past the bound that its cut may show as a marked excerpt: a text longer than kLongText, or a
// table or list longer than that (as JSON text) at a place where the tool's result may hold a text, which holds
// no such part itself (so that what is cut is the least that holds the length: a zone's many properties, not the
// zone). A value a call echoes (the value it wrote, the one it replaced) is such a part, whatever its shape.
struct LongPart {
  json* at;
  std::string where;  // its JSON pointer in the structured result
  bool value;         // a table or list, shown as its JSON text
  std::size_t size;   // its length as JSON text
};

// The type declared for `value`: of a union, the member its kind matches; nullptr for any value.
const TypeDesc* matching(const TypeDesc* type, const json& value) {
  if (!type || type->kind != TypeKind::Union) return type;
  for (const Type& m : type->args) {
    if (!m || m->kind == TypeKind::Any) return nullptr;
    if (value.is_object() && (m->kind == TypeKind::Dict || m->kind == TypeKind::Record)) return m.get();
    if (value.is_array() && m->kind == TypeKind::List) return m.get();
  }
  return type;
}

// The declared type of a member of a value of `type` (its item, for a list), nullptr for any value.
const TypeDesc* member_type(const TypeDesc* type, const std::string& key) {
  if (!type) return nullptr;
  if (type->kind == TypeKind::List || type->kind == TypeKind::Dict)
    return type->args.empty() ? nullptr : type->args[0].get();
  if (type->kind == TypeKind::Record) {
    for (const Field& f : type->fields)
      if (f.alias.value_or(f.name) == key) return f.type.get();
    return nullptr;
  }
  return type;
}

// Whether a text may stand where a value of the type is declared.
bool holds_text(const TypeDesc* type) {
  if (!type || type->kind == TypeKind::Any || type->kind == TypeKind::Str) return true;
  if (type->kind == TypeKind::Union)
    for (const Type& m : type->args)
      if (holds_text(m.get())) return true;
  return false;
}

// A key as a step of a JSON pointer, appended to `where`.
void append_step(std::string& where, const std::string& key) {
  where += '/';
  for (char c : key) where += c == '~' ? "~0" : c == '/' ? "~1" : std::string_view(&c, 1);
}

// The long parts of `value` (at `where`, declared as `type`) in `out`; its length as JSON text. `whole` says whether
// the value itself may be cut whole: a text may stand in its place, and it is neither the result itself nor a
// listing, which the listing's cut shortens. `where` is grown by each step in and cut back after it (a listing of
// thousands of entries is walked without a pointer made for each of its values).
std::size_t long_parts(json& value, std::string& where, const TypeDesc* type, bool whole, std::vector<LongPart>& out) {
  if (value.is_string()) {
    const std::size_t size = value.get_ref<const std::string&>().size();
    if (size > kLongText) out.push_back({&value, where, false, size});
    return size + 2;
  }
  if (!value.is_structured()) return json_text(value).size();
  const std::size_t found = out.size(), at = where.size();
  type = matching(type, value);
  std::size_t size = 2 + (value.empty() ? 0 : value.size() - 1);
  if (value.is_object()) {
    for (auto it = value.begin(); it != value.end(); ++it) {
      const TypeDesc* declared = member_type(type, it.key());
      append_step(where, it.key());
      size += it.key().size() + 3 + long_parts(it.value(), where, declared, holds_text(declared), out);
      where.resize(at);
    }
  } else {
    const TypeDesc* item = member_type(type, "");
    std::size_t i = 0;
    for (json& inner : value) {
      where += '/';
      where += std::to_string(i++);
      size += long_parts(inner, where, item, holds_text(item), out);
      where.resize(at);
    }
  }
  if (whole && out.size() == found && size > kLongText) out.push_back({&value, where, true, size});
  return size;
}

// The long parts of a tool's structured result, declared as `type` (published as {"result": ...} when `wrapped`),
// longest first. Neither the result itself nor a list directly in a mapping result that is not declared member by
// member (which the listing's cut shortens) is cut whole.
std::vector<LongPart> long_parts_of(json& structured, const TypeDesc* type, bool wrapped) {
  std::vector<LongPart> out;
  json& value = wrapped ? structured["result"] : structured;
  std::string where = wrapped ? "/result" : "";
  const TypeDesc* held = matching(type, value);
  const bool listings = value.is_object() && !(held && held->kind == TypeKind::Record);
  if (value.is_object()) {
    const std::size_t at = where.size();
    for (auto it = value.begin(); it != value.end(); ++it) {
      const TypeDesc* declared = member_type(held, it.key());
      append_step(where, it.key());
      long_parts(it.value(), where, declared, holds_text(declared) && !(listings && it.value().is_array()), out);
      where.resize(at);
    }
  } else {
    long_parts(value, where, held, false, out);
  }
  std::stable_sort(out.begin(), out.end(), [](const LongPart& a, const LongPart& b) { return a.size > b.size; });
  return out;
}


// A reply past the bound as its cut goes: what each cutting stage reads, and the notes the stages before it left.
struct Cutting {
  json& reply;
  json& result;       // the reply's result, which the stages change
  const Tool* tool;   // the tool called; null for a call of no tool
  std::string name;   // the tool's name as the call gave it
  std::size_t bound;
  std::string limit;  // what the reply may hold, in words
  std::size_t whole;  // the reply's length uncut
  std::vector<std::string> notes;  // what the reply says of the cuts made in it, after its own blocks

  bool structured() const { return tool && result.is_object() && result.contains("structuredContent"); }
  bool answered() const { return structured() && !result.value("isError", false); }
  // The blocks made again from the structured result, as the listing's cut makes them, with the notes.
  void make_blocks() {
    const json& structured = result["structuredContent"];
    json content = to_content(tool->wraps_result ? structured["result"] : structured);
    for (const std::string& note : notes) content.push_back(text_block(note));
    result["content"] = std::move(content);
  }
  // The text of the reply with the blocks make_blocks() makes, and then `own`, when it is within the bound; nothing
  // past it. Blocks that are the answer's own text are written from the answer, not built as JSON first.
  std::optional<std::string> within_bound_with_blocks(json own) {
    const json& structured = result["structuredContent"];
    const json& shown = tool->wraps_result ? structured["result"] : structured;
    std::size_t size = 0;
    const bool one = one_block(shown);
    if (!one && !one_block_each(shown)) {
      make_blocks();
      for (json& block : own) result["content"].push_back(std::move(block));
      return json_text_within(reply, bound, size);
    }
    result["content"] = json::array();
    for (const std::string& note : notes) result["content"].push_back(text_block(note));
    for (json& block : own) result["content"].push_back(std::move(block));
    return json_text_with_blocks_within(reply, result["content"], shown, bound, size, one);
  }
  // The reply made a cut one: `structured` as its structured result, its blocks those of the tool's answer in it
  // (`answer_only`, as make_blocks() shows it) or of all of it, then the notes of the cuts before and the cut's own
  // `note`. Its text. A list of items that make a block each has the blocks written from the items with the text,
  // not built as JSON (a listing cut to 4 MiB holds thousands).
  std::string cut_to(json structured, const std::string& note, bool answer_only) {
    result = json::object();
    // Growing member by member would copy the structured result.
    result.get_ref<json::object_t&>().reserve(3);
    result["content"] = json::array();
    result["structuredContent"] = std::move(structured);
    result["isError"] = false;
    const json& all = result["structuredContent"];
    const json& shown = answer_only && tool->wraps_result ? all["result"] : all;
    json& content = result["content"];
    for (const std::string& earlier : notes) content.push_back(text_block(earlier));
    content.push_back(text_block(note));
    if (one_block_each(shown)) return json_text_with_blocks(reply, content, shown);
    json blocks = to_content(shown);
    for (json& block : content) blocks.push_back(std::move(block));
    content = std::move(blocks);
    return json_text(reply);
  }
  // The reply made a refusal saying `why`. Its text.
  std::string refused(const std::string& why) {
    result = {{"content", json::array({text_block("Error executing tool " + cut_text(name, kEchoedName) + ": " + why)})},
              {"isError", true}};
    return json_text(reply);
  }
  // The refusal of a reply that nothing cut brings within the bound.
  std::string too_long() {
    return refused("its reply would be " + mib(whole) + ", past the " + limit +
                   ", which a client may refuse to read. Ask for less of it at a time.");
  }
};

// A cut's record in a structured result: how many items the answer holds, how many the reply shows, and why.
json truncated(std::size_t count, std::size_t returned, const std::string& note) {
  return {{"count", count}, {"returned", returned}, {"note", note}};
}

// The first stage: a reply repeating long texts the call gave (a name, a list of them) has each repeat cut to its first
// characters: the caller has the rest, and a call that made its change still says what it made. The reply's text when
// that brings it within the bound.
std::optional<std::string> cut_given(Cutting& c, std::vector<std::string> texts) {
  if (!c.result.is_object()) return std::nullopt;
  const Given given(std::move(texts));
  const bool structured = c.structured();
  std::size_t cuts = 0;
  if (structured) cuts = cut_repeats(c.result["structuredContent"], given);
  else if (c.result.contains("content")) cuts = cut_repeats(c.result["content"], given);
  if (!cuts) return std::nullopt;
  c.notes.push_back("This reply repeats texts the call gave " + std::to_string(cuts) + (cuts == 1 ? " time" : " times") +
                    ", each cut here after its first " + std::to_string(kEchoKept) + " bytes: whole, the reply would be " +
                    mib(c.whole) + ", past the " + c.limit + ".");
  if (structured) c.make_blocks();
  else c.result["content"].push_back(text_block(c.notes.back()));
  std::size_t size = 0;
  return json_text_within(c.reply, c.bound, size);
}

// The second stage: a reply past the bound for long parts of its own (a mission's briefing of megabytes, say, which
// every reply naming it repeats, or a value of megabytes it echoes) has its longest ones cut, as few as make it fit,
// each marked where it is cut: the call still answers, and one that made its change (opened a session, wrote a value)
// still says what it made. A value is cut as its JSON text. When every long part is cut and the reply is still past
// the bound, the values holding them may now be the long ones: they are cut in turn. The reply's text when that brings
// it within the bound; otherwise every long part stays cut, and a note says so.
std::optional<std::string> cut_long_parts(Cutting& c) {
  if (!c.answered()) return std::nullopt;
  // Each excerpt is of what the tool answered, also where a part that a round before cut lies in it: the answer is
  // put together again (the reply with the parts cut before put back) only for a round after the first.
  std::optional<json> answered;
  std::vector<std::pair<std::string, json>> cut_before;  // the parts a round cut, as answered, by their JSON pointers
  // The cuts the rounds before made that the reply still shows, by their JSON pointers, each marked whether it cut a
  // value.
  std::map<std::string, bool> earlier;
  auto counted = [](std::size_t texts, std::size_t values) {
    auto of = [](std::size_t n, const char* one) { return std::to_string(n) + " " + one + (n == 1 ? "" : "s"); };
    return values == 0 ? of(texts, "text") : texts == 0 ? of(values, "value") : of(texts, "text") + " and " + of(values, "value");
  };
  auto cut_note = [&](const std::map<std::string, bool>& cuts) {
    std::size_t texts = 0, values = 0;
    for (const auto& [where, value] : cuts) ++(value ? values : texts);
    return "This reply holds " + counted(texts, values) + " too long to repeat whole, each cut here after its first " +
           std::to_string(kEchoKept) + " bytes" + (values ? ", a value as its JSON text" : "") +
           ": whole, the reply would be " + mib(c.whole) + ", past the " + c.limit + ".";
  };
  for (;;) {
    std::vector<LongPart> held = long_parts_of(c.result["structuredContent"], c.tool->result_type.get(), c.tool->wraps_result);
    if (held.empty()) break;
    if (!cut_before.empty()) {
      answered = c.result["structuredContent"];
      for (auto& [where, part] : cut_before) answered->at(json::json_pointer(where)) = std::move(part);
      cut_before.clear();
    }
    // Each part's excerpt; the parts are disjoint, so each is swapped with its excerpt and back, not copied.
    std::vector<json> excerpts;
    for (const LongPart& p : held) {
      const json& whole_part = answered ? answered->at(json::json_pointer(p.where)) : *p.at;
      excerpts.push_back(cut_text(p.value ? json_text(whole_part) : whole_part.get_ref<const std::string&>(), kEchoKept));
    }
    // The reply with the `count` longest parts cut, and the cuts it shows; the cuts are undone unless `kept`.
    auto with_cut = [&](std::size_t count, bool kept) {
      std::map<std::string, bool> shown = earlier;
      for (std::size_t i = 0; i < count; ++i) {
        std::swap(*held[i].at, excerpts[i]);
        // The cuts inside it are gone with it.
        for (auto it = shown.lower_bound(held[i].where + "/"); it != shown.end() && it->first.rfind(held[i].where + "/", 0) == 0;)
          it = shown.erase(it);
        shown[held[i].where] = held[i].value;
      }
      // Only a text that fits is kept.
      std::optional<std::string> text = c.within_bound_with_blocks(json::array({text_block(cut_note(shown))}));
      if (!kept)
        for (std::size_t i = 0; i < count; ++i) std::swap(*held[i].at, excerpts[i]);
      return std::pair(std::move(text), std::move(shown));
    };
    auto [best, shown] = with_cut(held.size(), false);
    if (best) {
      // The fewest that fit: the shortest prefix of the longest parts whose cut brings the reply within the bound.
      std::size_t lo = 1, hi = held.size();
      while (lo < hi) {
        const std::size_t mid = lo + (hi - lo) / 2;
        auto attempt = with_cut(mid, false);
        if (attempt.first) {
          hi = mid;
          best = std::move(attempt.first);
        } else {
          lo = mid + 1;
        }
      }
      with_cut(lo, true);
      return std::move(*best);
    }
    with_cut(held.size(), true);
    if (!answered)
      for (std::size_t i = 0; i < held.size(); ++i) cut_before.emplace_back(held[i].where, std::move(excerpts[i]));
    earlier = std::move(shown);
  }
  // Still past it with every long part cut: they stay cut, and the listing is cut as well.
  if (!earlier.empty()) c.notes.push_back(cut_note(earlier));
  return std::nullopt;
}

// The third stage: a result of any shape that is a table or list of many small entries (a read of a zone's thousands
// of properties) is shown as the JSON text of its first entries, as many as fit, marked where the rest is cut: a text
// that is no JSON, so that no write given it back takes it for the value. Its text block is the structured answer's
// JSON, as every other reply's is. The reply's text, or the refusal when not even none of its entries fit; nothing for
// a reply of another shape.
std::optional<std::string> cut_entries(Cutting& c) {
  if (!c.answered() || !c.tool->wraps_result) return std::nullopt;
  json& answered = c.result["structuredContent"]["result"];
  const TypeDesc* declared = matching(c.tool->result_type.get(), answered);
  if (!answered.is_structured() || answered.size() <= 1 || (declared && declared->kind != TypeKind::Any))
    return std::nullopt;
  const char open = answered.is_object() ? '{' : '[';
  std::vector<std::string> entries;
  entries.reserve(answered.size());
  if (answered.is_object())
    for (auto it = answered.begin(); it != answered.end(); ++it)
      entries.push_back(json_text(json(it.key())) + ":" + json_text(it.value()));
  else
    for (const json& item : answered) entries.push_back(json_text(item));
  const std::size_t count = entries.size();
  auto written = [&](std::size_t shown) {
    std::string excerpt(1, open);
    for (std::size_t i = 0; i < shown; ++i) {
      if (i) excerpt += ',';
      excerpt += entries[i];
    }
    excerpt += "... (cut here: " + std::to_string(count - shown) + " more entries)";
    const std::string note = c.name + " answers a value of " + std::to_string(count) + " entries, and only the first " +
                             std::to_string(shown) + " fit in the " + c.limit +
                             ": they are shown as their JSON text, marked where it is cut, which is not the value "
                             "and is no value to write back. Ask for less of it at a time.";
    json structured = json::object();
    structured["result"] = std::move(excerpt);
    structured["truncated"] = truncated(count, shown, note);
    return c.cut_to(std::move(structured), note, false);
  };
  // The most entries that fit, short of the whole value.
  if (auto fits = most_that_fit(count - 1, c.bound, written, c.whole)) return *fits;
  return c.too_long();
}

// The filters the tool takes, how to ask for fewer: "detail or slope_threshold_deg"; empty for none.
std::string narrowing(const Tool& tool) {
  std::vector<std::string> filters;
  if (tool.arg_model)
    for (const Field& f : tool.arg_model->fields)
      if (f.default_value && f.name != "session_id") filters.push_back(f.name);
  std::string narrow;
  for (std::size_t i = 0; i < filters.size(); ++i)
    narrow += (i == 0 ? "" : i + 1 == filters.size() ? " or " : ", ") + filters[i];
  return narrow;
}

// The end of a cut listing's note: how to list the rest.
std::string ask_for_the_rest(const std::string& narrow) {
  return narrow.empty() ? "It takes no filter, so the rest cannot be listed by it."
                        : "Narrow the request with " + narrow + " to list the rest.";
}

// The fourth stage, for a tool that names the lists of its mapping to cut (Tool::cut_lists): they are cut as one
// listing, the first items of the first list, then of the next, as many as fit, and told how many each holds. The
// reply's text, or the refusal when not even none of the items fit; nothing for another tool.
std::optional<std::string> cut_named_lists(Cutting& c) {
  if (!c.answered() || c.tool->cut_lists.empty() || c.tool->wraps_result) return std::nullopt;
  json& answer = c.result["structuredContent"];
  if (!answer.is_object()) return std::nullopt;
  // The lists this answer holds (a form of the answer may leave some out).
  std::vector<std::string> keys;
  for (const std::string& key : c.tool->cut_lists)
    if (answer.contains(key) && answer[key].is_array()) keys.push_back(key);
  if (keys.empty()) return std::nullopt;
  // The answer with its lists taken out; each reply made is lent the answer with their first items, and the next one
  // takes them back. No item is copied.
  json value = std::move(answer);
  std::vector<json::array_t> items;
  std::size_t listed = 0;
  for (const std::string& key : keys) {
    items.push_back(std::move(value[key].get_ref<json::array_t&>()));
    listed += items.back().size();
  }
  auto counted = [&](const std::vector<std::size_t>& counts) {
    std::string out;
    for (std::size_t i = 0; i < keys.size(); ++i)
      out += (i == 0 ? "" : i + 1 == keys.size() ? " and " : ", ") + std::to_string(counts[i]) + " " + keys[i];
    return out;
  };
  std::vector<std::size_t> all;
  for (const json::array_t& list : items) all.push_back(list.size());
  const std::string narrow = narrowing(*c.tool);
  bool lent = false;
  auto written = [&](std::size_t count) {
    if (lent) {
      value = std::move(c.result["structuredContent"]);
      for (std::size_t i = 0; i < keys.size(); ++i) {
        json::array_t& shown = value[keys[i]].get_ref<json::array_t&>();
        std::move(shown.begin(), shown.end(), items[i].begin());
      }
    }
    lent = true;
    std::vector<std::size_t> shown;
    std::size_t left = count;
    for (std::size_t i = 0; i < keys.size(); ++i) {
      const std::size_t n = std::min(left, items[i].size());
      value[keys[i]] = json::array_t(std::make_move_iterator(items[i].begin()), std::make_move_iterator(items[i].begin() + n));
      shown.push_back(n);
      left -= n;
    }
    const std::string note = c.name + " lists " + counted(all) + ", and only the first " + counted(shown) +
                             " fit in the " + c.limit + ". " + ask_for_the_rest(narrow);
    value["truncated"] = truncated(listed, count, note);
    return c.cut_to(std::move(value), note, true);
  };
  if (auto fits = most_that_fit(listed, c.bound, written, c.whole)) return *fits;
  return c.too_long();
}

// The fifth stage: the listing (the tool's list result, or the longest list of its mapping) cut to the most items that
// fit, told how to ask for the rest. The reply's text, or the refusal when not even none of its items fit; nothing for
// a reply holding no listing.
std::optional<std::string> cut_listing(Cutting& c) {
  if (!c.answered()) return std::nullopt;
  const Tool& tool = *c.tool;
  json& answer = tool.wraps_result ? c.result["structuredContent"]["result"] : c.result["structuredContent"];
  std::string key;  // the listing's key in a mapping; empty for a list result
  bool found = answer.is_array() && !answer.empty();
  if (answer.is_object()) {
    std::size_t longest = 0;
    for (auto it = answer.begin(); it != answer.end(); ++it) {
      if (!it->is_array() || it->empty()) continue;
      const std::size_t size = json_text(*it).size();
      if (size > longest) {
        longest = size;
        key = it.key();
        found = true;
      }
    }
  }
  if (!found) return std::nullopt;
  const std::string narrow = narrowing(tool);
  // The answer and its listing are taken out of the reply; each reply made is lent the answer with the listing's
  // first items, and the next one takes them back (the last is left as its text says). No item is copied.
  json value = std::move(answer);
  json& at = key.empty() ? value : value[key];
  json all = std::move(at);
  json::array_t& items = all.get_ref<json::array_t&>();
  const std::size_t listed = items.size();
  bool lent = false;
  const bool record = tool.result_type && tool.result_type->kind == TypeKind::Record;
  // The reply with the first `count` items of the listing.
  auto written = [&](std::size_t count) {
    if (lent) {
      json& back = c.result["structuredContent"];
      value = std::move(tool.wraps_result ? back["result"] : back);
      json::array_t& shown = (key.empty() ? value : value[key]).get_ref<json::array_t&>();
      std::move(shown.begin(), shown.end(), items.begin());
    }
    lent = true;
    (key.empty() ? value : value[key]) =
        json::array_t(std::make_move_iterator(items.begin()), std::make_move_iterator(items.begin() + count));
    const std::string note = c.name + " lists " + std::to_string(listed) + (key.empty() ? "" : " " + key) +
                             ", and only the first " + std::to_string(count) + " fit in the " + c.limit + ". " +
                             ask_for_the_rest(narrow);
    json structured;
    if (tool.wraps_result) {
      structured = json::object();
      structured.get_ref<json::object_t&>().reserve(2);  // growing member by member would copy the listing
      structured["result"] = std::move(value);
      structured["truncated"] = truncated(listed, count, note);
    } else {
      if (!record) {
        value.get_ref<json::object_t&>().reserve(value.size() + 1);  // as above
        value["truncated"] = truncated(listed, count, note);
      }
      structured = std::move(value);
    }
    return c.cut_to(std::move(structured), note, true);
  };
  // The most items that fit: the longest prefix whose reply is within the bound.
  if (auto fits = most_that_fit(listed, c.bound, written, c.whole)) return *fits;
  return c.too_long();
}

}  // namespace

Server::Asked Server::asked_of(const json& message) {
  Asked asked;
  if (!message.is_object() || message.value("method", json()) != "tools/call" || !message.contains("params"))
    return asked;
  const json& params = message["params"];
  if (!params.is_object() || !params.contains("name") || !params["name"].is_string()) return asked;
  asked.call = true;
  asked.tool = params["name"].get<std::string>();
  if (params.contains("arguments")) long_texts(params["arguments"], asked.given);
  long_texts(params["name"], asked.given);
  // The longest few: they are what makes a reply long (Given searches no more).
  std::sort(asked.given.begin(), asked.given.end(),
            [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  if (asked.given.size() > kMostGiven) asked.given.resize(kMostGiven);
  return asked;
}

std::string Server::fitted(Asked asked, json& reply, std::size_t whole, std::size_t bound) {
  const Tool* tool = table_find(asked.tool);
  // What the reply may hold: the whole bound of one reply, or what is left of a batch's answer.
  std::string limit = bound == kMaxReplyBytes ? std::to_string(kMaxReplyBytes >> 20) + " MiB a reply may hold"
                                              : mib(bound) + " left of the " + std::to_string(kMaxReplyBytes >> 20) +
                                                    " MiB a batch's answer may hold";
  Cutting cutting{reply, reply["result"], tool, std::move(asked.tool), bound, std::move(limit), whole, {}};
  if (auto fits = cut_given(cutting, std::move(asked.given))) return *fits;
  if (auto fits = cut_long_parts(cutting)) return *fits;
  if (auto fits = cut_entries(cutting)) return *fits;
  if (auto fits = cut_named_lists(cutting)) return *fits;
  if (auto fits = cut_listing(cutting)) return *fits;
  return cutting.too_long();
}

namespace {

thread_local std::vector<std::string> t_lone_surrogates;

// While one request (a line holding one message, or one message of a batch, at `place` in the line: "/3") is
// answered on this thread: the pointers of its texts that held a lone surrogate escape, relative to its tools/call
// arguments.
struct LoneSurrogates {
  explicit LoneSurrogates(const std::vector<std::string>& read, const std::string& place = "") {
    const std::string prefix = place + "/params/arguments/";
    for (const std::string& p : read)
      if (p.compare(0, prefix.size(), prefix) == 0) t_lone_surrogates.push_back(p.substr(prefix.size() - 1));
  }
  ~LoneSurrogates() { t_lone_surrogates.clear(); }
};

}  // namespace

const std::vector<std::string>& lone_surrogates_in_arguments() { return t_lone_surrogates; }

std::string Server::reply_text(const std::string& line, json& reply) {
  if (line.find_first_not_of(" \t\r\n") == std::string::npos) return "";
  ReadMessage read = read_message(line);
  return answer(read, reply);
}

std::string Server::answer(ReadMessage& read, json& reply) {
  Asked asked;
  if (!read.parsed) return json_text(error_reply(json(), kParseError, "Parse error"));
  json& message = read.message;
  // The message itself goes into its answer: what its errors repeat of it is taken first.
  const json id = readable_id(message);
  if (read.refusal) {
    reply = error_reply(id, kInvalidRequest, "Invalid Request: " + *read.refusal);
  } else if (message.is_array() && !message.empty()) {
    return batch_text(read, reply);
  } else if (message.is_object()) {
    // A listing's reply is written with its list written from the tool table itself, not from a copy of it, and
    // a call's blocks that are its result's items are written from the items, not built as JSON first.
    struct ByText {
      bool& on;
      explicit ByText(bool& flag) : on(flag) { on = true; }
      ~ByText() { on = false; }
    };
    listing_wanted_ = false;
    blocks_wanted_ = false;
    {
      ByText by_text(listing_by_text_), blocks(blocks_by_text_);
      const LoneSurrogates lone(read.lone_surrogates);
      asked = asked_of(message);
      reply = handle_guarded(std::move(message));
    }
    if (blocks_wanted_) {
      blocks_wanted_ = false;
      // A call's reply whose blocks are its structured result's items: written with them.
      const json* blocks = nullptr;
      const json* items = nullptr;
      if (reply.is_object() && reply.contains("result")) {
        const json& result = reply["result"];
        if (result.contains("content") && result.contains("structuredContent")) {
          blocks = &result["content"];
          const json& structured = result["structuredContent"];
          if (structured.is_object() && structured.contains("result")) items = &structured["result"];
        }
      }
      if (!blocks || !items || !blocks->is_array() || !blocks->empty() || !(items->is_array() || one_block(*items)))
        return error_reply(id, kInternalError,
                           "Internal error: the call's reply does not hold its result where its blocks are made")
            .dump();
      const bool one = !items->is_array();
      return written_within(std::move(asked), reply, kMaxReplyBytes, [&](std::size_t bound, std::size_t& size) {
        return json_text_with_blocks_within(reply, *blocks, *items, bound, size, one);
      });
    }
    if (listing_wanted_) {
      listing_wanted_ = false;
      std::string text = json_text(reply);
      constexpr std::string_view kEmptyList = "[]}}";
      try {
        if (text.size() < kEmptyList.size() ||
            text.compare(text.size() - kEmptyList.size(), kEmptyList.size(), kEmptyList) != 0)
          throw std::logic_error("the listing's reply does not end with its list");
        text.replace(text.size() - kEmptyList.size(), 2, listing_text());
      } catch (const std::exception& e) {
        return error_reply(id, kInternalError, std::string("Internal error: ") + e.what()).dump();
      }
      return text;
    }
  } else {
    reply = handle_guarded(std::move(message));
  }
  if (reply.is_null() || (reply.is_array() && reply.empty())) return "";
  return written_within(std::move(asked), reply, kMaxReplyBytes,
                        [&](std::size_t bound, std::size_t& size) { return json_text_within(reply, bound, size); });
}

namespace {

// A JSON text or whole number at `at` in `text` (a text without escapes), read into `out`; the place after it, or
// npos.
std::size_t scalar_at(std::string_view text, std::size_t at, json& out) {
  if (at < text.size() && text[at] == '"') {
    const std::size_t end = text.find_first_of("\"\\", at + 1);
    if (end == std::string_view::npos || text[end] != '"') return std::string_view::npos;
    out = std::string(text.substr(at + 1, end - at - 1));
    return end + 1;
  }
  std::size_t end = at;
  if (end < text.size() && text[end] == '-') ++end;
  while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
  if (end == at || text.substr(at, end - at) == "-" || end - at > 18) return std::string_view::npos;
  out = std::stoll(std::string(text.substr(at, end - at)));
  return end;
}

// The id of a message read only at its two ends: a member "id" among the plain members that open the object
// (texts, numbers, true, false, null, before any list or object), or the member that closes it. Null otherwise.
json id_at_the_ends(std::string_view head, std::string_view tail) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  auto skip = [&](std::string_view t, std::size_t at) {
    while (at < t.size() && blank(t[at])) ++at;
    return at;
  };
  std::size_t at = skip(head, 0);
  if (at < head.size() && head[at] == '{') {
    for (at = skip(head, at + 1); at < head.size();) {
      json key;
      at = scalar_at(head, at, key);
      if (at == std::string_view::npos || !key.is_string()) break;
      at = skip(head, at);
      if (at >= head.size() || head[at] != ':') break;
      at = skip(head, at + 1);
      json value;
      std::size_t end = scalar_at(head, at, value);
      if (end == std::string_view::npos) {
        for (std::string_view word : {"true", "false", "null"})
          if (head.substr(at, word.size()) == word) end = at + word.size();
        if (end == std::string_view::npos) break;
      }
      if (key == "id") return value;
      at = skip(head, end);
      if (at >= head.size() || head[at] != ',') break;
      at = skip(head, at + 1);
    }
  }
  // The closing member: "id": value } at the very end.
  std::size_t end = tail.size();
  while (end > 0 && blank(tail[end - 1])) --end;
  if (end == 0 || tail[end - 1] != '}') return json();
  --end;
  while (end > 0 && blank(tail[end - 1])) --end;
  std::size_t from = end;
  if (from > 0 && tail[from - 1] == '"') {
    if (end < 2) return json();
    from = tail.rfind('"', end - 2);
    if (from == std::string_view::npos) return json();
  } else {
    while (from > 0 && ((tail[from - 1] >= '0' && tail[from - 1] <= '9') || tail[from - 1] == '-')) --from;
  }
  json value;
  if (from == end || scalar_at(tail, from, value) != end) return json();
  std::size_t before = from;
  while (before > 0 && blank(tail[before - 1])) --before;
  if (before == 0 || tail[before - 1] != ':') return json();
  --before;
  while (before > 0 && blank(tail[before - 1])) --before;
  if (before < 4 || tail.substr(before - 4, 4) != "\"id\"") return json();
  before -= 4;
  while (before > 0 && blank(tail[before - 1])) --before;
  if (before == 0 || (tail[before - 1] != ',' && tail[before - 1] != '{')) return json();
  return value;
}

// Room kept in a batch's answer for each later request, should it be answered with a short error: the error's
// words, and the request's id.
constexpr std::size_t kShortReplyRoom = 512;
// A batch's item is run only while its answer has this much left, so that a call's reply is never left with
// less room than it needs once its change is made.
constexpr std::size_t kBatchItemRoom = std::size_t{256} << 10;

}  // namespace

std::optional<std::string> Server::batch_refusal() const {
  // Batches were dropped from MCP in its protocol of 2025-06-18 and are no part of any later one.
  if (protocol_version_.empty() || protocol_version_ < "2025-06-18") return std::nullopt;
  return "Invalid Request: MCP protocol " + protocol_version_ +
         " has no batches; send each message on a line of its own. None of the batch's messages was read.";
}

std::string Server::batch_text(ReadMessage& read, json& reply) {
  json& batch = read.message;
  if (auto refused = batch_refusal()) {
    reply = error_reply(json(), kInvalidRequest, *refused);
    return json_text(reply);
  }
  // room[i]: what the requests after item i keep.
  std::vector<std::size_t> room(batch.size() + 1, 0);
  for (std::size_t i = batch.size(); i-- > 0;)
    room[i] = room[i + 1] + (batch[i].is_object() && batch[i].contains("id")
                                 ? kShortReplyRoom + json_text(readable_id(batch[i])).size()
                                 : 0);
  reply = json::array();
  std::string out = "[";
  for (std::size_t i = 0; i < batch.size(); ++i) {
    json& item = batch[i];
    const json id = readable_id(item);
    Asked asked;
    const std::size_t used = out.size() + 2 + room[i + 1];  // a comma, the closing bracket, the later requests
    const std::size_t left = used < kMaxReplyBytes ? kMaxReplyBytes - used : 0;
    json r;
    if (auto refused = read.item_refusals.find(i); refused != read.item_refusals.end()) {
      r = error_reply(readable_id(item), kInvalidRequest, "Invalid Request: " + refused->second);
    } else if (left < kBatchItemRoom) {
      if (item.is_object() && item.contains("id"))
        r = error_reply(readable_id(item), kInvalidRequest,
                        "Invalid Request: the batch's answer has " + mib(left) + " left of the " +
                            std::to_string(kMaxReplyBytes >> 20) +
                            " MiB it may hold, so this message was not run; send it again on its own.");
    } else if (item.is_array()) {
      r = error_reply(json(), kInvalidRequest, "Invalid Request");  // a batch holds no batch
    } else {
      const LoneSurrogates lone(read.lone_surrogates, "/" + std::to_string(i));
      asked = asked_of(item);
      r = handle_guarded(std::move(item));
    }
    if (r.is_null()) continue;
    std::string text = written_within(std::move(asked), r, left, [&](std::size_t bound, std::size_t& size) {
      return json_text_within(r, bound, size);
    });
    if (text.size() > left) {
      r = error_reply(id, kInternalError,
                      "Internal error: the reply would be " + mib(text.size()) + ", past the " + mib(left) +
                          " left of the " + std::to_string(kMaxReplyBytes >> 20) +
                          " MiB a batch's answer may hold; send this message on its own.");
      text = json_text(r);
    }
    if (out.size() > 1) out += ',';
    out += text;
    reply.push_back(std::move(r));
  }
  if (reply.empty()) return "";
  return out + "]";
}

std::string Server::dropped_line_text(const Transport::Dropped& dropped) {
  return json_text(error_reply(id_at_the_ends(dropped.head, dropped.tail), kInvalidRequest,
                               "Invalid Request: the message is " + mib(dropped.bytes) + " long, past the " +
                                   std::to_string(kMaxRequestBytes >> 20) +
                                   " MiB a message may be, so it was not read. Send less in one message."));
}

json Server::handle_guarded(json message) {
  const json id = readable_id(message);
  try {
    return handle(std::move(message));
  } catch (const std::exception& e) {
    return error_reply(id, kInternalError, std::string("Internal error: ") + e.what());
  }
}

void Server::serve(Transport& transport) { Dispatcher(*this, transport).run(); }

}  // namespace mcp
