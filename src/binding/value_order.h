#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// Numbers and dates by value. The key is the value as a double in an order-keeping form; an
// integer the double cannot hold exactly keeps its difference to that double in the detail, so
// that integers compare exactly and against reals correctly. Keys compare as the pair (key,
// detail) of unsigned numbers.

// An empty cell's key, before every value.
inline constexpr std::uint64_t kEmptyKey = 0;
// The key of a cell that holds no value, after every value.
inline constexpr std::uint64_t kTextKey = ~std::uint64_t{0};

struct ValueKey {
    std::uint64_t key = kTextKey;
    std::uint64_t detail = 0;
};

// The value writing the cell would store (numberValue's forms: integers, reals, "Inf" and
// "-Inf"; with decimalComma a FLOAT cell's "12,5" too), or none for another text.
std::optional<ValueKey> numberKey(std::string_view text, bool decimalComma);
// A date cell: a date text (dd.MM.yyyy or as typed, 1.2.2020), or the seconds shown for a date
// outside the calendar's years; none for another text.
std::optional<ValueKey> dateKey(std::string_view text);
