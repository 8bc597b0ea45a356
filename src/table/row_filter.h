#pragma once

#include <QString>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/grid/cell_value.h"
#include "text/search_text.h"
#include "text/value_order.h"

struct TableSession;
struct GridColumn;
class CellStore;
class RowSnapshot;

// What one filter field asks of its column's cells, read from what the user typed.
//
// Texts: the cells that contain the entry (search_text.h). Numbers and dates: a value (=10, or
// just 10), a comparison (>10, <=3,5, <>0), a range (10..20, 1.1.2020..31.12.2020, either end
// open), "leer" (empty cells) or "nicht leer"; a date may be a year alone (2020, >2019). Yes/no and
// list columns: the cells that hold the chosen entry. An empty entry asks nothing; an entry that
// cannot be read asks nothing either and says why in `problem`.
struct FilterEntry {
    enum class Test {
        None,
        Contains,
        Equal,
        Unequal,
        Less,
        LessEqual,
        Greater,
        GreaterEqual,
        Range,
        Empty,
        NotEmpty,
        Choice
    };

    Test test = Test::None;
    bool dates = false;                     // values are dates, else numbers
    bool decimalComma = false;              // the cells are decimals written with a comma
    DateOrder dateOrder = DateOrder::Days;  // DaysOfTimes where the dates show a time
    ValueKey low;                           // the value compared with; a range's low end
    ValueKey high;                          // a range's high end
    bool openLow = false;                   // a range without a low end
    bool openHigh = false;
    std::shared_ptr<SearchText> text;  // Contains
    std::string choice;                // Choice, in UTF-8
    QString problem;

    bool active() const { return test != Test::None; }
    // Whether a cell's shown text passes.
    bool matches(std::string_view cell) const;
    // Whether a cell as the grid keeps it passes (its shown text for a test of texts).
    bool matches(const CellStore& cells, int row, int column) const;
    bool matches(const RowSnapshot& cells, int row, int column) const;

  private:
    template <typename Cells>
    bool matchesCell(const Cells& cells, int row, int column) const;
    // A number or date test on a cell's key (cellKey).
    bool matchesValue(const ValueKey& value) const;
};

// An entry as the filter field of the column reads it.
FilterEntry readFilterEntry(const GridColumn& column, const QString& entry);

// What the column's filter field takes, for its tooltip.
QString filterHint(const GridColumn& column);

// The choices a yes/no or list column's filter offers; empty for the other columns, whose filter
// is typed.
std::vector<QString> filterChoices(const GridColumn& column);
// The drop-down's entry that asks nothing.
inline const QString kAllChoices = QStringLiteral("(alle)");

// The entries of all filter fields together: a row is shown when every active entry matches.
class RowFilter {
  public:
    void set(int column, FilterEntry entry);
    bool active() const { return !entries_.empty(); }
    bool matches(const CellStore& cells, int row) const;
    bool matches(const RowSnapshot& cells, int row) const;
    // The active entries by grid column, in the order they were set.
    const std::vector<std::pair<int, FilterEntry>>& entries() const { return entries_; }

  private:
    std::vector<std::pair<int, FilterEntry>> entries_;
};

// Shows the rows of the table's model the filter keeps (all of them for an inactive filter). Rows
// that arrive later are filtered as they come.
void applyRowFilter(TableSession& grid, RowFilter filter);

// applyRowFilter in two steps, so that the first may run on another thread: the store's rows of a
// snapshot the filter keeps, ascending (on all cores for many rows), and the filter shown with
// them, in a model that must have the snapshot's rows and cells still.
std::vector<int> rowsPassing(const RowFilter& filter, const RowSnapshot& rows);
void applyRowFilter(TableSession& grid, std::shared_ptr<const RowFilter> filter,
                    std::vector<int> passing);
