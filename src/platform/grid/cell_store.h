#pragma once

#include <QString>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/grid/cell_value.h"
#include "platform/grid/record_arena.h"
#include "platform/grid/record_codec.h"
#include "platform/grid/row_snapshot.h"

// The cells of a grid, stored compactly: every row is one record in an arena (record_codec.h has
// its bytes), texts as UTF-8, numbers as binary values, and the row's key, which the owner gives
// to find the row's record again. A row costs its cells' bytes and four bytes of index. Changing a
// cell writes the row anew at the end of the arena; the space left behind is reclaimed by
// compacting once it outweighs the live rows.
//
// Each column says how its numbers show as text (setColumnFormat) and may name texts it holds
// often (setColumnChoices), which then take one byte; to a reader they are texts like any other.
// A text that comes again in many rows is kept once and named by a number in them
// (learned_texts.h).
class CellStore {
  public:
    CellStore() = default;
    ~CellStore();
    CellStore(CellStore&& other) noexcept = default;
    // Takes over another store whole; the records of this one stay for the snapshots that still
    // read them.
    CellStore& operator=(CellStore&& other) noexcept;

    int rowCount() const { return static_cast<int>(rows_.size()); }
    int columnCount() const { return codec_.columnCount(); }

    // A cell as stored (an empty text for a cell out of range). A text's view lives until the
    // store changes.
    CellValue cell(int row, int column) const;
    // Every cell of a row at once, in one pass over its record (out is resized to the columns).
    void rowCells(int row, std::vector<CellValue>& out) const;
    // The text a cell shows: a text as stored, a number as its column shows it, written into room.
    std::string_view utf8(int row, int column, CellChars& room) const;
    QString text(int row, int column) const;
    // The text a value shows in a column.
    std::string_view shownText(int column, const CellValue& value, CellChars& room) const;
    std::string_view key(int row) const;
    // The stored bytes of a row: its texts as they are among the short forms of its numbers and
    // choices, for a quick first look at all its texts at once.
    std::string_view recordBytes(int row) const;
    // The texts a column keeps as choices (setColumnChoices).
    const std::vector<std::string>& choices(int column) const { return codec_.choices(column); }
    // Texts that many rows hold, learned as rows are written and each kept once for all of them
    // (of any column). Like choices, they are not among a record's bytes.
    const LearnedTexts& learnedTexts() const { return codec_.learnedTexts(); }

    // How the column shows its numbers; by default integers in decimal digits and reals in the
    // shortest form that reads back as the same value.
    void setColumnFormat(int column, CellFormat format);
    // Texts the column holds often (up to sixteen), each kept in one byte. The rows stored already
    // are written anew.
    void setColumnChoices(int column, std::vector<std::string> choices);

    // Missing trailing cells are empty; cells past the column count are ignored.
    void appendRow(std::span<const CellValue> cells, std::string_view key = {});
    void insertRow(int position, std::span<const CellValue> cells, std::string_view key = {});
    void setCell(int row, int column, const CellValue& value);
    // Replaces every cell of a row (and its key) at once.
    void setRow(int row, std::span<const CellValue> cells, std::string_view key);
    void removeRow(int row);
    // Removes many rows in one pass; the rows ascending, each once.
    void removeRows(const std::vector<int>& rows);
    void clear();
    void insertColumn(int position);

    // An empty store with the same columns, formats and choices, for rows written apart from this
    // one (on another thread) and moved here at once with appendStore.
    CellStore emptyCopy() const;
    // Moves every row of a store made by emptyCopy after the last row; their records stay where
    // they are. The other store is left empty.
    void appendStore(CellStore&& other);

    // After how many texts of a column its texts are learned (RecordCodec::kLearnFrom).
    void setLearnFrom(std::uint64_t texts) { codec_.setLearnFrom(texts); }

    // Releases spare capacity after a bulk load, and the blocks a clear kept for reuse. Texts are
    // learned no more (the texts learned stay): a bulk load is where they pay.
    void squeeze();
    // Heap bytes held by the store (records and the row index).
    std::size_t heapBytes() const;

    // Puts the rows in a new order: row i becomes the row that was at order[i]. Records stay where
    // they are; only the row index moves. False, and nothing moves, unless order names every row
    // exactly once.
    bool reorderRows(std::span<const std::uint32_t> order);
    // The same with the index in the new order made already (on another thread, from a snapshot's
    // storePlaces), which takes the place of `before`: false, and nothing moves, unless the
    // store's index is `before` still. `after` must hold the places of `before`, each once.
    bool replaceRowIndex(std::span<const RecordArena::Place> before,
                         std::vector<RecordArena::Place>&& after);
    // Puts the rows in the order their records were written (the load's order, for rows not
    // changed since). A pass over the rows then reads memory front to back, several times faster
    // than in a sorted order; for a caller that orders the rows anew next.
    void orderRowsByStorage();
    // Asks for a row's record to be brought into the cache, for a pass over the rows in an order
    // of its own that reads a few rows ahead.
    void prefetchRow(int row) const;

    // The rows as they stand, for reading on another thread (row_snapshot.h). While a snapshot
    // lives, no record it names is freed or written over: what compacting, a clear or the
    // store's end would free is kept until the last snapshot is gone.
    std::shared_ptr<RowSnapshot> snapshot();

  private:
    const char* record(int row) const { return arena_.at(rows_[static_cast<std::size_t>(row)]); }
    RecordArena::Place writeRecord(std::span<const CellValue> cells, std::string_view key);
    void replaceRecord(int row, RecordArena::Place place);
    // Every record written anew as the codec writes it now, read as `before` wrote it; with an
    // empty cell inserted at `inserted` unless that is -1.
    void rewriteRecords(const RecordCodec& before, int inserted);
    void compactIfWasteful();
    // Frees an arena no row names any more, or keeps it for the snapshots still read.
    void retire(RecordArena&& arena);

    RecordCodec codec_;
    std::vector<CellFormat> formats_;
    RecordArena arena_;
    std::vector<RecordArena::Place> rows_;
    std::size_t garbage_ = 0;
    std::shared_ptr<KeptRecords> kept_;
};
