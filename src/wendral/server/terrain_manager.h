// The terrain pack console command.
#pragma once

#include <string>
#include <vector>

namespace wendral::terrain_manager {

// Runs `wendral terrain ...` with the arguments after "terrain"; returns the exit status.
int cli(const std::vector<std::string>& args);

}  // namespace wendral::terrain_manager
