/*
 * Lets a file's SQLite statements order and match cells by the grid's own rules.
 * fileColumnDescription packs a column's kind, date form and date order into a short text that
 * stands in the statement as a literal, and readDescription unpacks it when the statement runs.
 * orderKey and contains both turn the stored value into a cell with fileCellOf, then make a
 * sortable blob or a yes or no from it. What they parse from constant arguments stays with the
 * statement as auxiliary data, so it need not be built again for each row. registerWindowFunctions
 * must have run on a connection before a statement there names the collation or the functions.
 */
#include "table/window_file_functions.h"

#include <sqlite3.h>

#include <QStringList>
#include <array>
#include <memory>
#include <string>

#include "database/cell_formats.h"
#include "database/row_reader.h"
#include "database/table_schema.h"
#include "text/german_order.h"
#include "text/search_text.h"

namespace {

// Semicolon, quote and percent sign stay out: the first would split the description, the second
// would end the SQL literal, the third could pass for a placeholder of arg().
bool zoneCharacter(QChar c) {
    return c.isDigit() || c == QLatin1Char('+') || c == QLatin1Char('-') || c == QLatin1Char(':') ||
           c == QLatin1Char('Z');
}

// A column as the functions read it from its description.
struct DescribedColumn {
    GridColumn column;
    DateOrder order = DateOrder::Days;
    CellFormat format = nullptr;
};

std::unique_ptr<DescribedColumn> readDescription(std::string_view text) {
    const QStringList parts =
        QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).split(QLatin1Char(';'));
    // The nine placeholders in fileColumnDescription make eight fields, because the catalogue flag
    // and the zone share one. A field added there needs this count and the indexes below changed
    // too.
    if (parts.size() != 8) return nullptr;
    auto described = std::make_unique<DescribedColumn>();
    GridColumn& column = described->column;
    column.kind = static_cast<GridKind>(parts[0].toInt());
    column.isBLOB = parts[1] == QLatin1String("1");
    column.dateForm.storage = static_cast<DateForm::Storage>(parts[2].toInt());
    column.dateForm.time = static_cast<DateForm::Time>(parts[3].toInt());
    column.dateForm.separator = static_cast<char>(parts[4].toInt());
    column.dateForm.fraction = parts[5].toInt();
    // The first character is the flag and the rest the zone: "1+02:00" gives true and "+02:00", a
    // bare "0" gives false and no zone.
    column.dateForm.fromCatalogue = parts[6].startsWith(QLatin1Char('1'));
    column.dateForm.zone = parts[6].mid(1);
    described->order = static_cast<DateOrder>(parts[7].toInt());
    described->format = cellFormatOf(column);
    return described;
}

// The text must be asked for before the length, since sqlite3_value_text may convert the value and
// the byte count then belongs to the converted text. The view points into SQLite's memory and must
// not outlive the call.
std::string_view textOf(sqlite3_value* value) {
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_value_text(value));
    if (!bytes) return {};
    return {bytes, static_cast<std::size_t>(sqlite3_value_bytes(value))};
}

// The column of argument `at`, read once for each statement (SQLite keeps it with the statement
// while the argument stays the same).
const DescribedColumn* describedColumn(sqlite3_context* context, sqlite3_value** arguments,
                                       int at) {
    if (auto* kept = static_cast<DescribedColumn*>(sqlite3_get_auxdata(context, at))) return kept;
    std::unique_ptr<DescribedColumn> read = readDescription(textOf(arguments[at]));
    if (!read) {
        sqlite3_result_error(context, "unreadable column description", -1);
        return nullptr;
    }
    // Ownership passes to SQLite here, and it may run the deleter before this call returns. So the
    // pointer is fetched again below instead of being kept from before.
    sqlite3_set_auxdata(context, at, read.release(),
                        [](void* p) { delete static_cast<DescribedColumn*>(p); });
    // SQLite drops it at once when it cannot keep it.
    if (auto* kept = static_cast<DescribedColumn*>(sqlite3_get_auxdata(context, at))) return kept;
    sqlite3_result_error_nomem(context);
    return nullptr;
}

// The highest byte goes first so that comparing blobs byte by byte gives the numeric order: 255
// ends in 00 FF and 256 in 01 00, which sorts after it.
void appendBigEndian(std::uint64_t value, std::string& out) {
    for (int shift = 56; shift >= 0; shift -= 8)
        out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

void orderKey(sqlite3_context* context, int, sqlite3_value** arguments) {
    const DescribedColumn* described = describedColumn(context, arguments, 1);
    if (!described) return;
    const GridColumn& column = described->column;
    std::array<char, kGermanDecimalCapacity> decimal{};
    const CellValue cell = fileCellOf(column, arguments[0], decimal);
    const ValueKey key = cellKey(cell, column.kind == GridKind::Date,
                                 column.kind == GridKind::Float, described->order);
    // The layout, key and then detail, has to match orderKeyBytes in window_queries.cpp, whose
    // blobs the filters compare with this one.
    std::string bytes;
    appendBigEndian(key.key, bytes);
    appendBigEndian(key.detail, bytes);
    if (key.key == kTextKey) bytes += germanCollationKey(cell.text);
    sqlite3_result_blob64(context, bytes.data(), bytes.size(), SQLITE_TRANSIENT);
}

void contains(sqlite3_context* context, int, sqlite3_value** arguments) {
    const DescribedColumn* described = describedColumn(context, arguments, 1);
    if (!described) return;
    auto* text = static_cast<const SearchText*>(sqlite3_get_auxdata(context, 2));
    std::unique_ptr<SearchText> once;  // where SQLite does not keep it
    if (!text) {
        sqlite3_set_auxdata(context, 2, new SearchText(textOf(arguments[2])),
                            [](void* p) { delete static_cast<SearchText*>(p); });
        text = static_cast<const SearchText*>(sqlite3_get_auxdata(context, 2));
        if (!text) {
            // Built for this row alone; `once` owns it until the function returns, as `text` is
            // only a plain pointer.
            once = std::make_unique<SearchText>(textOf(arguments[2]));
            text = once.get();
        }
    }
    std::array<char, kGermanDecimalCapacity> decimal{};
    const CellValue cell = fileCellOf(described->column, arguments[0], decimal);
    CellChars room;
    const std::string_view shown =
        cell.isText()
            ? cell.text
            : std::string_view(room.data(),
                               static_cast<std::size_t>(described->format(cell, room.data())));
    sqlite3_result_int(context, text->foundIn(shown) ? 1 : 0);
}

int compareGermanTexts(void*, int aLength, const void* a, int bLength, const void* b) {
    return compareGerman(
        std::string_view(static_cast<const char*>(a), static_cast<std::size_t>(aLength)),
        std::string_view(static_cast<const char*>(b), static_cast<std::size_t>(bLength)));
}

}  // namespace

QString fileColumnDescription(const GridColumn& column, DateOrder order) {
    QString zone;
    for (const QChar c : column.dateForm.zone) {
        if (zoneCharacter(c)) zone += c;
    }
    // The order of the fields is the one readDescription indexes.
    return QStringLiteral("%1;%2;%3;%4;%5;%6;%7%8;%9")
        .arg(static_cast<int>(column.kind))
        .arg(column.isBLOB ? 1 : 0)
        .arg(static_cast<int>(column.dateForm.storage))
        .arg(static_cast<int>(column.dateForm.time))
        .arg(static_cast<int>(column.dateForm.separator))
        .arg(column.dateForm.fraction)
        .arg(column.dateForm.fromCatalogue ? 1 : 0)
        .arg(zone)
        .arg(static_cast<int>(order));
}

bool registerWindowFunctions(sqlite3* handle) {
    if (!handle) return false;
    // Deterministic holds because the results depend on the arguments alone.
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
    // The chain stops at the first failure, and what was registered before it stays on the
    // connection. The argument counts 2 and 3 guarantee the indexes that orderKey and contains
    // read.
    return sqlite3_create_collation_v2(handle, kGermanCollation, SQLITE_UTF8, nullptr,
                                       compareGermanTexts, nullptr) == SQLITE_OK &&
           sqlite3_create_function_v2(handle, kOrderKeyFunction, 2, flags, nullptr, orderKey,
                                      nullptr, nullptr, nullptr) == SQLITE_OK &&
           sqlite3_create_function_v2(handle, kContainsFunction, 3, flags, nullptr, contains,
                                      nullptr, nullptr, nullptr) == SQLITE_OK;
}
