// The Mission Editor's Load button: a weather preset laid over a mission's weather, date and start time.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "kestrix/mission.h"
#include "wendral/text/errors.h"

namespace wendral::weather_load {

// A name that is not among the installed presets; its text is the name itself.
struct UnknownPreset : Refusal {
  using Refusal::Refusal;
  std::string_view kind() const noexcept override { return "ValueError"; }
};

// A preset whose date or start time the mission cannot take; nothing was changed.
struct PresetRefused : Refusal {
  using Refusal::Refusal;
  std::string_view kind() const noexcept override { return "ValueError"; }
};

// Applies the preset: returns preset, clouds_preset, precipitation, then date and start_time when the
// preset carried them. Throws UnknownPreset or PresetRefused before anything changes.
nlohmann::ordered_json apply(kestrix::Mission& mission, const std::string& name);

// The cloud base as the editor's slider holds it: snapped to 100 m within the cloud preset's limits.
void _base_as_the_slider_holds_it(kestrix::Table& clouds);

}  // namespace wendral::weather_load
