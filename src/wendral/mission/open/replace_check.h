// A check of the file a save would replace, made by the save itself under the lock other servers' saves of the
// same file take, after it looked at the target and before it writes anything: a tool that writes over only
// files of its own (the diagnostic copy) learns there what is at the path then, not what was there when the
// call began.
#pragma once

#include <functional>

namespace wendral {

// While one lives, every save on this thread calls `check` at that point; `check` throws to refuse what is at
// the target (the save then writes nothing and the exception goes to its caller).
class ReplaceCheck {
 public:
  explicit ReplaceCheck(std::function<void()> check);
  ~ReplaceCheck();
  ReplaceCheck(const ReplaceCheck&) = delete;
  ReplaceCheck& operator=(const ReplaceCheck&) = delete;

 private:
  std::function<void()> before_;
};

// The check in force on this thread (empty when none).
const std::function<void()>& replace_check();

}  // namespace wendral
