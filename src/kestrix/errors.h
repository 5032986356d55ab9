// The mission library's own failures: a refused request (its text is the user's sentence) and an unreadable archive.
#pragma once

#include <stdexcept>
#include <string>

namespace kestrix {

// A request the library refuses with a sentence for the user; nothing changed.
struct ValueError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The zip container could not be read or written; what() says what the zip library reported.
struct ArchiveError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The archive would unpack past the library's limits; what() is a sentence naming the member.
struct ArchiveLimitError : ArchiveError {
  using ArchiveError::ArchiveError;
};

}  // namespace kestrix
