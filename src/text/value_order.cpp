#include "text/value_order.h"

#include <QtGlobal>
#include <bit>
#include <charconv>
#include <limits>
#include <string>

#include "formats/date_forms.h"
#include "formats/dates.h"

namespace {

std::uint64_t orderOfDouble(double value) {
    const auto bits = std::bit_cast<std::uint64_t>(value + 0.0);  // -0 as 0
    // Infinities stay between the empty and the text keys.
    return (bits >> 63) ? ~bits : bits | (std::uint64_t{1} << 63);
}

}  // namespace

ValueKey realKey(double value) { return {orderOfDouble(value), kExactValue}; }

ValueKey integerKey(std::int64_t value) {
    const double rounded = static_cast<double>(value);
    // Rounding moves an integer by at most 1024; 2^63 itself is one past the largest qint64.
    const qint64 rest = rounded >= 9223372036854775808.0
                            ? value - std::numeric_limits<qint64>::max() - 1
                            : value - static_cast<qint64>(rounded);
    return {orderOfDouble(rounded), kExactValue + static_cast<std::uint64_t>(rest)};
}

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

std::size_t digitsAt(std::string_view text, std::size_t at) {
    std::size_t end = at;
    while (end < text.size() && isDigit(text[end]))
        ++end;
    return end - at;
}

double readReal(std::string_view digits, bool negative) {
    double value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error == std::errc::result_out_of_range) {
        // Too large is infinite, as SQLite stores it; too small is 0.
        const bool tiny = digits.find("e-") != std::string_view::npos ||
                          digits.find("E-") != std::string_view::npos || digits.front() == '0' ||
                          digits.front() == '.';
        value = tiny ? 0.0 : std::numeric_limits<double>::infinity();
    }
    return negative ? -value : value;
}

}  // namespace

std::optional<ValueKey> numberKey(std::string_view text, bool decimalComma) {
    std::string_view body = text;
    const bool negative = !body.empty() && body.front() == '-';
    if (!body.empty() && (body.front() == '+' || body.front() == '-')) body.remove_prefix(1);
    if (body.empty()) return std::nullopt;
    if (body == "Inf")
        return realKey(negative ? -std::numeric_limits<double>::infinity()
                                : std::numeric_limits<double>::infinity());
    const std::size_t whole = digitsAt(body, 0);
    if (whole == body.size()) {
        qint64 value = 0;
        const char* first = text.data() + (text.front() == '+' ? 1 : 0);
        const auto [end, error] = std::from_chars(first, text.data() + text.size(), value);
        if (error == std::errc()) return integerKey(value);
        return realKey(readReal(body, negative));
    }
    std::size_t at = whole;
    bool comma = false;
    if (body[at] == '.' || (decimalComma && body[at] == ',')) {
        comma = body[at] == ',';
        const std::size_t fraction = digitsAt(body, at + 1);
        if (whole == 0 && fraction == 0) return std::nullopt;
        at += 1 + fraction;
    } else if (whole == 0) {
        return std::nullopt;
    }
    if (at < body.size() && (body[at] == 'e' || body[at] == 'E')) {
        std::size_t exponent = at + 1;
        if (exponent < body.size() && (body[exponent] == '+' || body[exponent] == '-')) ++exponent;
        const std::size_t digits = digitsAt(body, exponent);
        if (digits == 0) return std::nullopt;
        at = exponent + digits;
    }
    if (at != body.size()) return std::nullopt;
    if (comma) {
        std::string point(body);
        point[whole] = '.';
        return realKey(readReal(point, negative));
    }
    return realKey(readReal(body, negative));
}

std::optional<ValueKey> dateKey(std::string_view text) {
    // Read from the cell's bytes as they are: a good deal faster than through a QString.
    const qint64 stored = utf8ToDate(text);
    if (stored != kNoDate) return integerKey(stored);
    return numberKey(text, false);
}

std::optional<ValueKey> storedDateKey(std::int64_t seconds) {
    if (seconds == kNoDate) return std::nullopt;
    // The common case without the calendar: a midnight of the years 1 to 9999.
    constexpr std::int64_t kFirst = -62135596800;  // 0001-01-01
    constexpr std::int64_t kEnd = 253402300800;    // 10000-01-01
    if (seconds % 86400 == 0 && seconds >= kFirst && seconds < kEnd) return integerKey(seconds);
    if (const std::optional<CivilDate> day = civilOfStored(seconds))
        return integerKey(storedOfCivil(*day));
    return integerKey(seconds);
}

namespace {

// A date cell's text with its time: dd.MM.yyyy hh:mm[:ss] as a time column shows it.
std::optional<ValueKey> dateTimeKey(std::string_view text, DateOrder order) {
    const std::optional<qint64> seconds = parseDateTime(text, DateForm::Time::Seconds);
    if (!seconds) return dateKey(text);
    return order == DateOrder::Times ? integerKey(*seconds) : storedDateKey(*seconds);
}

}  // namespace

ValueKey cellKey(const CellValue& cell, bool dates, bool decimalComma, DateOrder order) {
    switch (cell.type) {
        case CellValue::Type::Integer:
            if (!dates) return integerKey(cell.integer);
            if (order == DateOrder::Times && cell.integer != kNoDate)
                return integerKey(cell.integer);
            return storedDateKey(cell.integer).value_or(ValueKey{kEmptyKey, 0});
        case CellValue::Type::Real:
            return realKey(cell.real);
        case CellValue::Type::Text:
            break;
    }
    if (cell.text.empty()) return {kEmptyKey, 0};
    if (dates && order != DateOrder::Days)
        return dateTimeKey(cell.text, order).value_or(ValueKey{});
    return (dates ? dateKey(cell.text) : numberKey(cell.text, decimalComma)).value_or(ValueKey{});
}
