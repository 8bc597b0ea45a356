/*
 * Checks the way of CSV data from bytes to records and the writing of single fields. The parts
 * build on each other: the encoding is detected from the bytes, the decoded text gives the
 * separator, and both are needed before records can be split. CsvReader takes the bytes directly
 * and must give the same fields and line numbers without the text being decoded first by the
 * caller.
 */
#include "formats/csv_format.h"

#include "formats/csv_reader.h"

#include <gtest/gtest.h>

namespace {

// A missing record gives an empty list, so a parser that returns too few records fails the
// comparison instead of reading past the vector.
QStringList fieldsOf(const std::vector<CsvRecord>& records, std::size_t n) {
    return n < records.size() ? records[n].fields : QStringList();
}

// Fields that hold a separator, a quote or a line break are quoted; nothing else is.
TEST(CsvFormat, QuotesOnlyWhereAFieldNeedsIt) {
    struct Case {
        const char* field;
        const char* written;
    };
    const Case cases[] = {
        {"Schraube", "Schraube"},
        {"", ""},
        {"a;b", "\"a;b\""},
        {"5\" Rohr", "\"5\"\" Rohr\""},
        {"Zeile 1\r\nZeile 2", "\"Zeile 1\r\nZeile 2\""},
        {"a,b\tc", "a,b\tc"},
    };
    for (const Case& c : cases) {
        std::string out;
        // The separator decides what needs quotes: with a semicolon, a;b is quoted while a,b with
        // a tab stays bare.
        appendCsvField(out, c.field, ';');
        EXPECT_EQ(out, c.written) << c.field;
    }
}

TEST(CsvFormat, ReadsRecordsWithTheirLines) {
    const QString text = QStringLiteral(
        "ID;Artikel;Bemerkung\r\n"
        "1;\"Straße \"\"X\"\"; 5\";\"Zeile 1\nZeile 2\"\r\n"
        "\r\n"
        "2;Hammer;\r\n"
        "3;ohne Zeilenende");
    const std::vector<CsvRecord> records = parseCsv(text, QLatin1Char(';'));
    // The blank line gives no record: titles and three rows make four.
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(fieldsOf(records, 1), QStringList({"1", "Straße \"X\"; 5", "Zeile 1\nZeile 2"}));
    EXPECT_EQ(fieldsOf(records, 2), QStringList({"2", "Hammer", ""}));
    EXPECT_EQ(fieldsOf(records, 3), QStringList({"3", "ohne Zeilenende"}));
    // The lines as the file counts them: the quoted line break and the empty line count.
    EXPECT_EQ(records[1].line, 2);
    EXPECT_EQ(records[2].line, 5);
    EXPECT_EQ(records[3].line, 6);
}

TEST(CsvFormat, DetectsEncodingAndSeparator) {
    struct Case {
        const char* name;
        QByteArray bytes;
        CsvEncoding encoding;
        QChar separator;
        QString firstTitle;
    };
    // A hex escape swallows every hex digit after it, so the literals break before the e of Größe.
    // The UTF-16 bytes contain zeros and need their length given: a mark of 2 bytes and seven
    // characters of 2 make 16.
    const Case cases[] = {
        {"UTF-8 with BOM, semicolons",
         QByteArray("\xEF\xBB\xBF"
                    "Größe;Art\r\n1;2\r\n"),
         CsvEncoding::Utf8Bom, QLatin1Char(';'), QStringLiteral("Größe")},
        {"UTF-8, commas", QByteArray("Größe,Art,\"a;b\"\n"), CsvEncoding::Utf8, QLatin1Char(','),
         QStringLiteral("Größe")},
        {"Windows-1252, tabs",
         QByteArray("Gr\xF6\xDF"
                    "e\tArt\t\x80\n"),
         CsvEncoding::Windows1252, QLatin1Char('\t'), QStringLiteral("Größe")},
        {"no separator at all", QByteArray("Größe\n"), CsvEncoding::Utf8, QLatin1Char(';'),
         QStringLiteral("Größe")},
        {"UTF-16 LE with BOM",
         QByteArray("\xFF\xFEG\0r\0\xF6\0\xDF\0"
                    "e\0;\0A\0",
                    16),
         CsvEncoding::Utf16Le, QLatin1Char(';'), QStringLiteral("Größe")},
        {"UTF-16 BE with BOM",
         QByteArray("\xFE\xFF\0G\0r\0\xF6\0\xDF\0"
                    "e\0\t\0A",
                    16),
         CsvEncoding::Utf16Be, QLatin1Char('\t'), QStringLiteral("Größe")},
        {"UTF-8 with one fault stays UTF-8", QByteArray("Größe;Äpfel;\xFC\n"), CsvEncoding::Utf8,
         QLatin1Char(';'), QStringLiteral("Größe")},
        {"UTF-8 cut inside its last character", QByteArray("Größe;\xC3"), CsvEncoding::Utf8,
         QLatin1Char(';'), QStringLiteral("Größe")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CsvEncoding encoding = detectCsvEncoding(c.bytes);
        EXPECT_EQ(encoding, c.encoding);
        const QString text = decodeCsv(c.bytes, encoding);
        EXPECT_EQ(detectCsvSeparator(text), c.separator);
        // Parsing uses the expected separator, not the detected one, so a wrong detection fails
        // once above and not here again. The bare title also shows that the byte order mark does
        // not end up in the first field.
        EXPECT_EQ(fieldsOf(parseCsv(text, c.separator), 0).value(0), c.firstTitle);
    }
    // Byte 0x80 is the euro sign in Windows-1252 but a control character in Latin-1, so this tells
    // the two decodings apart.
    EXPECT_EQ(decodeCsv(QByteArray("\x80"), CsvEncoding::Windows1252), QString(QChar(0x20AC)));
}

// The reader gives what parseCsv gives, from the bytes; given only a file's beginning it leaves
// out the record cut there and says so.
TEST(CsvFormat, TheReaderReadsRecordsOneAtATime) {
    const QByteArray bytes(
        "\xEF\xBB\xBFID;Artikel;Bemerkung\r\n"
        "1;\"Straße \"\"X\"\"; 5\";\"Zeile 1\r\nZeile 2\"\r\n"
        "\r\n"
        "2;Hammer;\rnach CR\n"
        "3;\"zu\"ende;ohne Zeilenende");
    CsvReader reader(bytes, QLatin1Char(';'));
    std::vector<CsvRecord> records;
    // next() also gives nothing when it meets a cut record, as in the loop further down, so the
    // end of this loop alone does not prove that everything was read; fault() and cut() are asked
    // afterwards.
    while (std::optional<CsvRecord> record = reader.next())
        records.push_back(std::move(*record));
    EXPECT_TRUE(reader.fault().isEmpty()) << reader.fault().toStdString();
    EXPECT_FALSE(reader.cut());
    ASSERT_EQ(records.size(), 5u);
    EXPECT_EQ(fieldsOf(records, 0), QStringList({"ID", "Artikel", "Bemerkung"}));
    EXPECT_EQ(fieldsOf(records, 1), QStringList({"1", "Straße \"X\"; 5", "Zeile 1\nZeile 2"}));
    // A lone CR ends a record too, so the text after it becomes a record of its own with one
    // field.
    EXPECT_EQ(fieldsOf(records, 2), QStringList({"2", "Hammer", ""}));
    EXPECT_EQ(fieldsOf(records, 3), QStringList({"nach CR"}));
    EXPECT_EQ(fieldsOf(records, 4), QStringList({"3", "zuende", "ohne Zeilenende"}));
    EXPECT_EQ(records[1].line, 2);
    EXPECT_EQ(records[2].line, 5);
    EXPECT_EQ(records[4].line, 7);
    // The position counts bytes, not characters; ß alone takes two.
    EXPECT_EQ(reader.position(), bytes.size());

    // Both cuts fall inside the second record: byte 30 is five bytes into it, within an open
    // quote, and the other is just after its quoted line break. Only the title record is complete,
    // hence a count of 1.
    for (const qsizetype cut : {qsizetype{30}, bytes.indexOf("Zeile 2")}) {
        const QByteArray part = bytes.left(cut);
        CsvReader beginning(part, QLatin1Char(';'), false);
        std::size_t count = 0;
        while (beginning.next())
            ++count;
        EXPECT_EQ(count, 1u) << cut;
        EXPECT_TRUE(beginning.cut());
        EXPECT_TRUE(beginning.fault().isEmpty()) << beginning.fault().toStdString();
    }
}

}  // namespace
