// The terrain pack console command: lists, installs and removes the terrain packs of the terrain store.
#pragma once

#include <string>
#include <vector>

namespace wendral::terrain_manager {

// Seconds allowed for a pack download to connect and between two reads.
inline constexpr double DOWNLOAD_TIMEOUT_S = 30;
// Seconds allowed for the catalogue request to connect and between two reads.
inline constexpr double CATALOGUE_TIMEOUT_S = 10;
// Bytes downloaded, written and hashed at a time; also the "MB" of every size shown.
inline constexpr std::size_t CHUNK_BYTES = 1048576;
// Exit status after an interrupt (Ctrl-C) while a command runs.
inline constexpr int INTERRUPTED_STATUS = 130;

// Runs `wendral terrain ...` with the arguments after "terrain"; returns the exit status.
int cli(const std::vector<std::string>& args);

int list_packages();
int install(const std::string& name);
int remove(const std::string& name);

// Test seam: the time-outs of the catalogue request and of a download, in seconds.
void set_timeouts(double catalogue_s, double download_s);

}  // namespace wendral::terrain_manager
