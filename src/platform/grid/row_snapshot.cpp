/*
 * Reads cells, keys and display text straight from record memory through a codec and a list of row
 * pointers. A reader count shared through kept_ is raised on construction and lowered on
 * destruction, so it brackets those reads. Reordering by storage changes which record a row number
 * means, so it must not overlap reads of the same snapshot.
 */
#include "platform/grid/row_snapshot.h"

#include <algorithm>
#include <utility>

RowSnapshot::RowSnapshot(RecordCodec codec, std::vector<CellFormat> formats, Records records,
                         Places places, std::shared_ptr<KeptRecords> kept)
    : codec_(std::move(codec)),
      formats_(std::move(formats)),
      records_(std::move(records)),
      places_(std::move(places)),
      kept_(std::move(kept)) {
    // Uses the member, since the parameter kept has been moved from and is null by now; callers
    // must pass a non-null pointer.
    kept_->readers.fetch_add(1, std::memory_order_relaxed);
}

RowSnapshot::~RowSnapshot() {
    // Every read of a record happens before the store may see that no one reads any more.
    kept_->readers.fetch_sub(1, std::memory_order_release);
}

CellValue RowSnapshot::cell(int row, int column) const {
    if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount()) return {};
    return codec_.cell(records_[static_cast<std::size_t>(row)], column);
}

std::string_view RowSnapshot::key(int row) const {
    if (row < 0 || row >= rowCount()) return {};
    return codec_.key(records_[static_cast<std::size_t>(row)]);
}

// Text comes back as it stands in the value; other values are formatted into room, so that view
// lasts only until room is reused or gone.
std::string_view RowSnapshot::shownText(int column, const CellValue& value, CellChars& room) const {
    if (value.isText()) return value.text;
    if (column < 0 || column >= static_cast<int>(formats_.size())) return {};
    return {room.data(), static_cast<std::size_t>(
                             formats_[static_cast<std::size_t>(column)](value, room.data()))};
}

void RowSnapshot::prefetchRow(int row) const {
    if (row < 0 || row >= rowCount()) return;
    const char* at = records_[static_cast<std::size_t>(row)];
    // Prefetches are hints that cannot fault, so reaching past a short record's end is harmless.
    __builtin_prefetch(at);
    __builtin_prefetch(at + 64);
    __builtin_prefetch(at + 128);
}

void RowSnapshot::orderByStorage() {
    // Places grow in the order records were written; after a load they usually stand so already.
    if (!origin_.empty() || std::is_sorted(places_.begin(), places_.end())) return;
    const std::size_t count = places_.size();
    // Place and row together, sorted by the place in two passes of sixteen bits.
    std::vector<std::uint64_t> pairs(count);
    for (std::size_t row = 0; row < count; ++row)
        pairs[row] = (std::uint64_t{places_[row]} << 32) | row;
    std::vector<std::uint64_t> other(count);
    std::vector<std::size_t> counts(65536);
    // Low half first: each pass is stable, so sorting by the high half keeps the low-half order
    // among equals.
    for (const int shift : {32, 48}) {
        std::fill(counts.begin(), counts.end(), 0);
        for (const std::uint64_t pair : pairs)
            ++counts[(pair >> shift) & 0xFFFF];
        std::size_t sum = 0;
        // Turns counts into start positions: 2, 0, 3 become 0, 2, 2.
        for (std::size_t& slot : counts)
            sum += std::exchange(slot, sum);
        for (const std::uint64_t pair : pairs)
            other[counts[(pair >> shift) & 0xFFFF]++] = pair;
        pairs.swap(other);
    }
    Records records(count);
    origin_.resize(count);
    for (std::size_t k = 0; k < count; ++k) {
        // The cast drops the place and keeps the row.
        const auto row = static_cast<std::uint32_t>(pairs[k]);
        origin_[k] = row;
        records[k] = records_[row];
    }
    // places_ stays in store order, so records_[k] now pairs with places_[origin_[k]].
    records_.swap(records);
}
