// The radix sort of keyed positions against the standard library's stable sort, for inputs that
// take its shortcuts (keys in order, bytes every key shares) and inputs that do not.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "text/key_sort.h"

namespace {

constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

// Each row's position is its index before sorting, so rows with equal keys must come out with
// ascending positions. In the all-equal case the key check cannot fail on a reordering, only the
// position check can.
TEST(KeySort, OrdersLikeAStableSortWhateverItsShortcuts) {
    struct Case {
        const char* name;
        std::size_t count;
        std::uint64_t (*key)(std::size_t k, std::mt19937_64& random);
    };
    // The shifted byte fills bits 40 to 47 above a constant low part: a random byte 0xAB gives
    // 0xAB0000001111. In the case that is in order but the last, the keys run 1 to 4999 and then
    // 0, so the final row has to move to the front.
    const Case cases[] = {
        {"in order", 5000, [](std::size_t k, std::mt19937_64&) { return std::uint64_t{k}; }},
        {"reversed", 5000, [](std::size_t k, std::mt19937_64&) { return kMax - k; }},
        {"all equal", 5000, [](std::size_t, std::mt19937_64&) { return std::uint64_t{7}; }},
        {"one byte differs", 5000,
         [](std::size_t, std::mt19937_64& r) { return (r() & 0xFF) << 40 | 0x1111; }},
        {"few equal keys", 5000,
         [](std::size_t, std::mt19937_64& r) { return r() % 3 * kMax / 2; }},
        {"random, few rows", 100, [](std::size_t, std::mt19937_64& r) { return r(); }},
        {"random", 20000, [](std::size_t, std::mt19937_64& r) { return r(); }},
        {"in order but the last", 5000,
         [](std::size_t k, std::mt19937_64&) { return k == 4999 ? 0 : std::uint64_t{k} + 1; }},
        {"the extremes", 3000,
         [](std::size_t k, std::mt19937_64&) { return k % 2 ? kMax : std::uint64_t{0}; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Seeded afresh for each case, so its keys repeat on every run and do not depend on the
        // cases before it.
        std::mt19937_64 random(5);
        std::vector<KeyedPosition> keyed(c.count);
        for (std::size_t k = 0; k < c.count; ++k)
            keyed[k] = {c.key(k, random), static_cast<std::uint32_t>(k)};
        // Copied before the call below, which sorts in place.
        std::vector<KeyedPosition> expected = keyed;
        std::stable_sort(
            expected.begin(), expected.end(),
            [](const KeyedPosition& a, const KeyedPosition& b) { return a.key < b.key; });
        sortByKeyStable(keyed);
        // Fatal on a mismatch, because the loop indexes both vectors by the size of one.
        ASSERT_EQ(keyed.size(), expected.size());
        for (std::size_t k = 0; k < keyed.size(); ++k) {
            // Copied out: the entries are packed, so their keys may not be bound to references.
            const std::uint64_t key = keyed[k].key;
            const std::uint64_t wanted = expected[k].key;
            const std::uint32_t position = keyed[k].position;
            const std::uint32_t wantedPosition = expected[k].position;
            ASSERT_EQ(key, wanted) << k;
            ASSERT_EQ(position, wantedPosition) << k;
        }
    }
}

}  // namespace
