/*
 * Turns a record's key between three forms: a column of an SQLite statement, a typed RecordKey,
 * and a compact byte string whose first byte is the type. encode and decode are inverses and share
 * one layout, which encodeColumn also writes straight from a statement. Stored forms are matched
 * by equality of their bytes; order comes from the comparison operator on decoded keys, since the
 * bytes of a varint or a raw double do not sort by value.
 */
#include "binding/record_key.h"

#include <sqlite3.h>

#include <bit>
#include <cstring>

#include "binding/database.h"

namespace {

template <typename T>
void appendRaw(std::string& out, T value) {
    char raw[sizeof(T)];
    std::memcpy(raw, &value, sizeof(T));
    out.append(raw, sizeof(T));
}

// Integer keys are the common case and mostly small: a zigzag varint keeps them to a byte or two.
void appendVarint(std::string& out, qint64 value) {
    // Zigzag puts the sign in the lowest bit, so that small negative keys stay short too: 0, -1,
    // 1, -2 become 0, 1, 2, 3. The right shift gives all ones for a negative value and zero
    // otherwise.
    auto bits = (static_cast<quint64>(value) << 1) ^ static_cast<quint64>(value >> 63);
    // Seven bits go out at a time, lowest first, with the high bit set while more follow: key 100
    // is 200 after zigzag and gives the bytes C8 01, while 63 gives 126 and fits in one.
    while (bits >= 0x80) {
        out.push_back(static_cast<char>((bits & 0x7f) | 0x80));
        bits >>= 7;
    }
    out.push_back(static_cast<char>(bits));
}

// The value starts after the type byte and so may be unaligned, hence the copy. A string too short
// for it gives zero.
template <typename T>
T readRaw(std::string_view stored) {
    T value{};
    if (stored.size() >= 1 + sizeof(T)) std::memcpy(&value, stored.data() + 1, sizeof(T));
    return value;
}

}  // namespace

RecordKey RecordKey::fromColumn(sqlite3_stmt* statement, int column) {
    switch (sqlite3_column_type(statement, column)) {
        case SQLITE_INTEGER:
            return fromInteger(sqlite3_column_int64(statement, column));
        case SQLITE_FLOAT:
            return {Type::Real, 0, sqlite3_column_double(statement, column), {}};
        case SQLITE_TEXT: {
            const auto* text =
                reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
            // The length is asked for after the text, because fetching the text may convert the
            // value to UTF-8 and change its byte count. The bytes are copied, as SQLite's pointer
            // does not outlast the next step.
            return fromText(QByteArray(text, sqlite3_column_bytes(statement, column)));
        }
        case SQLITE_BLOB: {
            const auto* blob = static_cast<const char*>(sqlite3_column_blob(statement, column));
            return {Type::Blob, 0, 0, QByteArray(blob, sqlite3_column_bytes(statement, column))};
        }
        default:
            return {};
    }
}

// Integers and NULL skip the RecordKey in between; their bytes must stay the same as those encode
// writes, or lookups by stored key would miss. The buffer is cleared first, so one string can
// serve many rows.
void RecordKey::encodeColumn(sqlite3_stmt* statement, int column, std::string& out) {
    out.clear();
    switch (sqlite3_column_type(statement, column)) {
        case SQLITE_INTEGER:
            out.push_back(static_cast<char>(Type::Integer));
            appendVarint(out, sqlite3_column_int64(statement, column));
            return;
        case SQLITE_NULL:
            out.push_back(static_cast<char>(Type::Null));
            return;
        default:
            fromColumn(statement, column).encode(out);
            return;
    }
}

void RecordKey::encode(std::string& out) const {
    out.clear();
    out.push_back(static_cast<char>(type));
    switch (type) {
        case Type::Integer:
            appendVarint(out, integer);
            break;
        case Type::Real:
            appendRaw(out, real);
            break;
        case Type::Text:
        case Type::Blob:
            // No length is stored: the content runs to the end of the string, and an empty text is
            // the type byte alone.
            out.append(bytes.constData(), static_cast<std::size_t>(bytes.size()));
            break;
        case Type::Null:
            break;
    }
}

RecordKey RecordKey::decode(std::string_view stored) {
    if (stored.empty()) return {};
    RecordKey key;
    key.type = static_cast<Type>(stored.front());
    switch (key.type) {
        case Type::Integer:
            key.integer = integerOf(stored);
            break;
        case Type::Real:
            key.real = readRaw<double>(stored);
            break;
        case Type::Text:
        case Type::Blob:
            key.bytes = QByteArray(stored.data() + 1, static_cast<qsizetype>(stored.size() - 1));
            break;
        case Type::Null:
            break;
        // A first byte that names no type gives a default key, not one with an invalid type.
        default:
            return {};
    }
    return key;
}

DbValue RecordKey::value() const {
    switch (type) {
        case Type::Integer:
            return DbValue::fromInteger(integer);
        case Type::Real:
            return DbValue::fromReal(real);
        case Type::Text:
            return DbValue::fromUtf8(bytes);
        case Type::Blob:
            return DbValue::fromBytes(bytes);
        case Type::Null:
            break;
    }
    return DbValue::null();
}

QString RecordKey::display() const {
    switch (type) {
        case Type::Integer:
            return QString::number(integer);
        case Type::Real:
            // Seventeen significant digits tell any two different doubles apart; 0.1 shows as
            // 0.10000000000000001.
            return QString::number(real, 'g', 17);
        case Type::Text:
            return QLatin1Char('\'') + QString::fromUtf8(bytes) + QLatin1Char('\'');
        case Type::Blob:
            return QStringLiteral("x'") + QString::fromLatin1(bytes.toHex()) + QLatin1Char('\'');
        case Type::Null:
            break;
    }
    return QStringLiteral("NULL");
}

std::strong_ordering RecordKey::operator<=>(const RecordKey& other) const {
    // Keys of different types are never equal: integer 1 and real 1.0 are two keys.
    if (type != other.type) return type <=> other.type;
    switch (type) {
        case Type::Integer:
            return integer <=> other.integer;
        case Type::Real:
            // Ordered by bit pattern: a key is matched exactly as read, never as "close enough".
            return std::bit_cast<quint64>(real) <=> std::bit_cast<quint64>(other.real);
        case Type::Text:
        case Type::Blob: {
            const int order = bytes.compare(other.bytes);
            return order < 0   ? std::strong_ordering::less
                   : order > 0 ? std::strong_ordering::greater
                               : std::strong_ordering::equal;
        }
        case Type::Null:
            break;
    }
    return std::strong_ordering::equal;
}
