// COPY's binary stream split into records, whatever pieces it arrives in: libpq usually hands over
// one record per piece, but nothing promises it.

#include "database/postgres/pg_copy_parser.h"

#include <gtest/gtest.h>

#include <QtEndian>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using Record = std::vector<std::optional<std::string>>;

void appendInt(std::string& out, qint32 value, int bytes) {
    char raw[4];
    if (bytes == 2) {
        qToBigEndian(static_cast<qint16>(value), raw);
    } else {
        qToBigEndian(value, raw);
    }
    out.append(raw, static_cast<std::size_t>(bytes));
}

// A stream as the server writes it: the header (with an extension of the given length), the
// records, the trailer.
std::string copyStream(const std::vector<Record>& records, int extension = 0) {
    std::string out("PGCOPY\n\377\r\n\0", 11);
    appendInt(out, 0, 4);
    appendInt(out, extension, 4);
    out.append(static_cast<std::size_t>(extension), 'x');
    for (const Record& record : records) {
        appendInt(out, static_cast<qint32>(record.size()), 2);
        for (const auto& field : record) {
            appendInt(out, field ? static_cast<qint32>(field->size()) : -1, 4);
            if (field) out += *field;
        }
    }
    appendInt(out, -1, 2);
    return out;
}

// Feeds the stream in pieces of the given size (each piece a copy of its own that goes before the
// next, as libpq's do) and collects the records; what ended the stream in `last`.
std::vector<Record> parse(const std::string& stream, std::size_t pieceSize, int columns,
                          PgCopyParser::Next& last) {
    PgCopyParser parser(columns);
    std::vector<Record> records;
    std::size_t at = 0;
    auto piece = std::make_unique<std::string>();
    for (;;) {
        last = parser.next();
        if (last == PgCopyParser::Next::Record) {
            Record record;
            for (const PgField& field : parser.fields())
                record.push_back(field.isNull() ? std::nullopt
                                                : std::make_optional(std::string(field.bytes())));
            records.push_back(std::move(record));
            continue;
        }
        if (last != PgCopyParser::Next::NeedMore || at >= stream.size()) return records;
        // The piece before is gone before the next arrives.
        piece = std::make_unique<std::string>(stream.substr(at, pieceSize));
        at += piece->size();
        parser.feed(*piece);
    }
}

TEST(PgCopyParser, ReadsTheSameRecordsWhereverThePiecesEnd) {
    const std::string big(70000, 'b');
    const std::vector<Record> records = {
        {std::string("\0\0\0\0\0\0\0\x01", 8), std::nullopt, std::string("Gießkanne")},
        {std::string(), std::string("\xff\xff\xff\xff", 4), std::nullopt},
        {std::nullopt, std::nullopt, std::nullopt},
        {big, std::string("x"), std::string("\0", 1)},
    };
    for (const int extension : {0, 5}) {
        const std::string stream = copyStream(records, extension);
        for (const std::size_t pieceSize : {std::size_t{1}, std::size_t{2}, std::size_t{3},
                                            std::size_t{19}, std::size_t{4096}, stream.size()}) {
            SCOPED_TRACE(testing::Message()
                         << "extension " << extension << ", pieces of " << pieceSize);
            PgCopyParser::Next last{};
            EXPECT_EQ(parse(stream, pieceSize, 3, last), records);
            EXPECT_EQ(last, PgCopyParser::Next::End);
        }
    }
}

TEST(PgCopyParser, RefusesAStreamThatIsNotCopysBinaryForm) {
    struct Case {
        const char* what;
        std::string stream;
    };
    std::string wrongCount = copyStream({{std::string("a"), std::string("b")}});
    std::string negativeLength = copyStream({{std::string("a"), std::string("b"), std::string()}});
    negativeLength[19 + 2 + 4 + 1 + 4 + 1] = '\xff';  // the third length becomes -16777216
    std::string text = "1\tAkku\t\\N\n";
    text.resize(30, ' ');
    const Case cases[] = {
        {"the text form", text},
        {"records of another width", wrongCount},
        {"a length below -1", negativeLength},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PgCopyParser::Next last{};
        parse(c.stream, 7, 3, last);
        EXPECT_EQ(last, PgCopyParser::Next::Malformed);
    }
}

// A stream that stops before its trailer (a connection lost) never makes up a record.
TEST(PgCopyParser, AStreamCutShortAsksForMore) {
    const std::string stream = copyStream({{std::string("abc"), std::nullopt, std::string("d")}});
    for (std::size_t cut = 0; cut + 2 < stream.size(); ++cut) {
        PgCopyParser::Next last{};
        const auto records = parse(stream.substr(0, cut), 3, 3, last);
        EXPECT_EQ(last, PgCopyParser::Next::NeedMore) << "cut at " << cut;
        EXPECT_LE(records.size(), 1u);
        if (!records.empty()) {
            EXPECT_EQ(records[0], (Record{std::string("abc"), std::nullopt, std::string("d")}));
        }
    }
}

}  // namespace
