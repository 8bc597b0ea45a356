/*
 * Writes CSV fields, finds out the encoding and separator of CSV input, decodes it and splits it
 * into records. detectCsvEncoding names the encoding that decodeCsv and csvAsUtf8 need;
 * detectCsvSeparator and parseCsv work on decoded text. On the way out, appendCsvTextField puts an
 * apostrophe before texts a spreadsheet would run as formulas, and parseCsv takes it off again,
 * but only from quoted fields. The functions share no state between calls.
 */
#include "formats/csv_format.h"

#include <QStringDecoder>
#include <array>

void appendCsvField(std::string& out, std::string_view utf8, char separator) {
    // Most fields need no quotes: one look at each byte decides it.
    bool quoted = false;
    for (const char c : utf8) {
        // Quote, CR and LF all lie at or below '"', so most letters and digits are passed with two
        // comparisons. The cast matters where char is signed: the bytes of an umlaut would be
        // negative and count as small.
        if (static_cast<unsigned char>(c) <= '"' || c == separator) {
            if (c == separator || c == '"' || c == '\r' || c == '\n') {
                quoted = true;
                break;
            }
        }
    }
    if (!quoted) {
        out.append(utf8);
        return;
    }
    out.push_back('"');
    for (const char c : utf8) {
        if (c == '"') out.push_back('"');
        out.push_back(c);
    }
    out.push_back('"');
}

namespace {

// The writer and the remover of the guard both ask here, so that the two agree on the characters.
bool startsLikeFormula(char c) {
    return c == '=' || c == '+' || c == '-' || c == '@' || c == '\t' || c == '\r';
}

}  // namespace

bool csvTextNeedsGuard(std::string_view utf8) {
    // Leading apostrophes are skipped, so the text '=1 is guarded as well: it is written as "''=1"
    // and reads back as '=1. A text of apostrophes alone needs no guard.
    const std::size_t first = utf8.find_first_not_of('\'');
    return first != std::string_view::npos && startsLikeFormula(utf8[first]);
}

void appendCsvTextField(std::string& out, std::string_view utf8, char separator) {
    if (!csvTextNeedsGuard(utf8)) {
        appendCsvField(out, utf8, separator);
        return;
    }
    // The quotes are written even if nothing in the text asks for them, because the guard is
    // removed only from quoted fields: =1+2 becomes "'=1+2".
    out.append("\"'");
    for (const char c : utf8) {
        if (c == '"') out.push_back('"');
        out.push_back(c);
    }
    out.push_back('"');
}

// Expects the field without its outer quotes and with doubled quotes already made single, as
// parseCsv passes it.
QString csvFieldWithoutGuard(QString quotedField) {
    qsizetype first = 0;
    while (first < quotedField.size() && quotedField.at(first) == QLatin1Char('\''))
        ++first;
    const QChar c = first < quotedField.size() ? quotedField.at(first) : QChar();
    // The limit of 0x80 comes before the cast, which would cut a character to its low byte: U+013D
    // would pass for "=" (0x3D). A field of apostrophes alone leaves c null and stays as it is.
    if (first > 0 && c.unicode() < 0x80 && startsLikeFormula(static_cast<char>(c.unicode())))
        quotedField.remove(0, 1);
    return quotedField;
}

QString encodingName(CsvEncoding encoding) {
    switch (encoding) {
        case CsvEncoding::Utf8:
            return QStringLiteral("UTF-8");
        case CsvEncoding::Utf8Bom:
            return QStringLiteral("UTF-8 mit BOM");
        case CsvEncoding::Windows1252:
            return QStringLiteral("Windows-1252");
        case CsvEncoding::Utf16Le:
            return QStringLiteral("UTF-16 LE mit BOM");
        case CsvEncoding::Utf16Be:
            return QStringLiteral("UTF-16 BE mit BOM");
    }
    return {};
}

namespace {

constexpr std::string_view kUtf16LeBom = "\xFF\xFE";
constexpr std::string_view kUtf16BeBom = "\xFE\xFF";

bool startsWith(const QByteArray& bytes, std::string_view prefix) {
    return bytes.startsWith(QByteArrayView(prefix.data(), static_cast<qsizetype>(prefix.size())));
}

// How many well-formed multi-byte UTF-8 sequences the bytes hold and how many bytes break the
// form; a sequence cut by the end of the bytes counts as neither.
std::pair<qsizetype, qsizetype> utf8Sequences(const QByteArray& bytes) {
    qsizetype sequences = 0;
    qsizetype faults = 0;
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype size = bytes.size();
    for (qsizetype i = 0; i < size;) {
        const unsigned char lead = data[i];
        if (lead < 0x80) {
            ++i;
            continue;
        }
        // C0 and C1 could only start overlong forms, and F5 upwards lies beyond U+10FFFF; these
        // and stray continuation bytes get length 0 and count as faults.
        const int length = lead >= 0xC2 && lead <= 0xDF   ? 2
                           : lead >= 0xE0 && lead <= 0xEF ? 3
                           : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                          : 0;
        int continuation = 1;
        // Counts the lead as well, so a complete sequence ends with continuation equal to length.
        while (length > 0 && continuation < length && i + continuation < size &&
               (data[i + continuation] & 0xC0) == 0x80)
            ++continuation;
        if (length > 0 && continuation == length) {
            ++sequences;
            i += length;
        } else if (length > 0 && i + continuation == size) {
            break;  // cut by the end
        } else {
            // Only one byte is skipped, so that a sequence starting right after the faulty byte is
            // still found.
            ++faults;
            ++i;
        }
    }
    return {sequences, faults};
}

// Decodes in pieces of a few megabytes, so that a large file never stands in memory as one text
// of twice its size.
constexpr qsizetype kConversionPiece = qsizetype{4} << 20;

// Every value but Utf16Le gives big endian, so callers must have ruled out the other encodings.
QStringConverter::Encoding utf16Of(CsvEncoding encoding) {
    return encoding == CsvEncoding::Utf16Le ? QStringConverter::Utf16LE : QStringConverter::Utf16BE;
}

}  // namespace

CsvEncoding detectCsvEncoding(const QByteArray& bytes) {
    // The marks are tested before anything is counted, since FF and FE never occur in UTF-8 and
    // would count as faults.
    if (startsWith(bytes, kUtf8Bom)) return CsvEncoding::Utf8Bom;
    if (startsWith(bytes, kUtf16LeBom)) return CsvEncoding::Utf16Le;
    if (startsWith(bytes, kUtf16BeBom)) return CsvEncoding::Utf16Be;
    const auto [sequences, faults] = utf8Sequences(bytes);
    // Plain ASCII has no faults and is UTF-8. Five sequences and one fault are still UTF-8, one of
    // each is Windows-1252: "für" in that encoding holds a lone FC, one fault and no sequence.
    return faults == 0 || sequences > faults ? CsvEncoding::Utf8 : CsvEncoding::Windows1252;
}

QString decodeCsv(const QByteArray& bytes, CsvEncoding encoding) {
    switch (encoding) {
        // The caller may name this encoding for bytes without the mark; then nothing is cut off.
        case CsvEncoding::Utf8Bom:
            if (startsWith(bytes, kUtf8Bom))
                return QString::fromUtf8(bytes.constData() + kUtf8Bom.size(),
                                         bytes.size() - static_cast<qsizetype>(kUtf8Bom.size()));
            return QString::fromUtf8(bytes);
        case CsvEncoding::Utf8:
            return QString::fromUtf8(bytes);
        case CsvEncoding::Windows1252: {
            QStringDecoder decoder("windows-1252", QStringConverter::Flag::Stateless);
            return decoder.decode(bytes);
        }
        case CsvEncoding::Utf16Le:
        case CsvEncoding::Utf16Be: {
            // The decoder takes the BOM off; without one it reads the byte order named.
            QStringDecoder decoder(utf16Of(encoding), QStringConverter::Flag::Stateless);
            return decoder.decode(bytes);
        }
    }
    return {};
}

QByteArray csvAsUtf8(const QByteArray& bytes, CsvEncoding encoding) {
    if (encoding == CsvEncoding::Utf8 || encoding == CsvEncoding::Utf8Bom) return bytes;
    // One decoder serves all pieces and, unlike those in decodeCsv, keeps its state between calls,
    // so a UTF-16 BOM is looked for only at the start of the first piece.
    QStringDecoder decoder = encoding == CsvEncoding::Windows1252
                                 ? QStringDecoder("windows-1252")
                                 : QStringDecoder(utf16Of(encoding));
    QByteArray utf8;
    // An eighth more leaves room for umlauts, which take one byte in Windows-1252 and two in
    // UTF-8: 80 bytes reserve 90. It is no limit; the array grows if needed.
    utf8.reserve(bytes.size() + bytes.size() / 8);
    for (qsizetype start = 0; start < bytes.size(); start += kConversionPiece) {
        // The last piece is whatever remains: 10 MiB are read as 4, 4 and 2.
        const QString piece = decoder.decode(
            QByteArrayView(bytes).sliced(start, std::min(kConversionPiece, bytes.size() - start)));
        utf8 += piece.toUtf8();
    }
    return utf8;
}

QChar detectCsvSeparator(const QString& text) {
    const std::array<QChar, 3> candidates = {QLatin1Char(';'), QLatin1Char(','), QLatin1Char('\t')};
    std::array<int, 3> counts = {0, 0, 0};
    bool quoted = false;
    for (const QChar c : text) {
        // A doubled quote flips the state twice and so changes nothing. A line break inside quotes
        // does not end the first line.
        if (c == QLatin1Char('"')) quoted = !quoted;
        if (quoted) continue;
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r')) break;
        for (std::size_t k = 0; k < candidates.size(); ++k) {
            if (c == candidates[k]) ++counts[k];
        }
    }
    std::size_t best = 0;
    for (std::size_t k = 1; k < candidates.size(); ++k) {
        // Strictly greater, so the earlier candidate wins a tie: with two commas, two tabs and no
        // semicolon the comma is taken. The order of candidates is therefore part of the result.
        if (counts[k] > counts[best]) best = k;
    }
    return candidates[best];
}

std::vector<CsvRecord> parseCsv(const QString& text, QChar separator) {
    std::vector<CsvRecord> records;
    CsvRecord record{1, {}};
    QString field;
    bool quoted = false;
    bool fieldStarted = false;
    bool fieldQuoted = false;
    int line = 1;
    const qsizetype size = text.size();
    const auto endField = [&] {
        // An unquoted field keeps its apostrophe, since the guard is only ever written inside
        // quotes.
        record.fields << (fieldQuoted ? csvFieldWithoutGuard(field) : field);
        field.clear();
        fieldStarted = false;
        fieldQuoted = false;
    };
    const auto endRecord = [&] {
        endField();
        records.push_back(std::move(record));
        // Refilled after the move, with the line the next record starts on.
        record = CsvRecord{line, {}};
    };
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            if (c == QLatin1Char('"')) {
                if (i + 1 < size && text.at(i + 1) == QLatin1Char('"')) {
                    field += c;
                    ++i;
                } else {
                    quoted = false;
                }
                continue;
            }
            // A line break inside quotes belongs to the field, as a line feed.
            if (c == QLatin1Char('\r') && i + 1 < size && text.at(i + 1) == QLatin1Char('\n'))
                continue;
            if (c == QLatin1Char('\n')) ++line;
            field += c;
            continue;
        }
        // A quote further inside a field is plain text, and text after the closing quote is added
        // to the field.
        if (c == QLatin1Char('"') && !fieldStarted) {
            quoted = true;
            fieldStarted = true;
            fieldQuoted = true;
        } else if (c == separator) {
            endField();
        } else if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            if (c == QLatin1Char('\r') && i + 1 < size && text.at(i + 1) == QLatin1Char('\n')) ++i;
            ++line;
            endRecord();
        } else {
            field += c;
            fieldStarted = true;
        }
    }
    // A last line without a line break still counts, and "a;" gives two fields, the second empty.
    // A quote never closed ends here too, with the rest of the text as its field.
    if (fieldStarted || !field.isEmpty() || !record.fields.isEmpty()) endRecord();
    // A line without any field (an empty line) is no record.
    std::erase_if(records, [](const CsvRecord& r) {
        // A line holding only "" goes as well, while a lone separator makes two empty fields and
        // stays. The remaining records keep their line numbers.
        return r.fields.size() == 1 && r.fields.front().isEmpty();
    });
    return records;
}
