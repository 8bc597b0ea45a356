/*
 * Keeps a table's rows in cells_ and tells Qt's views which of them are shown. Shown and stored
 * numbers are the same without a filter; with one, the ascending list shown_ translates between
 * them, and for a table read in windows the offset windowStart_ does. Each change of the rows has
 * to keep three things in step: shown_, the signals Qt expects around the change, and keyOrdered_,
 * the length of the leading run of rows whose keys strictly rise, which rowOfKey searches by
 * halves. Streamed rows stay unseen until publishAppended, and a bulk change hides its steps
 * inside one model reset.
 */
#include "platform/grid/grid_model.h"

#include <algorithm>
#include <future>
#include <thread>

namespace {

constexpr QChar kLineFeedMark(0x21B5);  // shown where a cell's text breaks its line

// A cell shows the beginning of a long text: laying out a whole 100,000-character text for a
// cell a few hundred pixels wide would cost every repaint. The tooltip shows a screenful more.
constexpr qsizetype kShownCharacters = 300;
constexpr qsizetype kTooltipCharacters = 10000;
constexpr QChar kCut(0x2026);

// The first `characters` characters of a UTF-8 text (whole characters), and whether it had more.
QString beginning(std::string_view bytes, qsizetype characters, bool& cut) {
    // A character takes at most four bytes; no more than that is decoded.
    std::size_t end = std::min(bytes.size(), static_cast<std::size_t>(characters) * 4);
    // Bytes of the form 10xxxxxx continue a character. For 300 characters the limit is 1,200
    // bytes, and if byte 1,200 is inside a character, end moves back to where that one starts, so
    // no half character is decoded.
    while (end < bytes.size() && end > 0 && (static_cast<unsigned char>(bytes[end]) & 0xC0) == 0x80)
        --end;
    QString text = QString::fromUtf8(bytes.data(), static_cast<qsizetype>(end));
    cut = end < bytes.size();
    // The byte limit is generous for plain text: 1,200 bytes of ASCII decode to 1,200 characters,
    // which are cut to 300 here. Lengths are in UTF-16 units.
    if (text.size() > characters) {
        qsizetype keep = characters;
        // A character of two units that would be split by the cut is left out whole, so 299 units
        // remain.
        if (text.at(keep - 1).isHighSurrogate()) --keep;
        text.truncate(keep);
        cut = true;
    }
    if (cut) text += kCut;
    return text;
}

}  // namespace

int GridModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid()) return 0;
    // The whole table counts, although the store holds just the window's rows; storedRow gives -1
    // for the others.
    if (windowed_) return windowTotal_;
    return test_ ? static_cast<int>(shown_.size()) : publishedRows();
}

int GridModel::shownRow(int storedRow) const {
    if (storedRow < 0 || storedRow >= publishedRows()) return -1;
    if (windowed_) return windowStart_ + storedRow;
    if (!test_) return storedRow;
    // The search by halves needs shown_ ascending, so whatever changes the list must keep it so.
    // With 2, 5 and 9 shown, stored row 5 is at 1 and row 6 gives -1.
    const auto at = std::lower_bound(shown_.begin(), shown_.end(), storedRow);
    return at != shown_.end() && *at == storedRow ? static_cast<int>(at - shown_.begin()) : -1;
}

int GridModel::storedRow(int shownRow) const {
    if (shownRow < 0 || shownRow >= rowCount()) return -1;
    // The reverse of shownRow: with a window from 1000, shown row 1005 is stored row 5. A shown
    // row outside the window gives -1, so callers must expect that even for a row the view
    // displays.
    if (windowed_) {
        const int row = shownRow - windowStart_;
        return row >= 0 && row < cells_.rowCount() ? row : -1;
    }
    return test_ ? shown_[static_cast<std::size_t>(shownRow)] : shownRow;
}

int GridModel::nearestShownRow(int storedRow) const {
    const int shown = rowCount();
    if (shown == 0) return -1;
    if (windowed_) return std::clamp(windowStart_ + storedRow, 0, shown - 1);
    if (!test_) return std::clamp(storedRow, 0, shown - 1);
    // With 2, 5 and 9 shown, row 6 gives 9, and so does row 12, beyond the last.
    const auto at = std::lower_bound(shown_.begin(), shown_.end(), storedRow);
    return at == shown_.end() ? shown_.back() : *at;
}

// The run is counted anew from the first row. Without an order it stays 0, which makes rowOfKey
// look at the rows one by one and not call the missing order.
void GridModel::setKeyOrder(KeyOrder order) {
    keyOrder_ = std::move(order);
    keyOrdered_ = 0;
    extendKeyOrder();
}

bool GridModel::keyBefore(std::string_view a, std::string_view b) const {
    return keyOrder_(a, b) < 0;
}

// Goes on from where the run ended, so rows added at the end cost just their own comparisons. Keys
// 3, 7, 9, 4, 12 give a run of 3; an equal key ends it as a smaller one does.
void GridModel::extendKeyOrder() {
    if (!keyOrder_) return;
    const int rows = cells_.rowCount();
    if (keyOrdered_ == 0 && rows > 0) keyOrdered_ = 1;
    if (keyOrdered_ >= rows) return;
    // Each key is taken from its row once: the store does not change meanwhile.
    std::string_view previous = cells_.key(keyOrdered_ - 1);
    while (keyOrdered_ < rows) {
        const std::string_view key = cells_.key(keyOrdered_);
        if (!keyBefore(previous, key)) return;
        previous = key;
        ++keyOrdered_;
    }
}

// Must run before an inserted row is in the store, since it reads the neighbours at their old
// places. Take keys 3, 7, 9 and an insertion at row 2: key 8 fits and the run grows to 4; key 10
// is not before 9, so the run ends after it, at 3; key 5 is not after 7, so the run ends before
// it, at 2. The run may turn out shorter than it could be, which costs rowOfKey time but not
// correctness.
void GridModel::placeKey(int row, std::string_view key, bool inserted) {
    if (!keyOrder_ || row > keyOrdered_ || (!inserted && row == keyOrdered_)) return;
    // The row before, and the one that follows (for an inserted row the one it pushed down).
    const bool afterPrevious = row == 0 || keyBefore(cells_.key(row - 1), key);
    const int next = inserted ? row : row + 1;
    const bool beforeNext = next >= keyOrdered_ || keyBefore(key, cells_.key(next));
    if (!afterPrevious)
        keyOrdered_ = row;
    else if (!beforeNext)
        keyOrdered_ = row + 1;
    else if (inserted)
        ++keyOrdered_;
}

int GridModel::rowOfKey(std::string_view key, int hint) const {
    const int rows = publishedRows();
    // The hint is a guess at the row and is checked against the key, so an outdated one just leads
    // to the search.
    if (hint >= 0 && hint < rows && cells_.key(hint) == key) return hint;
    // The ordered rows by halves: at most one of them has the key, and it comes before any other.
    int low = 0;
    int high = std::min(keyOrdered_, rows);
    const int searched = high;
    // With 1,000 of 1,010 rows in order, about ten comparisons settle the run, and at most ten
    // rows remain for the loop below.
    while (low < high) {
        const int middle = low + (high - low) / 2;
        const std::string_view found = cells_.key(middle);
        const std::strong_ordering order = keyOrder_(found, key);
        if (order < 0) {
            low = middle + 1;
        } else if (order > 0) {
            high = middle;
        } else {
            if (found == key) return middle;
            // Leaves low below high, which is how the loop below knows to start from row 0 instead
            // of after the run.
            break;
        }
    }
    // A key the order takes for another one's is looked for among all rows.
    for (int row = low < high ? 0 : searched; row < rows; ++row) {
        if (cells_.key(row) == key) return row;
    }
    return -1;
}

// Rows kept on purpose are known by key, because their numbers change as rows move. The string for
// the lookup is made only for a row that failed the test.
bool GridModel::passes(int storedRow) const {
    if (test_(storedRow)) return true;
    if (kept_.empty()) return false;
    return kept_.contains(std::string(cells_.key(storedRow)));
}

void GridModel::keepShown(int storedRow) {
    // A row without a key cannot be recognised later, so it is not kept: the next rebuild judges
    // it by the filter alone.
    if (test_ && !cells_.key(storedRow).empty()) kept_.emplace(cells_.key(storedRow));
}

// Sends no signals, so it has to be called inside a model reset.
void GridModel::rebuildShown() {
    shown_.clear();
    if (!test_) {
        shown_.shrink_to_fit();
        return;
    }
    shown_ = passingRows(0, publishedRows());
}

// Gives the passing rows from first up to but not including end, ascending. With many rows the
// filter's test runs on several threads at once, so it must allow that, and the rows must not
// change until this returns.
std::vector<int> GridModel::passingRows(int first, int end) const {
    const auto pass = [this](int from, int to) {
        std::vector<int> passing;
        for (int row = from; row < to; ++row) {
            if (passes(row)) passing.push_back(row);
        }
        return passing;
    };
    // A filter is typed key by key: over many rows every core takes a part.
    constexpr int kRowsPerPart = 65536;
    const int cores = static_cast<int>(std::max(1U, std::thread::hardware_concurrency()));
    // 200,000 rows on eight cores make three parts of 66,666 rows, the last one taking the
    // remainder. Below 131,072 rows there is a single part and no thread is started.
    const int parts = std::min(cores, (end - first) / kRowsPerPart);
    if (parts < 2) return pass(first, end);
    std::vector<std::future<std::vector<int>>> others;
    const int size = (end - first) / parts;
    for (int part = 1; part < parts; ++part) {
        const int from = first + part * size;
        const int to = part + 1 == parts ? end : from + size;
        others.push_back(std::async(std::launch::async, pass, from, to));
    }
    std::vector<int> passing = pass(first, first + size);
    // Joined in the order of the parts, not in the order they finish, which keeps the list
    // ascending.
    for (auto& other : others) {
        const std::vector<int> more = other.get();
        passing.insert(passing.end(), more.begin(), more.end());
    }
    return passing;
}

void GridModel::setRowFilter(RowTest test) {
    beginResetModel();
    test_ = std::move(test);
    // A new filter starts afresh: rows kept under the previous one have to pass this one.
    kept_.clear();
    rebuildShown();
    endResetModel();
}

void GridModel::setRowFilter(RowTest test, std::vector<int> passing) {
    beginResetModel();
    test_ = std::move(test);
    kept_.clear();
    shown_ = test_ ? std::move(passing) : std::vector<int>();
    // Rows streamed in but not yet published are dropped from the list, because publishAppended
    // will test and add them itself. The list given must be ascending, as shown_ is.
    std::erase_if(shown_, [this](int row) { return row >= publishedRows(); });
    endResetModel();
}

bool GridModel::reorderRows(std::span<const std::uint32_t> order) {
    return reorderRows(order, {}, {});
}

bool GridModel::reorderRows(std::span<const std::uint32_t> order,
                            std::span<const RecordArena::Place> before,
                            std::vector<RecordArena::Place>&& after) {
    // Checked before the reset begins, so an order that does not fit leaves the model untouched.
    if (static_cast<int>(order.size()) != cells_.rowCount()) return false;
    ++rowsVersion_;
    beginResetModel();
    std::vector<bool> wasShown;
    if (test_) {
        wasShown.resize(order.size());
        for (const int row : shown_)
            wasShown[static_cast<std::size_t>(row)] = true;
    }
    // The ready-made places are tried first when given; if they are not taken, the rows are moved
    // by the order instead.
    const bool moved = (!after.empty() && cells_.replaceRowIndex(before, std::move(after))) ||
                       cells_.reorderRows(order);
    if (moved && test_) {
        // A row is shown where it now stands as it was before: it passed, or is kept on purpose.
        std::vector<int> shown;
        shown.reserve(shown_.size());
        // order[row] is the old number of the row that now stands at row. With the order 2, 0, 1
        // and only old row 2 shown, shown_ becomes 0. Walking the new numbers upwards keeps the
        // list ascending.
        for (std::size_t row = 0; row < order.size(); ++row) {
            if (wasShown[order[row]]) shown.push_back(static_cast<int>(row));
        }
        shown_ = std::move(shown);
    }
    // The rows stand in another order: the order of their keys is looked at anew.
    keyOrdered_ = 0;
    extendKeyOrder();
    endResetModel();
    return moved;
}

int GridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : cells_.columnCount();
}

QVariant GridModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    if (role == Qt::TextAlignmentRole) {
        const auto column = static_cast<std::size_t>(index.column());
        return QVariant::fromValue(column < alignments_.size() ? alignments_[column]
                                                               : Qt::AlignLeft | Qt::AlignVCenter);
    }
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole && role != Qt::EditRole) return {};
    const int row = storedRow(index.row());
    if (row < 0) {
        // A row outside the window shows empty and is asked for here; false tells the handler that
        // the request comes from the view's reading, unlike the one from bringIntoWindow.
        if (windowed_ && windowRequest_ && role == Qt::DisplayRole)
            windowRequest_(index.row(), false);
        return {};
    }
    // An editor gets the whole text with its real line feeds, not the shortened one that is shown;
    // otherwise editing would lose the rest.
    if (role == Qt::EditRole) return cells_.text(row, index.column());
    // Holds the text of a number, into which bytes may point, so it has to live until the QString
    // is made.
    CellChars room;
    const std::string_view bytes = cells_.utf8(row, index.column(), room);
    bool cut = false;
    if (role == Qt::ToolTipRole) {
        // Only a cell that shows part of its text has a tooltip of its own.
        if (bytes.size() <= static_cast<std::size_t>(kShownCharacters)) return {};
        // More than 300 bytes need not be more than 300 characters: 200 characters of two bytes
        // take 400 bytes, fit the cell and get no tooltip.
        beginning(bytes, kShownCharacters, cut);
        if (!cut) return {};
        const QString text = beginning(bytes, kTooltipCharacters, cut);
        // The tooltip is rich text, so the cell's own angle brackets must be escaped, and pre-wrap
        // keeps its line breaks.
        return QStringLiteral("<p style='white-space:pre-wrap'>") + text.toHtmlEscaped() +
               QStringLiteral("</p>");
    }
    QString text = bytes.size() <= static_cast<std::size_t>(kShownCharacters)
                       ? QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()))
                       : beginning(bytes, kShownCharacters, cut);
    if (text.contains(QLatin1Char('\n'))) text.replace(QLatin1Char('\n'), kLineFeedMark);
    return text;
}

QString GridModel::cellText(int row, int column) const {
    if (row == -1) return title(column);
    return cells_.text(row, column);
}

QVariant GridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    return titles_.value(section);
}

// The store, titles_, alignments_ and editable_ are indexed by the same column number, so each
// gets its entry at the same place. A new column is left-aligned and not editable. Inside a bulk
// change the reset already covers the signal.
void GridModel::insertColumnAt(int position, const QString& title) {
    const int at = std::clamp(position, 0, cells_.columnCount());
    if (bulkDepth_ == 0) beginInsertColumns({}, at, at);
    cells_.insertColumn(at);
    titles_.insert(at, title);
    alignments_.insert(alignments_.begin() + at, Qt::AlignLeft | Qt::AlignVCenter);
    editable_.insert(editable_.begin() + at, false);
    if (bulkDepth_ == 0) endInsertColumns();
}

Qt::ItemFlags GridModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags flags = QAbstractTableModel::flags(index);
    const auto column = static_cast<std::size_t>(index.column());
    if (index.isValid() && column < editable_.size() && editable_[column])
        flags |= Qt::ItemIsEditable;
    return flags;
}

// Stores nothing itself: the handler decides, and its answer tells the view whether the edit was
// taken. A row outside the window is refused.
bool GridModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || role != Qt::EditRole || !editHandler_) return false;
    const int row = storedRow(index.row());
    return row >= 0 && editHandler_(row, index.column(), value.toString());
}

void GridModel::setColumnAlignment(int column, Qt::Alignment alignment) {
    if (column < 0 || column >= static_cast<int>(alignments_.size())) return;
    alignments_[static_cast<std::size_t>(column)] = alignment;
    if (rowCount() > 0 && bulkDepth_ == 0)
        emit dataChanged(index(0, column), index(rowCount() - 1, column), {Qt::TextAlignmentRole});
}

void GridModel::setColumnEditable(int column, bool editable) {
    if (column >= 0 && column < static_cast<int>(editable_.size()))
        editable_[static_cast<std::size_t>(column)] = editable;
}

void GridModel::setTitle(int column, const QString& title) {
    if (column < 0 || column >= titles_.size()) return;
    titles_[column] = title;
    if (bulkDepth_ == 0) emit headerDataChanged(Qt::Horizontal, column, column);
}

void GridModel::appendRow(std::span<const CellValue> cells, std::string_view key) {
    placeKey(cells_.rowCount(), key, true);
    ++rowsVersion_;
    // No signal here: the rows come into view with publishAppended or endBulkChange, where the
    // filter is applied to them.
    if (bulkDepth_ > 0 || streaming_) {
        cells_.appendRow(cells, key);
        return;
    }
    // A row added on its own is a new record: shown whatever a filter says.
    const int row = cells_.rowCount();
    if (windowed_) {
        // The new row stands right behind the window's rows: with 200 rows from 1000 it becomes
        // shown row 1200, and the total grows by one.
        const int shown = windowStart_ + row;
        beginInsertRows({}, shown, shown);
        cells_.appendRow(cells, key);
        ++windowTotal_;
        endInsertRows();
        return;
    }
    const int shown = rowCount();
    beginInsertRows({}, shown, shown);
    cells_.appendRow(cells, key);
    if (test_) {
        // The new row has the highest stored number, so adding it at the end keeps the list
        // ascending.
        shown_.push_back(row);
        keepShown(row);
    }
    endInsertRows();
}

void GridModel::appendStore(CellStore&& rows) {
    ++rowsVersion_;
    if (rows.rowCount() == 0) return;
    // Has to be known before the rows are added. If the run already ended inside the old rows, it
    // is left as it is and the new keys are not compared.
    const bool ordered = keyOrdered_ == cells_.rowCount();
    if (bulkDepth_ > 0 || streaming_) {
        cells_.appendStore(std::move(rows));
        if (ordered) extendKeyOrder();
        return;
    }
    const int first = cells_.rowCount();
    const int shown = rowCount();
    // Counted before the store is moved from, since the count is needed again below.
    const int added = rows.rowCount();
    beginInsertRows({}, shown, shown + added - 1);
    cells_.appendStore(std::move(rows));
    if (ordered) extendKeyOrder();
    if (test_) {
        for (int row = first; row < first + added; ++row) {
            shown_.push_back(row);
            keepShown(row);
        }
    }
    endInsertRows();
}

void GridModel::setRow(int row, std::span<const CellValue> cells, std::string_view key) {
    ++cellsVersion_;
    if (row < 0 || row >= cells_.rowCount()) return;
    // An unchanged key leaves the run alone and saves the comparisons.
    if (key != cells_.key(row)) placeKey(row, key, false);
    cells_.setRow(row, cells, key);
    const int shown = shownRow(row);
    // The filter does not judge the row again here. A shown row is remembered by its key, so it
    // does not vanish from under the user once edited, even when the shown rows are rebuilt; a
    // hidden one stays hidden for now.
    if (shown >= 0) keepShown(row);
    if (bulkDepth_ == 0 && cells_.columnCount() > 0 && shown >= 0)
        emit dataChanged(index(shown, 0), index(shown, cells_.columnCount() - 1),
                         {Qt::DisplayRole});
}

void GridModel::insertRowAt(int position, std::span<const CellValue> cells, std::string_view key) {
    ++rowsVersion_;
    const int at = std::clamp(position, 0, cells_.rowCount());
    placeKey(at, key, true);
    if (windowed_) {
        if (bulkDepth_ == 0) beginInsertRows({}, windowStart_ + at, windowStart_ + at);
        cells_.insertRow(at, cells, key);
        ++windowTotal_;
        if (bulkDepth_ == 0) endInsertRows();
        return;
    }
    // Like an appended row, an inserted one is shown whatever a filter says.
    const auto later = std::lower_bound(shown_.begin(), shown_.end(), at);
    // The place of the first shown row at or after the new one. With 2, 5 and 9 shown, a row
    // inserted at 5 goes to place 1.
    const int shown = test_ ? static_cast<int>(later - shown_.begin()) : at;
    if (bulkDepth_ == 0) beginInsertRows({}, shown, shown);
    cells_.insertRow(at, cells, key);
    if (test_) {
        // Later rows move up by one before the new one goes in, since inserting may invalidate the
        // iterator: 2, 5, 9 become 2, 6, 10 and then 2, 5, 6, 10.
        for (auto row = later; row != shown_.end(); ++row)
            ++*row;
        shown_.insert(shown_.begin() + shown, at);
    }
    if (bulkDepth_ == 0) endInsertRows();
}

void GridModel::removeRowAt(int row) {
    ++rowsVersion_;
    if (row < 0 || row >= cells_.rowCount()) return;
    const int shown = shownRow(row);
    // A row the filter hides goes without a signal, because the views never counted it.
    const bool signal = bulkDepth_ == 0 && shown >= 0;
    if (signal) beginRemoveRows({}, shown, shown);
    cells_.removeRow(row);
    // Taking a row out of a rising run leaves it rising, one shorter.
    if (row < keyOrdered_) --keyOrdered_;
    if (windowed_) windowTotal_ = std::max(0, windowTotal_ - 1);
    if (streaming_ && row < published_) --published_;
    // The row's own entry goes and higher numbers drop by one: removing row 5 turns 2, 5, 9 into
    // 2, 8.
    if (test_) {
        if (shown >= 0) shown_.erase(shown_.begin() + shown);
        for (auto later = std::upper_bound(shown_.begin(), shown_.end(), row);
             later != shown_.end(); ++later)
            --*later;
    }
    if (signal) endRemoveRows();
}

void GridModel::removeRowsAt(std::vector<int> rows) {
    ++rowsVersion_;
    // Sorted and without duplicates, the list can be searched by halves, and no row is counted
    // twice.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    std::erase_if(rows, [this](int row) { return row < 0 || row >= cells_.rowCount(); });
    if (rows.empty()) return;
    // A single row goes through removeRowAt, whose signals let the views keep their selection and
    // scroll position; a reset would drop the selection.
    if (rows.size() == 1) {
        removeRowAt(rows.front());
        return;
    }
    if (bulkDepth_ == 0) beginResetModel();
    // How many removed rows stand before a row: its number drops by that many.
    const auto removedBefore = [&rows](int row) {
        // With rows 3 and 7 removed, row 5 becomes 4 and row 8 becomes 6.
        return static_cast<int>(std::lower_bound(rows.begin(), rows.end(), row) - rows.begin());
    };
    // These two are counts, but the same rule fits: each loses as many as were removed below it,
    // so a count of 10 becomes 8 when rows 3 and 7 go.
    if (streaming_) published_ -= removedBefore(published_);
    keyOrdered_ -= removedBefore(keyOrdered_);
    if (windowed_) windowTotal_ = std::max(0, windowTotal_ - static_cast<int>(rows.size()));
    if (test_) {
        std::vector<int> shown;
        shown.reserve(shown_.size());
        for (const int row : shown_) {
            const int before = removedBefore(row);
            // The entry found is the first removed row not below this one; if it is equal, the row
            // itself goes. The bound matters for rows above the last removed one.
            if (before < std::ssize(rows) && rows[static_cast<std::size_t>(before)] == row)
                continue;
            shown.push_back(row - before);
        }
        shown_ = std::move(shown);
    }
    cells_.removeRows(rows);
    if (bulkDepth_ == 0) endResetModel();
}

void GridModel::removeAllRows() {
    keyOrdered_ = 0;
    ++rowsVersion_;
    if (bulkDepth_ > 0) {
        cells_.clear();  // keeps the memory for the rows the bulk change is about to add
        return;
    }
    beginResetModel();
    cells_.clear();
    cells_.squeeze();
    shown_.clear();
    endResetModel();
}

void GridModel::setCell(int row, int column, const QString& text) {
    ++cellsVersion_;
    if (row < 0 || row >= cells_.rowCount() || column < 0 || column >= cells_.columnCount()) return;
    const QByteArray utf8 = text.toUtf8();
    // Only the cell's text is written, not the row's key, so the run of ordered keys still holds.
    cells_.setCell(row, column,
                   std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
    const int shown = shownRow(row);
    if (shown >= 0) keepShown(row);
    if (bulkDepth_ == 0 && shown >= 0)
        emit dataChanged(index(shown, column), index(shown, column), {Qt::DisplayRole});
}

// Switches to a table of which just a slice is held. The filter and the kept rows go, because the
// shown rows are now the whole table by number. Until replaceWindow brings records, the rows count
// but show empty.
void GridModel::enterWindow(int total) {
    ++rowsVersion_;
    beginResetModel();
    cells_.clear();
    cells_.squeeze();
    keyOrdered_ = 0;
    test_ = {};
    shown_.clear();
    kept_.clear();
    windowed_ = true;
    windowStart_ = 0;
    windowTotal_ = std::max(total, 0);
    endResetModel();
}

// Leaves an empty table without a filter; the window's rows are not carried over, since they were
// just a part.
void GridModel::leaveWindow() {
    if (!windowed_) return;
    ++rowsVersion_;
    beginResetModel();
    cells_.clear();
    keyOrdered_ = 0;
    windowed_ = false;
    windowStart_ = 0;
    windowTotal_ = 0;
    endResetModel();
}

// Asks for a row the window does not hold. Callers convert the row straight afterwards, so the
// handler is told so with true, where data() passes false.
void GridModel::bringIntoWindow(int shownRow) {
    if (windowed_ && windowRequest_ && shownRow >= 0 && shownRow < windowTotal_ &&
        storedRow(shownRow) < 0)
        windowRequest_(shownRow, true);
}

void GridModel::setWindowTotal(int total) {
    total = std::max(total, 0);
    if (!windowed_ || total == windowTotal_) return;
    // The table grows or shrinks at its end: from 5,000 to 5,200 rows, the shown rows 5000 to 5199
    // are announced as new.
    if (total > windowTotal_) {
        beginInsertRows({}, windowTotal_, total - 1);
        windowTotal_ = total;
        endInsertRows();
    } else {
        beginRemoveRows({}, total, windowTotal_ - 1);
        windowTotal_ = total;
        endRemoveRows();
    }
}

void GridModel::replaceWindow(int start, CellStore&& rows) {
    ++rowsVersion_;
    // The old bounds are noted before the store is replaced, because the views must repaint those
    // rows too.
    const int oldFirst = windowStart_;
    const int oldEnd = windowStart_ + cells_.rowCount();
    cells_ = std::move(rows);
    keyOrdered_ = 0;
    extendKeyOrder();
    windowStart_ = std::max(start, 0);
    const int newEnd = windowStart_ + cells_.rowCount();
    // Done through setWindowTotal, so that the views learn of the added rows before changes in
    // them are reported.
    if (windowTotal_ < newEnd) setWindowTotal(newEnd);
    if (bulkDepth_ > 0 || cells_.columnCount() == 0) return;
    // The rows of the old window show empty now, those of the new one their records.
    const int first = std::min(oldFirst, windowStart_);
    // Replacing rows 1000 to 1199 by 1100 to 1299 reports 1000 to 1299. It is limited to the
    // total, as the old window may reach beyond a table that has shrunk since.
    const int last = std::min(std::max(oldEnd, newEnd), windowTotal_) - 1;
    if (last >= first)
        emit dataChanged(index(first, 0), index(last, cells_.columnCount() - 1), {Qt::DisplayRole});
}

// Empties the table but keeps the filter, which publishAppended applies to the rows as they
// arrive.
void GridModel::beginStreaming() {
    ++rowsVersion_;
    beginResetModel();
    cells_.clear();
    keyOrdered_ = 0;
    shown_.clear();
    streaming_ = true;
    published_ = 0;
    endResetModel();
}

void GridModel::publishAppended() {
    if (!streaming_ || published_ == cells_.rowCount()) return;
    if (test_) {
        // Rows that arrive are filtered as they come.
        const std::vector<int> passing = passingRows(published_, cells_.rowCount());
        // Moved on even if no row passes, so that the same rows are not tested again next time.
        // Under a filter rowCount() goes by shown_, so this does not yet change what the views
        // see.
        published_ = cells_.rowCount();
        if (passing.empty()) return;
        const int first = static_cast<int>(shown_.size());
        beginInsertRows({}, first, first + static_cast<int>(passing.size()) - 1);
        // These rows have higher numbers than those published before, so shown_ stays ascending.
        shown_.insert(shown_.end(), passing.begin(), passing.end());
        endInsertRows();
        return;
    }
    beginInsertRows({}, published_, cells_.rowCount() - 1);
    published_ = cells_.rowCount();
    endInsertRows();
}

void GridModel::endStreaming() {
    if (!streaming_) return;
    // Must come before streaming_ is switched off: publishAppended does nothing without it, and
    // the last rows would not be announced.
    publishAppended();
    streaming_ = false;
    cells_.squeeze();
}

// Bulk changes can be nested: the outermost begin starts the reset and its matching end finishes
// it, so each begin needs one end.
void GridModel::beginBulkChange() {
    ++rowsVersion_;
    if (bulkDepth_++ == 0) beginResetModel();
}

void GridModel::endBulkChange() {
    if (--bulkDepth_ == 0) {
        cells_.squeeze();
        // Rows may have moved, come or gone: the filter says anew which are shown, and the order
        // of their keys is looked at anew.
        keyOrdered_ = 0;
        extendKeyOrder();
        // Rebuilt before endResetModel, since the views ask for the row count as soon as the reset
        // ends. Rows kept by key still count as passing.
        rebuildShown();
        endResetModel();
    }
}
