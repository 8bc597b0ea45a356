#pragma once

#include <algorithm>
#include <cstddef>
#include <future>
#include <thread>
#include <utility>
#include <vector>

// Work of a sort on several cores: passes over parts of the entries, and std::sort split up.

inline int coreCount() {
    return static_cast<int>(std::max(1U, std::thread::hardware_concurrency()));
}

// Runs work(part) for every part, the first here and the others beside it.
template <typename Work>
void inParts(int parts, const Work& work) {
    std::vector<std::future<void>> others;
    for (int part = 1; part < parts; ++part)
        others.push_back(std::async(std::launch::async, [&work, part] { work(part); }));
    work(0);
    for (auto& other : others)
        other.get();
}

// Below this many entries a pass or a sort takes no other core.
inline constexpr std::size_t kEntriesPerCore = 32768;

inline int partsFor(std::size_t entries, int cores) {
    return static_cast<int>(
        std::clamp<std::size_t>(entries / kEntriesPerCore, 1, static_cast<std::size_t>(cores)));
}

// [begin, end) cut into parts of nearly equal size: the bounds of one.
inline std::pair<std::size_t, std::size_t> partOf(std::size_t begin, std::size_t end, int part,
                                                  int parts) {
    const std::size_t size = end - begin;
    return {begin + size * static_cast<std::size_t>(part) / static_cast<std::size_t>(parts),
            begin + size * static_cast<std::size_t>(part + 1) / static_cast<std::size_t>(parts)};
}

// std::sort on several cores: the halves apart around their middle element, each sorted on a
// core of its own.
template <typename Entry, typename Compare>
void sortOnCores(Entry* first, Entry* last, const Compare& compare, int cores) {
    if (cores < 2 || static_cast<std::size_t>(last - first) < 2 * kEntriesPerCore) {
        std::sort(first, last, compare);
        return;
    }
    Entry* middle = first + (last - first) / 2;
    std::nth_element(first, middle, last, compare);
    auto other =
        std::async(std::launch::async, [&] { sortOnCores(first, middle, compare, cores / 2); });
    sortOnCores(middle, last, compare, cores - cores / 2);
    other.get();
}
