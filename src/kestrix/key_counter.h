// The key counter's room: how many new keys the counter (maxDictId) can still number before the largest whole
// number, and whether a briefing text is set under a key already held.
#pragma once

#include <cstdint>
#include <set>
#include <string_view>

#include "kestrix/archive_store.h"

namespace kestrix {

// Throws CounterExhausted, naming the counter as it stands, when it cannot number `wanted` more keys before
// the largest whole number, passing over the numbers in `used` (those held keys have).
void refuse_past_top(const ArchiveStore& store, std::int64_t wanted, const std::set<std::int64_t>& used);

// Whether the briefing text `name` is held under a key DEFAULT holds: setting it then numbers no new key.
bool briefing_key_held(const ArchiveStore& store, std::string_view name);

}  // namespace kestrix
