// What saves that ended without a chance to clean up (SIGKILL, a power cut) left in a folder: the names of a save's
// temporary files, and their removal by a later save into that folder.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace wendral::ended_saves {

// The characters of the random part of a temporary file's name, and how many there are.
inline constexpr std::string_view RANDOM_ALPHABET = "abcdefghijklmnopqrstuvwxyz0123456789_";
inline constexpr std::size_t RANDOM_CHARACTERS = 8;

// The name of a save's temporary file for the target, given its random part: ".wendral.", the random part, then a
// digest of the target's own name (12 hexadecimal digits) and ".miz.tmp", so that a later save knows whose it was.
std::string temporary_name(const std::string& target, std::string_view random);

// How long a file of an ended save whose target no name of the folder has stays, at the least, before a save of
// another target removes it: far longer than any save goes without writing its file.
inline constexpr std::chrono::hours STALE_AFTER{1};

// Removes what ended saves left in the folder of the target, a save of which holds its lock (`target_locked`; the
// folder's, `folder_locked`, when the target is not there yet) and returns the paths removed:
// - the temporary files of the target's own saves (and a file named after one with a suffix);
// - those of another target of the folder whose lock this save takes now, without waiting: every save holds the lock
//   of the file at its target from before its temporary file is made until it is gone;
// - those of a target no name of the folder has, and the archive library's files beside the temporary files of a
//   build whose names held no digest (".wendral.<8>.miz.tmp.<suffix>"), once STALE_AFTER old;
// the last two only while no save of a new file into the folder holds the folder's lock. A file of such a build under
// its bare name (".wendral.<8>.miz.tmp") stays: no target can be told for it, and that build kept there what another
// program wrote when no name beside the target could be linked.
std::vector<std::string> clear(const std::string& folder, const std::string& target, bool target_locked,
                               bool folder_locked);

}  // namespace wendral::ended_saves
