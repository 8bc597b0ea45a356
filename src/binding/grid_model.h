#pragma once

#include <QByteArray>
#include <QFont>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

#include "binding/content_buffer.h"
#include "binding/pending_changes.h"
#include "binding/record_key.h"

class QWidget;
class GridControl;

// The eleven grid types as a closed set, derived once from the type name so that hot loops
// do not compare strings.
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

struct GridColumn {
    QString ColName;
    QString GridType;
    QString DBType;
    QString TypeParam;
    QString Default;
    int ColNr = 0;
    QWidget* GadgetID = nullptr;  // owned by the main window
    bool changeable = false;
    int notNull = 0;
    int colWidth = 0;
    bool actBtn = false;
    bool isBLOB = false;
    std::optional<ContentBuffer> blobMem;

    GridKind kind() const { return gridKindOf(GridType); }
};

struct GridTable {
    QWidget* window = nullptr;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    GridControl* gridControl = nullptr;
    int colCount = 0;
    int idCol = 0;
    QFont font;
    int actCol = -1;
    int actRow = -1;
    QString table;
    QString colList;
    QWidget* editor = nullptr;
    bool editorShown = false;
    bool editMode = false;
    bool newMode = false;
    QString orderBy;
    std::vector<GridColumn> columns;

    // The key of the record whose contents the columns' buffers hold. Rows move (sorting, new
    // and deleted records), so the contents are tied to the record, not to a grid row.
    std::optional<RecordKey> contentKey;
    // What the user changed and the file does not hold yet, by record.
    PendingChanges pending;
    // Why New cannot work on this table; empty when it can.
    QString newRefusal;
};

// "|INTEGER|FLOAT|...|" and "|ENUM|STRING|...|": the admissible grid types and those written as
// text.
extern const QString kGridTypeList;
extern const QString kQuotedTypeList;

bool isGridType(const QString& type);
bool isQuotedType(const QString& type);

// Label shown in a content column that holds content ("[TXT]", "[PIC]", "[BLOB]"), empty otherwise.
const char* contentLabel(GridKind kind);

// Dates are stored as seconds from 1970-01-01 (no time zone) to the date's midnight, negative
// before 1970; -1 is "no date". Every date of the years 1 to 9999 has its text dd.MM.yyyy.
inline constexpr qint64 kNoDate = -1;
// Room for the longest text of dateToChars.
inline constexpr int kDateCharsCapacity = 24;
// "" for no date (-1), dd.MM.yyyy for the years 1 to 9999, the number itself beyond them.
QString dateToText(qint64 value);
// Writes the characters of dateToText(value) to out and gives their count (the full load's path).
int dateToChars(qint64 value, char* out);
// The stored value of a date text, or kNoDate when the text is empty or no valid date.
qint64 textToDate(const QString& text);
