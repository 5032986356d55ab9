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

// How long one request line may be, in bytes: a longer line is answered with an error and never held whole (it is
// dropped as it comes in). Reading a line's JSON takes several times its length in memory, and far more for a
// line of many small items. The longest texts a tool takes are Lua: a section of a mission for set_raw_lua, a
// script for a trigger action; the largest missions the game ships hold 4-5 MB of mission text and scripts of
// 6 MB, so 16 MiB keeps well above any request a mission maker sends.
inline constexpr std::size_t kMaxRequestBytes = std::size_t{16} << 20;

// How much the JSON values of one request line may weigh: each text, number, true, false and null 1, each list and
// object kContainerWeight (keys nothing); a batch is one line. A line's tree takes memory by its shape, not its
// length: a 15 MiB line of small lists takes over a gigabyte, where one of a single text takes a few times its
// length. The values are weighed before the tree is built, and a line past this is refused unrun. The largest
// request a mission maker sends (a zone of tens of thousands of properties for set_raw_lua, some 45,000 tables and
// 90,000 texts: 270,000) keeps well within it.
inline constexpr std::size_t kMaxJsonWeight = 1500000;
// What a list or an object weighs against kMaxJsonWeight. Held by a tool as a table of the mission, and read back
// as the save writes it, a list or an object costs some four times a plain value (its own node and index beside the
// entry that holds it), so that a line of small lists is held to about the memory of one of as many numbers.
inline constexpr std::size_t kContainerWeight = 4;

// How long a request's id may be, in bytes of its text. Clients number their requests (the official client counts
// from 0), so an id is a few bytes; one past this is refused with a null id before its message runs, since every
// reply repeats it and a reply cut to fit cannot cut it.
inline constexpr std::size_t kMaxIdBytes = 1024;

// How many messages one batch may hold. A client sends one request at a time, or a handful together;
// a batch of thousands makes one reply line of hundreds of megabytes.
inline constexpr std::size_t kMaxBatchSize = 64;

// How long one tool call's reply may be, in bytes of its JSON-RPC line: 4 MiB, the bound the server also sets for
// the one reply it reads from outside (the terrain catalogue). Clients bound the messages they read (the official
// client at 10 MB, and it drops the connection past it); a reply past this has its long texts and its listing cut
// to fit (Server::fitted), and so is a batch's answer as a whole.
inline constexpr std::size_t kMaxReplyBytes = std::size_t{4} << 20;

}  // namespace mcp
