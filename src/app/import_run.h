#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "database/database.h"
#include "formats/csv_format.h"
#include "formats/record_source.h"
#include "table/record_import.h"
#include "table/table_session.h"

struct EventLoopState;

// The check of lines as if their values were typed, with what it needs of the table copied once:
// it may run on several threads at once while the table changes. check() gives the record to
// import, or none when a value is refused (each refusal appended to `problems`, naming line,
// column and reason).
class ImportLineCheck {
  public:
    explicit ImportLineCheck(const TableSession& grid);
    std::optional<ImportedRecord> check(const CsvRecord& line, const std::vector<int>& mapping,
                                        QStringList& problems) const;

  private:
    std::optional<QString> plainValue(int column, const QString& field) const;

    int idColumn_;
    // A key that is no whole number (a text key) is taken as the file gives it.
    bool wholeKey_ = true;
    std::vector<GridColumn> columns_;  // copies without contents
    std::vector<QStringList> lists_;   // the entries of list columns, split once
};

// One line checked so.
std::optional<ImportedRecord> checkImportLine(const TableSession& grid, const CsvRecord& line,
                                              const std::vector<int>& mapping,
                                              QStringList& problems);

// Why a match of the file's columns cannot be imported: two columns going to one, or none going
// anywhere but the ID. Empty when it can.
QStringList mappingProblems(const TableSession& grid, const QStringList& titles,
                            const std::vector<int>& mapping);

// Told how far a pass has come (of the file's size); false stops it.
using ImportProgressReport = std::function<bool(qint64 done, qint64 total)>;

// What a check of a whole file found: the counts the question names, or the problems (the first
// ones in full, and how many there were). The source's first line holds the titles. The lines
// are checked on several threads, in parts of about `partBytes` where the source can be cut;
// problems come in the order of the lines all the same.
struct ImportCount {
    qint64 inserts = 0;
    qint64 updates = 0;
    QStringList problems;
    qint64 problemCount = 0;
    bool cancelled = false;
    std::vector<int> mapping;  // as used: matched anew when the titles were not seen before
    ImportedRecords records;   // the lines that change the table, for the write
};
inline constexpr int kReportedImportProblems = 20;
inline constexpr qint64 kImportPartBytes = 256 * 1024;
ImportCount countImport(Database* db, const TableSession& grid, RecordSource& source,
                        std::vector<int> mapping, const ImportProgressReport& progress = {},
                        qint64 partBytes = kImportPartBytes);

// Writes the checked lines in one transaction and one undo step; nothing when it fails or is
// cancelled (`cancelled` tells which).
std::optional<DbError> writeImportedRecords(Database* db, TableSession& grid,
                                            const ImportedRecords& records, bool& cancelled,
                                            const ImportProgressReport& progress = {});

// The import command once the file is chosen: checks with a progress bar, reports problems or
// asks the one question, writes with a progress bar and shows the table anew. The source (and
// the file it holds) goes once it has been read.
void runImport(EventLoopState& state, std::unique_ptr<RecordSource> source,
               const std::vector<int>& mapping);
