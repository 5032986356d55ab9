// Readers of the Mission Editor's Lua source: comment removal, one value at a position, integer enums, call arguments.
#include "wendral/install/dcs_task_filter_lua.h"

#include <charconv>
#include <cstdint>
#include <vector>

#include "kestrix/utf8.h"
#include "wendral/text/regex.h"

namespace wendral::dcs_task_filter {
namespace {

// ASCII only and independent of the locale: a byte of 0x80 or above is no word character, so a
// word ends before a multi-byte UTF-8 letter.
bool is_word(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  return (u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || u == '_';
}
bool is_alpha_(char c) { return is_word(c) && !(c >= '0' && c <= '9'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The length of a long bracket "[" "="* "[" (prefix "--" for a comment) opening at p, seen through
// a window of 16 characters, and its level; nothing when there is none.
std::optional<std::pair<std::size_t, std::size_t>> long_opener(std::string_view s, std::size_t p, std::size_t lead) {
  // The window counts the lead too, so at most 14 equals signs fit between the brackets of a
  // string and 12 in a comment; a longer opener is not recognised.
  std::size_t window_end = std::min(s.size(), p + 16);
  std::size_t j = p + lead;
  if (j >= window_end || s[j] != '[') return std::nullopt;
  ++j;
  std::size_t level = 0;
  while (j < window_end && s[j] == '=') ++j, ++level;
  if (j >= window_end || s[j] != '[') return std::nullopt;
  // The length is measured from p and includes the lead: "--[==[" gives 6 and level 2, so p plus
  // the length is the first byte of the contents.
  return std::make_pair(j + 1 - p, level);
}

// One past the closing bracket "]" "="*level "]" at or after from, or s.size().
std::size_t long_close(std::string_view s, std::size_t from, std::size_t level) {
  // The level must match exactly, so "]]" inside a "[==[" bracket does not end it.
  std::string closer = "]" + std::string(level, '=') + "]";
  std::size_t at = s.find(closer, from);
  return at == std::string_view::npos ? s.size() : at + closer.size();
}

}  // namespace

std::string utf8_replace(std::string_view bytes) { return kestrix::utf8_with_replacements(bytes); }

// One pass that copies quoted strings and long bracket strings whole, before it looks for "--", so
// that dashes inside a string are not taken for a comment.
std::string strip_lua_comments(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  std::size_t i = 0, n = s.size();
  while (i < n) {
    char c = s[i];
    if (c == '"' || c == '\'') {
      std::size_t j = i + 1;
      while (j < n && s[j] != c && s[j] != '\n') j += (s[j] == '\\') ? 2 : 1;
      // The skip of two can carry j past the end, hence the clamp; the added one takes in the
      // closing quote or the line feed.
      j = std::min(j + 1, n);
      out.append(s.substr(i, j - i));
      i = j;
      continue;
    }
    if (c == '[') {
      if (auto op = long_opener(s, i, 0)) {
        std::size_t end = long_close(s, i + op->first, op->second);
        out.append(s.substr(i, end - i));
        i = end;
        continue;
      }
    }
    if (c == '-' && i + 1 < n && s[i + 1] == '-') {
      std::size_t end;
      if (auto op = long_opener(s, i, 2)) {
        end = long_close(s, i + op->first, op->second);
        // Keeping the line feeds leaves the code after a block comment on its original line
        // number, which matters for errors reported by line.
        for (std::size_t k = i; k < end; ++k) {
          if (s[k] == '\n') out += '\n';
        }
      } else {
        // The end is the line feed itself, not one past it, so the next turn of the loop copies it
        // as an ordinary character.
        end = s.find('\n', i);
        if (end == std::string_view::npos) end = n;
      }
      i = end;
      continue;
    }
    out += c;
    ++i;
  }
  return out;
}

std::size_t brace_span_end(std::string_view text, std::size_t open) {
  auto close = brace_close(text, open);
  return close ? *close + 1 : text.size();
}

// Expects text[open] to be the opening brace, which brings depth to 1. In "{a={1},b}" depth runs
// 1, 2, 1, 0 and the result is 8; brace_span_end gives 9.
std::optional<std::size_t> brace_close(std::string_view text, std::size_t open) {
  long depth = 0;
  for (std::size_t k = open; k < text.size(); ++k) {
    if (text[k] == '{') ++depth;
    else if (text[k] == '}' && --depth == 0) return k;
  }
  return std::nullopt;
}

// Markers are ordinary JSON objects, so they can sit anywhere in a value that was read until a
// caller resolves them.
Json enum_marker(std::string_view table, std::string_view member) {
  Json j = Json::object();
  j["__enum__"] = std::string(table);
  j["name"] = std::string(member);
  return j;
}

Json ref_marker(std::string_view word) {
  Json j = Json::object();
  j["__ref__"] = std::string(word);
  return j;
}

std::optional<std::pair<std::string, std::string>> as_enum_marker(const Json& v) {
  // The key checks must come before the lookups below, because indexing a const object with an
  // absent key is undefined in this JSON library.
  if (!v.is_object() || v.size() != 2 || !v.contains("__enum__") || !v.contains("name")) return std::nullopt;
  const Json& t = v["__enum__"];
  const Json& m = v["name"];
  if (!t.is_string() || !m.is_string()) return std::nullopt;
  return std::make_pair(t.get<std::string>(), m.get<std::string>());
}

std::optional<std::string> as_ref_marker(const Json& v) {
  if (!v.is_object() || v.size() != 1 || !v.contains("__ref__") || !v["__ref__"].is_string()) return std::nullopt;
  return v["__ref__"].get<std::string>();
}

namespace {

Json number_of(std::string_view digits, bool real) {
  if (!real) {
    std::int64_t v = 0;
    auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
    // Both tests are needed: ec reports overflow, and ptr shows whether all the digits were used.
    if (ec == std::errc() && ptr == digits.data() + digits.size()) return v;
  }
  // A real, or an integer too wide for 64 bits.
  try {
    // 9223372036854775808, one above the 64-bit maximum, ends up here and becomes a real; digits
    // beyond the range of a double give null.
    return std::stod(std::string(digits));
  } catch (const std::exception&) {
    return nullptr;
  }
}

// A scalar value (or nothing for an opening brace, which the caller handles) at i.
Json read_scalar(std::string_view text, std::size_t& i) {
  // Needs i inside the text. Each path that returns moves i forward by at least one byte, which
  // keeps the loop in lua_value from stalling.
  std::size_t n = text.size();
  char c = text[i];
  if (c == '"' || c == '\'') {
    std::size_t j = i + 1;
    while (j < n && text[j] != c) j += (text[j] == '\\') ? 2 : 1;
    if (j >= n) throw LuaReadError("unterminated string", text.data() + i);
    Json v = std::string(text.substr(i + 1, j - i - 1));
    i = j + 1;
    return v;
  }
  if (is_alpha_(c)) {
    std::size_t j = i;
    while (j < n && is_word(text[j])) ++j;
    std::string_view word = text.substr(i, j - i);
    if (word == "true" || word == "false" || word == "nil") {
      i = j;
      if (word == "nil") return nullptr;
      return word == "true";
    }
    // A dotted pair of words.
    if (j + 1 < n && text[j] == '.' && is_word(text[j + 1])) {
      std::size_t k = j + 1;
      while (k < n && is_word(text[k])) ++k;
      Json v = enum_marker(word, text.substr(j + 1, k - j - 1));
      i = k;
      return v;
    }
    // A bare word may name a table defined elsewhere in the source, so it is kept as a marker for
    // the caller to look up.
    i = j;
    return ref_marker(word);
  }
  std::size_t j = i;
  // A minus counts only when a digit follows; otherwise i is still on it, and it is skipped below
  // as one unreadable character.
  if (c == '-') ++j;
  if (j < n && is_digit(text[j])) {
    while (j < n && is_digit(text[j])) ++j;
    bool real = false;
    if (j < n && text[j] == '.') {
      real = true;
      ++j;
      while (j < n && is_digit(text[j])) ++j;
    }
    Json v = number_of(text.substr(i, j - i), real);
    i = j;
    return v;
  }
  // One unreadable character (all of its UTF-8 bytes).
  ++i;
  while (i < n && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
  return nullptr;
}

// A table still being read. Entries without a name go to list and named ones to map; which of the
// two becomes the result is decided when the table closes.
struct Frame {
  Json list = Json::array();
  Json map = Json::object();
  // Set from the moment a name is read until its value arrives.
  std::optional<std::string> key;
};

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// "\s*=\s*" at j: the position after it, or nothing.
std::optional<std::size_t> equals_at(std::string_view t, std::size_t j) {
  while (j < t.size() && is_space(t[j])) ++j;
  if (j >= t.size() || t[j] != '=') return std::nullopt;
  ++j;
  while (j < t.size() && is_space(t[j])) ++j;
  return j;
}

// "[digits] =" at i: the position after it, or nothing.
std::optional<std::size_t> positional_key(std::string_view t, std::size_t i) {
  // The number is checked but not returned, so entries keep their written order: [3] = "a", [1] =
  // "b" reads as ["a", "b"].
  std::size_t j = i;
  if (j >= t.size() || t[j] != '[') return std::nullopt;
  ++j;
  std::size_t digits = j;
  while (j < t.size() && is_digit(t[j])) ++j;
  if (j == digits || j >= t.size() || t[j] != ']') return std::nullopt;
  return equals_at(t, j + 1);
}

// name =, ['name'] =, ["name"] = (and the unbalanced forms) at i: the name and the position after.
std::optional<std::pair<std::string_view, std::size_t>> named_key(std::string_view t, std::size_t i) {
  std::size_t j = i, n = t.size();
  if (j < n && t[j] == '[') ++j;
  if (j < n && (t[j] == '\'' || t[j] == '"')) ++j;
  if (j >= n || !is_alpha_(t[j])) return std::nullopt;
  std::size_t start = j;
  while (j < n && is_word(t[j])) ++j;
  std::string_view name = t.substr(start, j - start);
  if (j < n && (t[j] == '\'' || t[j] == '"')) ++j;
  if (j < n && t[j] == ']') ++j;
  // The equals sign is what tells a key from a value: a bare word followed by a comma gets this
  // far and is refused, then read as a list entry.
  auto end = equals_at(t, j);
  if (!end) return std::nullopt;
  return std::make_pair(name, *end);
}

}  // namespace

std::pair<Json, std::size_t> lua_value(std::string_view text, std::size_t i) {
  std::vector<Frame> stack;
  const std::size_t n = text.size();
  auto skip_blanks = [&] {
    while (i < n && is_blank(text[i])) ++i;
  };
  for (;;) {
    // Read one value at i.
    skip_blanks();
    // Stays null when the text has ended, so a key with nothing after it gets a null value.
    Json v;
    if (i < n && text[i] == '{') {
      stack.emplace_back();
      ++i;
    } else {
      if (i < n) v = read_scalar(text, i);
      // Deliver the value to the table being read.
      if (stack.empty()) return {std::move(v), i};
      Frame& f = stack.back();
      if (f.key) f.map[*f.key] = std::move(v);
      else f.list.push_back(std::move(v));
      f.key.reset();
    }
    // Inside the innermost table: skip separators, close tables that end here, then find the
    // next entry's key.
    for (;;) {
      Frame& f = stack.back();
      while (i < n && (is_blank(text[i]) || text[i] == ',')) ++i;
      if (i >= n || text[i] == '}') {
        // One named entry makes the whole table a map and drops the unnamed ones: {1, a = 2} reads
        // as {"a": 2}. An empty table reads as an empty list. The contents are moved out before
        // pop_back destroys the frame f refers to.
        Json t = f.map.empty() ? std::move(f.list) : std::move(f.map);
        stack.pop_back();
        ++i;
        if (stack.empty()) return {std::move(t), i};
        Frame& parent = stack.back();
        if (parent.key) parent.map[*parent.key] = std::move(t);
        else parent.list.push_back(std::move(t));
        parent.key.reset();
        // The parent may end at the same place, so "}}}" closes three tables in turn; at the end
        // of the text this closes all that are still open.
        continue;
      }
      if (auto end = positional_key(text, i)) {
        i = *end;
      } else if (auto k = named_key(text, i)) {
        f.key = std::string(k->first);
        i = k->second;
      }
      break;
    }
  }
}

Json lua_enum(std::string_view text, std::string_view name) {
  Json out = Json::object();
  // The body ends at the first closing brace that starts a line, so indented inner braces do not
  // cut it short. The name goes into the pattern unescaped.
  Regex block("^local " + std::string(name) + R"(\s*=\s*\{(.*?)^\})", Regex::Options{false, true, true});
  auto m = block.find(text);
  if (!m) return out;
  std::string_view body = *m->group(text, 1);
  static const Regex pair(R"((\w+)\s*=\s*(-?\d+))");
  for (const auto& p : pair.find_all(body)) {
    Json num = number_of(*p.group(body, 2), false);
    // A number too wide for 64 bits comes back as a real and is left out. A repeated name takes
    // its last value.
    if (num.is_number_integer()) out[std::string(*p.group(body, 1))] = num;
  }
  return out;
}

std::optional<std::string_view> nth_call_arg(std::string_view chunk, std::size_t n) {
  std::size_t open = chunk.find('(');
  if (open == std::string_view::npos) return std::nullopt;
  // A comma separates arguments only when both counts are zero, so neither a nested table nor a
  // function body passed as an argument is split.
  long brackets = 0, blocks = 0;
  std::size_t start = open + 1, argno = 0, i = open + 1;
  const std::size_t size = chunk.size();
  while (i < size) {
    char c = chunk[i];
    if (c == '"' || c == '\'') {
      std::size_t j = i + 1;
      while (j < size && chunk[j] != c && chunk[j] != '\n') j += (chunk[j] == '\\') ? 2 : 1;
      i = j + 1;
      continue;
    }
    if (is_alpha_(c)) {
      std::size_t j = i;
      while (j < size && is_word(chunk[j])) ++j;
      std::string_view word = chunk.substr(i, j - i);
      // "for" and "while" are not counted because their "do" already is; counting both would leave
      // a block open after its single "end".
      if (word == "function" || word == "if" || word == "do" || word == "repeat") ++blocks;
      else if (word == "end" || word == "until") --blocks;
      i = j;
      continue;
    }
    if (c == '(' || c == '{' || c == '[') {
      ++brackets;
    } else if (c == ')' || c == '}' || c == ']') {
      if (c == ')' && brackets == 0) {
        // The slice keeps its surrounding blanks: argument 1 of "f(a, {1, 2})" is " {1, 2}". For
        // "f()" argument 0 is empty text, not nothing.
        if (argno == n) return chunk.substr(start, i - start);
        return std::nullopt;
      }
      --brackets;
    } else if (c == ',' && brackets == 0 && blocks == 0) {
      if (argno == n) return chunk.substr(start, i - start);
      ++argno;
      start = i + 1;
    }
    ++i;
  }
  return std::nullopt;
}

std::optional<Json> named_table(std::string_view text, std::string_view name) {
  std::string escaped;
  for (char c : name) {
    // ASCII punctuation is escaped so that it matches literally; bytes of 0x80 and above stay as
    // they are, since a backslash between them would break a UTF-8 character.
    if (!is_word(c) && static_cast<unsigned char>(c) < 0x80) escaped += '\\';
    escaped += c;
  }
  Regex re("^local\\s+" + escaped + R"(\s*=\s*\{)", Regex::Options{false, true, false});
  auto m = re.find(text);
  if (!m) return std::nullopt;
  // The match ends just after the brace, so one back is where lua_value must start. An
  // unterminated string inside the table throws from here.
  return lua_value(text, m->end - 1).first;
}

}  // namespace wendral::dcs_task_filter
