#pragma once

#include <cstdint>
#include <vector>

// A row's place with the 64-bit key it is ordered by.
struct KeyedPosition {
    std::uint64_t key;
    std::uint32_t position;
};

// Orders by key; equal keys keep the order they came in. A radix sort: one pass to count the
// bytes of every key, then one pass for each byte that is not the same in all keys, instead of
// some twenty comparisons for each of a million keys.
void sortByKeyStable(std::vector<KeyedPosition>& keyed);
