// Which side of the shore a static object stands on, by what its file says of it and then by its type, and what a
// refusal calls statics of its kind: the one rule add_static, move_group and clone_group hold a static to.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace wendral::static_sides {

enum class Side { land, water, either };

// A ship type placed as a static (a moored ship): a type of the ship table that no static catalogue holds.
bool is_ship(std::string_view type);

// Where a static of the type may stand, its unit's category as the file stores it (`stored_category`, empty when
// none) read first: "Ships" (a moored ship) on water; a balloon ("LTAvehicles", or a type the unit database puts
// among the lighter-than-air vehicles) on either side. Then by the type: a moored ship and the offshore heliports
// ('Oil rig', 'Gas platform') on water; the offshore structures 'Oil platform' and 'Oil derrick', which the
// editor's files stand both ashore and kilometres out to sea, on either side; everything else on land.
Side side_of(std::string_view type, std::string_view stored_category = "");

// Where a static the file holds may be moved or copied to: on its own side (`own`, side_of) or, where the file
// stands it on the other side of the shore (`water_now`, land or water where it stands; none where that is not
// told), on either side.
Side side_for_a_move(Side own, std::optional<bool> water_now);

// What a refusal calls statics of the type, by its kind: "Ship statics", "Oil rigs and gas platforms", "FARPs and
// helipads", "Buildings and structures", "Warehouses", "Cargo statics", "Aircraft statics", "Vehicle statics", and
// "Static objects" for the rest; a unit stored in the category "Ships" is a ship static.
std::string label_of(std::string_view type, std::string_view stored_category = "");

}  // namespace wendral::static_sides
