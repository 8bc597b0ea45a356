#include "platform/grid/cell_store.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>

namespace {

constexpr std::size_t kMinBlockSize = 64 * 1024;
constexpr std::size_t kMaxBlockSize = 32 * 1024 * 1024;

std::size_t varintSize(std::size_t value) {
    std::size_t size = 1;
    while (value >= 0x80) {
        value >>= 7;
        ++size;
    }
    return size;
}

char* writeVarint(char* out, std::size_t value) {
    while (value >= 0x80) {
        *out++ = static_cast<char>((value & 0x7f) | 0x80);
        value >>= 7;
    }
    *out++ = static_cast<char>(value);
    return out;
}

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

constexpr std::size_t kHugePage = 2 * 1024 * 1024;

// Large blocks are filled once, front to back, right after they are made. Backing them with huge
// pages saves a page fault per 4 KiB, which is a good part of a large load's cost.
std::unique_ptr<char[], CellStore::FreeBlock> allocateBlock(std::size_t& size) {
    if (size < kHugePage)
        return std::unique_ptr<char[], CellStore::FreeBlock>(static_cast<char*>(std::malloc(size)));
    size = (size + kHugePage - 1) / kHugePage * kHugePage;
    auto* data = static_cast<char*>(std::aligned_alloc(kHugePage, size));
#ifdef MADV_HUGEPAGE
    if (data) madvise(data, size, MADV_HUGEPAGE);
#endif
    return std::unique_ptr<char[], CellStore::FreeBlock>(data);
}

// Writes a byte into every page, so that the kernel maps them now (on the core that runs this)
// rather than one fault at a time while rows are written.
void touchPages(char* data, std::size_t size) {
    for (std::size_t at = 0; at < size; at += 4096)
        data[at] = 0;
}

}  // namespace

void CellStore::FreeBlock::operator()(char* data) const { std::free(data); }

CellStore::~CellStore() { dropReserve(); }

CellStore::Block CellStore::takeLargeBlock(std::size_t size) {
    Block block;
    if (reserve_.valid()) {
        block = reserve_.get();
        if (block.capacity < size) block = Block{};
    }
    if (!block.data) {
        block.capacity = size;
        block.data = allocateBlock(block.capacity);
        if (!block.data) throw std::bad_alloc();
    }
    // A store that took one large block usually takes another of the same size soon.
    const std::size_t next = block.capacity;
    reserve_ = std::async(std::launch::async, [next] {
        Block made;
        made.capacity = next;
        made.data = allocateBlock(made.capacity);
        if (made.data) touchPages(made.data.get(), made.capacity);
        return made;
    });
    return block;
}

void CellStore::dropReserve() {
    if (reserve_.valid()) reserve_.get();
}

std::string_view CellStore::field(const char* record, int field) const {
    const char* p = record;
    std::size_t length = 0;
    for (int k = 0;; ++k) {
        p = readVarint(p, length);
        if (k == field) return {p, length};
        p += length;
    }
}

std::string_view CellStore::utf8(int row, int column) const {
    if (row < 0 || row >= rowCount() || column < 0 || column >= columns_) return {};
    return field(rows_[static_cast<std::size_t>(row)], column);
}

std::string_view CellStore::cellBytes(int row) const {
    if (row < 0 || row >= rowCount() || columns_ == 0) return {};
    const char* record = rows_[static_cast<std::size_t>(row)];
    const std::string_view last = field(record, columns_ - 1);
    return {record, static_cast<std::size_t>(last.data() + last.size() - record)};
}

void CellStore::rowCells(int row, std::vector<std::string_view>& out) const {
    out.resize(static_cast<std::size_t>(columns_));
    if (row < 0 || row >= rowCount()) {
        std::fill(out.begin(), out.end(), std::string_view());
        return;
    }
    const char* p = rows_[static_cast<std::size_t>(row)];
    for (std::string_view& cell : out) {
        std::size_t length = 0;
        p = readVarint(p, length);
        cell = {p, length};
        p += length;
    }
}

std::string_view CellStore::key(int row) const {
    if (row < 0 || row >= rowCount()) return {};
    return field(rows_[static_cast<std::size_t>(row)], columns_);
}

QString CellStore::text(int row, int column) const {
    const std::string_view bytes = utf8(row, column);
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

char* CellStore::allocate(std::size_t bytes) {
    if (blocks_.empty() || blocks_.back().capacity - blocks_.back().used < bytes) {
        // Blocks grow with the store so that the unused tail stays a small share of it.
        const std::size_t wanted =
            std::max({kMinBlockSize, bytes, std::min(allocated_ / 8, kMaxBlockSize)});
        if (!spare_.empty() && spare_.front().capacity >= bytes) {
            // A block kept from before the last clear: reloading reuses memory already mapped.
            blocks_.push_back(std::move(spare_.front()));
            spare_.erase(spare_.begin());
            blocks_.back().used = 0;
        } else if (wanted >= kHugePage) {
            blocks_.push_back(takeLargeBlock(wanted));
        } else {
            std::size_t size = wanted;
            auto data = allocateBlock(size);
            if (!data) throw std::bad_alloc();
            blocks_.push_back(Block{std::move(data), size, 0});
        }
        allocated_ += blocks_.back().capacity;
    }
    Block& block = blocks_.back();
    char* out = block.data.get() + block.used;
    block.used += bytes;
    return out;
}

namespace {

char* writeCell(char* out, std::string_view cell) {
    const std::size_t length = cell.size();
    if (length < 0x80) {
        *out++ = static_cast<char>(length);
    } else {
        out = writeVarint(out, length);
    }
    const char* in = cell.data();
    if (length <= 16) {
        for (std::size_t i = 0; i < length; ++i)
            out[i] = in[i];
    } else {
        std::memcpy(out, in, length);
    }
    return out + length;
}

}  // namespace

const char* CellStore::writeRecord(std::span<const std::string_view> cells, std::string_view key) {
    // This runs once per row of a full load, so it avoids work per cell: one pass to size the
    // record, one to write it, short cells copied without a library call.
    const std::size_t given = std::min(cells.size(), static_cast<std::size_t>(columns_));
    std::size_t bytes =
        static_cast<std::size_t>(columns_) - given;  // missing cells: one length byte
    for (std::size_t k = 0; k < given; ++k)
        bytes += varintSize(cells[k].size()) + cells[k].size();
    bytes += varintSize(key.size()) + key.size();
    char* record = allocate(bytes);
    char* out = record;
    for (std::size_t k = 0; k < given; ++k)
        out = writeCell(out, cells[k]);
    for (std::size_t k = given; k < static_cast<std::size_t>(columns_); ++k)
        *out++ = 0;
    writeCell(out, key);
    return record;
}

std::size_t CellStore::recordSize(const char* record) const {
    const char* p = record;
    std::size_t length = 0;
    for (int k = 0; k <= columns_; ++k) {
        p = readVarint(p, length);
        p += length;
    }
    return static_cast<std::size_t>(p - record);
}

void CellStore::appendRow(std::span<const std::string_view> cells, std::string_view key) {
    rows_.push_back(writeRecord(cells, key));
}

void CellStore::insertRow(int position, std::span<const std::string_view> cells,
                          std::string_view key) {
    const auto at = static_cast<std::size_t>(std::clamp(position, 0, rowCount()));
    rows_.insert(rows_.begin() + static_cast<std::ptrdiff_t>(at), writeRecord(cells, key));
}

void CellStore::replaceRecord(int row, const char* record) {
    const char* old = rows_[static_cast<std::size_t>(row)];
    rows_[static_cast<std::size_t>(row)] = record;
    garbage_ += recordSize(old);
    compactIfWasteful();
}

void CellStore::setCell(int row, int column, std::string_view utf8) {
    if (row < 0 || row >= rowCount() || column < 0 || column >= columns_) return;
    std::vector<std::string_view> cells(static_cast<std::size_t>(columns_));
    for (int k = 0; k < columns_; ++k)
        cells[static_cast<std::size_t>(k)] = this->utf8(row, k);
    cells[static_cast<std::size_t>(column)] = utf8;
    // The old record stays readable until the new one is written, so the views above stay valid.
    replaceRecord(row, writeRecord(cells, key(row)));
}

void CellStore::setRow(int row, std::span<const std::string_view> cells, std::string_view key) {
    if (row < 0 || row >= rowCount()) return;
    replaceRecord(row, writeRecord(cells, key));
}

void CellStore::removeRow(int row) {
    if (row < 0 || row >= rowCount()) return;
    garbage_ += recordSize(rows_[static_cast<std::size_t>(row)]);
    rows_.erase(rows_.begin() + row);
    compactIfWasteful();
}

void CellStore::removeRows(const std::vector<int>& rows) {
    std::size_t next = 0;
    std::size_t kept = 0;
    for (std::size_t row = 0; row < rows_.size(); ++row) {
        if (next < rows.size() && static_cast<std::size_t>(rows[next]) == row) {
            garbage_ += recordSize(rows_[row]);
            ++next;
            continue;
        }
        rows_[kept++] = rows_[row];
    }
    rows_.resize(kept);
    compactIfWasteful();
}

void CellStore::clear() {
    rows_.clear();
    // The blocks are kept for the rows that usually follow at once (a reload); squeeze() releases
    // what was not needed again.
    for (Block& block : blocks_)
        spare_.push_back(std::move(block));
    blocks_.clear();
    allocated_ = 0;
    garbage_ = 0;
}

void CellStore::insertColumn(int position) {
    const int at = std::clamp(position, 0, columns_);
    // The old records are read while the new ones are written: their blocks must outlive the loop.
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
            if (target == at) ++target;
            p = readVarint(p, length);
            cells[static_cast<std::size_t>(target)] = {p, length};
            p += length;
        }
        cells[static_cast<std::size_t>(at)] = {};
        p = readVarint(p, length);
        record = writeRecord(cells, {p, length});
    }
}

void CellStore::compactIfWasteful() {
    if (garbage_ < kMinBlockSize || garbage_ * 2 < allocated_) return;
    // The records are copied out of these blocks, which must live until the copying is done.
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

void CellStore::squeeze() {
    dropReserve();
    rows_.shrink_to_fit();
    spare_.clear();
    spare_.shrink_to_fit();
}

std::size_t CellStore::heapBytes() const {
    std::size_t spare = 0;
    for (const Block& block : spare_)
        spare += block.capacity;
    return allocated_ + spare + rows_.capacity() * sizeof(const char*) +
           blocks_.capacity() * sizeof(Block);
}

bool CellStore::reorderRows(std::span<const std::uint32_t> order) {
    const std::size_t count = rows_.size();
    if (order.size() != count) return false;
    std::vector<bool> seen(count);
    for (const std::uint32_t from : order) {
        if (from >= count || seen[from]) return false;
        seen[from] = true;
    }
    // A new index costs 8 bytes a row for a moment, but filling it front to back is several times
    // faster than walking the permutation's cycles in place.
    std::vector<const char*> reordered(count);
    for (std::size_t row = 0; row < count; ++row)
        reordered[row] = rows_[order[row]];
    rows_.swap(reordered);
    return true;
}

void CellStore::orderRowsByStorage() {
    std::sort(rows_.begin(), rows_.end(), std::less<>());
    // The blocks lie anywhere in memory: the rows of each block go where their block stands in
    // the order the blocks were filled.
    std::vector<std::pair<const char*, std::size_t>> starts;
    for (std::size_t k = 0; k < blocks_.size(); ++k)
        starts.emplace_back(blocks_[k].data.get(), k);
    std::sort(starts.begin(), starts.end(),
              [](const auto& a, const auto& b) { return std::less<>()(a.first, b.first); });
    if (std::is_sorted(starts.begin(), starts.end(),
                       [](const auto& a, const auto& b) { return a.second < b.second; }))
        return;
    std::vector<std::pair<std::size_t, std::size_t>> runs(blocks_.size());
    auto at = rows_.begin();
    for (const auto& [start, k] : starts) {
        const char* end = start + blocks_[k].capacity;
        const auto last = std::lower_bound(at, rows_.end(), end, std::less<>());
        runs[k] = {static_cast<std::size_t>(at - rows_.begin()),
                   static_cast<std::size_t>(last - rows_.begin())};
        at = last;
    }
    std::vector<const char*> ordered;
    ordered.reserve(rows_.size());
    for (const auto& [begin, end] : runs)
        ordered.insert(ordered.end(), rows_.begin() + static_cast<std::ptrdiff_t>(begin),
                       rows_.begin() + static_cast<std::ptrdiff_t>(end));
    ordered.insert(ordered.end(), at, rows_.end());  // none: every record lies in a block
    rows_.swap(ordered);
}

void CellStore::prefetchRow(int row) const {
    if (row < 0 || row >= rowCount()) return;
    // A record of a dozen cells spans two or three cache lines.
    const char* record = rows_[static_cast<std::size_t>(row)];
    __builtin_prefetch(record);
    __builtin_prefetch(record + 64);
    __builtin_prefetch(record + 128);
}
