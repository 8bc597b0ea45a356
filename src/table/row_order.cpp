#include "table/row_order.h"

#include <algorithm>
#include <compare>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "database/record_key.h"
#include "platform/grid/grid_model.h"
#include "table/table_session.h"
#include "text/german_order.h"
#include "text/key_sort.h"
#include "text/value_order.h"

namespace {

// ID order, on the keys as the rows store them: the order of RecordKey.

bool isIntegerKey(std::string_view stored) {
    return !stored.empty() && stored.front() == static_cast<char>(RecordKey::Type::Integer);
}

// The rows in the order of their records' IDs; empty when they stand in that order already (rows
// in storage order after a load by ID).
template <typename Cells>
std::vector<std::uint32_t> rowsInIdOrder(const Cells& cells) {
    const auto count = static_cast<std::uint32_t>(cells.rowCount());
    bool ordered = true;
    bool integers = true;
    std::string_view previous = cells.key(0);
    qint64 previousId = 0;
    integers = isIntegerKey(previous);
    if (integers) previousId = RecordKey::integerOf(previous);
    for (std::uint32_t row = 1; row < count && (ordered || integers); ++row) {
        const std::string_view key = cells.key(static_cast<int>(row));
        if (integers && isIntegerKey(key)) {
            const qint64 id = RecordKey::integerOf(key);
            ordered = ordered && previousId <= id;
            previousId = id;
        } else {
            integers = false;
            ordered = ordered && RecordKey::compareStored(previous, key) <= 0;
        }
        previous = key;
    }
    if (ordered) return {};
    std::vector<std::uint32_t> rows(count);
    if (integers) {
        std::vector<std::pair<qint64, std::uint32_t>> ids(count);
        for (std::uint32_t row = 0; row < count; ++row)
            ids[row] = {RecordKey::integerOf(cells.key(static_cast<int>(row))), row};
        std::sort(ids.begin(), ids.end());
        for (std::uint32_t k = 0; k < count; ++k)
            rows[k] = ids[k].second;
        return rows;
    }
    std::vector<std::string_view> keys(count);
    for (std::uint32_t row = 0; row < count; ++row) {
        keys[row] = cells.key(static_cast<int>(row));
        rows[row] = row;
    }
    std::sort(rows.begin(), rows.end(), [&keys](std::uint32_t a, std::uint32_t b) {
        const std::strong_ordering order = RecordKey::compareStored(keys[a], keys[b]);
        return order != 0 ? order < 0 : a < b;
    });
    return rows;
}

bool ordersByValue(GridKind kind) {
    return kind == GridKind::Integer || kind == GridKind::Float || kind == GridKind::Date;
}

// The entries of texts that order in German, from their positions in position order.
void sortTexts(std::span<KeyedPosition> keyed, const ColumnTexts& texts, bool descending) {
    std::vector<SortEntry> entries(keyed.size());
    for (std::size_t k = 0; k < keyed.size(); ++k)
        entries[k] = {0, 0, 0, keyed[k].position};
    sortByGermanText(entries, texts, descending);
    for (std::size_t k = 0; k < keyed.size(); ++k)
        keyed[k].position = entries[k].position;
}

// The positions of a column of numbers or dates in the order of their values; the cells that hold
// no value stand together at the end (descending: at the start), in German text order.
std::vector<std::uint32_t> orderByValue(const ColumnTexts& texts, GridKind kind, DateOrder times,
                                        bool descending) {
    const std::uint64_t flip = descending ? ~std::uint64_t{0} : 0;
    const bool dates = kind == GridKind::Date;
    const bool decimalComma = kind == GridKind::Float;
    const auto count = static_cast<std::uint32_t>(texts.cells.rowCount());
    std::vector<KeyedPosition> keyed(count);
    // Integers beyond 2^53 that one double stands for tell apart by their detail only; without
    // any, the keys alone give the order.
    bool keysDecide = true;
    for (std::uint32_t position = 0; position < count; ++position) {
        const CellValue cell =
            texts.cells.cell(static_cast<int>(texts.rowAt(position)), texts.column);
        const ValueKey value = cellKey(cell, dates, decimalComma, times);
        keysDecide = keysDecide && (value.detail == kExactValue || value.key == kEmptyKey ||
                                    value.key == kTextKey);
        keyed[position] = {value.key ^ flip, position};
    }
    if (keysDecide) {
        sortByKeyStable(keyed);
    } else {
        std::vector<SortEntry> entries(count);
        for (std::uint32_t position = 0; position < count; ++position) {
            const CellValue cell =
                texts.cells.cell(static_cast<int>(texts.rowAt(position)), texts.column);
            const ValueKey value = cellKey(cell, dates, decimalComma, times);
            entries[position] = {value.key ^ flip, value.detail ^ flip, 0, position};
        }
        std::sort(entries.begin(), entries.end(), ByKeyAndPosition{});
        for (std::uint32_t k = 0; k < count; ++k)
            keyed[k] = {entries[k].high, entries[k].position};
    }
    const std::uint64_t textKey = kTextKey ^ flip;
    auto isValue = [textKey](const KeyedPosition& e) { return e.key != textKey; };
    auto first = keyed.begin();
    auto last = keyed.end();
    if (descending) {
        last = std::find_if(keyed.begin(), keyed.end(), isValue);
    } else {
        first = std::find_if(keyed.rbegin(), keyed.rend(), isValue).base();
    }
    sortTexts(std::span<KeyedPosition>(first, last), texts, descending);
    std::vector<std::uint32_t> order(count);
    for (std::uint32_t k = 0; k < count; ++k)
        order[k] = keyed[k].position;
    return order;
}

// The new order of the rows of a store or a snapshot, as reorderRows takes it; the rows stand in
// storage order already.
template <typename Cells>
std::vector<std::uint32_t> orderOfRows(const Cells& cells, const RowOrderRequest& request) {
    const auto count = static_cast<std::uint32_t>(cells.rowCount());
    const std::vector<std::uint32_t> byId = rowsInIdOrder(cells);
    const ColumnTexts texts{cells, request.column, byId};

    std::vector<std::uint32_t> order;
    if (ordersByValue(request.kind)) {
        order =
            orderByValue(texts, request.kind, request.times ? DateOrder::Times : DateOrder::Days,
                         request.descending);
    } else {
        std::vector<SortEntry> entries(count);
        for (std::uint32_t position = 0; position < count; ++position)
            entries[position] = {0, 0, 0, position};
        sortByGermanText(entries, texts, request.descending);
        order.resize(count);
        for (std::uint32_t k = 0; k < count; ++k)
            order[k] = entries[k].position;
    }
    for (std::uint32_t& row : order)
        row = texts.rowAt(row);
    return order;
}

}  // namespace

std::vector<std::uint32_t> computeRowOrder(RowSnapshot& cells, const RowOrderRequest& request) {
    if (request.column < 0 || request.column >= cells.columnCount() || cells.rowCount() < 2)
        return {};
    // The rows first go into the order their records lie in memory, which is usually ID order
    // too: every pass then reads memory front to back, several times faster than in the order of
    // an earlier sort.
    cells.orderByStorage();
    std::vector<std::uint32_t> order = orderOfRows(cells, request);
    for (std::uint32_t& row : order)
        row = static_cast<std::uint32_t>(cells.storeRow(static_cast<int>(row)));
    return order;
}

RowOrder computeRowOrderAndIndex(RowSnapshot& rows, const RowOrderRequest& request) {
    RowOrder found;
    found.order = computeRowOrder(rows, request);
    const RowSnapshot::Places& places = rows.storePlaces();
    if (found.order.size() != places.size()) return found;
    // The order names every row once by construction; checked all the same, since an index made
    // from a wrong one would lose records.
    std::vector<bool> seen(places.size());
    for (const std::uint32_t row : found.order) {
        if (row >= places.size() || seen[row]) return found;
        seen[row] = true;
    }
    found.indexAfter.resize(places.size());
    for (std::size_t row = 0; row < places.size(); ++row)
        found.indexAfter[row] = places[found.order[row]];
    found.indexBefore.assign(places.begin(), places.end());
    return found;
}

void applyRowOrder(GridModel& model, RowOrder&& order) {
    if (order.order.empty()) return;
    model.reorderRows(order.order, order.indexBefore, std::move(order.indexAfter));
}

RowOrderRequest rowOrderRequest(const TableSession& grid, int column, bool descending) {
    RowOrderRequest request;
    request.column = column;
    request.descending = descending;
    if (column >= 0 && column < static_cast<int>(grid.schema().columns.size())) {
        const GridColumn& shown = grid.schema().column(column);
        request.kind = shown.kind;
        // A time of day orders dates of the same day, where the column shows one.
        request.times = shown.kind == GridKind::Date && shown.dateForm.hasTime();
    }
    return request;
}

void applyRowOrder(GridModel& model, std::span<const std::uint32_t> order) {
    if (!order.empty()) model.reorderRows(order);
}

void sortRows(TableSession& grid, int column, bool descending) {
    if (!grid.model) return;
    GridModel& model = *grid.model;
    const CellStore& cells = model.cells();
    if (column < 0 || column >= cells.columnCount() || cells.rowCount() < 2) return;
    // One reset for the whole sort; the store's rows go into storage order first (as in
    // computeRowOrder) and the filter says anew which are shown.
    const GridModel::BulkChange reset(&model);
    model.cells().orderRowsByStorage();
    model.cells().reorderRows(orderOfRows(cells, rowOrderRequest(grid, column, descending)));
}
