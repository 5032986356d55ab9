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

// How long one tool call's reply may be, in bytes of its JSON-RPC line: 4 MiB, the bound the server also sets for
// the one reply it reads from outside (the terrain catalogue). Clients bound the messages they read (the official
// client at 10 MB, and it drops the connection past it); a listing past this is cut to fit (Server::fitted).
inline constexpr std::size_t kMaxReplyBytes = std::size_t{4} << 20;

}  // namespace mcp
