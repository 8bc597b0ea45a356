/*
 * Turns the bytes of a binary COPY into records, without copying a record that lies whole in one
 * piece. The caller alternates next() and feed(): next() reads data_ from pos_, and when the bytes
 * run short keepRest() saves the unread ones in carry_, to which the next feed() appends. The
 * fields point into the piece or into carry_, so they are good only until either changes.
 */
#include "database/postgres/pg_copy_parser.h"

#include <QtEndian>
#include <cstring>

namespace {

// The length is given because the last byte is zero: a view made from the literal alone would end
// after ten bytes.
constexpr std::string_view kSignature("PGCOPY\n\377\r\n\0", 11);
// The signature, the flags and the length of the header's extension.
constexpr std::size_t kHeaderBytes = 11 + 4 + 4;

}  // namespace

void PgCopyParser::feed(std::string_view piece) {
    if (carry_.empty()) {
        data_ = piece;
    } else {
        carry_.append(piece);
        data_ = carry_;
    }
    pos_ = 0;
}

void PgCopyParser::keepRest() {
    if (data_.data() == carry_.data()) {
        carry_.erase(0, pos_);
    } else {
        carry_.assign(data_.substr(pos_));
    }
    data_ = carry_;
    pos_ = 0;
}

PgCopyParser::Next PgCopyParser::next() {
    if (ended_) return Next::End;
    const std::size_t size = data_.size();
    const char* data = data_.data();
    if (!headerRead_) {
        if (size - pos_ < kHeaderBytes) {
            keepRest();
            return Next::NeedMore;
        }
        if (data_.substr(pos_, kSignature.size()) != kSignature) return Next::Malformed;
        const auto extension = qFromBigEndian<qint32>(data + pos_ + 15);
        if (extension < 0) return Next::Malformed;
        if (size - pos_ < kHeaderBytes + static_cast<std::size_t>(extension)) {
            keepRest();
            return Next::NeedMore;
        }
        pos_ += kHeaderBytes + static_cast<std::size_t>(extension);
        headerRead_ = true;
    }
    // pos_ moves only once a record is complete. A record of 14 bytes of which 10 have come leaves
    // all 10 in carry_ and is read again from its field count.
    std::size_t at = pos_;
    const auto need = [&](std::size_t bytes) { return size - at >= bytes; };
    if (!need(2)) {
        keepRest();
        return Next::NeedMore;
    }
    const auto count = qFromBigEndian<qint16>(data + at);
    at += 2;
    if (count == -1) {
        ended_ = true;
        pos_ = at;
        return Next::End;
    }
    if (count != static_cast<qint16>(fields_.size())) return Next::Malformed;
    for (PgField& field : fields_) {
        if (!need(4)) {
            keepRest();
            return Next::NeedMore;
        }
        field.length = qFromBigEndian<qint32>(data + at);
        at += 4;
        if (field.length < -1) return Next::Malformed;
        if (field.length < 0) continue;
        if (!need(static_cast<std::size_t>(field.length))) {
            keepRest();
            return Next::NeedMore;
        }
        field.data = data + at;
        at += static_cast<std::size_t>(field.length);
    }
    pos_ = at;
    return Next::Record;
}
