#pragma once

#include <QByteArray>
#include <QFont>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

class QWidget;
class GridControl;

// Byte content of one EDIT1, PIC or BLOB cell. Never empty: no content is std::nullopt.
using ContentBuffer = QByteArray;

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
    bool rowChanged = false;
    QString orderBy;
    std::vector<GridColumn> columns;

    // The key of the record whose contents the columns' buffers hold. Rows move (sorting, new
    // and deleted records), so the contents are tied to the record, not to a grid row.
    std::optional<qint64> contentKey;
    // The key of the record whose changes wait to be written: the row edit mode marked, or the
    // row whose write failed. Retried before anything else when the user leaves a row.
    std::optional<qint64> changedKey;
};

// "|INTEGER|FLOAT|...|" and "|ENUM|STRING|...|": the admissible grid types and those written as
// text.
extern const QString kGridTypeList;
extern const QString kQuotedTypeList;

bool isGridType(const QString& type);
bool isQuotedType(const QString& type);

// Label shown in a content column that holds content ("[TXT]", "[PIC]", "[BLOB]"), empty otherwise.
const char* contentLabel(GridKind kind);

// Dates are stored as seconds from 1970-01-01 (no time zone) to the date's midnight; -1 is "no
// date".
inline constexpr int kDateTextLength = 10;
QString dateToText(qint64 value);
// Writes the ten characters of dateToText(value) to out (the fast path of the full load).
void dateToChars(qint64 value, char* out);
qint64 textToDate(const QString& text);

// Leading blanks and tabs, an optional sign, then leading digits; 0 without digits.
qint64 keyFromText(const QString& text);
