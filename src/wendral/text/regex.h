// Regular expressions through PCRE2 (UTF-8, Unicode character properties), compiled once and reused.
#pragma once

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace wendral {

// Where one match lies: byte offsets of the whole match and of each group (an unset group is nothing).
struct RegexMatch {
  std::size_t begin = 0;
  std::size_t end = 0;
  std::vector<std::optional<std::pair<std::size_t, std::size_t>>> groups;  // [0] is the whole match
  // The text of group i in the text that was searched, or nothing when the group is unset.
  std::optional<std::string_view> group(std::string_view text, std::size_t i) const;
};

// The matcher stopped on an error (such as its match limit) under a strict pattern.
struct RegexError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class Regex {
 public:
  struct Options {
    bool caseless = false;
    bool multiline = false;  // ^ and $ at every line start and end
    bool dotall = false;     // . matches line breaks too
    bool strict = false;     // a matcher error (its match or depth limit) throws RegexError, never reads as no match
  };

  // Compiles a UTF-8 pattern; \w, \d and \b follow Unicode. Throws std::invalid_argument on a bad pattern.
  explicit Regex(std::string_view pattern, bool caseless = false);
  Regex(std::string_view pattern, Options options);
  ~Regex();
  Regex(Regex&&) noexcept;
  Regex& operator=(Regex&&) noexcept;

  bool search(std::string_view text) const;
  // Whole-text match.
  bool full_match(std::string_view text) const;
  // The groups of the first match (group 0 the whole match; an unset group is nothing), or nothing.
  std::optional<std::vector<std::optional<std::string>>> match(std::string_view text, size_t start = 0) const;
  // The first match at or after byte offset start (the text before start still counts for \b and ^).
  std::optional<RegexMatch> find(std::string_view text, std::size_t start = 0) const;
  // A match that begins exactly at byte offset pos, or nothing.
  std::optional<RegexMatch> match_at(std::string_view text, std::size_t pos) const;
  // Every non-overlapping match, left to right.
  std::vector<RegexMatch> find_all(std::string_view text, std::size_t start = 0) const;
  // Every match replaced by `replacement` ($1 for a group).
  std::string replace_all(std::string_view text, std::string_view replacement) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace wendral
