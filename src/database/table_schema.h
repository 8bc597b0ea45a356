#pragma once

#include <QString>
#include <QStringList>
#include <vector>

#include "formats/date_forms.h"

struct RecordKey;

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

// One bound column: what the catalogue says of it and the grid type chosen for it.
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
    // Why the column has its grid type, when the catalogue gave it ("CHECK-Liste"); empty for a
    // configured column.
    QString kindReason;
    // How a DATE column stores its dates.
    DateForm dateForm;
    // Both follow from the kind and are set with it when the column is defined.
    bool actBtn = false;
    bool isBLOB = false;
    GridKind kind = GridKind::Unknown;  // of GridType
};

// Which table is bound and its columns, as read from the catalogue with the column settings
// applied. Made once before the table is opened and never changed while it is open: the database
// layer and the loads take this, never the session's state.
struct TableSchema {
    QString table;
    QString sqlName;  // how statements name the table where its name alone does not; else empty
    QString colList;  // the columns as a statement lists them, each quoted
    int colCount = 0;
    int idCol = 0;  // 1-based; 0 when the table has no ID column
    std::vector<GridColumn> columns;
    // A key of several columns: the grid columns of the primary key, in the key's order. A key of
    // one column is the ID column.
    std::vector<int> compositeKey;
    // The name the table's rowid is read by ("rowid", or "_rowid_" or "oid" where a column takes
    // that name) where no column is the rowid; empty for a table without one. It is the key of a
    // table without a primary key, read after the grid's columns, and kept with a deleted record
    // so that an undo brings it back.
    QString rowidName;
    // Why the table cannot be written, empty when it can.
    QString readOnly;

    const GridColumn& column(int k) const { return columns[static_cast<std::size_t>(k)]; }
    // The ID column as a 0-based grid column (idCol counts from 1).
    bool hasIdColumn() const { return idCol >= 1 && idCol <= colCount; }
    int idColumn() const { return idCol - 1; }
    // Whether the columns come from the catalogue (another table than the configured one).
    bool fromCatalogue() const;
    // Whether records are found again by a key (and can be written).
    bool hasRecordKey() const {
        return !compositeKey.empty() || !rowidName.isEmpty() || hasIdColumn();
    }
    // The grid columns of the key; none when the key is the rowid.
    std::vector<int> keyColumns() const;
    bool isKeyColumn(int k) const;
    // The key's result columns in a statement of keySelectList(): the grid's columns, then the
    // rowid.
    std::vector<int> keyResults() const;
    // The grid's columns as a statement lists them, and the rowid after them where it is the key.
    QString keySelectList() const;
    // The key as a statement compares it ("a"=? AND "b"=?, parameters in the key's order) and as
    // it lists it ("a","b": for ORDER BY and RETURNING).
    QString keyMatch() const;
    QString keyList() const;
    int keyPartCount() const { return static_cast<int>(keyResults().size()); }
    // Result columns of keySelectList(): the grid's columns and a rowid read after them.
    int keySelectCount() const { return keyIsRowid() ? colCount + 1 : colCount; }
    bool keyIsRowid() const;
    // Every column of a record as a statement reads it to keep it whole (an undo puts it back
    // as it was): all the table's columns, and the rowid where it is the key.
    QString storedList() const;
    // The key's columns as messages name them ("ID", "Kunde, Nr", "rowid").
    QString keyName() const;
    // The key's columns with a record's values: "ID=5", "Kunde='K-2', Nr=3".
    QString namedKey(const RecordKey& key, QChar between = QLatin1Char('=')) const;
    // The table's name and a column's name as statements write them.
    QString quotedTable() const;
    QString quotedColumn(int k) const;
};

// Why New cannot make a record of a table whose key has several columns: the database fills none
// of them, and a record without its key could not be found again.
QString compositeKeyObstacle(const TableSchema& schema);

// "|INTEGER|FLOAT|...|" and "|ENUM|STRING|...|": the admissible grid types and those written as
// text.
extern const QString kGridTypeList;
extern const QString kQuotedTypeList;

bool isGridType(const QString& type);
bool isQuotedType(const QString& type);

// Label shown in a content column that holds content ("[TXT]", "[PIC]", "[BLOB]"), empty otherwise.
const char* contentLabel(GridKind kind);
