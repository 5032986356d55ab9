// A waypoint's tasks as get_route lists them, the one readable name of a stored task's type, and the
// editor's names of the numeric option ids a mission stores.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "kestrix/value.h"

namespace wendral::tools::task_listing {

using json = nlohmann::ordered_json;

// The editor's option names by numeric option id, read from the installed game on first use and again on
// the first use after forget. Every operation reads first when nothing is held.
class _OptionIds {
 public:
  using Data = std::map<std::int64_t, std::string>;

  // The name of a stored option id: a whole number, or a fractional number without a fraction; nothing
  // for any other value (a boolean or a text included) and for an id the table does not hold.
  std::optional<std::string> get(const json& option_id);
  // The name of an id the table holds; throws std::out_of_range otherwise.
  const std::string& at(std::int64_t option_id);
  std::size_t size();
  Data::const_iterator begin();
  Data::const_iterator end();
  // Drops what was read, so the next use reads the installed game again.
  void forget();
  // Whether a read is held (open for tests).
  bool read() const { return _data.has_value(); }

 private:
  const Data& data();
  std::optional<Data> _data;
};

// The process's one map. Its forget runs whenever the install path is stored or forgotten.
_OptionIds& _ED_OPTION_ACTION_IDS();

// The editor's option table, inverted (a later name of a shared id wins); empty whenever it cannot be read.
_OptionIds::Data _ed_option_action_ids();

// One entry per task of the waypoint's stored list, in stored order: index, task_type, enabled, auto, and
// for an option option_id, option_name and ed_action_id.
json _task_summary(const kestrix::Table& wp);

// The readable type of a stored task: its id with the WrappedAction container taken off, an option as the
// action catalogue names it (plain "Option" when the installed table does not know its number).
std::string _readable_task_type(const kestrix::Table& task);
std::string _readable_task_type(const json& task);

// A copy of a stored task that a reply can carry.
json _jsonsafe_task_dict(const kestrix::Table& task);
json _jsonsafe_task_dict(const json& task);

}  // namespace wendral::tools::task_listing
