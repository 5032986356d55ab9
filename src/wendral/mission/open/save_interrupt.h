// A save's temporary file removed when SIGTERM or SIGINT ends the process mid-save, and a file size limit a refusal.
#pragma once

#include <string>

namespace wendral {

// While a save's temporary file holds its own bytes, or after the swap the file it replaced, SIGTERM or SIGINT removes
// that file before the signal ends the process as it would have (a save so interrupted leaves nothing beside its
// target, which holds the old file or the new one); a signal the process ignores stays ignored. The save writes no
// file of another name. Meanwhile SIGXFSZ (a write past the process's file size limit) is ignored, so that the write
// fails and the save is refused with the system's reason instead of the process ending. The path is held in a fixed
// buffer the handler reads, since unlink is all a handler may safely do with it. Saves are made one at a time; one
// made while another is armed (none is) leaves the first armed.
class RemovedIfInterrupted {
 public:
  explicit RemovedIfInterrupted(const std::string& path);
  // The file is at the target, or gone, or kept as what another program wrote.
  void release();
  ~RemovedIfInterrupted() { release(); }
  RemovedIfInterrupted(const RemovedIfInterrupted&) = delete;
  RemovedIfInterrupted& operator=(const RemovedIfInterrupted&) = delete;

 private:
  bool mine_ = false;
};

}  // namespace wendral
