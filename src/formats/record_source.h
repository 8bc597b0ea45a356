#pragma once

#include <QString>
#include <QtGlobal>
#include <memory>
#include <optional>

#include "formats/csv_format.h"

// The lines of a file to import, one at a time (a CSV file's records, a sheet's rows): each with
// its fields as texts and the line a report names.
class RecordSource {
  public:
    virtual ~RecordSource() = default;
    // The next line, or none at the end or at a fault.
    virtual std::optional<CsvRecord> next() = 0;
    // Why reading stopped before the end ("Zeile 3: …"); empty when it did not.
    virtual const QString& fault() const = 0;
    // How far the file has been read, of its size, for a progress bar.
    virtual qint64 position() const = 0;
    virtual qint64 size() const = 0;
    // The next lines, of about `bytes`, as a source of their own that another thread can read
    // while this one goes on after them; none when the source cannot be cut (its lines then come
    // through next()).
    virtual std::unique_ptr<RecordSource> takePart(qint64 bytes) {
        Q_UNUSED(bytes);
        return nullptr;
    }
};
