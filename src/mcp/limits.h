// How much one JSON-RPC message may ask of the server. Each bound keeps one request from ending the
// process or holding it for long, far above what any client of the tools sends.
#pragma once

#include <cstddef>

namespace mcp {

// How deep arrays and objects may nest. Copying and writing a JSON value recurse once per level, so a
// request nested tens of thousands of levels deep would overflow the stack; a mission value nests at
// most 256 levels (the mission reader's own limit), and the request around it adds a few.
inline constexpr int kMaxJsonNesting = 512;

// How many keys one object may hold. No tool argument comes near it (the largest tables of a mission,
// its dictionary and its warehouses, hold a few thousand keys); it bounds the work of reading a line.
inline constexpr std::size_t kMaxObjectKeys = 20000;

// How many messages one batch may hold. A client sends one request at a time, or a handful together;
// a batch of thousands makes one reply line of hundreds of megabytes.
inline constexpr std::size_t kMaxBatchSize = 64;

}  // namespace mcp
