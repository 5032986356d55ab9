// The editor-saved missions of the shared fixtures, each opened in a test's server in turn.
#pragma once

#include <cstddef>
#include <exception>
#include <filesystem>
#include <functional>
#include <string>

namespace test_support {

// Opens each mission of `folder` that the server's pool opens, gives `each` the file's name and the mission's id,
// and closes it; how many were opened.
template <class Server>
std::size_t each_editor_file(Server& s, const std::filesystem::path& folder,
                             const std::function<void(const std::string& file, const std::string& id)>& each) {
  std::size_t opened = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().extension() != ".miz") continue;
    std::string id;
    try {
      id = s.pool().open(entry.path().string()).session_id;
    } catch (const std::exception&) {
      continue;
    }
    ++opened;
    each(entry.path().filename().string(), id);
    s.pool().close(id);
  }
  return opened;
}

}  // namespace test_support
