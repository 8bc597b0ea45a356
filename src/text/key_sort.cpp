#include "text/key_sort.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <utility>

namespace {

constexpr int kDigits = 8;
// Below this a comparison sort is quicker than eight counts of 256.
constexpr std::size_t kFewKeys = 2048;

}  // namespace

void sortByKeyStable(std::vector<KeyedPosition>& keyed) {
    // Rows in storage order usually stand in ID order too.
    if (std::is_sorted(
            keyed.begin(), keyed.end(),
            [](const KeyedPosition& a, const KeyedPosition& b) { return a.key < b.key; }))
        return;
    if (keyed.size() < kFewKeys) {
        std::stable_sort(
            keyed.begin(), keyed.end(),
            [](const KeyedPosition& a, const KeyedPosition& b) { return a.key < b.key; });
        return;
    }
    std::array<std::array<std::size_t, 256>, kDigits> counts{};
    for (const KeyedPosition& entry : keyed) {
        for (int digit = 0; digit < kDigits; ++digit)
            ++counts[digit][(entry.key >> (8 * digit)) & 0xFF];
    }
    std::vector<KeyedPosition> other;
    for (int digit = 0; digit < kDigits; ++digit) {
        std::array<std::size_t, 256>& count = counts[digit];
        // A byte that every key shares moves nothing.
        if (std::find(count.begin(), count.end(), keyed.size()) != count.end()) continue;
        if (other.empty()) other.resize(keyed.size());
        std::size_t sum = 0;
        for (std::size_t& bucket : count)
            sum += std::exchange(bucket, sum);
        const int shift = 8 * digit;
        for (const KeyedPosition& entry : keyed)
            other[count[(entry.key >> shift) & 0xFF]++] = entry;
        keyed.swap(other);
    }
}
