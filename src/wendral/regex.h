// Regular expressions through PCRE2 (UTF-8, Unicode character properties), compiled once and reused.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace wendral {

class Regex {
 public:
  // Compiles a UTF-8 pattern; \w, \d and \b follow Unicode. Throws std::invalid_argument on a bad pattern.
  explicit Regex(std::string_view pattern, bool caseless = false);
  ~Regex();
  Regex(Regex&&) noexcept;
  Regex& operator=(Regex&&) noexcept;

  bool search(std::string_view text) const;
  // Whole-text match.
  bool full_match(std::string_view text) const;
  // The groups of the first match (group 0 the whole match; an unset group is nothing), or nothing.
  std::optional<std::vector<std::optional<std::string>>> match(std::string_view text, size_t start = 0) const;
  // Every match replaced by `replacement` ($1 for a group).
  std::string replace_all(std::string_view text, std::string_view replacement) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace wendral
