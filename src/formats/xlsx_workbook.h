#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

#include "formats/record_source.h"

// A workbook file (.xlsx: a zip of XML parts) read for an import: its sheets by name, and each
// sheet's rows as lines of texts, one at a time. Texts come as they stand (shared or inline),
// numbers in German form (129,9), cells in a date format as dd.mm.yyyy, booleans as JA or NEIN.
// A sheet is read as a stream; only its shared texts are held, read as far as a row needs them.
class XlsxWorkbook {
  public:
    explicit XlsxWorkbook(const QString& path);
    ~XlsxWorkbook();
    XlsxWorkbook(const XlsxWorkbook&) = delete;
    XlsxWorkbook& operator=(const XlsxWorkbook&) = delete;

    // Why the file cannot be read as a workbook; empty when it can.
    const QString& error() const { return error_; }
    const QStringList& sheetNames() const { return sheetNames_; }
    // The rows of a sheet from its first; the first row holds the titles. Line numbers are the
    // sheet's row numbers.
    std::unique_ptr<RecordSource> rows(int sheet);

    struct Parts;

  private:
    QString error_;
    QStringList sheetNames_;
    std::unique_ptr<Parts> parts_;
};
