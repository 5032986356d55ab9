// A save's temporary file removed when SIGTERM or SIGINT ends the process while the file holds the save's own bytes.
#pragma once

#include <string>

namespace wendral {

// While a save writes its temporary file, SIGTERM or SIGINT removes that file before the signal ends the process as
// it would have (a save so interrupted leaves nothing beside its target); a signal the process ignores stays ignored.
// The path is held in a fixed buffer the handler reads, since unlink is all a handler may safely do with it. Saves
// are made one at a time; one made while another is armed (none is) leaves the first armed.
class RemovedIfInterrupted {
 public:
  explicit RemovedIfInterrupted(const std::string& path);
  // The file no longer holds this save's own bytes (it is at the target, or holds what was replaced).
  void release();
  ~RemovedIfInterrupted() { release(); }
  RemovedIfInterrupted(const RemovedIfInterrupted&) = delete;
  RemovedIfInterrupted& operator=(const RemovedIfInterrupted&) = delete;

 private:
  bool mine_ = false;
};

}  // namespace wendral
