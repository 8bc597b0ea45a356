/*
 * Turns values into CSV fields and CSV bytes back into records. Reading goes in steps: detect the
 * encoding, decode, detect the separator in the decoded text, then parse. Writing and reading
 * share one convention: text that a spreadsheet would take for a formula is written in quotes with
 * an apostrophe in front, and parseCsv takes that apostrophe off again, from quoted fields only.
 */
#include "binding/csv_format.h"

#include <QStringDecoder>
#include <array>

void appendCsvField(std::string& out, std::string_view utf8, char separator) {
    // Most fields need no quotes: one look at each byte decides it.
    bool quoted = false;
    for (const char c : utf8) {
        // The quote, CR and LF all lie at or below '"', so letters and digits pass with this one
        // test. The cast keeps UTF-8 bytes from 0x80 on from counting as negative where char is
        // signed.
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
        // A quote inside the field is doubled: a"b becomes "a""b".
        if (c == '"') out.push_back('"');
        out.push_back(c);
    }
    out.push_back('"');
}

namespace {

bool startsLikeFormula(char c) {
    return c == '=' || c == '+' || c == '-' || c == '@' || c == '\t' || c == '\r';
}

}  // namespace

// Leading apostrophes are skipped, so text that already looks guarded gets one more: '=1 is
// written as "''=1" and loses just one on reading. Empty text and text of apostrophes alone need
// no guard.
bool csvTextNeedsGuard(std::string_view utf8) {
    const std::size_t first = utf8.find_first_not_of('\'');
    return first != std::string_view::npos && startsLikeFormula(utf8[first]);
}

void appendCsvTextField(std::string& out, std::string_view utf8, char separator) {
    if (!csvTextNeedsGuard(utf8)) {
        appendCsvField(out, utf8, separator);
        return;
    }
    // Quoted even when no character demands it, since the quotes tell parseCsv to look for a
    // guard: =1 becomes "'=1".
    out.append("\"'");
    for (const char c : utf8) {
        if (c == '"') out.push_back('"');
        out.push_back(c);
    }
    out.push_back('"');
}

QString csvFieldWithoutGuard(QString quotedField) {
    qsizetype first = 0;
    while (first < quotedField.size() && quotedField.at(first) == QLatin1Char('\''))
        ++first;
    const QChar c = first < quotedField.size() ? quotedField.at(first) : QChar();
    // One apostrophe goes, and only if a formula character follows the run of them; 'abc stays as
    // it is. The range test comes before the narrowing cast, which would otherwise turn U+013D
    // into 0x3D, an equals sign.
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
    }
    return {};
}

CsvEncoding detectCsvEncoding(const QByteArray& bytes) {
    if (bytes.startsWith(QByteArray(kUtf8Bom.data(), kUtf8Bom.size()))) return CsvEncoding::Utf8Bom;
    // Stateless makes a sequence cut off at the end of the bytes an error instead of a remainder
    // kept for a next call.
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    // decode() does its work only on conversion to QString, so this must come before hasError().
    // Pure ASCII decodes without error and counts as UTF-8.
    const QString decoded = decoder.decode(bytes);
    return decoder.hasError() ? CsvEncoding::Windows1252 : CsvEncoding::Utf8;
}

QString decodeCsv(const QByteArray& bytes, CsvEncoding encoding) {
    switch (encoding) {
        case CsvEncoding::Utf8Bom:
            if (bytes.startsWith(QByteArray(kUtf8Bom.data(), kUtf8Bom.size())))
                return QString::fromUtf8(bytes.constData() + kUtf8Bom.size(),
                                         bytes.size() - static_cast<qsizetype>(kUtf8Bom.size()));
            return QString::fromUtf8(bytes);
        case CsvEncoding::Utf8:
            return QString::fromUtf8(bytes);
        case CsvEncoding::Windows1252: {
            QStringDecoder decoder("windows-1252", QStringConverter::Flag::Stateless);
            return decoder.decode(bytes);
        }
    }
    return {};
}

// Only the first line counts, outside quotes: a;b,c;d gives 2 semicolons to 1 comma. On a tie the
// earlier candidate stays, so text with none of the three gives the semicolon.
QChar detectCsvSeparator(const QString& text) {
    const std::array<QChar, 3> candidates = {QLatin1Char(';'), QLatin1Char(','), QLatin1Char('\t')};
    std::array<int, 3> counts = {0, 0, 0};
    bool quoted = false;
    for (const QChar c : text) {
        if (c == QLatin1Char('"')) quoted = !quoted;
        if (quoted) continue;
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r')) break;
        for (std::size_t k = 0; k < candidates.size(); ++k) {
            if (c == candidates[k]) ++counts[k];
        }
    }
    std::size_t best = 0;
    for (std::size_t k = 1; k < candidates.size(); ++k) {
        if (counts[k] > counts[best]) best = k;
    }
    return candidates[best];
}

// A quote opens a quoted field only as its first character; in a"b it is an ordinary character.
// Text after the closing quote is still appended, so "a"b reads as ab.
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
        record.fields << (fieldQuoted ? csvFieldWithoutGuard(field) : field);
        field.clear();
        fieldStarted = false;
        fieldQuoted = false;
    };
    const auto endRecord = [&] {
        endField();
        records.push_back(std::move(record));
        // The line count was raised before this call, so the new record carries the line it starts
        // on.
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
    // Catches a last line without a line break, and a quote left open at the end. After a final
    // line break nothing is pending and no record is added.
    if (fieldStarted || !field.isEmpty() || !record.fields.isEmpty()) endRecord();
    // A line without any field (an empty line) is no record.
    std::erase_if(records, [](const CsvRecord& r) {
        // Done after the numbering, so later records keep their line: a, an empty line and b leave
        // records 1 and 3.
        return r.fields.size() == 1 && r.fields.front().isEmpty();
    });
    return records;
}
