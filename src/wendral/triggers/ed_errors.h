// The refusals of the trigger vocabulary and of the trigger compiler.
#pragma once

#include <string>
#include <string_view>

#include "wendral/text/errors.h"

namespace wendral::ed_triggers {

// ED's trigger definitions could not be read from this install (no installation, unreadable files,
// nothing found, or text the evaluator cannot read). Its text is the sentence shown to the user.
struct DefinitionsUnavailable : Refusal {
  using Refusal::Refusal;
  std::string_view kind() const noexcept override { return "DefinitionsUnavailable"; }
};

// An entry whose predicate the definitions lack: "condition 'x' is not in ED's definitions".
struct NotDefined : Refusal {
  using Refusal::Refusal;
  std::string_view kind() const noexcept override { return "NotDefined"; }
};

// An entry the compiler cannot write: a key it needs is missing or holds a value the game's own compile
// could not write. Like NotDefined it falls back to the file's own string; it is never listed.
struct CompileFault : Refusal {
  using Refusal::Refusal;
  std::string_view kind() const noexcept override { return "CompileFault"; }
};

}  // namespace wendral::ed_triggers
