#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QChar>
#include <QString>
#include <memory>
#include <optional>

#include "formats/csv_format.h"
#include "formats/record_source.h"

// Reads the records of a CSV file one at a time from its UTF-8 bytes (csvAsUtf8), holding no more
// than the record it gives: a file of a million lines costs the memory of its bytes, and a file
// read only in part (the preview) costs only that part. Reading stops at the first fault of the
// file's form and names it with its line: a quote never closed, a NUL byte, a byte that is no
// UTF-8, a line too long or with too many fields.
class CsvReader : public RecordSource {
  public:
    static constexpr qsizetype kMaxRecordBytes = qsizetype{4} << 20;
    static constexpr int kMaxFields = 1000;

    // The reader holds the bytes (shared, not copied). `complete`: the bytes are the whole file.
    // Otherwise they are its beginning, and a record cut at their end is not given (cut() tells).
    CsvReader(QByteArray utf8, QChar separator, bool complete = true);

    // The next record, or none at the end or at a fault.
    std::optional<CsvRecord> next() override;
    // The whole records of about the next `bytes` as a reader of their own, to be read on another
    // thread; this reader goes on after them. None at the end, in bytes that are only a file's
    // beginning, and before a record whose form is faulty: next() then reads on and names it.
    std::unique_ptr<RecordSource> takePart(qint64 bytes) override;
    const QString& fault() const override { return fault_; }
    // The bytes were the beginning of a file and ended inside a record.
    bool cut() const { return cut_; }
    qint64 position() const override { return position_; }
    qint64 size() const override { return bytes_.size(); }

  private:
    // A part of the bytes, starting on a record of the given line.
    CsvReader(const QByteArray& owner, QByteArrayView part, char separator, int line);
    std::optional<CsvRecord> readRecord();
    bool field(CsvRecord& record, qsizetype start, qsizetype end, bool quoted);
    // Whether the bytes from start to end are known to be UTF-8 without a NUL: checked for many
    // fields at once, which costs a fraction of checking each.
    bool knownValid(qsizetype start, qsizetype end);
    void failAt(int line, const QString& reason);

    QByteArray owner_;
    QByteArrayView bytes_;
    char separator_;
    bool complete_;
    qsizetype position_ = 0;
    int line_ = 1;
    QString fault_;
    bool cut_ = false;
    // Finding where records end without reading their fields (takePart): a fault stops it
    // unnamed.
    bool skimming_ = false;
    bool skimStopped_ = false;
    qsizetype fieldsBefore_ = 0;
    static constexpr qsizetype kCheckedBytes = 64 * 1024;
    qsizetype checkedUntil_ = 0;
    bool checkEachField_ = false;
    // The bytes of a quoted field with its doubled quotes made single.
    QByteArray unquoted_;
};
