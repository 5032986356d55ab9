// Regular expressions through PCRE2, compiled once and reused.
#define PCRE2_CODE_UNIT_WIDTH 8
#include "wendral/text/regex.h"

#include <pcre2.h>

#include <mutex>
#include <stdexcept>
#include <string>

namespace wendral {

// One compiled form of the pattern, compiled to machine code before its first match: a reader makes many
// patterns it may never match (a file without the table they read), and the machine-code compile costs more
// than the pattern's own. Every match runs the machine code, once it is made, even when several threads match at
// the same time.
class Form {
 public:
  Form() = default;
  Form(const Form&) = delete;
  Form& operator=(const Form&) = delete;
  ~Form() {
    if (code_) pcre2_code_free(code_);
  }
  void set(pcre2_code* code) { code_ = code; }
  const pcre2_code* ready() {
    std::call_once(jit_once_, [&] { pcre2_jit_compile(code_, PCRE2_JIT_COMPLETE); });
    return code_;
  }

 private:
  pcre2_code* code_ = nullptr;
  std::once_flag jit_once_;
};

// The pattern as given, and its anchored forms compiled on their first use (most patterns only search), once
// even when several threads match at the same time.
struct Regex::Impl {
  std::string pattern;
  uint32_t options = 0;
  Form code;
  std::once_flag anchored_once, prefix_once;
  Form anchored;
  Form prefix;  // anchored at the start offset only
  bool strict = false;
};

namespace {
pcre2_code* compile(std::string_view pattern, uint32_t options) {
  int err = 0;
  PCRE2_SIZE offset = 0;
  pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                                   options | PCRE2_UTF | PCRE2_UCP | PCRE2_MATCH_INVALID_UTF, &err, &offset, nullptr);
  if (!code) {
    PCRE2_UCHAR buf[256];
    pcre2_get_error_message(err, buf, sizeof buf);
    throw std::invalid_argument(std::string("bad pattern: ") + reinterpret_cast<char*>(buf));
  }
  return code;
}

// Under a strict pattern, a matcher error other than no match throws.
int checked(int rc, bool strict) {
  if (strict && rc < 0 && rc != PCRE2_ERROR_NOMATCH) {
    PCRE2_UCHAR buf[256];
    pcre2_get_error_message(rc, buf, sizeof buf);
    throw RegexError(std::string("the pattern matcher stopped: ") + reinterpret_cast<char*>(buf));
  }
  return rc;
}

struct MatchData {
  explicit MatchData(const pcre2_code* code) : md(pcre2_match_data_create_from_pattern(code, nullptr)) {}
  ~MatchData() { pcre2_match_data_free(md); }
  pcre2_match_data* md;
};
}  // namespace

Regex::Regex(std::string_view pattern, bool caseless) : Regex(pattern, Options{caseless, false, false}) {}

Regex::Regex(std::string_view pattern, Options options) : impl_(std::make_unique<Impl>()) {
  uint32_t opts = (options.caseless ? PCRE2_CASELESS : 0) | (options.multiline ? PCRE2_MULTILINE : 0) |
                  (options.dotall ? PCRE2_DOTALL : 0);
  impl_->strict = options.strict;
  impl_->pattern = std::string(pattern);
  impl_->options = opts;
  impl_->code.set(compile(pattern, opts));
}

namespace {
// A form of the pattern under extra options, compiled the first time it is asked for. Anchoring adds no syntax,
// so a pattern that compiled plain compiles anchored.
Form& anchored_form(const std::string& pattern, uint32_t options, std::once_flag& once, Form& form) {
  std::call_once(once, [&] { form.set(compile(pattern, options)); });
  return form;
}
}  // namespace

Regex::~Regex() = default;
Regex::Regex(Regex&&) noexcept = default;
Regex& Regex::operator=(Regex&&) noexcept = default;

bool Regex::search(std::string_view text) const {
  const pcre2_code* code = impl_->code.ready();
  MatchData m(code);
  return checked(pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), 0, 0, m.md, nullptr),
                 impl_->strict) >= 0;
}

bool Regex::full_match(std::string_view text) const {
  const pcre2_code* anchored = anchored_form(impl_->pattern, impl_->options | PCRE2_ANCHORED | PCRE2_ENDANCHORED,
                                             impl_->anchored_once, impl_->anchored)
                                   .ready();
  MatchData m(anchored);
  return pcre2_match(anchored, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), 0, 0, m.md, nullptr) >= 0;
}

std::optional<std::vector<std::optional<std::string>>> Regex::match(std::string_view text, size_t start) const {
  const pcre2_code* code = impl_->code.ready();
  MatchData m(code);
  int rc = pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), start, 0, m.md, nullptr);
  if (rc < 0) return std::nullopt;
  uint32_t count = pcre2_get_ovector_count(m.md);
  PCRE2_SIZE* ov = pcre2_get_ovector_pointer(m.md);
  std::vector<std::optional<std::string>> groups;
  for (uint32_t i = 0; i < count; ++i) {
    if (ov[2 * i] == PCRE2_UNSET) groups.emplace_back(std::nullopt);
    else groups.emplace_back(std::string(text.substr(ov[2 * i], ov[2 * i + 1] - ov[2 * i])));
  }
  return groups;
}

std::optional<std::string_view> RegexMatch::group(std::string_view text, std::size_t i) const {
  if (i >= groups.size() || !groups[i]) return std::nullopt;
  return text.substr(groups[i]->first, groups[i]->second - groups[i]->first);
}

namespace {
std::optional<RegexMatch> run(const pcre2_code* code, std::string_view text, std::size_t start, uint32_t flags,
                              bool strict) {
  if (start > text.size()) return std::nullopt;
  MatchData m(code);
  int rc = checked(pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), start, flags, m.md,
                               nullptr),
                   strict);
  if (rc < 0) return std::nullopt;
  uint32_t count = pcre2_get_ovector_count(m.md);
  PCRE2_SIZE* ov = pcre2_get_ovector_pointer(m.md);
  RegexMatch out;
  out.begin = ov[0];
  out.end = ov[1];
  for (uint32_t i = 0; i < count; ++i) {
    if (ov[2 * i] == PCRE2_UNSET) out.groups.emplace_back(std::nullopt);
    else out.groups.emplace_back(std::make_pair(std::size_t(ov[2 * i]), std::size_t(ov[2 * i + 1])));
  }
  return out;
}
}  // namespace

std::optional<RegexMatch> Regex::find(std::string_view text, std::size_t start) const {
  return run(impl_->code.ready(), text, start, 0, impl_->strict);
}

std::optional<RegexMatch> Regex::match_at(std::string_view text, std::size_t pos) const {
  const pcre2_code* prefix = anchored_form(impl_->pattern, impl_->options | PCRE2_ANCHORED, impl_->prefix_once,
                                           impl_->prefix)
                                 .ready();
  return run(prefix, text, pos, 0, impl_->strict);
}

std::vector<RegexMatch> Regex::find_all(std::string_view text, std::size_t start) const {
  std::vector<RegexMatch> out;
  while (start <= text.size()) {
    auto m = find(text, start);
    if (!m) break;
    std::size_t next = m->end;
    if (m->end == m->begin) {
      // An empty match: step over one whole character.
      next = m->end + 1;
      while (next < text.size() && (static_cast<unsigned char>(text[next]) & 0xC0) == 0x80) ++next;
    }
    out.push_back(std::move(*m));
    start = next;
  }
  return out;
}

std::string Regex::replace_all(std::string_view text, std::string_view replacement) const {
  PCRE2_SIZE size = text.size() * 2 + 64;
  const pcre2_code* code = impl_->code.ready();
  for (;;) {
    std::string out(size, '\0');
    PCRE2_SIZE out_len = size;
    int rc = pcre2_substitute(code, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), 0,
                              PCRE2_SUBSTITUTE_GLOBAL | PCRE2_SUBSTITUTE_OVERFLOW_LENGTH, nullptr, nullptr,
                              reinterpret_cast<PCRE2_SPTR>(replacement.data()), replacement.size(),
                              reinterpret_cast<PCRE2_UCHAR*>(out.data()), &out_len);
    if (rc == PCRE2_ERROR_NOMEMORY) {
      size = out_len + 1;
      continue;
    }
    if (rc < 0) throw std::invalid_argument("substitution failed");
    out.resize(out_len);
    return out;
  }
}

}  // namespace wendral
