#pragma once

#include <QString>
#include <cstddef>
#include <cstdint>
#include <future>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

// The cell texts of a grid, stored compactly: every row is one record in a block arena, holding
// for each column a varint length followed by the text's UTF-8 bytes, and after the last column
// the row's key (the bytes its owner gives, empty when none). A row costs its text, its key, one
// length byte per short cell and one pointer. Changing a cell writes the row anew at the end of
// the arena; the space left behind is reclaimed by compacting once it outweighs the live rows.
class CellStore {
  public:
    CellStore() = default;
    ~CellStore();
    CellStore(const CellStore&) = delete;
    CellStore& operator=(const CellStore&) = delete;

    int rowCount() const { return static_cast<int>(rows_.size()); }
    int columnCount() const { return columns_; }

    std::string_view utf8(int row, int column) const;
    QString text(int row, int column) const;

    std::string_view key(int row) const;
    // Every cell of a row at once, in one pass over its record (out is resized to the columns).
    void rowCells(int row, std::vector<std::string_view>& out) const;
    // The stored bytes of a row's cells, one after the other with their lengths between them,
    // for a quick look at all of them at once.
    std::string_view cellBytes(int row) const;

    // Missing trailing cells are empty; cells past the column count are ignored.
    void appendRow(std::span<const std::string_view> cells, std::string_view key = {});
    void insertRow(int position, std::span<const std::string_view> cells,
                   std::string_view key = {});
    void setCell(int row, int column, std::string_view utf8);
    // Replaces every cell of a row (and its key) at once.
    void setRow(int row, std::span<const std::string_view> cells, std::string_view key);
    void removeRow(int row);
    // Removes many rows in one pass; the rows ascending, each once.
    void removeRows(const std::vector<int>& rows);
    void clear();
    void insertColumn(int position);

    // Releases spare capacity after a bulk load, and the blocks a clear kept for reuse.
    void squeeze();
    // Heap bytes held by the store (blocks and the row index).
    std::size_t heapBytes() const;

  private:
  public:
    struct FreeBlock {
        void operator()(char* data) const;
    };

  private:
    struct Block {
        std::unique_ptr<char[], FreeBlock> data;
        std::size_t capacity = 0;
        std::size_t used = 0;
    };

    const char* writeRecord(std::span<const std::string_view> cells, std::string_view key);
    // The cell at position `field` of a record; position columns_ is the key.
    std::string_view field(const char* record, int field) const;
    void replaceRecord(int row, const char* record);
    char* allocate(std::size_t bytes);
    std::size_t recordSize(const char* record) const;
    void compactIfWasteful();

    // The next large block, made and first touched on another core while rows are written into
    // the current one.
    Block takeLargeBlock(std::size_t size);
    void dropReserve();

    std::vector<Block> blocks_;
    std::vector<Block> spare_;
    std::future<Block> reserve_;
    std::vector<const char*> rows_;
    int columns_ = 0;
    std::size_t allocated_ = 0;
    std::size_t garbage_ = 0;

  public:
    // Puts the rows in a new order: row i becomes the row that was at order[i]. Records stay where
    // they are; only the row index moves. False, and nothing moves, unless order names every row
    // exactly once.
    bool reorderRows(std::span<const std::uint32_t> order);
    // Puts the rows in the order their records were written (the load's order, for rows not
    // changed since). A pass over the rows then reads memory front to back, several times faster
    // than in a sorted order; for a caller that orders the rows anew next.
    void orderRowsByStorage();
    // Asks for a row's record to be brought into the cache, for a pass over the rows in an order
    // of its own that reads a few rows ahead.
    void prefetchRow(int row) const;
};
