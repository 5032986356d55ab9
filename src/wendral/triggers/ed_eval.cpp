// The evaluator of the editor's trigger vocabulary files: a hand-written tokeniser and reader.
#include "wendral/triggers/ed_eval.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <charconv>
#include <cmath>
#include <deque>
#include <limits>
#include <stdexcept>

#include "wendral/text/pyfmt.h"

namespace wendral::ed_triggers {

namespace {

// How deeply tables and calls may nest; the editor's files nest a handful of levels.
constexpr int MAX_DEPTH = 200;

[[noreturn]] void unexpected(std::string_view text) {
  throw DefinitionsUnavailable("unexpected " + pyfmt::repr(text) + " in ED's trigger definitions");
}

UChar32 code_point_at(std::string_view s, std::size_t at, std::size_t& next) {
  UChar32 c;
  std::size_t i = at;
  U8_NEXT(s.data(), i, s.size(), c);
  next = i;
  return c;
}

// U8_NEXT yields a negative value for malformed bytes, hence the c >= 0 here and in is_digit. The
// controls 0x1c to 0x1f count as space on top of the Unicode property.
bool is_space(UChar32 c) { return c >= 0 && (u_isUWhiteSpace(c) || (c >= 0x1c && c <= 0x1f)); }
bool is_digit(UChar32 c) { return c >= 0 && u_charType(c) == U_DECIMAL_DIGIT_NUMBER; }
bool is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool is_ascii_alnum(char c) { return is_ascii_letter(c) || (c >= '0' && c <= '9'); }
bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// The length of a run of decimal digits starting at `at` (Unicode digits included), in bytes.
std::size_t digit_run(std::string_view s, std::size_t at) {
  std::size_t i = at;
  while (i < s.size()) {
    std::size_t next;
    if (!is_digit(code_point_at(s, i, next))) break;
    i = next;
  }
  return i - at;
}

// The end of a long bracket opened at `at` (`[`, `=`*, `[`), or npos when it is not one or never closes.
std::size_t long_bracket_end(std::string_view s, std::size_t at) {
  // The closing bracket must carry as many equals signs as the opening one: for "[==[a]]b]==]" the
  // inner "]]" is passed over and the end lies after "]==]".
  std::size_t i = at + 1;
  std::size_t eq = 0;
  while (i < s.size() && s[i] == '=') ++i, ++eq;
  if (i >= s.size() || s[i] != '[') return std::string_view::npos;
  const std::string close = "]" + std::string(eq, '=') + "]";
  const std::size_t found = s.find(close, i + 1);
  return found == std::string_view::npos ? found : found + close.size();
}

// Reads tokens one at a time, as the reader asks for them.
class Lexer {
 public:
  explicit Lexer(std::string_view text) : s_(text) {}

  // The next token, or the end marker.
  Tok next() {
    while (p_ < s_.size()) {
      std::size_t after;
      const UChar32 c = code_point_at(s_, p_, after);
      if (is_space(c)) {
        p_ = after;
        continue;
      }
      if (s_.compare(p_, 2, "--") == 0) {
        std::size_t end = std::string_view::npos;
        // A block comment that does not close, or a "--[" that opens no long bracket, falls back
        // to a comment running to the end of the line.
        if (p_ + 2 < s_.size() && s_[p_ + 2] == '[') end = long_bracket_end(s_, p_ + 2);
        if (end == std::string_view::npos) {
          end = s_.find('\n', p_);
          if (end == std::string_view::npos) end = s_.size();
        }
        p_ = end;
        continue;
      }
      const std::size_t start = p_;
      const char ch = s_[p_];
      if (ch == '[') {
        // On npos the bracket goes on to the operators below, which is how the "[" of a key like
        // ["id"] becomes a token of its own.
        const std::size_t end = long_bracket_end(s_, p_);
        if (end != std::string_view::npos) return emit("long", start, end);
      }
      if (ch == '"' || ch == '\'') {
        std::size_t i = p_ + 1;
        while (i < s_.size()) {
          if (s_[i] == ch) return emit("str", start, i + 1);
          if (s_[i] == '\\') {
            if (i + 1 >= s_.size()) break;
            std::size_t next;
            // Steps over the whole escaped code point, so an escaped quote does not close the
            // text. A backslash as the last byte ends the loop and the text counts as unclosed.
            code_point_at(s_, i + 1, next);
            i = next;
          } else {
            ++i;
          }
        }
        return bad(start, start + 1);
      }
      // Tested before the decimal case, which would otherwise take the 0 of 0x1F as a number and
      // leave x1F as a name.
      if (ch == '0' && p_ + 2 < s_.size() && (s_[p_ + 1] == 'x' || s_[p_ + 1] == 'X') && is_hex(s_[p_ + 2])) {
        std::size_t i = p_ + 2;
        while (i < s_.size() && is_hex(s_[i])) ++i;
        return emit("num", start, i);
      }
      const std::size_t lead = digit_run(s_, p_);
      if (lead || (ch == '.' && digit_run(s_, p_ + 1))) {
        std::size_t i = p_;
        if (lead) {
          i += lead;
          if (i < s_.size() && s_[i] == '.') ++i;
          i += digit_run(s_, i);
        } else {
          i += 1 + digit_run(s_, p_ + 1);
        }
        if (i < s_.size() && (s_[i] == 'e' || s_[i] == 'E')) {
          std::size_t j = i + 1;
          if (j < s_.size() && (s_[j] == '+' || s_[j] == '-')) ++j;
          // The exponent joins the number just when digits follow: "2e-3" is one token, while
          // "2em" gives "2" and then the name "em".
          if (const std::size_t exp = digit_run(s_, j)) i = j + exp;
        }
        return emit("num", start, i);
      }
      if (is_ascii_letter(ch)) {
        std::size_t i = p_ + 1;
        while (i < s_.size() && is_ascii_alnum(s_[i])) ++i;
        return emit("name", start, i);
      }
      // Longest first: with ".." ahead of "...", three dots would split into ".." and ".".
      for (std::string_view op : {"...", "..", "==", "~=", "<=", ">="})
        if (s_.compare(p_, op.size(), op) == 0) return emit("op", start, p_ + op.size());
      if (std::string_view("{}[]=,;()-+*/#%^<>.:").find(ch) != std::string_view::npos)
        return emit("op", start, p_ + 1);
      return bad(start, after);
    }
    return Tok{"eof", ""};
  }

 private:
  Tok emit(const char* kind, std::size_t start, std::size_t end) {
    p_ = end;
    return Tok{kind, std::string(s_.substr(start, end - start))};
  }

  // A character no token accepts: handed on as a "bad" token, refused only where it is read.
  Tok bad(std::size_t start, std::size_t end) {
    Tok t{"bad", std::string(s_.substr(start, end - start))};
    // Jumps to the end, so what follows a bad token is the end marker. The reader starts in
    // mid-file and pulls tokens on demand, so a bad character beyond the value it reads does no
    // harm.
    p_ = s_.size();
    return t;
  }

  std::string_view s_;
  std::size_t p_ = 0;
};

// Whole numbers become integers and the rest reals, so 2.0 and 2 give the same table key; same_key
// would tell an integer from a real.
EValue number_value(const std::string& text) {
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    std::uint64_t n = 0;
    bool overflow = false;
    double d = 0;
    for (std::size_t i = 2; i < text.size(); ++i) {
      const char c = text[i];
      const int digit = c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
      // The double runs alongside the integer as a stand-by for values beyond int64: 0x1F gives
      // 31, while 0x8000000000000000 is returned as a real. Setting bit 0x20 folds A-F to lower
      // case.
      d = d * 16 + digit;
      if (n > (std::numeric_limits<std::uint64_t>::max() >> 4)) overflow = true;
      n = (n << 4) | static_cast<std::uint64_t>(digit);
    }
    if (overflow || n > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return EValue(d);
    return EValue(static_cast<std::int64_t>(n));
  }
  // Unicode digits read as their ASCII values.
  std::string ascii;
  // The lexer accepts digits of other scripts, but from_chars reads ASCII alone, so they are
  // translated first.
  for (std::size_t i = 0; i < text.size();) {
    std::size_t next;
    const UChar32 c = code_point_at(text, i, next);
    if (is_digit(c)) ascii += static_cast<char>('0' + u_charDigitValue(c));
    else ascii += text.substr(i, next - i);
    i = next;
  }
  double d = 0;
  const char* first = ascii.data();
  // The insertion may move the buffer, so first has to be taken again.
  if (ascii[0] == '.') ascii.insert(ascii.begin(), '0'), first = ascii.data();
  auto [ptr, ec] = std::from_chars(first, ascii.data() + ascii.size(), d);
  // Beyond the range of a double: too large reads as infinite, too small as zero.
  if (ec == std::errc::result_out_of_range) {
    // from_chars leaves d unchanged in this case, so the exponent's sign decides: 1e400 becomes
    // infinity, 1e-400 becomes 0.0 and then integer 0.
    const std::size_t e = ascii.find_first_of("eE");
    const bool tiny = e != std::string::npos && ascii.find('-', e) != std::string::npos;
    d = tiny ? 0.0 : std::numeric_limits<double>::infinity();
  }
  // The upper bound is strict because 9223372036854775808.0 is one past the largest int64, and
  // casting it would be undefined. Infinity stays a real.
  if (std::isfinite(d) && d == std::floor(d) && d >= -9223372036854775808.0 && d < 9223372036854775808.0)
    return EValue(static_cast<std::int64_t>(d));
  return EValue(d);
}

// The text of a value that stands where a text is wanted (a flag's default).
std::string text_of(const EValue& v) {
  // No endless recursion with number_text: this calls it for numbers, and it comes back here for
  // values that are not.
  if (auto s = v.if_text()) return *s;
  if (v.is_number()) return number_text(v);
  if (auto f = v.if_fn()) return f->text_form();
  if (auto b = v.if_boolean()) return *b ? "true" : "false";
  if (v.table()) return "table";
  return "nil";
}

class Eval {
 public:
  Eval(std::string_view text, const Env& env, const Calls& calls) : lex_(text), env_(env), calls_(calls) {}

  // Looks k tokens ahead, drawing from the lexer just as far as needed. The end marker is not
  // buffered; eof_ is handed out instead, as often as asked. A returned reference dies once take
  // removes that token, so read what you need from it first.
  const Tok& peek(std::size_t k = 0) {
    while (buf_.size() <= k) {
      if (ended_) return eof_;
      buf_.push_back(lex_.next());
      if (buf_.back().kind == "eof") {
        buf_.pop_back();
        ended_ = true;
      }
    }
    return buf_[k];
  }

  Tok take() {
    peek();
    if (buf_.empty()) return eof_;
    Tok t = std::move(buf_.front());
    buf_.pop_front();
    return t;
  }

  // Compares text without the kind. That works because a quoted token keeps its quotes: the text
  // "]" in the file cannot pass for the bracket.
  void expect(std::string_view text) {
    const Tok t = take();
    if (t.text != text)
      throw DefinitionsUnavailable("expected " + pyfmt::repr(text) + ", got " + pyfmt::repr(t.text));
  }

  // Called after the word function was taken, hence depth 1. For "() if a then b() end end" the
  // depth goes 1, 2, 1, 0, and reading resumes right after the last end.
  void skip_function() {
    int depth = 1;
    while (depth > 0) {
      const Tok t = take();
      if (t.kind == "eof") throw DefinitionsUnavailable("a function without `end`");
      if (t.kind == "bad") unexpected(t.text);
      if (t.kind != "name") continue;
      if (t.text == "for" || t.text == "while") {
        // Consumes a loop's header together with its do. Left in the stream, that do would count
        // as a second block, and the loop's single end could not close both.
        while (true) {
          const Tok& n = peek();
          if (n.kind == "eof") break;
          if (n.kind == "bad") unexpected(n.text);
          const bool is_do = n.text == "do";
          take();
          if (is_do) break;
        }
        ++depth;
      } else if (t.text == "if" || t.text == "function" || t.text == "do" || t.text == "repeat") {
        ++depth;
      } else if (t.text == "end" || t.text == "until") {
        --depth;
      }
    }
  }

  // Reads one expression and stops at the first token that does not continue it; ".." is the one
  // binary operator handled. "a" .. 1 gives "a1". With an operand that is neither text nor number
  // the result is a function value "..", and later operands are still consumed so that reading
  // goes on in the right place.
  EValue value() {
    EValue left = primary();
    while (peek().kind == "op" && peek().text == "..") {
      take();
      EValue right = primary();
      const bool l_ok = left.if_text() || left.is_number();
      const bool r_ok = right.if_text() || right.is_number();
      if (l_ok && r_ok) left = EValue(text_of(left) + text_of(right));
      else left = EValue(Fn{".."});
    }
    return left;
  }

  EValue primary() {
    const Tok t = take();
    if (t.kind == "str") return EValue(_unquote(t.text));
    if (t.kind == "num") return number_value(t.text);
    if (t.kind == "op" && t.text == "-") {
      const EValue inner = primary();
      if (auto i = inner.if_integer()) {
        // The smallest int64 has no positive counterpart in that type, so its negation is returned
        // as a real.
        if (*i == std::numeric_limits<std::int64_t>::min()) return EValue(-static_cast<double>(*i));
        return EValue(-*i);
      }
      if (auto d = inner.if_real()) return EValue(-*d);
      // Minus before something unresolved is kept as an opaque function value rather than refused.
      return EValue(Fn{"-"});
    }
    if (t.kind == "op" && t.text == "{") return table();
    if (t.kind == "name") {
      if (t.text == "true") return EValue(true);
      if (t.text == "false") return EValue(false);
      if (t.text == "nil") return EValue();
      if (t.text == "function") {
        skip_function();
        return EValue(Fn{"<inline>"});
      }
      std::string name = t.text;
      // Joins dotted names, so predicates.UNIT_SELECTOR is looked up as one name. The second look
      // ahead leaves a dot with no name after it in place.
      while (peek().text == "." && peek(1).kind == "name") {
        take();
        name += "." + take().text;
      }
      if (peek().text == "(") {
        take();
        std::vector<EValue> args;
        Nest nest(*this);
        // Commas are skipped where present and not demanded. At the end of the text value()
        // throws, so an unclosed call cannot loop forever; the same holds for table().
        while (peek().text != ")") {
          args.push_back(value());
          if (peek().text == ",") take();
        }
        take();
        // A call to _ stands for its first argument, so _("ON") evaluates to "ON".
        if (name == "_") return args.empty() ? EValue(std::string()) : args.front();
        if (auto it = calls_.find(name); it != calls_.end()) return it->second(args);
        // The added "()" keeps an unknown call apart from a bare mention of the same name.
        return EValue(Fn{name + "()"});
      }
      if (auto it = env_.find(name); it != env_.end()) return it->second;
      if (name.rfind("predicates.", 0) == 0) {
        // The full dotted name had no match, so the last part is tried alone:
        // predicates.UNIT_SELECTOR finds the constant stored as UNIT_SELECTOR.
        const std::string last = name.substr(name.rfind('.') + 1);
        if (auto it = env_.find(last); it != env_.end()) return it->second;
      }
      // An unknown name is not an error. It becomes a function value with that name, from which
      // the field readers take the serialize and display names.
      return EValue(Fn{name});
    }
    // Strings in long brackets, stray operators, bad tokens and the end of the text all arrive
    // here and are refused.
    unexpected(t.text);
  }

  EValue table() {
    Nest nest(*this);
    ETableRef out = ETable::make();
    // Counts entries without a key, and just those: { "a", x = 1, "b" } stores "a" under 1 and "b"
    // under 2.
    std::int64_t position = 0;
    while (peek().text != "}") {
      if (peek().kind == "op" && peek().text == "[") {
        take();
        EValue key = value();
        expect("]");
        expect("=");
        out->set(std::move(key), value());
      } else if (peek().kind == "name" && peek(1).text == "=") {
        std::string key = take().text;
        take();
        out->set(EValue(std::move(key)), value());
      } else {
        EValue v = value();
        out->set(EValue(++position), std::move(v));
      }
      if (peek().text == "," || peek().text == ";") take();
    }
    take();
    return EValue(out);
  }

 private:
  struct Nest {
    explicit Nest(Eval& e) : e_(e) {
      // Tables and call arguments share this depth, so the limit bounds their combined nesting and
      // with it the recursion on the stack.
      if (++e_.depth_ > MAX_DEPTH) throw DefinitionsUnavailable("ED's trigger definitions nest too deeply to read");
    }
    ~Nest() { --e_.depth_; }
    Eval& e_;
  };

  Lexer lex_;
  const Env& env_;
  const Calls& calls_;
  std::deque<Tok> buf_;
  bool ended_ = false;
  int depth_ = 0;
  const Tok eof_{"eof", ""};
};

}  // namespace

// Broader than falsehood in Lua, where 0, "" and {} are true. Function values are not empty, even
// those left over from unresolved names.
bool EValue::empty() const {
  if (is_nil()) return true;
  if (auto b = if_boolean()) return !*b;
  if (auto i = if_integer()) return *i == 0;
  if (auto d = if_real()) return *d == 0;
  if (auto s = if_text()) return s->empty();
  if (auto t = table()) return t->entries.empty();
  return false;
}

bool same_key(const EValue& a, const EValue& b) {
  if (a.v.index() != b.v.index()) return false;
  // Tables match by identity, not by content, as they do in Lua.
  if (auto t = a.table()) return t == b.table();
  return a.v == b.v;
}

const EValue* ETable::find(const EValue& key) const {
  for (const auto& [k, v] : entries)
    if (same_key(k, key)) return &v;
  return nullptr;
}

void ETable::set(EValue key, EValue value) {
  // Replaces in place, so a repeated key keeps its first position. A nil value is stored like
  // others instead of removing the entry.
  for (auto& [k, v] : entries)
    if (same_key(k, key)) {
      v = std::move(value);
      return;
    }
  entries.emplace_back(std::move(key), std::move(value));
}

std::string number_text(const EValue& number) {
  if (auto i = number.if_integer()) return std::to_string(*i);
  if (auto d = number.if_real()) return pyfmt::repr(*d);
  return text_of(number);
}

// Unlike the reader, this takes in the whole text and refuses a bad token wherever it stands.
std::vector<Tok> _tokens(std::string_view text) {
  Lexer lex(text);
  std::vector<Tok> out;
  for (Tok t = lex.next(); t.kind != "eof"; t = lex.next()) {
    if (t.kind == "bad") unexpected(t.text);
    out.push_back(std::move(t));
  }
  return out;
}

std::string _unquote(std::string_view token_text) {
  std::string out;
  if (token_text.size() < 2) return out;
  // Drops the first and last byte without looking at them, so the token must still have its
  // quotes.
  const std::string_view body = token_text.substr(1, token_text.size() - 2);
  for (std::size_t i = 0; i < body.size(); ++i) {
    if (body[i] != '\\' || i + 1 >= body.size()) {
      out += body[i];
      continue;
    }
    const char c = body[++i];
    switch (c) {
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      default: out += c; break;  // \\, \", \', a line feed, and any other character lose the backslash
    }
  }
  return out;
}

// Returns the position just after the "=" of the first match. The name must open the line or
// follow local and blanks, so indented assignments are passed over. Looking for FLAG does not
// match "FLAG_VALUE = 1", since "_" is neither a blank nor "=".
std::optional<std::size_t> _find_assignment(std::string_view text, std::string_view name) {
  auto assigns_at = [&](std::size_t at) -> std::optional<std::size_t> {
    if (text.compare(at, name.size(), name) != 0) return std::nullopt;
    std::size_t i = at + name.size();
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    if (i < text.size() && text[i] == '=') return i + 1;
    return std::nullopt;
  };
  // The bound includes text.size(): after a final line feed, line equals the size, which compare
  // still accepts as a position.
  for (std::size_t line = 0; line <= text.size();) {
    if (text.compare(line, 5, "local") == 0) {
      std::size_t i = line + 5;
      if (i < text.size() && (text[i] == ' ' || text[i] == '\t')) {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
        if (auto found = assigns_at(i)) return found;
      }
    }
    if (auto found = assigns_at(line)) return found;
    const std::size_t nl = text.find('\n', line);
    if (nl == std::string_view::npos) break;
    line = nl + 1;
  }
  return std::nullopt;
}

EValue _eval_at(std::string_view text, std::size_t pos, const Env& env, const Calls& calls) {
  // The position is clamped because substr throws beyond the end; an empty rest is then refused by
  // primary.
  Eval e(text.substr(std::min(pos, text.size())), env, calls);
  return e.value();
}

// Arguments are id, start value and title, each optional. An empty start value, including 0 and
// false, gives the default "1", while 5 gives the text "5".
EValue _flag_with_id(const std::vector<EValue>& args) {
  const EValue inid = args.size() > 0 ? args[0] : EValue();
  const EValue initvalue = args.size() > 1 ? args[1] : EValue();
  const EValue intitle = args.size() > 2 ? args[2] : EValue();
  ETableRef out = ETable::make();
  out->set("id", inid.empty() ? EValue("flag") : inid);
  out->set("title", intitle);
  out->set("type", "text");
  out->set("default", initvalue.empty() ? EValue("1") : EValue(text_of(initvalue)));
  out->set("serializeFunc", Fn{"null_transform"});
  out->set("displayFunc", Fn{"<inline>"});
  return EValue(out);
}

// Evaluates what the function's body appends, once and in order, without running the function. The
// returned helper holds those values, so it needs neither the text nor the environment afterwards.
Helper _out_picture_fields_from(std::string_view text, const Env& env, const Calls& calls) {
  const std::size_t start = text.find("local function out_picture_fields(out)");
  if (start == std::string_view::npos)
    throw std::invalid_argument("ED's trigger definitions hold no out_picture_fields function");
  const std::size_t stop = text.find("return out", start);
  if (stop == std::string_view::npos)
    throw std::invalid_argument("ED's out_picture_fields function has no \"return out\"");
  const std::string_view body = text.substr(start, stop - start);
  std::vector<EValue> appended;
  constexpr std::string_view marker = "out[#out + 1]";
  // The appending lines are searched for by their left side anywhere in the body, since
  // _find_assignment sees only names that open a line. An occurrence not followed by "=" is
  // skipped.
  for (std::size_t at = body.find(marker); at != std::string_view::npos; at = body.find(marker, at + 1)) {
    std::size_t i = at + marker.size();
    while (i < body.size()) {
      std::size_t next;
      if (!is_space(code_point_at(body, i, next))) break;
      i = next;
    }
    if (i < body.size() && body[i] == '=') appended.push_back(_eval_at(body, i + 1, env, calls));
  }
  return [appended](const std::vector<EValue>& args) -> EValue {
    ETableRef out = ETable::make();
    std::int64_t n = 0;
    if (!args.empty() && !args[0].empty())
      if (const ETable* given = args[0].table())
        for (const auto& [k, v] : given->entries) {
          out->set(k, v);
          // New entries go after the largest integer key: given keys 1, 2 and "x", two appended
          // values land at 3 and 4. Without a table argument they start at 1.
          if (auto i = k.if_integer()) n = std::max(n, *i);
        }
    for (const EValue& v : appended) out->set(EValue(++n), v);
    return EValue(out);
  };
}

}  // namespace wendral::ed_triggers
