// The mission library's own failures: a refused request (its text is the user's sentence) and an unreadable archive.
#pragma once

#include <stdexcept>
#include <string>

namespace kestrix {

// A request the library refuses with a sentence for the user; nothing changed.
struct ValueError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The mission's key counter stands at the largest whole number it can hold, so no new key can be numbered.
// what() is the sentence for a change ("... Nothing was changed."); `counter` is the sentence without it, for
// the callers whose verb is another (a save's "Nothing was saved.").
struct CounterExhausted : ValueError {
  explicit CounterExhausted(const std::string& sentence) : ValueError(sentence + " Nothing was changed."), counter(sentence) {}
  std::string counter;
};

// The zip container could not be read or written; what() says what the zip library reported.
struct ArchiveError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The archive's file could not be written (a full disk, a file size limit): what() says what the zip library
// reported, `error_number` is the system's error number.
struct ArchiveWriteError : ArchiveError {
  ArchiveWriteError(const std::string& text, int error_number) : ArchiveError(text), error_number(error_number) {}
  int error_number;
};

// The archive would unpack past the library's limits; what() is a sentence naming the member.
struct ArchiveLimitError : ArchiveError {
  using ArchiveError::ArchiveError;
};

}  // namespace kestrix
