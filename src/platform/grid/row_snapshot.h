#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/grid/cell_value.h"
#include "platform/grid/record_arena.h"
#include "platform/grid/record_codec.h"

// The records a store frees while snapshots of it are read elsewhere (compacting, a clear, the
// store's end): they live on here until the last snapshot and the store have let go.
struct KeptRecords {
    std::atomic<int> readers{0};
    std::vector<RecordArena> arenas;
};

// The rows of a cell store as they stood when it was taken (CellStore::snapshot), for reading on
// another thread while the store goes on changing: the store's own records, not copies, which the
// store keeps readable for as long as the snapshot lives. Only the row index is copied.
class RowSnapshot {
  public:
    using Records = std::vector<const char*>;
    using Places = std::vector<RecordArena::Place>;
    RowSnapshot(RecordCodec codec, std::vector<CellFormat> formats, Records records, Places places,
                std::shared_ptr<KeptRecords> kept);
    ~RowSnapshot();
    RowSnapshot(const RowSnapshot&) = delete;
    RowSnapshot& operator=(const RowSnapshot&) = delete;

    int rowCount() const { return static_cast<int>(records_.size()); }
    int columnCount() const { return codec_.columnCount(); }
    // As CellStore's functions of the same names.
    CellValue cell(int row, int column) const;
    std::string_view key(int row) const;
    std::string_view shownText(int column, const CellValue& value, CellChars& room) const;
    void prefetchRow(int row) const;

    // Puts the snapshot's rows in the order their records were written, for passes that read
    // memory front to back; storeRow tells which row of the store each one was.
    void orderByStorage();
    int storeRow(int row) const {
        return origin_.empty() ? row : static_cast<int>(origin_[static_cast<std::size_t>(row)]);
    }
    // The store's row index as it was (the places of its rows' records, by store row), for an
    // index in a new order made from it here (CellStore::replaceRowIndex).
    const Places& storePlaces() const { return places_; }

  private:
    RecordCodec codec_;
    std::vector<CellFormat> formats_;
    Records records_;
    Places places_;
    std::vector<std::uint32_t> origin_;  // empty while the rows stand as in the store
    std::shared_ptr<KeptRecords> kept_;
};
