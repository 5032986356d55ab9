// The one fog rule: what fog the Mission Editor shows for a mission, the fog a tool starts from, and the
// fog2 and old fog tables a save writes (from version 23 the editor reads the fog from fog2 alone).
#pragma once

#include <optional>

#include "kestrix/mission.h"

namespace wendral::weather_fog {

// The mark a weather table carries once a tool has set its fog (in the table's metadata, never saved).
inline constexpr const char* FOG_SET = "_wendral_fog_set";

bool marked(const kestrix::Table& weather);
void mark(kestrix::Table& weather);

struct Shown {
  bool on = false;
  std::optional<kestrix::Value> visibility, thickness;
};

// The fog as the editor shows the mission: its fog2 when that has a mode, else none from version 23,
// else the old switch with the old fog values.
Shown shown(const kestrix::Mission& mission);
// Whether the game runs the mission with fog: its fog2 when that has a mode, else the old switch, whatever the
// version (a fog written without fog2 is fog to the game).
bool read_by_the_game(const kestrix::Mission& mission);
// Before a tool changes the fog: the old fog fields take the fog the editor shows, and the weather is marked.
void adopt(kestrix::Mission& mission);
// The fog2 table the saved mission will carry, or nothing.
std::optional<kestrix::Value> fog2_for(const kestrix::Mission& mission);
// The save step: the old fog table of an opened mission and the weather's fog2, on the serialised table.
void write(const kestrix::Mission& mission, kestrix::Table& m);

}  // namespace wendral::weather_fog
