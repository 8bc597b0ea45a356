#pragma once

#include <QString>
#include <QStringList>
#include <vector>

#include "formats/date_forms.h"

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
    QString colList;  // the columns as a statement lists them, each quoted
    int colCount = 0;
    int idCol = 0;  // 1-based; 0 when the table has no ID column
    std::vector<GridColumn> columns;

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
