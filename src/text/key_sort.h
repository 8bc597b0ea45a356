#pragma once

#include <cstdint>
#include <vector>

// A row's place with the 64-bit key it is ordered by. Twelve bytes, not sixteen: a sort holds two
// of them for every row of a table at its peak.
#pragma pack(push, 4)
struct KeyedPosition {
    std::uint64_t key;
    std::uint32_t position;
};
#pragma pack(pop)
static_assert(sizeof(KeyedPosition) == 12);

// Orders by key; equal keys keep the order they came in. A radix sort: one pass to count the
// bytes of every key, then one pass for each byte that is not the same in all keys, instead of
// some twenty comparisons for each of a million keys. Keys in order already take no more memory.
void sortByKeyStable(std::vector<KeyedPosition>& keyed);
