/*
 * Turns record keys into compact byte strings and back, and puts keys of either form in one order.
 * The compact form is a type letter followed by the value: a varint for an integer, the double's
 * own bytes for a real, plain bytes for a text or blob, and length-prefixed parts for a composite
 * key. Some encoders start from a RecordKey, others write straight from a statement's columns;
 * both must produce the same layout, because decoding and comparison do not know which one wrote
 * it. Comparison first views either form as KeyParts, so keys need not be decoded.
 */
#include "database/record_key.h"

#include <sqlite3.h>

#include <bit>
#include <cmath>
#include <compare>
#include <cstring>

#include <QStringList>

#include "database/database.h"

namespace {

template <typename T>
void appendRaw(std::string& out, T value) {
    char raw[sizeof(T)];
    std::memcpy(raw, &value, sizeof(T));
    out.append(raw, sizeof(T));
}

// Integer keys are the common case and mostly small: a zigzag varint keeps them to a byte or two.
void appendVarint(std::string& out, qint64 value) {
    // The sign moves to the lowest bit, so small negative numbers stay short too: 0, -1, 1, -2
    // become 0, 1, 2, 3. Hence -64 (127) takes one byte and 64 (128) takes two.
    auto bits = (static_cast<quint64>(value) << 1) ^ static_cast<quint64>(value >> 63);
    while (bits >= 0x80) {
        // The low seven bits go first, and the high bit says that more follow: 300 becomes 600 by
        // zigzag and is written as 0xD8 0x04. RecordKey::integerOf reads this layout back, so the
        // two must change together.
        out.push_back(static_cast<char>((bits & 0x7f) | 0x80));
        bits >>= 7;
    }
    out.push_back(static_cast<char>(bits));
}

// The same seven-bit groups as appendVarint but without zigzag, as a length has no sign: 200 is
// written as 0xC8 0x01. forEachPart reads it.
void appendLength(std::string& out, std::size_t length) {
    while (length >= 0x80) {
        out.push_back(static_cast<char>((length & 0x7f) | 0x80));
        length >>= 7;
    }
    out.push_back(static_cast<char>(length));
}

// The parts of a composite key's bytes, each its compact form; stops at bytes that are cut off.
template <typename Visit>
void forEachPart(std::string_view bytes, Visit visit) {
    std::size_t at = 0;
    while (at < bytes.size()) {
        std::size_t length = 0;
        int shift = 0;
        // The bound on the shift ends a run of continuation bytes after ten of them; shifting a
        // 64-bit value by 64 or more would be undefined.
        while (at < bytes.size() && shift < 64) {
            const auto byte = static_cast<unsigned char>(bytes[at++]);
            length |= static_cast<std::size_t>(byte & 0x7f) << shift;
            shift += 7;
            if (!(byte & 0x80)) break;
        }
        // `at` never exceeds the size here, so the subtraction cannot wrap, whereas `at + length`
        // could overflow with a damaged length.
        if (length > bytes.size() - at) return;
        // The visitor returns false to end the walk early. Even a part of length zero moves the
        // walk on, since its length byte has been consumed.
        if (!visit(bytes.substr(at, length))) return;
        at += length;
    }
}

template <typename T>
T readRaw(std::string_view stored) {
    T value{};
    // The value starts after the type letter, at an address that need not be aligned for T, hence
    // memcpy. Bytes too short for a T give zero.
    if (stored.size() >= 1 + sizeof(T)) std::memcpy(&value, stored.data() + 1, sizeof(T));
    return value;
}

// A key's value as the one comparison of keys reads it, from a key or from its compact form
// without copying its bytes.
struct KeyParts {
    // The type decides which of the other fields counts. `bytes` only borrows from the key or the
    // compact form, which must outlive this view.
    RecordKey::Type type = RecordKey::Type::Null;
    qint64 integer = 0;
    double real = 0;
    std::string_view bytes;
};

KeyParts partsOf(const RecordKey& key) {
    return {key.type, key.integer, key.real,
            std::string_view(key.bytes.constData(), static_cast<std::size_t>(key.bytes.size()))};
}

KeyParts partsOf(std::string_view stored) {
    // An empty string, like a type letter that is not known below, counts as Null, which agrees
    // with decode().
    if (stored.empty()) return {};
    const auto type = static_cast<RecordKey::Type>(stored.front());
    switch (type) {
        case RecordKey::Type::Integer:
            return {type, RecordKey::integerOf(stored), 0, {}};
        case RecordKey::Type::Real:
            return {type, 0, readRaw<double>(stored), {}};
        case RecordKey::Type::Text:
        case RecordKey::Type::Blob:
        case RecordKey::Type::Composite:
            return {type, 0, 0, stored.substr(1)};
        default:
            return {};
    }
}

// SQLite's order of storage classes; integers and reals are one class, numbers.
int classRank(RecordKey::Type type) {
    // Composite keys come after all single values; any type not listed ranks with Null.
    switch (type) {
        case RecordKey::Type::Integer:
        case RecordKey::Type::Real:
            return 1;
        case RecordKey::Type::Text:
            return 2;
        case RecordKey::Type::Blob:
            return 3;
        case RecordKey::Type::Composite:
            return 4;
        default:
            return 0;
    }
}

// An integer against a real by value, exactly: the integer is never rounded to a double. A NaN
// (SQLite stores none) counts as larger than every number, so that the order stays total.
std::strong_ordering integerAgainstReal(qint64 integer, double real) {
    // 2^63 is exact as a double, while the largest qint64 is not. The checks against it keep the
    // cast below within range; -2^63 itself fits a qint64, so only smaller reals are turned away.
    constexpr double kTwoTo63 = 9223372036854775808.0;
    if (std::isnan(real) || real >= kTwoTo63) return std::strong_ordering::less;
    if (real < -kTwoTo63) return std::strong_ordering::greater;
    // The cast cuts towards zero, and differing whole parts already decide. With equal ones the
    // fraction does: 3 against 3.5 gives less, -3 against -3.5 gives greater.
    const auto whole = static_cast<qint64>(real);
    if (integer != whole) return integer <=> whole;
    // The integer is the real's whole part, so the double holds it exactly; the fraction decides.
    const auto exact = static_cast<double>(integer);
    if (exact < real) return std::strong_ordering::less;
    if (exact > real) return std::strong_ordering::greater;
    return std::strong_ordering::equal;
}

std::strong_ordering realAgainstReal(double a, double b) {
    // Both comparisons are false when a NaN takes part, so NaNs reach the test below.
    if (a < b) return std::strong_ordering::less;
    if (a > b) return std::strong_ordering::greater;
    if (std::isnan(a) != std::isnan(b))
        return std::isnan(a) ? std::strong_ordering::greater : std::strong_ordering::less;
    // Equal values (-0.0 and 0.0) or two NaNs: the bits tell them apart, the sign first.
    return std::bit_cast<qint64>(a) <=> std::bit_cast<qint64>(b);
}

std::strong_ordering compareNumbers(const KeyParts& a, const KeyParts& b) {
    using Type = RecordKey::Type;
    if (a.type == Type::Integer && b.type == Type::Integer) return a.integer <=> b.integer;
    if (a.type == Type::Real && b.type == Type::Real) return realAgainstReal(a.real, b.real);
    // Of an integer and a real of the same value the integer comes first.
    if (a.type == Type::Integer) {
        const std::strong_ordering order = integerAgainstReal(a.integer, b.real);
        // Never equal across the two types: 3 sorts just before 3.0, and the two remain distinct
        // keys.
        return order != 0 ? order : std::strong_ordering::less;
    }
    // The operands are swapped here, so the result is turned round with `0 <=> order`: for 2.5
    // against 2, the integer 2 is less than 2.5, which makes the real greater.
    const std::strong_ordering order = integerAgainstReal(b.integer, a.real);
    return order != 0 ? 0 <=> order : std::strong_ordering::greater;
}

// Declared ahead because composites compare their parts through compareParts, which in turn hands
// composites to compareComposites.
std::strong_ordering compareParts(const KeyParts& a, const KeyParts& b);

std::strong_ordering compareComposites(std::string_view a, std::string_view b) {
    // The parts of `a` are collected first because forEachPart runs its walk to the end and two
    // walks cannot be interleaved. The views point into `a`, so no key bytes are copied.
    std::vector<std::string_view> first;
    forEachPart(a, [&first](std::string_view part) {
        first.push_back(part);
        return true;
    });
    std::size_t n = 0;
    std::strong_ordering order = std::strong_ordering::equal;
    forEachPart(b, [&](std::string_view part) {
        // `a` has run out while all parts so far were equal, so the shorter key comes first: (1)
        // before (1, 2).
        if (n >= first.size()) {
            order = std::strong_ordering::less;
            return false;
        }
        order = compareParts(partsOf(first[n++]), partsOf(part));
        return order == 0;
    });
    // The opposite case: `b` ended first and `a` still has parts left.
    if (order == 0 && n < first.size()) return std::strong_ordering::greater;
    return order;
}

std::strong_ordering compareParts(const KeyParts& a, const KeyParts& b) {
    const int rank = classRank(a.type);
    // Different storage classes decide without a look at the values, so the text '3' comes after
    // every number.
    if (rank != classRank(b.type)) return rank <=> classRank(b.type);
    switch (rank) {
        case 0:
            // Two Null keys are equal here, unlike NULL = NULL in SQL, so that keys keep a total
            // order.
            return std::strong_ordering::equal;
        case 1:
            return compareNumbers(a, b);
        case 4:
            return compareComposites(a.bytes, b.bytes);
        default:
            // Byte by byte, then the shorter first: memcmp and length, as SQLite compares.
            return a.bytes.compare(b.bytes) <=> 0;
    }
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
            // The text is fetched before its byte count, so that the count is that of the UTF-8
            // form. QByteArray copies the bytes, as SQLite's pointer does not outlast the row.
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

RecordKey RecordKey::fromColumn(const Statement& statement, int column) {
    // The same mapping as for a raw SQLite statement, through the types that Statement reports.
    switch (statement.type(column)) {
        case DbType::Integer:
            return fromInteger(statement.int64(column));
        case DbType::Real:
            return {Type::Real, 0, statement.real(column), {}};
        case DbType::Text: {
            const std::string_view text = statement.utf8(column);
            return fromText(QByteArray(text.data(), static_cast<qsizetype>(text.size())));
        }
        case DbType::Blob:
            return {Type::Blob, 0, 0, statement.bytes(column)};
        default:
            return {};
    }
}

void RecordKey::encodeInteger(qint64 value, std::string& out) {
    // Callers may reuse one string for many rows; clearing it keeps the last key's bytes out of
    // this one.
    out.clear();
    out.push_back(static_cast<char>(Type::Integer));
    appendVarint(out, value);
}

namespace {

// Appends the compact form of result column `column`, straight from the statement's value: a key
// of each record of a load is made so.
void appendColumn(sqlite3_stmt* statement, int column, std::string& out) {
    using Type = RecordKey::Type;
    switch (sqlite3_column_type(statement, column)) {
        case SQLITE_INTEGER:
            out.push_back(static_cast<char>(Type::Integer));
            appendVarint(out, sqlite3_column_int64(statement, column));
            return;
        case SQLITE_FLOAT:
            out.push_back(static_cast<char>(Type::Real));
            appendRaw(out, sqlite3_column_double(statement, column));
            return;
        case SQLITE_TEXT: {
            const auto* text =
                reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
            out.push_back(static_cast<char>(Type::Text));
            out.append(text, static_cast<std::size_t>(sqlite3_column_bytes(statement, column)));
            return;
        }
        case SQLITE_BLOB: {
            // SQLite gives a null pointer for a blob of length zero; its compact form is then the
            // type letter alone.
            const auto* blob = static_cast<const char*>(sqlite3_column_blob(statement, column));
            out.push_back(static_cast<char>(Type::Blob));
            if (blob)
                out.append(blob, static_cast<std::size_t>(sqlite3_column_bytes(statement, column)));
            return;
        }
        default:
            out.push_back(static_cast<char>(Type::Null));
            return;
    }
}

}  // namespace

void RecordKey::encodeColumn(sqlite3_stmt* statement, int column, std::string& out) {
    // appendColumn only appends, so that composite keys can be built with it; a key of a single
    // column has to start from an empty string.
    out.clear();
    appendColumn(statement, column, out);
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
        case Type::Composite:
            // The bytes of a composite key already hold its parts with their lengths, so they
            // follow the type letter unchanged.
            out.append(bytes.constData(), static_cast<std::size_t>(bytes.size()));
            break;
        case Type::Null:
            break;
    }
}

RecordKey RecordKey::fromParts(const std::vector<RecordKey>& parts) {
    // A single part is never wrapped as Composite; otherwise it would rank after all single values
    // and differ from the key that encodeColumns makes of the same column.
    if (parts.size() == 1) return parts.front();
    std::string stored(1, static_cast<char>(Type::Composite));
    std::string part;
    for (const RecordKey& key : parts) {
        key.encode(part);
        // The key (5, 'K') becomes the letter c, then 2, i, 0x0A, then 2, t, K: each length counts
        // the part's type letter too.
        appendPart(part, stored);
    }
    return decode(stored);
}

void RecordKey::appendPart(std::string_view part, std::string& out) {
    appendLength(out, part.size());
    out.append(part);
}

void RecordKey::encodeColumns(sqlite3_stmt* statement, const std::vector<int>& columns,
                              std::string& out) {
    // Must treat a single column as fromParts() does, or the same record would get two different
    // keys.
    if (columns.size() == 1) {
        encodeColumn(statement, columns.front(), out);
        return;
    }
    out.assign(1, static_cast<char>(Type::Composite));
    for (const int column : columns) {
        // Each part after its length: a byte for a part shorter than 128, made room for after.
        const std::size_t lengthAt = out.size();
        out.push_back('\0');
        appendColumn(statement, column, out);
        const std::size_t length = out.size() - lengthAt - 1;
        if (length < 0x80) {
            out[lengthAt] = static_cast<char>(length);
        } else {
            // A longer length needs more than the one byte reserved, so the part moves back to
            // make room: a text of 200 bytes is a part of 201 with its type letter, and its length
            // is written as 0xC9 0x01.
            std::string prefix;
            appendLength(prefix, length);
            out.replace(lengthAt, 1, prefix);
        }
    }
}

std::vector<RecordKey> RecordKey::parts() const {
    if (type != Type::Composite) return {*this};
    std::vector<RecordKey> all;
    forEachPart(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())),
                [&all](std::string_view part) {
                    // decode() copies the bytes, so the parts do not depend on this key's
                    // lifetime.
                    all.push_back(decode(part));
                    return true;
                });
    return all;
}

std::vector<DbValue> RecordKey::values() const {
    std::vector<DbValue> all;
    for (const RecordKey& part : parts())
        all.push_back(part.value());
    return all;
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
        case Type::Composite:
            key.bytes = QByteArray(stored.data() + 1, static_cast<qsizetype>(stored.size() - 1));
            break;
        case Type::Null:
            break;
        default:
            // An unknown type letter gives a fresh Null key, not one that carries the unknown type
            // along.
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
        case Type::Composite:
            // A composite key has no single value and gives null here; values() returns one value
            // for each part.
            break;
    }
    return DbValue::null();
}

QString RecordKey::display() const {
    switch (type) {
        case Type::Integer:
            return QString::number(integer);
        case Type::Real:
            // Seventeen significant digits tell any two different finite doubles apart, at the
            // price of showing 0.1 as 0.10000000000000001.
            return QString::number(real, 'g', 17);
        case Type::Text:
            return QLatin1Char('\'') + QString::fromUtf8(bytes) + QLatin1Char('\'');
        case Type::Blob:
            return QStringLiteral("x'") + QString::fromLatin1(bytes.toHex()) + QLatin1Char('\'');
        case Type::Composite: {
            QStringList shown;
            for (const RecordKey& part : parts())
                shown << part.display();
            return QLatin1Char('(') + shown.join(QStringLiteral(", ")) + QLatin1Char(')');
        }
        case Type::Null:
            break;
    }
    return QStringLiteral("NULL");
}

std::strong_ordering RecordKey::operator<=>(const RecordKey& other) const {
    return compareParts(partsOf(*this), partsOf(other));
}

std::strong_ordering RecordKey::compareStored(std::string_view a, std::string_view b) {
    // Two integers, the keys of most tables, by value at once.
    const auto integer = static_cast<char>(Type::Integer);
    // The values have to be decoded, as the varint bytes do not sort by value: -1 is stored as 1
    // but 0 as 0, so byte order would put 0 before -1.
    if (!a.empty() && !b.empty() && a.front() == integer && b.front() == integer)
        return integerOf(a) <=> integerOf(b);
    return compareParts(partsOf(a), partsOf(b));
}

bool bindKey(Statement& statement, int first, const RecordKey& key) {
    for (const DbValue& value : key.values()) {
        // Stops at the first value that cannot be bound; the parameters before it are bound
        // already, so the statement must not be run after false.
        if (!statement.bind(first++, value)) return false;
    }
    return true;
}
