#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/grid/cell_value.h"

// Numbers and dates by value. The key is the value as a double in an order-keeping form; an
// integer the double cannot hold exactly keeps its difference to that double in the detail, so
// that integers compare exactly and against reals correctly. Keys compare as the pair (key,
// detail) of unsigned numbers.

// An empty cell's key, before every value.
inline constexpr std::uint64_t kEmptyKey = 0;
// The key of a cell that holds no value, after every value.
inline constexpr std::uint64_t kTextKey = ~std::uint64_t{0};
// The detail of every value a double holds exactly.
inline constexpr std::uint64_t kExactValue = std::uint64_t{1} << 63;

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

// The keys of numbers the grid keeps as binary values.
ValueKey integerKey(std::int64_t value);
ValueKey realKey(double value);
// A date's stored seconds as their text orders: by the day shown, by the seconds themselves
// beyond the calendar's years; none for no date (-1), which shows empty.
std::optional<ValueKey> storedDateKey(std::int64_t seconds);
// A cell of a number or date column (decimalComma: of a FLOAT column) as it orders: kEmptyKey for
// a cell that shows empty, kTextKey for a text that holds no value, else its value's key. A
// number the grid keeps binary gets the key its shown text would give, without the text.
// How a date column's cells order: by their day, from texts of days alone (a column that shows
// days); by their day, also from texts with a time (every filter of a column that shows times:
// its entries name days); or by their time (the sort of a column that shows times).
enum class DateOrder { Days, DaysOfTimes, Times };
ValueKey cellKey(const CellValue& cell, bool dates, bool decimalComma,
                 DateOrder order = DateOrder::Days);
