// A check of the file a save would replace, made by the save itself under the lock other servers' saves of the
// same file take, after it looked at the target and before it writes anything: a tool that writes over only
// files of its own (the diagnostic copy) learns there what is at the path then, not what was there when the
// call began, and learns which bytes it wrote from the written file itself, not from what the path holds later.
#pragma once

#include <functional>
#include <string>

namespace wendral {

// What a save tells of the file it wrote: its path beside the target, before it is renamed into place.
using WrittenNote = std::function<void(const std::string& written)>;

// While one lives, every save on this thread calls `check` at that point; `check` throws to refuse what is at
// the target (the save then writes nothing and the exception goes to its caller). `written`, when given, is
// called with the file the save wrote, still under the lock and before that file is renamed into place: its
// bytes are what this save puts at the target, whatever another writer puts there afterwards.
class ReplaceCheck {
 public:
  explicit ReplaceCheck(std::function<void()> check, WrittenNote written = {});
  ~ReplaceCheck();
  ReplaceCheck(const ReplaceCheck&) = delete;
  ReplaceCheck& operator=(const ReplaceCheck&) = delete;

 private:
  std::function<void()> before_;
  WrittenNote written_before_;
};

// The check in force on this thread (empty when none).
const std::function<void()>& replace_check();
// The note of the written file in force on this thread (empty when none).
const WrittenNote& written_note();

}  // namespace wendral
