// The map picture's colours, as the legend names them.
#pragma once

#include <string>
#include <string_view>

namespace wendral::picture {

struct Colour {
  double r, g, b;
  std::string hex() const;
};

inline constexpr Colour BLUE{0x1f / 255.0, 0x5f / 255.0, 0xd0 / 255.0};
inline constexpr Colour RED{0xd0 / 255.0, 0x28 / 255.0, 0x28 / 255.0};
inline constexpr Colour NEUTRAL{0x70 / 255.0, 0x70 / 255.0, 0x70 / 255.0};
inline constexpr Colour LAND{0xee / 255.0, 0xe8 / 255.0, 0xd5 / 255.0};
inline constexpr Colour WATER{0xa6 / 255.0, 0xc8 / 255.0, 0xe4 / 255.0};
inline constexpr Colour SHORE{0x6e / 255.0, 0x8c / 255.0, 0xa8 / 255.0};
inline constexpr Colour ZONE{0xe0 / 255.0, 0x7b / 255.0, 0x00 / 255.0};
inline constexpr Colour AIRFIELD{0x4a / 255.0, 0x4a / 255.0, 0x4a / 255.0};
inline constexpr Colour RUNWAY{0x26 / 255.0, 0x26 / 255.0, 0x26 / 255.0};
inline constexpr Colour GRID{0x5a / 255.0, 0x6e / 255.0, 0x84 / 255.0};
inline constexpr Colour INK{0x1a / 255.0, 0x1a / 255.0, 0x1a / 255.0};

// The colour of a side: "blue", "red", else neutral.
const Colour& side_colour(std::string_view side);

}  // namespace wendral::picture
