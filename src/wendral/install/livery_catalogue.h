// The liveries installed on the machine: the install's and the profile's Liveries folders, read once on first
// use and forgotten when the stored install path changes. A description that cannot be read leaves its livery
// out and is listed among the livery failures for the life of the process.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "wendral/install/parallel_read.h"

namespace wendral::livery_catalogue {

struct Livery {
  std::string id;                                 // folder or archive name without ".zip", lower-cased
  std::string name;                               // the name the editor shows
  std::optional<std::int64_t> order;              // none for the folder named exactly "default"
  std::optional<std::set<std::string>> countries;  // none: valid for every country
};

// A unit's livery id (its folder under a Liveries folder, lower-cased) to its liveries in the order found; a
// livery id found again in a later folder is not added twice.
using Catalogue = std::map<std::string, std::vector<Livery>, std::less<>>;

// The catalogue, built from the install and profile folders on first use.
const Catalogue& cache();
// The liveries of a unit's livery id (any letter case); empty when none is installed.
const std::vector<Livery>& liveries_for(std::string_view livery_id);
// Makes the catalogue absent; the next use scans again. Registered with the install-change notice.
void forget();
// The catalogue built from the given folders (the profile may be empty), as cache() builds it; the
// descriptions are read on at most `threads` threads, with the same catalogue and failures for any count.
Catalogue build(const std::string& install, const std::string& profile,
                std::size_t threads = parallel_read::threads());

// One description read: none for a placeholder livery or one whose text cannot be read (then, unless the
// text shows two table constructors with no separator, one livery failure is recorded).
std::optional<Livery> from_lua(const std::string& code, const std::string& path);
// Whether the text, without comments and strings, holds a "}" followed by a "{" with only white space between.
bool _missing_separator(std::string_view code);

// The process-wide list of descriptions that could not be read: {path, error}.
void record_failure(const std::string& path, const std::string& error);
// The first entry of each distinct path, in order; the list stays as it is.
nlohmann::ordered_json collect_livery_failures();
void reset_livery_failures();

}  // namespace wendral::livery_catalogue
