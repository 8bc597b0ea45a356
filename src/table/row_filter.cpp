/*
 * Reads what is typed into a column's filter field and decides which rows pass. An entry is read
 * according to its column's kind into a test, with numbers and dates turned into ordered keys, so
 * that a cell is later compared key against key. Cells come either from the live store or from a
 * snapshot, and both take the same path through one template. A row passes when the entries of all
 * filtered columns match. The rows can be worked out ahead on a snapshot, in parallel, and then
 * handed to the model together with the test.
 */
#include "table/row_filter.h"

#include <QStringList>
#include <algorithm>

#include "formats/german_numbers.h"
#include "platform/grid/cell_store.h"
#include "platform/grid/grid_model.h"
#include "platform/grid/row_snapshot.h"
#include "table/table_session.h"
#include "text/parallel_sort.h"

namespace {

// The detail decides only between equal keys; every comparison below is built from this order and
// same().
bool before(const ValueKey& a, const ValueKey& b) {
    return a.key < b.key || (a.key == b.key && a.detail < b.detail);
}
bool same(const ValueKey& a, const ValueKey& b) { return a.key == b.key && a.detail == b.detail; }

// A whole number is tried first and written out digit by digit, without a detour through a double.
// A decimal is written with 17 significant digits, enough to tell any two doubles apart, and with
// a point, whatever comma was typed.
std::optional<ValueKey> numberOfEntry(const QString& text) {
    if (const auto whole = parseGermanInteger(text))
        return numberKey(QByteArray::number(*whole).toStdString(), false);
    if (const auto real = parseGermanDecimal(text))
        return numberKey(QByteArray::number(*real, 'g', 17).toStdString(), false);
    return std::nullopt;
}

// A year alone (2020) in a date entry: its first or its last day.
std::optional<int> yearOfEntry(const QString& text) {
    const QString value = text.trimmed();
    // More than four characters cannot be a year here, so 1.1.2020 goes on to be read as a full
    // date.
    if (value.isEmpty() || value.size() > 4) return std::nullopt;
    for (const QChar c : value) {
        if (!c.isDigit()) return std::nullopt;
    }
    const int year = value.toInt();
    // Entries such as 0 or 0000 are digits but give no year.
    return year >= 1 ? std::optional<int>(year) : std::nullopt;
}

// The year 2020 becomes 1.1.2020, or 31.12.2020 with lastDay; the year is padded to four digits,
// so 800 gives 1.1.0800. For a full date lastDay changes nothing.
std::optional<ValueKey> dateOfEntry(const QString& text, bool lastDay) {
    if (const auto year = yearOfEntry(text)) {
        return dateKey(QStringLiteral("%1.%2.%3")
                           .arg(lastDay ? 31 : 1)
                           .arg(lastDay ? 12 : 1)
                           .arg(*year, 4, 10, QLatin1Char('0'))
                           .toStdString());
    }
    return dateKey(text.toUtf8().toStdString());
}

// A range's end, or the value compared with (lastDay picks a year's last day).
std::optional<ValueKey> valueOfEntry(const QString& text, bool dates, bool lastDay = false) {
    const QString value = text.trimmed();
    // Nothing typed and something unreadable both give no value, so a caller that treats them
    // differently has to look at the text itself.
    if (value.isEmpty()) return std::nullopt;
    if (!dates) return numberOfEntry(value);
    return dateOfEntry(value, lastDay);
}

QString valueProblem(const QString& entry, bool dates) {
    return QStringLiteral("„") + entry + QStringLiteral("“ ist hier nicht lesbar. Möglich: ") +
           (dates ? QStringLiteral(
                        "1.1.2020, 2020, >1.1.2020, 1.1.2020..31.12.2020, leer, nicht leer")
                  : QStringLiteral("10, >10, <=3,5, <>0, 10..20, leer, nicht leer"));
}

// A number or date column's entry: a value, a comparison, a range, leer or nicht leer.
FilterEntry readValueEntry(const QString& entry, bool dates, bool decimalComma) {
    using Test = FilterEntry::Test;
    FilterEntry read;
    // Set before anything is parsed, since the cells' keys are later made with these same settings
    // and must be comparable with the entry's.
    read.dates = dates;
    read.decimalComma = decimalComma;
    const QString lower = entry.toLower();
    if (lower == QLatin1String("leer")) {
        read.test = Test::Empty;
        return read;
    }
    if (lower == QLatin1String("nicht leer")) {
        read.test = Test::NotEmpty;
        return read;
    }
    // Looked for before the comparison signs: a sign typed in front of a range becomes part of its
    // low end.
    if (const qsizetype dots = entry.indexOf(QLatin1String("..")); dots >= 0) {
        const QString from = entry.left(dots).trimmed();
        const QString to = entry.mid(dots + 2).trimmed();
        const auto low = valueOfEntry(from, dates);
        // The high end takes a year's last day, so 2019..2020 runs from 1.1.2019 to 31.12.2020.
        const auto high = valueOfEntry(to, dates, true);
        // A missing end is open only when nothing was typed there: ..20 is a range, while .. alone
        // or an unreadable end is a problem. The test is still None on this return, so the entry
        // filters nothing.
        if ((from.isEmpty() && to.isEmpty()) || (!from.isEmpty() && !low) ||
            (!to.isEmpty() && !high)) {
            read.problem = valueProblem(entry, dates);
            return read;
        }
        read.test = Test::Range;
        read.openLow = !low;
        read.openHigh = !high;
        if (low) read.low = *low;
        if (high) read.high = *high;
        return read;
    }
    // The two-character signs must stay ahead of the single ones, because the first match wins:
    // with > first, >=5 would be read as > with the value =5.
    static const std::pair<const char*, Test> kComparisons[] = {
        {">=", Test::GreaterEqual}, {"<=", Test::LessEqual}, {"<>", Test::Unequal},
        {"!=", Test::Unequal},      {">", Test::Greater},    {"<", Test::Less},
        {"=", Test::Equal}};
    // An entry without a sign asks for equality.
    Test test = Test::Equal;
    QString value = entry;
    for (const auto& [sign, meaning] : kComparisons) {
        if (entry.startsWith(QLatin1String(sign))) {
            test = meaning;
            value = entry.mid(static_cast<qsizetype>(std::char_traits<char>::length(sign)));
            break;
        }
    }
    // A year stands for all its days: = is the range of them, < and >= start at its first day,
    // <= and > at its last.
    const bool year = dates && yearOfEntry(value).has_value();
    // So >2019 compares with 31.12.2019 and starts at 1.1.2020, and <=2020 still takes in
    // 31.12.2020.
    const bool lastDay = year && (test == Test::LessEqual || test == Test::Greater);
    const auto key = valueOfEntry(value, dates, lastDay);
    // A year after <> is refused, since Unequal compares with one key only and a year is a span of
    // days.
    if (!key || (year && test == Test::Unequal)) {
        read.problem = valueProblem(entry, dates);
        return read;
    }
    read.test = test;
    read.low = *key;
    // 2020 or =2020 becomes the range 1.1.2020 to 31.12.2020; low already holds the first day.
    if (year && test == Test::Equal) {
        read.test = Test::Range;
        read.high = *valueOfEntry(value, dates, true);
    }
    return read;
}

}  // namespace

bool FilterEntry::matches(std::string_view cell) const {
    switch (test) {
        case Test::None:
            return true;
        case Test::Contains:
            // Contains needs text to be set, as readFilterEntry does; an entry put together
            // elsewhere has to do the same.
            return text->foundIn(cell);
        case Test::Choice:
            return cell == choice;
        case Test::Empty:
            return cell.empty();
        case Test::NotEmpty:
            return !cell.empty();
        default:
            // The shown text is turned into a key with the settings the entry was read with, then
            // tested like a kept value.
            return matchesValue(cellKey(CellValue(cell), dates, decimalComma, dateOrder));
    }
}

bool FilterEntry::matches(const CellStore& cells, int row, int column) const {
    return matchesCell(cells, row, column);
}

bool FilterEntry::matches(const RowSnapshot& cells, int row, int column) const {
    return matchesCell(cells, row, column);
}

// A cell kept as a value is compared by its key, without making its text first. Cells kept as
// text, and the tests that look at text, go through the shown text; room is its buffer and has to
// live until matches() returns.
template <typename Cells>
bool FilterEntry::matchesCell(const Cells& cells, int row, int column) const {
    const CellValue cell = cells.cell(row, column);
    if (cell.isText() || test == Test::Contains || test == Test::Choice) {
        CellChars room;
        return matches(cells.shownText(column, cell, room));
    }
    return matchesValue(cellKey(cell, dates, decimalComma, dateOrder));
}

bool FilterEntry::matchesValue(const ValueKey& value) const {
    // These two come before the check below, which would turn away every empty cell. A cell
    // holding unreadable text counts as not empty.
    switch (test) {
        case Test::Empty:
            return value.key == kEmptyKey;
        case Test::NotEmpty:
            return value.key != kEmptyKey;
        default:
            break;
    }
    // A cell that holds no number or date (text another program stored) meets no comparison.
    if (value.key == kEmptyKey || value.key == kTextKey) return false;
    switch (test) {
        case Test::Equal:
            return same(value, low);
        case Test::Unequal:
            return !same(value, low);
        case Test::Less:
            return before(value, low);
        case Test::LessEqual:
            // Not after the value means before or equal, which spares a separate test for
            // equality.
            return !before(low, value);
        case Test::Greater:
            return before(low, value);
        case Test::GreaterEqual:
            return !before(value, low);
        case Test::Range:
            // Both ends belong to the range: 10..20 takes 10 and 20. An open end is not compared
            // at all, as its key was never set.
            return (openLow || !before(value, low)) && (openHigh || !before(high, value));
        default:
            return false;
    }
}

FilterEntry readFilterEntry(const GridColumn& column, const QString& entry) {
    FilterEntry read;
    const QString typed = entry.trimmed();
    // A blank entry stays at None, which RowFilter::set() takes as no filter for the column.
    if (typed.isEmpty()) return read;
    switch (column.kind) {
        case GridKind::Boolean:
        case GridKind::Enum:
            // Choices are compared untrimmed, here and against the cell's shown text, so the entry
            // must be exactly what the drop-down offered.
            if (entry == kAllChoices) return read;
            read.test = FilterEntry::Test::Choice;
            read.choice = entry.toUtf8().toStdString();
            return read;
        case GridKind::Integer:
        case GridKind::Float:
            return readValueEntry(typed, false, column.kind == GridKind::Float);
        case GridKind::Date: {
            // An entry names days: a date with a time of day meets the entry of its day.
            FilterEntry dates = readValueEntry(typed, true, false);
            if (column.dateForm.hasTime()) dates.dateOrder = DateOrder::DaysOfTimes;
            return dates;
        }
        default:
            read.test = FilterEntry::Test::Contains;
            // The entry goes in untrimmed, unlike a number or a date. Copies of the FilterEntry
            // share this one SearchText.
            read.text = std::make_shared<SearchText>(entry.toUtf8().toStdString());
            return read;
    }
}

// The cases follow those of readFilterEntry(); a change to what is accepted there belongs in these
// texts and in valueProblem() too.
QString filterHint(const GridColumn& column) {
    switch (column.kind) {
        case GridKind::Boolean:
        case GridKind::Enum:
            return QStringLiteral("Nur Datensätze mit diesem Eintrag");
        case GridKind::Integer:
        case GridKind::Float:
            return QStringLiteral(
                "Zahl oder Vergleich: 10, >10, <=3,5, <>0, 10..20, leer, nicht "
                "leer");
        case GridKind::Date:
            return QStringLiteral(
                "Datum, Jahr oder Vergleich: 1.1.2020, 2020, >1.1.2020, "
                "1.1.2020..31.12.2020, leer, nicht leer");
        default:
            return QStringLiteral(
                "Enthält den Text (ohne Rücksicht auf Groß- und "
                "Kleinschreibung und Akzente)");
    }
}

std::vector<QString> filterChoices(const GridColumn& column) {
    // A chosen label is compared with the cell's shown text byte for byte, so these two have to be
    // spelled as the grid shows them.
    if (column.kind == GridKind::Boolean) return {QStringLiteral("JA"), QStringLiteral("NEIN")};
    if (column.kind != GridKind::Enum) return {};
    const QStringList items = enumItems(column.TypeParam);
    return {items.begin(), items.end()};
}

void RowFilter::set(int column, FilterEntry entry) {
    // The old entry goes first, which keeps at most one per column; an inactive entry therefore
    // just clears the column's filter.
    std::erase_if(entries_, [column](const auto& kept) { return kept.first == column; });
    if (entry.active()) entries_.emplace_back(column, std::move(entry));
}

bool RowFilter::matches(const CellStore& cells, int row) const {
    // Without entries this is true, so an inactive filter keeps every row; otherwise the first
    // entry that fails ends the check.
    return std::all_of(entries_.begin(), entries_.end(), [&](const auto& entry) {
        return entry.second.matches(cells, row, entry.first);
    });
}

bool RowFilter::matches(const RowSnapshot& cells, int row) const {
    return std::all_of(entries_.begin(), entries_.end(), [&](const auto& entry) {
        return entry.second.matches(cells, row, entry.first);
    });
}

std::vector<int> rowsPassing(const RowFilter& filter, const RowSnapshot& rows) {
    const std::size_t count = static_cast<std::size_t>(rows.rowCount());
    const int parts = partsFor(count, coreCount());
    // Each part fills only its own vector, so the threads need no lock.
    std::vector<std::vector<int>> passing(static_cast<std::size_t>(parts));
    inParts(parts, [&](int part) {
        const auto [begin, end] = partOf(0, count, part, parts);
        std::vector<int>& found = passing[static_cast<std::size_t>(part)];
        for (std::size_t row = begin; row < end; ++row) {
            if (filter.matches(rows, static_cast<int>(row))) found.push_back(static_cast<int>(row));
        }
    });
    // The parts cover consecutive stretches of rows and are joined in that order, which keeps the
    // result ascending.
    std::vector<int> all = std::move(passing.front());
    for (std::size_t part = 1; part < passing.size(); ++part)
        all.insert(all.end(), passing[part].begin(), passing[part].end());
    return all;
}

void applyRowFilter(TableSession& grid, std::shared_ptr<const RowFilter> filter,
                    std::vector<int> passing) {
    if (!grid.model) return;
    const CellStore& cells = grid.model->cells();
    // The model's test shares ownership of the filter, but only refers to the model's cells, so it
    // must not be used beyond the model's life.
    grid.model->setRowFilter([filter, &cells](int row) { return filter->matches(cells, row); },
                             std::move(passing));
}

void applyRowFilter(TableSession& grid, RowFilter filter) {
    if (!grid.model) return;
    if (!filter.active()) {
        // An empty function takes the filter off, sparing a call per row that would pass anyway.
        grid.model->setRowFilter({});
        return;
    }
    auto shared = std::make_shared<const RowFilter>(std::move(filter));
    const CellStore& cells = grid.model->cells();
    grid.model->setRowFilter([shared, &cells](int row) { return shared->matches(cells, row); });
}
