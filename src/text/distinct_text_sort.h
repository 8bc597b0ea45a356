#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "text/german_order.h"

// One of the different texts of a column, and its hash.
struct Distinct {
    const char* data;
    std::uint32_t size;
    std::uint32_t hash;
    std::string_view text() const { return {data, size}; }
};

// The different texts of a column, by their numbers.
struct DistinctTexts {
    const std::vector<Distinct>& values;
    std::string_view at(std::uint32_t number) const { return values[number].text(); }
    void prefetch(std::uint32_t number) const { __builtin_prefetch(values[number].data); }
};

// Orders the entries by their column's different texts: finds the different texts (each part of
// the entries on a core of its own), orders those, and puts the entries in the order of their
// texts by counting. False, and the entries' order unchanged, when the column has too many
// different texts for that to pay.
bool sortByDistinctTexts(std::span<SortEntry> entries, const ColumnTexts& texts, bool descending,
                         int cores);
