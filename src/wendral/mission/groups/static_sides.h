// Which side of the shore a static object stands on, by its type, and what a refusal calls statics of its kind:
// the one rule add_static, move_group and clone_group hold a static to.
#pragma once

#include <string>
#include <string_view>

namespace wendral::static_sides {

enum class Side { land, water, either };

// A ship type placed as a static (a moored ship): a type of the ship table that no static catalogue holds.
bool is_ship(std::string_view type);

// Where a static of the type may stand: a moored ship and the offshore heliports ('Oil rig', 'Gas platform') on
// water; the offshore structures 'Oil platform' and 'Oil derrick', which the editor's files stand both ashore and
// kilometres out to sea, on either side; everything else on land.
Side side_of(std::string_view type);

// What a refusal calls statics of the type, by its kind: "Ship statics", "Oil rigs and gas platforms", "FARPs and
// helipads", "Buildings and structures", "Warehouses", "Cargo statics", "Aircraft statics", "Vehicle statics", and
// "Static objects" for the rest.
std::string label_of(std::string_view type);

}  // namespace wendral::static_sides
