/*
 * Keeps a grid as packed records in an arena and, in rows_, one place per row, so putting rows in
 * another order moves places and no record. New rows and edits pass through writeRecord, which has
 * the codec encode the cells and appends the bytes. A replaced or removed record stays where it
 * is, counted in garbage_, until compactIfWasteful copies the live ones to a fresh arena. An arena
 * given up by an edit, a column change or the destructor goes to retire, which holds it while
 * snapshots read. A changed column layout alters the encoding, so rewriteRecords reads with a copy
 * of the old codec and writes with the current one.
 */
#include "platform/grid/cell_store.h"

#include <utility>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <future>
#include <thread>

namespace {

// Fewer dead bytes than this (65536) are left alone, so a small store is not copied again and
// again for a few edits.
constexpr std::size_t kMinGarbage = 64 * 1024;

// Writes without a terminating zero and returns the length. Whatever is not an Integer is read as
// a real, so texts must be sorted out before, as shownText does.
int plainFormat(const CellValue& number, char* out) {
    const auto [end, error] = number.type == CellValue::Type::Integer
                                  ? std::to_chars(out, out + kCellCharsCapacity, number.integer)
                                  : std::to_chars(out, out + kCellCharsCapacity, number.real);
    // A number that does not fit the buffer gives length 0 and so shows as an empty text.
    return error == std::errc() ? static_cast<int>(end - out) : 0;
}

// Sorts places ascending in two passes of sixteen bits: a good deal faster than comparing them.
void sortPlaces(std::vector<RecordArena::Place>& places) {
    std::vector<RecordArena::Place> other(places.size());
    std::vector<std::size_t> counts(65536);
    // The low half goes first and the high half second; since each pass keeps the order of equal
    // halves, the second leaves the first one's work intact. 0x00020001, 0x00010005, 0x00010003
    // become 0x00020001, 0x00010003, 0x00010005 and then 0x00010003, 0x00010005, 0x00020001.
    for (const int shift : {0, 16}) {
        std::fill(counts.begin(), counts.end(), 0);
        for (const RecordArena::Place place : places)
            ++counts[(place >> shift) & 0xFFFF];
        // Turns each count into the position where its group starts: 2, 0, 3 become 0, 2, 2.
        std::size_t sum = 0;
        for (std::size_t& count : counts)
            sum += std::exchange(count, sum);
        for (const RecordArena::Place place : places)
            other[counts[(place >> shift) & 0xFFFF]++] = place;
        places.swap(other);
    }
}

}  // namespace

CellStore::~CellStore() { retire(std::move(arena_)); }

// The own arena is retired before kept_ is replaced, because retire asks this store's kept_
// whether snapshots still read it. The other store's kept_ comes along with its arena, so its
// snapshots stay covered too.
CellStore& CellStore::operator=(CellStore&& other) noexcept {
    if (this == &other) return *this;
    retire(std::move(arena_));
    codec_ = std::move(other.codec_);
    formats_ = std::move(other.formats_);
    arena_ = std::move(other.arena_);
    rows_ = std::move(other.rows_);
    garbage_ = std::exchange(other.garbage_, 0);
    kept_ = std::move(other.kept_);
    return *this;
}

void CellStore::retire(RecordArena&& arena) {
    if (kept_ && kept_->readers.load(std::memory_order_acquire) > 0) {
        kept_->arenas.push_back(std::move(arena));
        return;
    }
    // No snapshot reads any more: what was kept for them goes too.
    kept_.reset();
    // Moved into a local, the arena is freed on return, and not only when the caller's object ends
    // or is assigned again.
    RecordArena gone = std::move(arena);
}

// Snapshots taken while an earlier one is still read share its KeptRecords; with no reader left a
// new one is begun. No lock guards the row index or the arena, so the store must not change while
// this runs.
std::shared_ptr<RowSnapshot> CellStore::snapshot() {
    if (!kept_ || kept_->readers.load(std::memory_order_acquire) == 0)
        kept_ = std::make_shared<KeptRecords>();
    // Many rows take every core: only reads of the arena, while this thread waits for them.
    const std::size_t count = rows_.size();
    // Sized before the threads start, so that each writes its own elements and nothing is
    // reallocated under the others.
    RowSnapshot::Records records(count);
    RowSnapshot::Places places(count);
    const auto fill = [this, &records, &places](std::size_t from, std::size_t to) {
        for (std::size_t row = from; row < to; ++row) {
            places[row] = rows_[row];
            records[row] = arena_.at(rows_[row]);
        }
    };
    constexpr std::size_t kRowsPerPart = 1 << 18;
    // A million rows give 3 parts (1000000 / 262144), or 2 on two cores. hardware_concurrency may
    // return 0, and the upper bound must not fall below the lower one, hence the inner max.
    const std::size_t parts = std::clamp<std::size_t>(
        count / kRowsPerPart, 1, std::max(1U, std::thread::hardware_concurrency()));
    std::vector<std::future<void>> others;
    // Multiplying before dividing makes the parts meet without a gap: a million rows in three
    // parts split at 333333 and 666666. The first part is left to this thread.
    for (std::size_t part = 1; part < parts; ++part)
        others.push_back(
            std::async(std::launch::async, fill, count * part / parts, count * (part + 1) / parts));
    fill(0, count / parts);
    // The parts write into locals of this call, so all must be done before it goes on; get also
    // passes on an exception from a part.
    for (auto& other : others)
        other.get();
    std::vector<CellFormat> formats = formats_;
    // The snapshot gets a function for each column and needs no fallback of its own, as shownText
    // has for an empty format.
    for (CellFormat& format : formats) {
        if (!format) format = plainFormat;
    }
    return std::make_shared<RowSnapshot>(codec_, std::move(formats), std::move(records),
                                         std::move(places), kept_);
}

CellValue CellStore::cell(int row, int column) const {
    if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount()) return {};
    return codec_.cell(record(row), column);
}

void CellStore::rowCells(int row, std::vector<CellValue>& out) const {
    out.resize(static_cast<std::size_t>(columnCount()));
    if (row < 0 || row >= rowCount()) {
        // resize keeps the values already in out, so a vector used again would still show its
        // previous row.
        std::fill(out.begin(), out.end(), CellValue());
        return;
    }
    codec_.cells(record(row), out);
}

// A text comes back as the view it already is, without a copy; a number's view points into room,
// which must outlive it. A column out of range shows numbers in the plain form.
std::string_view CellStore::shownText(int column, const CellValue& value, CellChars& room) const {
    if (value.isText()) return value.text;
    CellFormat format = plainFormat;
    if (column >= 0 && column < static_cast<int>(formats_.size()) &&
        formats_[static_cast<std::size_t>(column)])
        format = formats_[static_cast<std::size_t>(column)];
    return {room.data(), static_cast<std::size_t>(format(value, room.data()))};
}

std::string_view CellStore::utf8(int row, int column, CellChars& room) const {
    return shownText(column, cell(row, column), room);
}

QString CellStore::text(int row, int column) const {
    CellChars room;
    const std::string_view bytes = utf8(row, column, room);
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

std::string_view CellStore::key(int row) const {
    if (row < 0 || row >= rowCount()) return {};
    return codec_.key(record(row));
}

std::string_view CellStore::recordBytes(int row) const {
    if (row < 0 || row >= rowCount()) return {};
    const char* at = record(row);
    return {at, codec_.size(at)};
}

// Only the showing changes, no record is touched, and a null format brings back the plain one.
// formats_ has an entry for every column because insertColumn adds to it and to the codec
// together.
void CellStore::setColumnFormat(int column, CellFormat format) {
    if (column < 0 || column >= columnCount()) return;
    formats_[static_cast<std::size_t>(column)] = format;
}

// The codec returns only a view of the encoded bytes, so they are copied into the arena at once.
// The caller must put the returned place into rows_, or the record belongs to no row.
RecordArena::Place CellStore::writeRecord(std::span<const CellValue> cells, std::string_view key) {
    const std::string_view record = codec_.encode(cells, key);
    RecordArena::Place place = 0;
    std::memcpy(arena_.allocate(record.size(), place), record.data(), record.size());
    return place;
}

void CellStore::appendRow(std::span<const CellValue> cells, std::string_view key) {
    rows_.push_back(writeRecord(cells, key));
}

void CellStore::insertRow(int position, std::span<const CellValue> cells, std::string_view key) {
    // A position out of range is pulled to the nearest end: with 10 rows, -5 inserts at the front
    // and 50 appends.
    const auto at = static_cast<std::size_t>(std::clamp(position, 0, rowCount()));
    const RecordArena::Place place = writeRecord(cells, key);
    rows_.insert(rows_.begin() + static_cast<std::ptrdiff_t>(at), place);
}

// The row must be in range. The old record is looked up before its index entry is overwritten, as
// its size is still to be counted as garbage. Compacting comes last, since it can free the arena
// that pointers and views lead into.
void CellStore::replaceRecord(int row, RecordArena::Place place) {
    const char* old = record(row);
    rows_[static_cast<std::size_t>(row)] = place;
    garbage_ += codec_.size(old);
    compactIfWasteful();
}

// A cell has no fixed slot to overwrite, so the row is decoded, changed in one place and encoded
// whole with its old key. Setting the value a cell already has costs a new record as well.
void CellStore::setCell(int row, int column, const CellValue& value) {
    if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount()) return;
    std::vector<CellValue> cells;
    rowCells(row, cells);
    cells[static_cast<std::size_t>(column)] = value;
    // The old record stays readable until the new one is written, so the views above stay valid.
    replaceRecord(row, writeRecord(cells, key(row)));
}

void CellStore::setRow(int row, std::span<const CellValue> cells, std::string_view key) {
    if (row < 0 || row >= rowCount()) return;
    replaceRecord(row, writeRecord(cells, key));
}

void CellStore::removeRow(int row) {
    if (row < 0 || row >= rowCount()) return;
    // Counted before the erase, while the index still leads to the record.
    garbage_ += codec_.size(record(row));
    rows_.erase(rows_.begin() + row);
    compactIfWasteful();
}

// Walks the rows and the list side by side and closes the gaps: removing 1 and 3 of five rows
// moves 0, 2 and 4 to 0, 1 and 2. The list must ascend without repeats, because an entry the walk
// has already passed never matches and holds up those after it.
void CellStore::removeRows(const std::vector<int>& rows) {
    std::size_t next = 0;
    std::size_t kept = 0;
    for (std::size_t row = 0; row < rows_.size(); ++row) {
        if (next < rows.size() && static_cast<std::size_t>(rows[next]) == row) {
            garbage_ += codec_.size(arena_.at(rows_[row]));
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
    if (kept_ && kept_->readers.load(std::memory_order_acquire) > 0) {
        // A clear keeps its blocks to write the next rows into, over what snapshots still read.
        retire(std::move(arena_));
        arena_ = RecordArena();
    } else {
        arena_.clear();
    }
    // Records name learned texts by number, so these can be dropped only now that no row is left.
    codec_.forgetLearned();
    garbage_ = 0;
}

void CellStore::rewriteRecords(const RecordCodec& before, int inserted) {
    // Without rows the arena stays as it is, dead records and their garbage count included.
    if (rows_.empty()) return;
    // The old records (and the old choices their texts may name) are read while the new ones are
    // written: both must outlive the loop.
    RecordArena old = std::move(arena_);
    arena_ = RecordArena();
    garbage_ = 0;
    std::vector<CellValue> cells;
    for (RecordArena::Place& place : rows_) {
        const char* record = old.at(place);
        // Needed in every round, since the insert below leaves the vector one cell longer: 3
        // columns become 4 and must be 3 again for the next record.
        cells.resize(static_cast<std::size_t>(before.columnCount()));
        before.cells(record, cells);
        if (inserted >= 0) cells.insert(cells.begin() + inserted, CellValue());
        place = writeRecord(cells, before.key(record));
    }
    retire(std::move(old));
}

void CellStore::insertColumn(int position) {
    const int at = std::clamp(position, 0, columnCount());
    // The stored records can be read only by the layout they were written in, so the codec is
    // copied before it changes.
    const RecordCodec before = codec_;
    codec_.insertColumn(at);
    formats_.insert(formats_.begin() + at, nullptr);
    rewriteRecords(before, at);
}

void CellStore::setColumnChoices(int column, std::vector<std::string> choices) {
    if (column < 0 || column >= columnCount()) return;
    // A choice takes one byte in a record, and which text it means depends on the list, so the old
    // list is kept for reading.
    const RecordCodec before = codec_;
    codec_.setChoices(column, std::move(choices));
    rewriteRecords(before, -1);
}

void CellStore::compactIfWasteful() {
    // Both limits must be reached. With 200000 bytes allocated it compacts from 100000 dead bytes;
    // with 100000 allocated half would be 50000, but it waits for 65536.
    if (garbage_ < kMinGarbage || garbage_ * 2 < arena_.allocated()) return;
    // The records are copied out of the old arena, which must live until the copying is done.
    RecordArena old = std::move(arena_);
    arena_ = RecordArena();
    garbage_ = 0;
    for (RecordArena::Place& place : rows_) {
        const char* record = old.at(place);
        const std::size_t size = codec_.size(record);
        // The codec has not changed, so the bytes are copied without decoding. allocate writes the
        // new place straight into the row's index entry, which is why the old record was looked up
        // first.
        std::memcpy(arena_.allocate(size, place), record, size);
    }
    retire(std::move(old));
}

CellStore CellStore::emptyCopy() const {
    CellStore copy;
    copy.codec_ = codec_.apart();
    copy.formats_ = formats_;
    return copy;
}

// Tries the cheapest way that works. If the codec cannot take over the other's learned texts, each
// record is decoded and encoded anew; otherwise the arena's blocks are taken over and the places
// shifted, so with a shift of 1000 place 12 becomes 1012; failing that, the bytes are copied.
void CellStore::appendStore(CellStore&& other) {
    if (!codec_.adoptLearned(std::move(other.codec_))) {
        // Its records name texts learned apart from this store's: each is written anew here.
        std::vector<CellValue> cells;
        for (const RecordArena::Place place : other.rows_) {
            const char* record = other.arena_.at(place);
            cells.resize(static_cast<std::size_t>(other.columnCount()));
            other.codec_.cells(record, cells);
            rows_.push_back(writeRecord(cells, other.codec_.key(record)));
        }
    } else if (RecordArena::Place shift = 0; arena_.adopt(std::move(other.arena_), shift)) {
        rows_.reserve(rows_.size() + other.rows_.size());
        for (const RecordArena::Place place : other.rows_)
            rows_.push_back(place + shift);
        // The dead records came along with the blocks. The other two ways carry over live records
        // only and add no garbage.
        garbage_ += other.garbage_;
    } else {
        // More blocks than places can name: the records are copied into this arena's blocks.
        for (const RecordArena::Place place : other.rows_) {
            const char* record = other.arena_.at(place);
            const std::size_t size = other.codec_.size(record);
            RecordArena::Place copied = 0;
            std::memcpy(arena_.allocate(size, copied), record, size);
            rows_.push_back(copied);
        }
    }
    other.rows_.clear();
    other.codec_.forgetLearned();
    other.arena_ = RecordArena();
    other.garbage_ = 0;
}

void CellStore::squeeze() {
    codec_.endLearning();
    arena_.squeeze();
    rows_.shrink_to_fit();
}

// Counts the index by capacity, as spare room is held too. Arenas that retire keeps for snapshots
// are not included.
std::size_t CellStore::heapBytes() const {
    return arena_.heapBytes() + codec_.heapBytes() + rows_.capacity() * sizeof(RecordArena::Place);
}

// All checks come before the first change. Equal length, every index in range and none seen twice
// together prove a permutation: {2, 0, 1} turns rows A, B, C into C, A, B.
bool CellStore::reorderRows(std::span<const std::uint32_t> order) {
    const std::size_t count = rows_.size();
    if (order.size() != count) return false;
    std::vector<bool> seen(count);
    for (const std::uint32_t from : order) {
        if (from >= count || seen[from]) return false;
        seen[from] = true;
    }
    // A new index costs 4 bytes a row for a moment, but filling it front to back is several times
    // faster than walking the permutation's cycles in place.
    std::vector<RecordArena::Place> reordered(count);
    for (std::size_t row = 0; row < count; ++row)
        reordered[row] = rows_[order[row]];
    rows_.swap(reordered);
    return true;
}

bool CellStore::replaceRowIndex(std::span<const RecordArena::Place> before,
                                std::vector<RecordArena::Place>&& after) {
    // One pass front to back, where reordering reads the index in the new order.
    if (after.size() != rows_.size() ||
        !std::equal(rows_.begin(), rows_.end(), before.begin(), before.end()))
        return false;
    rows_ = std::move(after);
    return true;
}

// The check first spares an index already in order the second vector and the 65536 counters that
// sortPlaces sets up.
void CellStore::orderRowsByStorage() {
    // Places grow in the order records were written.
    if (!std::is_sorted(rows_.begin(), rows_.end())) sortPlaces(rows_);
}

void CellStore::prefetchRow(int row) const {
    if (row < 0 || row >= rowCount()) return;
    // A record of a dozen cells spans two or three cache lines.
    const char* at = record(row);
    // Steps of 64 bytes, a common cache line size. A prefetch does not fault on a bad address, so
    // the record's size need not be checked even when it is short and last in its block.
    __builtin_prefetch(at);
    __builtin_prefetch(at + 64);
    __builtin_prefetch(at + 128);
}
