// The task tools' refusals, each closed by the sentence saying that nothing was changed.
#pragma once

#include <string>
#include <string_view>

#include "wendral/text/errors.h"
#include "wendral/tools/registration.h"

namespace wendral::tools::task_refusals {

// A refusal given its closing sentence, keeping the kind the call log names.
struct ClosedRefusal : Refusal {
  ClosedRefusal(std::string_view kind, const std::string& text) : Refusal(text), kind_(kind) {}
  std::string_view kind() const noexcept override { return kind_; }
  std::string kind_;
};

// The tool's refusal as it is when it already says what was not done, else closed with "Nothing was <Verb>.".
template <const char* Verb, PoolTool Fn>
mcp::json closed(SessionManager& pool, mcp::json& p) {
  try {
    return Fn(pool, p);
  } catch (const Refusal& e) {
    const std::string text = e.what();
    if (text.find("Nothing was ") != std::string::npos) throw;
    std::string closed = text;
    while (!closed.empty() && closed.back() == ' ') closed.pop_back();
    if (!closed.empty() && closed.back() != '.' && closed.back() != '!' && closed.back() != '?') closed += '.';
    throw ClosedRefusal(e.kind(), closed + (closed.empty() ? "" : " ") + "Nothing was " + Verb + ".");
  }
}

inline constexpr char kAdded[] = "added";
inline constexpr char kChanged[] = "changed";
inline constexpr char kRemoved[] = "removed";

}  // namespace wendral::tools::task_refusals
