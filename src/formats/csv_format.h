#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <string>
#include <string_view>
#include <vector>

// CSV as a German spreadsheet writes and reads it: fields separated by ";" (or "," or a tab),
// quoted as RFC 4180 says where they hold a separator, a quote or a line break, lines ended by
// CR LF.

// Appends one field, quoted where it must be.
void appendCsvField(std::string& out, std::string_view utf8, char separator);

// A spreadsheet runs a field that starts with "=", "+", "-", "@", a tab or a carriage return as a
// formula. A text that does (after any apostrophes, so that the guard can be told from the text)
// is written with a leading apostrophe inside its quotes, the form spreadsheets show as text;
// numbers are written as they are.
bool csvTextNeedsGuard(std::string_view utf8);
void appendCsvTextField(std::string& out, std::string_view utf8, char separator);
// A quoted field read back: the apostrophe that guarded such a text comes off again.
QString csvFieldWithoutGuard(QString quotedField);
inline constexpr std::string_view kCsvLineEnd = "\r\n";
inline constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

enum class CsvEncoding { Utf8, Utf8Bom, Windows1252, Utf16Le, Utf16Be };
QString encodingName(CsvEncoding encoding);
// A BOM names UTF-8 or UTF-16 (either byte order). Bytes that are valid UTF-8 are UTF-8, and so
// are bytes with more UTF-8 sequences than faults (a UTF-8 file with a fault, which the check then
// names instead of reading every umlaut wrong); all others Windows-1252. A character cut at the
// end of the bytes (a file read only in part) is no fault.
CsvEncoding detectCsvEncoding(const QByteArray& bytes);
QString decodeCsv(const QByteArray& bytes, CsvEncoding encoding);
// The bytes as UTF-8, as the reader takes them: UTF-8 files as they are (shared, not copied, a BOM
// left for the reader), the others converted piece by piece.
QByteArray csvAsUtf8(const QByteArray& bytes, CsvEncoding encoding);

// The separator of the first line: the most frequent of ";", "," and tab outside quotes (";" when
// none is there or on a tie).
QChar detectCsvSeparator(const QString& text);

// The records of a CSV text; each knows the line of the file it starts on (counted from 1), so
// that a report can name it.
struct CsvRecord {
    int line = 0;
    QStringList fields;
};
std::vector<CsvRecord> parseCsv(const QString& text, QChar separator);
