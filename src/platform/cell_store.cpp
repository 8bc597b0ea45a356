/*
 * Keeps a table's cells as UTF-8 text packed into large blocks. A row is one record, its cells in
 * column order, each a length followed by its bytes, and rows_ holds a pointer to every record, so
 * moving rows moves only pointers. Changed and removed records stay in their block and are counted
 * in garbage_, until compactIfWasteful copies the live ones into new blocks. Text views handed out
 * point into the blocks, so they end with a compaction, insertColumn or clear.
 */
#include "platform/cell_store.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

constexpr std::size_t kMinBlockSize = 64 * 1024;
// Caps the growth only: a record larger than this still gets a block that holds it whole.
constexpr std::size_t kMaxBlockSize = 32 * 1024 * 1024;

std::size_t varintSize(std::size_t value) {
    std::size_t size = 1;
    while (value >= 0x80) {
        value >>= 7;
        ++size;
    }
    return size;
}

// Seven bits go into each byte, the lowest first, and the top bit says that another byte follows:
// 300 becomes AC 02, while a length below 128 takes one byte.
char* writeVarint(char* out, std::size_t value) {
    while (value >= 0x80) {
        *out++ = static_cast<char>((value & 0x7f) | 0x80);
        value >>= 7;
    }
    *out++ = static_cast<char>(value);
    return out;
}

// Returns the position behind the number, which is where the cell's text starts.
const char* readVarint(const char* in, std::size_t& value) {
    value = 0;
    int shift = 0;
    for (;;) {
        const auto byte = static_cast<unsigned char>(*in++);
        value |= static_cast<std::size_t>(byte & 0x7f) << shift;
        if (!(byte & 0x80)) return in;
        shift += 7;
    }
}

const std::string_view kEmpty;

constexpr std::size_t kHugePage = 2 * 1024 * 1024;

// Large blocks are filled once, front to back, right after they are made. Backing them with huge
// pages saves a page fault per 4 KiB, which is a good part of a large load's cost.
std::unique_ptr<char[], CellStore::FreeBlock> allocateBlock(std::size_t& size) {
    if (size < kHugePage)
        return std::unique_ptr<char[], CellStore::FreeBlock>(static_cast<char*>(std::malloc(size)));
    // aligned_alloc wants a multiple of the alignment, so 2.5 MiB becomes 4 MiB. The caller's size
    // is changed too, so that the rounded-up part counts as capacity.
    size = (size + kHugePage - 1) / kHugePage * kHugePage;
    auto* data = static_cast<char*>(std::aligned_alloc(kHugePage, size));
#ifdef MADV_HUGEPAGE
    if (data) madvise(data, size, MADV_HUGEPAGE);
#endif
    return std::unique_ptr<char[], CellStore::FreeBlock>(data);
}

}  // namespace

// Memory from malloc and from aligned_alloc both goes back through free, so one deleter serves
// either kind of block.
void CellStore::FreeBlock::operator()(char* data) const { std::free(data); }

// Records hold no column offsets: the cells before the wanted one are skipped one by one, so later
// columns cost more. A position outside the table gives an empty view.
std::string_view CellStore::utf8(int row, int column) const {
    if (row < 0 || row >= rowCount() || column < 0 || column >= columns_) return {};
    const char* p = rows_[static_cast<std::size_t>(row)];
    std::size_t length = 0;
    for (int k = 0;; ++k) {
        p = readVarint(p, length);
        if (k == column) return {p, length};
        p += length;
    }
}

QString CellStore::text(int row, int column) const {
    const std::string_view bytes = utf8(row, column);
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

char* CellStore::allocate(std::size_t bytes) {
    // Only the last block is tried; what is left at the end of an earlier one stays unused.
    if (blocks_.empty() || blocks_.back().capacity - blocks_.back().used < bytes) {
        // Blocks grow with the store so that the unused tail stays a small share of it.
        const std::size_t wanted =
            std::max({kMinBlockSize, bytes, std::min(allocated_ / 8, kMaxBlockSize)});
        std::size_t size = wanted;
        auto data = allocateBlock(size);
        if (!data) throw std::bad_alloc();
        blocks_.push_back(Block{std::move(data), size, 0});
        allocated_ += size;
    }
    Block& block = blocks_.back();
    char* out = block.data.get() + block.used;
    block.used += bytes;
    return out;
}

// The sizes are added up first because a record must lie in one piece. Missing cells are stored as
// empty, and cells beyond columns_ are dropped.
const char* CellStore::writeRecord(std::span<const std::string_view> cells) {
    std::size_t bytes = 0;
    for (int k = 0; k < columns_; ++k) {
        const std::size_t length = static_cast<std::size_t>(k) < cells.size() ? cells[k].size() : 0;
        bytes += varintSize(length) + length;
    }
    // A table without columns still takes one byte per row; recordSize applies the same minimum,
    // so the garbage count matches.
    char* record = allocate(std::max<std::size_t>(bytes, 1));
    char* out = record;
    for (int k = 0; k < columns_; ++k) {
        const std::string_view cell =
            static_cast<std::size_t>(k) < cells.size() ? cells[k] : kEmpty;
        out = writeVarint(out, cell.size());
        if (!cell.empty()) std::memcpy(out, cell.data(), cell.size());
        out += cell.size();
    }
    return record;
}

std::size_t CellStore::recordSize(const char* record) const {
    const char* p = record;
    std::size_t length = 0;
    for (int k = 0; k < columns_; ++k) {
        p = readVarint(p, length);
        p += length;
    }
    return std::max<std::size_t>(static_cast<std::size_t>(p - record), 1);
}

void CellStore::appendRow(std::span<const std::string_view> cells) {
    rows_.push_back(writeRecord(cells));
}

void CellStore::insertRow(int position, std::span<const std::string_view> cells) {
    const auto at = static_cast<std::size_t>(std::clamp(position, 0, rowCount()));
    rows_.insert(rows_.begin() + static_cast<std::ptrdiff_t>(at), writeRecord(cells));
}

// Cells lie back to back, so a new length would shift those behind it: the whole record is written
// anew at another place.
void CellStore::setCell(int row, int column, std::string_view utf8) {
    if (row < 0 || row >= rowCount() || column < 0 || column >= columns_) return;
    std::vector<std::string_view> cells(static_cast<std::size_t>(columns_));
    for (int k = 0; k < columns_; ++k)
        cells[static_cast<std::size_t>(k)] = this->utf8(row, k);
    cells[static_cast<std::size_t>(column)] = utf8;
    // The old record stays readable until the new one is written, so the views above stay valid.
    const char* old = rows_[static_cast<std::size_t>(row)];
    rows_[static_cast<std::size_t>(row)] = writeRecord(cells);
    garbage_ += recordSize(old);
    compactIfWasteful();
}

void CellStore::removeRow(int row) {
    if (row < 0 || row >= rowCount()) return;
    garbage_ += recordSize(rows_[static_cast<std::size_t>(row)]);
    rows_.erase(rows_.begin() + row);
    compactIfWasteful();
}

// The number of columns stays, so rows can be appended again straight away.
void CellStore::clear() {
    rows_.clear();
    rows_.shrink_to_fit();
    blocks_.clear();
    allocated_ = 0;
    garbage_ = 0;
}

void CellStore::insertColumn(int position) {
    const int at = std::clamp(position, 0, columns_);
    // The old blocks live until the function ends, because the views in cells point into them
    // while the new records are written.
    std::vector<CellStore::Block> oldBlocks = std::move(blocks_);
    blocks_.clear();
    allocated_ = 0;
    garbage_ = 0;
    const int oldColumns = columns_;
    columns_ = oldColumns + 1;
    std::vector<std::string_view> cells(static_cast<std::size_t>(columns_));
    for (const char*& record : rows_) {
        const char* p = record;
        std::size_t length = 0;
        for (int k = 0, target = 0; k < oldColumns; ++k, ++target) {
            // With three columns and a new one at 1, the old cells go to 0, 2 and 3.
            if (target == at) ++target;
            p = readVarint(p, length);
            cells[static_cast<std::size_t>(target)] = {p, length};
            p += length;
        }
        cells[static_cast<std::size_t>(at)] = {};
        record = writeRecord(cells);
    }
}

// Copying waits until garbage reaches 64 KiB and half of the allocated bytes: a store of 1 MiB is
// compacted at 512 KiB of garbage. This keeps small edits from copying the table each time.
void CellStore::compactIfWasteful() {
    if (garbage_ < kMinBlockSize || garbage_ * 2 < allocated_) return;
    std::vector<Block> oldBlocks = std::move(blocks_);
    blocks_.clear();
    allocated_ = 0;
    garbage_ = 0;
    for (const char*& record : rows_) {
        const std::size_t size = recordSize(record);
        char* copy = allocate(size);
        std::memcpy(copy, record, size);
        record = copy;
    }
}

void CellStore::squeeze() { rows_.shrink_to_fit(); }

std::size_t CellStore::heapBytes() const {
    return allocated_ + rows_.capacity() * sizeof(const char*) + blocks_.capacity() * sizeof(Block);
}
