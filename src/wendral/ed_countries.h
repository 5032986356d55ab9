// The game's country list: read from the installation's db_countries.lua, else the countries known without one.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace wendral::ed_countries {

struct Country {
  int id;
  std::string display;
  std::string name;  // the international name mission files store
};

// The records of a db_countries.lua text, in id order (a bare country:next() leaves an id free).
std::vector<Country> parse(const std::string& text);
// The country list of the installation in use, else the known list.
std::vector<Country> countries();
std::optional<Country> by_id(int id);

}  // namespace wendral::ed_countries
