// Test helper: rows stood into the shipped maximum-speed and speed tables for one test.
#pragma once

#include <string>
#include <vector>

#include "wendral/gamedata/ed_export_data.h"
#include "wendral/gamedata/ed_speed_table.h"
#include "wendral/install/dcs_paths.h"

// Stands rows into the shipped maximum and speed tables for one test, and takes them out again.
class TableRows {
 public:
  ~TableRows() {
    for (auto& id : max_ids_) wendral::ed_export_data::MAX_SPEED_KMH().erase(id);
    for (auto& id : speed_ids_) wendral::ed_speed_table::SPEEDS().erase(id);
    wendral::dcs_paths::install_changed();
  }
  void max(const std::string& id, double kmh) {
    wendral::ed_export_data::MAX_SPEED_KMH()[id] = kmh;
    max_ids_.push_back(id);
    wendral::dcs_paths::install_changed();
  }
  void speeds(const std::string& id, wendral::ed_speed_table::Speeds s) {
    wendral::ed_speed_table::SPEEDS()[id] = s;
    speed_ids_.push_back(id);
  }

 private:
  std::vector<std::string> max_ids_, speed_ids_;
};

