// User paths: the platform's path form, environment-variable and "~" expansion, and absolute user paths.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace wendral::dcs_paths {

// How paths are written: Windows (drives, shares, "\" with "/" accepted) or POSIX ("/").
struct PathPolicy {
  bool windows = false;
  char sep() const { return windows ? '\\' : '/'; }
  bool is_sep(char c) const { return c == '/' || (windows && c == '\\'); }
};

// The policy of the platform this process runs on.
PathPolicy native_policy();

// A path's text in the platform's normal form: separators unified, repeated separators collapsed,
// "." parts dropped, no trailing separator except after a root; ".." kept, case kept, nothing
// made absolute. The empty path is ".".
std::string normal_form(std::string_view path, PathPolicy policy = native_policy());

// The comparison key of two install or profile folders: trailing "\" and "/" removed, lower-cased.
std::string path_key(std::string_view path_text);

// a joined with b (b absolute, or with its own drive, replaces a), in normal form.
std::string join(std::string_view a, std::string_view b, PathPolicy policy = native_policy());

// The folder that holds a path (the path itself for a root), in normal form.
std::string parent(std::string_view path, PathPolicy policy = native_policy());

// The last component of a path ("" for a root or ".").
std::string last_component(std::string_view path, PathPolicy policy = native_policy());

// Absolute: on Windows with both a drive (or share) and a root; on POSIX starting with "/".
bool is_absolute(std::string_view path, PathPolicy policy = native_policy());

// The path made absolute against a base folder with "." and ".." folded.
std::string absolute_against(std::string_view path, std::string_view base,
                             PathPolicy policy = native_policy());

// The user's home folder as a leading "~" finds it, or nothing when it cannot be found.
std::optional<std::string> home_folder(PathPolicy policy = native_policy());

// Blanks trimmed, %NAME%, ${NAME} and $NAME expanded (an undefined one stays as written),
// then a leading "~" expanded.
std::string expand(std::string_view path, PathPolicy policy = native_policy());

// The user's path made absolute: an absolute path as given (separators unified), a relative one
// under default_dir when one is given ("." and ".." folded), and against the working folder without one.
std::string resolve_user_path(std::string_view path,
                              const std::optional<std::string>& default_dir = std::nullopt,
                              PathPolicy policy = native_policy());

}  // namespace wendral::dcs_paths
