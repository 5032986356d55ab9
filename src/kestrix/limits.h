// The mission library's limits on what it reads: each keeps one hostile or damaged file from ending
// the process or exhausting memory, far above what any mission of the game holds.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kestrix {

// How deep tables (and localisation calls) may nest in Lua data text. Reading, copying and writing a
// table follow it one level at a time; no data file of the game nests more than a dozen levels.
inline constexpr int kMaxLuaNesting = 256;

// How many table entries one text may copy through its variables ("x = {...}" then "y = {x, x}").
// A table named by a variable is copied where it is used, so doubling a variable thirty times would
// ask for billions of entries; data files of the game name no tables at all.
inline constexpr std::size_t kMaxVariableCopies = std::size_t{1} << 20;

// How many bytes all the members of one archive may unpack to. The largest missions the game ships
// unpack to a few tens of megabytes.
inline constexpr std::uint64_t kMaxUnpackedBytes = std::uint64_t{512} << 20;

// How many times its stored size a large member may unpack to. Lua text packs to a tenth or so, and
// a run of one byte to a thousandth; a member past this ratio is padding made to fill memory.
inline constexpr std::uint64_t kMaxPackingRatio = 500;
// Members smaller than this unpack as they may: a small run of one byte is no threat.
inline constexpr std::uint64_t kRatioCheckedFrom = std::uint64_t{16} << 20;

// How many bytes a member's name may hold: the archive writes its length in 16 bits.
inline constexpr std::size_t kMaxMemberNameBytes = 65535;

}  // namespace kestrix
