// The JSON-RPC line reader: a lexical pass for what plain JSON cannot say, then nlohmann's iterative
// parser feeding a builder that holds the nesting, key and batch limits.
#include "mcp/json_reader.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "mcp/limits.h"
#include "mcp/utf8.h"

namespace mcp {
namespace {

// ---------------------------------------------------------------- the lexical pass

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// The code unit of a "\uXXXX" escape starting at i (the backslash), or -1.
long escape_unit(std::string_view s, std::size_t i) {
  if (i + 6 > s.size() || s[i] != '\\' || s[i + 1] != 'u') return -1;
  for (std::size_t k = i + 2; k < i + 6; ++k)
    if (!is_hex(s[k])) return -1;
  return std::strtol(std::string(s.substr(i + 2, 4)).c_str(), nullptr, 16);
}

bool number_char(char c) { return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E'; }

// A non-finite number of the line: the how-many-th number token it is, and its value.
using Replacements = std::vector<std::pair<std::size_t, double>>;

// Rewrites the line where it holds a lone surrogate escape (as "\ufffd", noting the text by its place among
// the line's texts, keys included) or a non-finite number (as 0, noting the value by the number's place among
// the line's numbers). Leaves `out` empty when the line needs no change.
void rewrite(std::string_view s, std::string& out, Replacements& nonfinite, std::vector<std::size_t>& lone) {
  std::size_t copied = 0;  // bytes of s already in out
  std::size_t numbers = 0;
  std::size_t texts = 0;
  auto note_lone = [&] {
    if (lone.empty() || lone.back() != texts) lone.push_back(texts);
  };
  auto replace = [&](std::size_t from, std::size_t to, std::string_view with) {
    if (out.empty()) out.reserve(s.size() + 16);
    out.append(s.substr(copied, from - copied));
    out.append(with);
    copied = to;
  };
  const std::size_t n = s.size();
  std::size_t i = 0;
  while (i < n) {
    char c = s[i];
    if (c == '"') {
      ++i;
      while (i < n && s[i] != '"') {
        if (s[i] != '\\') {
          ++i;
          continue;
        }
        long unit = escape_unit(s, i);
        if (unit >= 0xD800 && unit <= 0xDBFF) {
          long low = escape_unit(s, i + 6);
          if (low >= 0xDC00 && low <= 0xDFFF) {
            i += 12;
            continue;
          }
          replace(i, i + 6, "\\ufffd");
          note_lone();
          i += 6;
          continue;
        }
        if (unit >= 0xDC00 && unit <= 0xDFFF) {
          replace(i, i + 6, "\\ufffd");
          note_lone();
          i += 6;
          continue;
        }
        i += 2;
      }
      ++i;
      ++texts;
      continue;
    }
    if (c == '-' && s.substr(i + 1, 8) == "Infinity") {
      nonfinite.emplace_back(numbers++, -std::numeric_limits<double>::infinity());
      replace(i, i + 9, "0");
      i += 9;
      continue;
    }
    if (c == '-' || (c >= '0' && c <= '9')) {
      std::size_t k = i;
      bool plain = true;  // only digits: an integer, which nlohmann reads itself unless it is very long
      while (k < n && number_char(s[k])) {
        if (!(s[k] >= '0' && s[k] <= '9') && !(k == i && s[k] == '-')) plain = false;
        ++k;
      }
      if (!plain || k - i > 19) {
        double d = std::strtod(std::string(s.substr(i, k - i)).c_str(), nullptr);
        if (!std::isfinite(d)) {
          nonfinite.emplace_back(numbers, d);
          replace(i, k, "0");
        }
      }
      ++numbers;
      i = k;
      continue;
    }
    if (c == 'N' && s.substr(i, 3) == "NaN") {
      nonfinite.emplace_back(numbers++, std::numeric_limits<double>::quiet_NaN());
      replace(i, i + 3, "0");
      i += 3;
      continue;
    }
    if (c == 'I' && s.substr(i, 8) == "Infinity") {
      nonfinite.emplace_back(numbers++, std::numeric_limits<double>::infinity());
      replace(i, i + 8, "0");
      i += 8;
      continue;
    }
    ++i;
  }
  if (!out.empty() || copied) out.append(s.substr(copied));
}

// ---------------------------------------------------------------- the weighing pass

// Weighs a line's JSON values before its tree is built, building nothing itself (the parser hands each text in its
// own buffer), and reads the message's id where it is a text or a whole number: a line whose values weigh past the
// bound is answered with that id. A text of `unread` (by its place among the line's texts, keys included) is no id.
class Counter {
 public:
  // `unread` is held by the counter itself: a reference to the default would outlive the empty list it names.
  explicit Counter(const Replacements& nonfinite, std::vector<std::size_t> unread = {})
      : nonfinite_(nonfinite), unread_(std::move(unread)) {}

  bool null() { return scalar(json()); }
  bool boolean(bool) { return scalar(json()); }
  bool number_integer(json::number_integer_t v) { return number(json(v)); }
  bool number_unsigned(json::number_unsigned_t v) { return number(json(v)); }
  bool number_float(json::number_float_t, const json::string_t&) { return number(json()); }
  bool string(json::string_t& s) {
    const bool unread = next_text_unread();
    return scalar(id_next_ && s.size() <= kMaxIdBytes && !unread ? json(s) : json());
  }
  bool binary(json::binary_t&) { return scalar(json()); }
  bool start_object(std::size_t) {
    if (depth_ == 0) top_object_ = true;
    return open();
  }
  bool start_array(std::size_t) { return open(); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }
  bool key(json::string_t& k) {
    const bool unread = next_text_unread();
    id_next_ = top_object_ && depth_ == 1 && k == "id" && !unread;
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

  // What the values weigh (against kMaxJsonWeight).
  std::size_t weight() const { return weight_; }
  // The message's id, when it is one a reply can carry.
  const std::optional<json>& id() const { return id_; }

 private:
  bool scalar(json v, std::size_t weight = 1) {
    weight_ += weight;
    if (id_next_) id_ = v.is_null() ? std::nullopt : std::optional<json>(std::move(v));
    id_next_ = false;
    return true;
  }
  bool number(json v) {
    // A number the lexical pass wrote as 0 stands for a non-finite one, which is no id.
    const bool nonfinite = next_nonfinite_ < nonfinite_.size() && nonfinite_[next_nonfinite_].first == numbers_;
    if (nonfinite) ++next_nonfinite_;
    ++numbers_;
    return scalar(nonfinite ? json() : std::move(v));
  }
  bool open() {
    scalar(json(), kContainerWeight);
    ++depth_;
    return true;
  }
  bool close() {
    --depth_;
    return true;
  }
  // Whether the text the parser hands next (a key or a string value) is one of `unread`.
  bool next_text_unread() {
    while (next_unread_ < unread_.size() && unread_[next_unread_] < texts_) ++next_unread_;
    return next_unread_ < unread_.size() && unread_[next_unread_] == texts_++;
  }

  const Replacements& nonfinite_;
  const std::vector<std::size_t> unread_;
  std::size_t texts_ = 0;
  std::size_t next_unread_ = 0;
  std::size_t weight_ = 0;
  std::size_t depth_ = 0;
  bool top_object_ = false;
  bool id_next_ = false;
  std::optional<json> id_;
  std::size_t numbers_ = 0;
  std::size_t next_nonfinite_ = 0;
};

// ---------------------------------------------------------------- the builder

class Builder {
 public:
  Builder(const Replacements& nonfinite, const std::vector<std::size_t>& lone, ReadMessage& result)
      : nonfinite_(nonfinite), lone_(lone), result_(result) {}

  bool null() { return put(json()); }
  bool boolean(bool b) { return put(json(b)); }
  bool number_integer(json::number_integer_t v) { return number(json(v)); }
  bool number_unsigned(json::number_unsigned_t v) { return number(json(v)); }
  bool number_float(json::number_float_t v, const json::string_t&) { return number(json(v)); }
  bool string(json::string_t& s) {
    if (next_text_held_lone() && !skip_from_) result_.lone_surrogates.push_back(pointer());
    return put(json(std::move(s)));
  }
  bool binary(json::binary_t&) { return put(json()); }

  bool start_object(std::size_t) { return open(true); }
  bool start_array(std::size_t) { return open(false); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }

  bool key(json::string_t& k) {
    next_text_held_lone();
    if (skip_from_) return true;
    Frame& f = frames_.back();
    auto found = find_key(f, k);
    if (found != npos) {
      f.pending = found;
      return true;
    }
    if (f.members.size() >= kMaxObjectKeys) {
      refuse("an object holds more than " + std::to_string(kMaxObjectKeys) + " keys");
      skip_from_ = depth_;  // the rest of this object
      return true;
    }
    f.members.emplace_back(std::move(k), json());
    f.pending = f.members.size() - 1;
    if (f.members.size() > kIndexFrom) {
      if (f.index.empty())
        for (std::size_t m = 0; m < f.members.size(); ++m) f.index.emplace(f.members[m].first, m);
      else
        f.index.emplace(f.members.back().first, f.pending);
    }
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

  json take() { return std::move(root_); }

 private:
  static constexpr std::size_t npos = static_cast<std::size_t>(-1);
  // Objects up to this many keys find a duplicate by scanning; larger ones through an index.
  static constexpr std::size_t kIndexFrom = 16;

  struct Frame {
    bool object = false;
    int depth = 0;
    json array;                                    // an array's items
    std::vector<std::pair<std::string, json>> members;  // an object's keys, in first-seen order
    std::unordered_map<std::string, std::size_t> index;
    std::size_t pending = npos;                    // the member the next value belongs to
  };

  std::size_t find_key(const Frame& f, const std::string& k) const {
    if (!f.index.empty()) {
      auto it = f.index.find(k);
      return it == f.index.end() ? npos : it->second;
    }
    for (std::size_t m = 0; m < f.members.size(); ++m)
      if (f.members[m].first == k) return m;
    return npos;
  }

  // The batch item the reader is in (the top-level array's current position), if any.
  std::optional<std::size_t> batch_item() const {
    if (frames_.empty() || frames_.front().object) return std::nullopt;
    return frames_.front().array.size();
  }

  void refuse(std::string why) {
    if (auto item = batch_item(); item && frames_.size() > 1) {
      result_.item_refusals.emplace(*item, "the message " + why);
    } else if (!result_.refusal) {
      result_.refusal = "the message " + why;
    }
  }

  // Whether the text the parser hands next (a key or a string value) held a lone surrogate escape.
  bool next_text_held_lone() {
    const bool held = next_lone_ < lone_.size() && lone_[next_lone_] == texts_;
    if (held) ++next_lone_;
    ++texts_;
    return held;
  }

  // The JSON pointer of the value the parser hands next.
  std::string pointer() const {
    std::string out;
    for (const Frame& f : frames_) {
      out += '/';
      if (!f.object) {
        out += std::to_string(f.array.size());
        continue;
      }
      for (char c : f.members[f.pending].first) {
        if (c == '~') out += "~0";
        else if (c == '/') out += "~1";
        else out += c;
      }
    }
    return out;
  }

  bool number(json v) {
    if (next_nonfinite_ < nonfinite_.size() && nonfinite_[next_nonfinite_].first == numbers_) {
      v = json(nonfinite_[next_nonfinite_].second);
      ++next_nonfinite_;
    }
    ++numbers_;
    return put(std::move(v));
  }

  bool put(json v) {
    if (skip_from_) return true;
    if (frames_.empty()) {
      root_ = std::move(v);
      return true;
    }
    Frame& f = frames_.back();
    if (f.object) {
      f.members[f.pending].second = std::move(v);
      return true;
    }
    if (f.depth == 1 && f.array.size() >= kMaxBatchSize) {
      if (!result_.refusal) result_.refusal = "the batch holds more than " + std::to_string(kMaxBatchSize) + " messages";
      return true;
    }
    f.array.push_back(std::move(v));
    return true;
  }

  bool open(bool object) {
    ++depth_;
    if (skip_from_) return true;
    if (depth_ > kMaxJsonNesting) {
      refuse("nests deeper than " + std::to_string(kMaxJsonNesting) + " levels");
      skip_from_ = depth_;
      return true;
    }
    if (!frames_.empty() && !frames_.back().object && frames_.back().depth == 1 &&
        frames_.back().array.size() >= kMaxBatchSize) {
      if (!result_.refusal) result_.refusal = "the batch holds more than " + std::to_string(kMaxBatchSize) + " messages";
      skip_from_ = depth_;
      return true;
    }
    Frame f;
    f.object = object;
    f.depth = depth_;
    if (!object) f.array = json::array();
    frames_.push_back(std::move(f));
    return true;
  }

  bool close() {
    const int closing = depth_--;
    if (skip_from_) {
      if (closing > skip_from_) return true;
      skip_from_ = 0;
      // The container being closed was left out (too deep), or its remaining keys were (too many).
      if (frames_.empty() || frames_.back().depth != closing) return put(json());
    }
    Frame f = std::move(frames_.back());
    frames_.pop_back();
    json v;
    if (f.object) {
      v = json::object();
      auto& obj = v.get_ref<json::object_t&>();
      obj.reserve(f.members.size());
      // Keys are known distinct: append them without the map's linear search.
      for (auto& m : f.members) static_cast<json::object_t::Container&>(obj).emplace_back(std::move(m.first), std::move(m.second));
    } else {
      v = std::move(f.array);
    }
    return put(std::move(v));
  }

  const Replacements& nonfinite_;
  const std::vector<std::size_t>& lone_;
  ReadMessage& result_;
  std::vector<Frame> frames_;
  json root_;
  int depth_ = 0;
  int skip_from_ = 0;  // the depth from which events are left out, 0 when none are
  std::size_t numbers_ = 0;
  std::size_t next_nonfinite_ = 0;
  std::size_t texts_ = 0;
  std::size_t next_lone_ = 0;
};

// A line that does not parse and holds a byte sequence that is not UTF-8: where it parses with each such sequence
// read as U+FFFD, it is refused with the id it holds (a text holding such a sequence is no id); otherwise nothing.
std::optional<ReadMessage> not_utf8(std::string_view line) {
  const auto* p = reinterpret_cast<const unsigned char*>(line.data());
  const auto* end = p + line.size();
  std::string repaired;
  std::vector<std::size_t> unread;  // the texts holding a bad sequence, by their place among the line's texts
  std::size_t first = 0;            // the first bad byte, counted from 1
  std::size_t texts = 0;
  bool in_text = false;
  for (const unsigned char* at = p; at < end;) {
    const unsigned char c = *at;
    std::size_t n = 1;
    if (c >= 0x80 && (n = utf8_sequence(at, end)) == 0) {
      if (!first) first = static_cast<std::size_t>(at - p) + 1;
      if (in_text && (unread.empty() || unread.back() != texts)) unread.push_back(texts);
      repaired += "\xEF\xBF\xBD";
      ++at;
      continue;
    }
    if (c == '"') {
      if (in_text) ++texts;
      in_text = !in_text;
    } else if (c == '\\' && in_text && at + 1 < end) {
      n = 2;
    }
    repaired.append(reinterpret_cast<const char*>(at), n);
    at += n;
  }
  if (!first) return std::nullopt;
  std::string rewritten;
  Replacements nonfinite;
  std::vector<std::size_t> lone;
  rewrite(repaired, rewritten, nonfinite, lone);
  Counter counter(nonfinite, std::move(unread));
  try {
    if (!json::sax_parse(rewritten.empty() ? repaired : rewritten, &counter)) return std::nullopt;
  } catch (const json::exception&) {
    return std::nullopt;
  }
  ReadMessage result;
  result.parsed = true;
  result.refusal = "byte " + std::to_string(first) + " of the message is not UTF-8, so it was not read. Send its texts as UTF-8.";
  if (counter.id()) result.message = {{"id", *counter.id()}};
  return result;
}

}  // namespace

ReadMessage read_message(std::string_view line, std::size_t max_weight) {
  ReadMessage result;
  std::string rewritten;
  Replacements nonfinite;
  std::vector<std::size_t> lone;
  rewrite(line, rewritten, nonfinite, lone);
  std::string_view text = rewritten.empty() ? line : std::string_view(rewritten);
  auto parses = [text](auto& handler) {
    try {
      return json::sax_parse(text, &handler);
    } catch (const json::exception&) {
      return false;
    }
  };
  // A line's values are weighed before its tree is built: one past the bound is refused without it, answered
  // with the id the count read.
  Counter counter(nonfinite);
  if (!parses(counter)) return not_utf8(line).value_or(ReadMessage{});
  if (counter.weight() > max_weight) {
    result.parsed = true;
    result.refusal = "the message holds JSON values weighing " + std::to_string(counter.weight()) +
                     " (a list or an object weighs " + std::to_string(kContainerWeight) + ", any other value 1), past the " +
                     std::to_string(max_weight) + " a message may weigh, so it was not run. Send less in one message.";
    if (counter.id()) result.message = {{"id", *counter.id()}};
    return result;
  }
  Builder builder(nonfinite, lone, result);
  if (!parses(builder)) return ReadMessage{};
  result.parsed = true;
  result.message = builder.take();
  return result;
}

bool within_nesting_limit(std::string_view text) {
  int depth = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"') {
      for (++i; i < text.size() && text[i] != '"'; ++i)
        if (text[i] == '\\') ++i;
    } else if (c == '[' || c == '{') {
      if (++depth > kMaxJsonNesting) return false;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return true;
}

}  // namespace mcp
