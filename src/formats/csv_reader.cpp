#include "formats/csv_reader.h"

#include <QLocale>
#include <algorithm>
#include <cstring>

namespace {

QString number(qint64 value) { return QLocale(QLocale::German).toString(value); }

}  // namespace

CsvReader::CsvReader(QByteArray utf8, QChar separator, bool complete)
    : owner_(std::move(utf8)),
      bytes_(owner_),
      separator_(static_cast<char>(separator.unicode())),
      complete_(complete) {
    if (bytes_.startsWith(QByteArrayView(kUtf8Bom.data(), static_cast<qsizetype>(kUtf8Bom.size()))))
        position_ = static_cast<qsizetype>(kUtf8Bom.size());
}

CsvReader::CsvReader(const QByteArray& owner, QByteArrayView part, char separator, int line)
    : owner_(owner), bytes_(part), separator_(separator), complete_(true), line_(line) {}

void CsvReader::failAt(int line, const QString& reason) {
    if (skimming_) {
        skimStopped_ = true;
        return;
    }
    if (fault_.isEmpty()) fault_ = QStringLiteral("Zeile %1: ").arg(line) + reason;
}

std::unique_ptr<RecordSource> CsvReader::takePart(qint64 bytes) {
    if (!complete_ || !fault_.isEmpty() || position_ >= bytes_.size()) return nullptr;
    const qsizetype start = position_;
    const int startLine = line_;
    skimming_ = true;
    skimStopped_ = false;
    const char* data = bytes_.data();
    const qsizetype size = bytes_.size();
    while (position_ < size && position_ - start < bytes) {
        // A line without a quote is a record that ends with the line: found at the speed of
        // memchr. The near end of the line only: a file of lines ended by CR alone must not be
        // searched to its end for a line feed on every line.
        const char* from = data + position_;
        const auto near = static_cast<std::size_t>(std::min<qsizetype>(size - position_, 4096));
        const char* lineFeed = static_cast<const char*>(std::memchr(from, '\n', near));
        const char* carriageReturn = static_cast<const char*>(
            std::memchr(from, '\r', lineFeed ? static_cast<std::size_t>(lineFeed - from) : near));
        const char* end = carriageReturn ? carriageReturn : lineFeed;
        if (!end && near == static_cast<std::size_t>(size - position_)) end = data + size;
        if (end && !std::memchr(from, '"', static_cast<std::size_t>(end - from))) {
            position_ = end - data;
            if (position_ == size) break;
            if (*end == '\r' && position_ + 1 < size && end[1] == '\n') ++position_;
            ++position_;
            ++line_;
            continue;
        }
        const qsizetype recordStart = position_;
        const int recordLine = line_;
        if (!readRecord() || skimStopped_) {
            // Read again by next(), which names the fault.
            position_ = recordStart;
            line_ = recordLine;
            break;
        }
    }
    skimming_ = false;
    if (position_ == start) return nullptr;
    return std::unique_ptr<RecordSource>(
        new CsvReader(owner_, bytes_.sliced(start, position_ - start), separator_, startLine));
}

bool CsvReader::knownValid(qsizetype start, qsizetype end) {
    if (end <= checkedUntil_) return true;
    if (checkEachField_) return false;
    // Up to a line end within the next bytes: no UTF-8 sequence holds a line feed.
    const qsizetype limit = std::min(bytes_.size(), start + kCheckedBytes);
    qsizetype until = bytes_.size();
    if (limit < bytes_.size()) {
        const QByteArrayView ahead = bytes_.sliced(start, limit - start);
        const qsizetype lineFeed = ahead.lastIndexOf('\n');
        if (lineFeed < 0) return false;
        until = start + lineFeed + 1;
    }
    const QByteArrayView ahead = bytes_.sliced(start, until - start);
    if (std::memchr(ahead.data(), 0, static_cast<std::size_t>(ahead.size())) != nullptr ||
        !ahead.isValidUtf8()) {
        // A fault ahead: each field is checked on its own, so that the first one is named.
        checkEachField_ = true;
        return false;
    }
    checkedUntil_ = until;
    return end <= checkedUntil_;
}

bool CsvReader::field(CsvRecord& record, qsizetype start, qsizetype end, bool quoted) {
    if (skimming_) return true;
    const QByteArrayView text =
        quoted ? QByteArrayView(unquoted_) : bytes_.sliced(start, end - start);
    const int column = static_cast<int>(record.fields.size()) + 1;
    if (column > kMaxFields) {
        failAt(record.line, QStringLiteral("mehr als %1 Spalten; so breite Dateien werden nicht "
                                           "gelesen.")
                                .arg(number(kMaxFields)));
        return false;
    }
    // Bytes between separators of bytes that are valid UTF-8 without a NUL are so too.
    if (!quoted && knownValid(start, end)) {
        record.fields << QString::fromUtf8(text);
        return true;
    }
    if (std::memchr(text.data(), 0, static_cast<std::size_t>(text.size())) != nullptr) {
        failAt(line_, QStringLiteral("Spalte %1 enthält ein NUL-Zeichen (Byte 0), das kein Text "
                                     "enthalten darf.")
                          .arg(column));
        return false;
    }
    if (!text.isValidUtf8()) {
        failAt(line_, QStringLiteral("Spalte %1 ist kein gültiges UTF-8 (ist die Datei in "
                                     "Windows-1252?).")
                          .arg(column));
        return false;
    }
    // A quoted text the export guarded against being read as a formula loses its apostrophe.
    record.fields << (quoted ? csvFieldWithoutGuard(QString::fromUtf8(text))
                             : QString::fromUtf8(text));
    return true;
}

std::optional<CsvRecord> CsvReader::next() {
    while (fault_.isEmpty() && !cut_ && position_ < bytes_.size()) {
        std::optional<CsvRecord> record = readRecord();
        if (!record) return std::nullopt;
        // A line without any field (an empty line) is no record.
        if (record->fields.size() == 1 && record->fields.front().isEmpty()) continue;
        return record;
    }
    return std::nullopt;
}

std::optional<CsvRecord> CsvReader::readRecord() {
    CsvRecord record{line_, {}};
    // Most records have as many fields as the one before.
    if (!skimming_) record.fields.reserve(fieldsBefore_);
    const char* data = bytes_.data();
    const qsizetype size = bytes_.size();
    const qsizetype recordStart = position_;
    qsizetype i = position_;
    const auto tooLong = [&] {
        if (i - recordStart <= kMaxRecordBytes) return false;
        failAt(record.line, QStringLiteral("länger als %1 Bytes; so lange Zeilen werden nicht "
                                           "gelesen.")
                                .arg(number(kMaxRecordBytes)));
        return true;
    };
    for (;;) {
        // One field: quoted when it begins with a quote.
        if (i < size && data[i] == '"') {
            const int startLine = line_;
            unquoted_.clear();
            ++i;
            for (;;) {
                const char* quote = static_cast<const char*>(
                    std::memchr(data + i, '"', static_cast<std::size_t>(size - i)));
                const qsizetype end = quote ? quote - data : size;
                if (end - recordStart > kMaxRecordBytes) {
                    i = end;
                    tooLong();
                    return std::nullopt;
                }
                if (skimming_) {
                    // The lines only, counted as below.
                    for (qsizetype k = i; k < end; ++k) {
                        if (data[k] == '\n' ||
                            (data[k] == '\r' && (k + 1 == end || data[k + 1] != '\n')))
                            ++line_;
                    }
                } else {
                    for (qsizetype k = i; k < end; ++k) {
                        // A line break inside quotes belongs to the field, as a line feed.
                        if (data[k] == '\r') {
                            if (k + 1 < end && data[k + 1] == '\n') continue;
                            ++line_;
                            unquoted_ += '\n';
                            continue;
                        }
                        if (data[k] == '\n') ++line_;
                        unquoted_ += data[k];
                    }
                }
                i = end;
                if (!quote) {
                    if (complete_) {
                        failAt(startLine,
                               QStringLiteral("das Anführungszeichen am Anfang von Spalte %1 wird "
                                              "nie geschlossen.")
                                   .arg(record.fields.size() + 1));
                    } else {
                        cut_ = true;
                    }
                    return std::nullopt;
                }
                ++i;
                if (i < size && data[i] == '"') {
                    if (!skimming_) unquoted_ += '"';
                    ++i;
                    continue;
                }
                break;
            }
            // Text after the closing quote belongs to the field as it stands.
            const qsizetype rest = i;
            while (i < size && data[i] != separator_ && data[i] != '\r' && data[i] != '\n')
                ++i;
            if (!skimming_) unquoted_.append(data + rest, i - rest);
            if (tooLong()) return std::nullopt;
            if (!field(record, 0, 0, true)) return std::nullopt;
        } else {
            const qsizetype start = i;
            while (i < size && data[i] != separator_ && data[i] != '\r' && data[i] != '\n')
                ++i;
            if (tooLong()) return std::nullopt;
            if (!field(record, start, i, false)) return std::nullopt;
        }
        if (i >= size) {
            if (!complete_) {
                cut_ = true;
                return std::nullopt;
            }
            position_ = i;
            fieldsBefore_ = record.fields.size();
            return record;
        }
        if (data[i] == separator_) {
            ++i;
            continue;
        }
        // The end of the line: CR LF, LF or CR alone.
        if (data[i] == '\r' && i + 1 < size && data[i + 1] == '\n') ++i;
        ++i;
        ++line_;
        position_ = i;
        fieldsBefore_ = record.fields.size();
        return record;
    }
}
