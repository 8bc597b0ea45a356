#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "binding/change_history.h"
#include "binding/content_buffer.h"
#include "binding/pending_changes.h"
#include "binding/record_key.h"

class GridModel;

// The eleven grid types as a closed set. A column's kind is set from its type name when the column
// is defined; everything after that switches on the kind instead of comparing names.
enum class GridKind {
    Integer,
    Float,
    Enum,
    String,
    Boolean,
    Date,
    Edit,
    Edit1,
    Url,
    Blob,
    Pic,
    Unknown
};

GridKind gridKindOf(const QString& gridType);
// The items of an ENUM list from its type parameter ("neu,gebraucht,wertlos").
QStringList enumItems(const QString& typeParam);
// EDIT1, PIC and BLOB keep their value in a content buffer, stored as a BLOB (isBLOB).
bool holdsContent(GridKind kind);
// Those and URL are edited in a dialog behind a button (actBtn).
bool editedInDialog(GridKind kind);

struct GridColumn {
    QString ColName;
    QString GridType;
    QString DBType;
    QString TypeParam;
    QString Default;
    int ColNr = 0;
    bool changeable = false;
    int notNull = 0;
    int colWidth = 0;
    // Both follow from the kind and are set with it when the column is defined.
    bool actBtn = false;
    bool isBLOB = false;
    std::optional<ContentBuffer> blobMem;
    GridKind kind = GridKind::Unknown;  // of GridType
};

// The table side of the grid: which table and columns are bound, the rows as the model holds
// them, what the user changed and the file does not hold yet, and the contents of one record.
// It knows no window: what is shown, where the user is and what is being edited is the view's
// (GridView).
struct GridTable {
    QString table;
    QString colList;  // the columns as a statement lists them, each quoted
    int colCount = 0;
    int idCol = 0;
    QString orderBy;
    bool sortDescending = false;  // the order of orderBy reversed
    std::vector<GridColumn> columns;
    // The rows: cells and record keys. Owned by whoever made the table; the view shows it.
    GridModel* model = nullptr;

    // The key of the record whose contents the columns' buffers hold. Rows move (sorting, new
    // and deleted records), so the contents are tied to the record, not to a grid row.
    std::optional<RecordKey> contentKey;
    // What the user changed and the file does not hold yet, by record.
    PendingChanges pending;
    // Everything the user changed since the program started, to undo and redo.
    ChangeHistory history;
    // The records the last writes left alone because another program changed the same cells.
    std::map<RecordKey, std::vector<CellConflict>> conflicts;
    // Why New cannot work on this table; empty when it can.
    QString newRefusal;
    // The result code of the last failed write (kDbNotFound when it found no record, or more than
    // one), 0 after a write that landed.
    int lastWriteError = 0;

    GridColumn& column(int k) { return columns[static_cast<std::size_t>(k)]; }
    const GridColumn& column(int k) const { return columns[static_cast<std::size_t>(k)]; }
    // The ID column as a 0-based grid column (idCol counts from 1).
    bool hasIdColumn() const { return idCol >= 1 && idCol <= colCount; }
    int idColumn() const { return idCol - 1; }
    // The table's name and a column's name as statements write them.
    QString quotedTable() const;
    QString quotedColumn(int k) const;
};

// "|INTEGER|FLOAT|...|" and "|ENUM|STRING|...|": the admissible grid types and those written as
// text.
extern const QString kGridTypeList;
extern const QString kQuotedTypeList;

bool isGridType(const QString& type);
bool isQuotedType(const QString& type);

// Label shown in a content column that holds content ("[TXT]", "[PIC]", "[BLOB]"), empty otherwise.
const char* contentLabel(GridKind kind);
