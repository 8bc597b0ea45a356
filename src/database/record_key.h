#pragma once

#include <QByteArray>
#include <QString>
#include <compare>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3_stmt;
class Statement;
struct DbValue;

// The key of a record exactly as the file holds it: its storage class and value. Load, save and
// delete bind it with that type, so that the integer 3 and the text '3' or '3x' are never taken
// for one another.
struct RecordKey {
    // A key of several columns is Composite: `bytes` holds its parts' compact forms, each after
    // its length.
    enum class Type : char {
        Null = 'n',
        Integer = 'i',
        Real = 'r',
        Text = 't',
        Blob = 'b',
        Composite = 'c'
    };

    Type type = Type::Null;
    qint64 integer = 0;
    double real = 0;
    QByteArray bytes;  // UTF-8 of a text key, the bytes of a blob key

    static RecordKey fromInteger(qint64 value) { return {Type::Integer, value, 0, {}}; }
    static RecordKey fromText(const QByteArray& utf8) { return {Type::Text, 0, 0, utf8}; }
    // One key of the parts in the order of the key's columns; a single part is that key itself.
    static RecordKey fromParts(const std::vector<RecordKey>& parts);

    // The key of result column `column` of a statement that stands on a row.
    static RecordKey fromColumn(sqlite3_stmt* statement, int column);
    static RecordKey fromColumn(const Statement& statement, int column);

    // A row of the grid keeps its key in this compact form; empty decodes to a Null key.
    void encode(std::string& out) const;
    // The compact form of an integer key, without making a key first (the full load).
    static void encodeInteger(qint64 value, std::string& out);
    // The compact form of result column `column`, without making a key first (the full load).
    static void encodeColumn(sqlite3_stmt* statement, int column, std::string& out);
    // The compact form of the key of several result columns, in their order.
    static void encodeColumns(sqlite3_stmt* statement, const std::vector<int>& columns,
                              std::string& out);
    // Appends a part's compact form to a composite key's compact form begun with `Composite`.
    static void appendPart(std::string_view part, std::string& out);
    static RecordKey decode(std::string_view stored);
    // The value of an integer key in its compact form, without making a key: sorts call it for
    // every row.
    static qint64 integerOf(std::string_view stored) {
        quint64 bits = 0;
        int shift = 0;
        for (std::size_t i = 1; i < stored.size() && shift < 64; ++i, shift += 7) {
            const auto byte = static_cast<unsigned char>(stored[i]);
            bits |= static_cast<quint64>(byte & 0x7f) << shift;
            if (!(byte & 0x80)) break;
        }
        return static_cast<qint64>(bits >> 1) ^ -static_cast<qint64>(bits & 1);
    }

    // The parts of a composite key; a key of one column is its only part.
    std::vector<RecordKey> parts() const;
    // The value of a key of one column, to bind to its parameter.
    DbValue value() const;
    // The values of all parts, to bind in the order of the key's columns.
    std::vector<DbValue> values() const;
    // How messages name the record: 5, 'K-21', NULL; a composite key ('K-21', 5).
    QString display() const;

    // Keys order as SQLite orders values: NULL, then numbers by value (integers and reals mixed,
    // exactly), then texts, then blobs, texts and blobs byte by byte. Keys of the same value
    // that the file tells apart stay apart: an integer before the real of its value, -0.0 before
    // 0.0. Composite keys order by their parts, the first part first.
    std::strong_ordering operator<=>(const RecordKey& other) const;
    // The same order on keys in their compact form, without decoding them into keys.
    static std::strong_ordering compareStored(std::string_view a, std::string_view b);
    bool operator==(const RecordKey& other) const { return (*this <=> other) == 0; }
};

// Binds the key's parts to the parameters from `first` on, in the order of the key's columns.
[[nodiscard]] bool bindKey(Statement& statement, int first, const RecordKey& key);
