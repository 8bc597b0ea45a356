#include "platform/pictures/picture_completeness.h"

#include <cstring>

namespace {

class Bytes {
  public:
    explicit Bytes(const QByteArray& bytes)
        : data_(reinterpret_cast<const unsigned char*>(bytes.constData())), size_(bytes.size()) {}
    qint64 size() const { return size_; }
    int at(qint64 i) const { return data_[i]; }
    qint64 bigEndian16(qint64 i) const { return (qint64(data_[i]) << 8) | data_[i + 1]; }
    qint64 littleEndian(qint64 i, int width) const {
        qint64 value = 0;
        for (int k = width - 1; k >= 0; --k)
            value = (value << 8) | data_[i + k];
        return value;
    }
    // The next 0xFF at or after i, or size().
    qint64 nextFF(qint64 i) const {
        if (i >= size_) return size_;
        const void* found = std::memchr(data_ + i, 0xFF, static_cast<std::size_t>(size_ - i));
        return found ? static_cast<const unsigned char*>(found) - data_ : size_;
    }

  private:
    const unsigned char* data_;
    qint64 size_;
};

// Data blocks as GIF keeps them: a length byte, that many bytes, until a length of 0. The position
// after the closing block, or -1 when the bytes end first.
qint64 skipGifBlocks(const Bytes& b, qint64 at) {
    while (at < b.size()) {
        const int length = b.at(at);
        at += 1 + length;
        if (length == 0) return at;
    }
    return -1;
}

}  // namespace

bool jpegEndsEarly(const QByteArray& bytes) {
    const Bytes b(bytes);
    if (b.size() < 2 || b.at(0) != 0xFF || b.at(1) != 0xD8) return false;
    qint64 at = 2;
    while (true) {
        at = b.nextFF(at);
        // Fill bytes may stand before a marker.
        while (at + 1 < b.size() && b.at(at + 1) == 0xFF)
            ++at;
        if (at + 1 >= b.size()) return true;
        const int marker = b.at(at + 1);
        if (marker == 0xD9) return false;
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            at += 2;
            continue;
        }
        if (at + 4 > b.size()) return true;
        const qint64 end = at + 2 + b.bigEndian16(at + 2);
        if (end > b.size()) return true;
        at = end;
        if (marker != 0xDA) continue;
        // The entropy-coded data of a scan runs to the next marker; a 0xFF in it is followed by 0
        // or is a restart marker.
        while (true) {
            at = b.nextFF(at);
            if (at + 1 >= b.size()) return true;
            const int next = b.at(at + 1);
            if (next == 0x00 || (next >= 0xD0 && next <= 0xD7)) {
                at += 2;
                continue;
            }
            break;
        }
    }
}

bool gifEndsEarly(const QByteArray& bytes) {
    const Bytes b(bytes);
    if (b.size() < 13) return true;
    const auto colourTable = [](int flags) { return (flags & 0x80) ? 3 * (2 << (flags & 7)) : 0; };
    qint64 at = 13 + colourTable(b.at(10));
    while (at < b.size()) {
        switch (b.at(at)) {
            case 0x21:  // an extension: its label, then its blocks
                at = at + 2 > b.size() ? -1 : skipGifBlocks(b, at + 2);
                if (at < 0) return true;
                break;
            case 0x2C: {  // the first frame: its descriptor, colours, code size and data blocks
                if (at + 10 > b.size()) return true;
                at += 10 + colourTable(b.at(at + 9)) + 1;
                return skipGifBlocks(b, at) < 0;
            }
            default:  // the end, or bytes that are no block: nothing was cut
                return false;
        }
    }
    return true;
}

bool bmpEndsEarly(const QByteArray& bytes) {
    const Bytes b(bytes);
    if (b.size() < 26 || b.at(0) != 'B' || b.at(1) != 'M') return false;
    const qint64 pixelsAt = b.littleEndian(10, 4);
    const qint64 headerSize = b.littleEndian(14, 4);
    qint64 width = 0, height = 0, bits = 0, compression = 0, imageSize = 0;
    if (headerSize == 12) {
        width = b.littleEndian(18, 2);
        height = b.littleEndian(20, 2);
        bits = b.littleEndian(24, 2);
    } else {
        if (b.size() < 38) return false;
        width = static_cast<qint32>(b.littleEndian(18, 4));
        height = static_cast<qint32>(b.littleEndian(22, 4));
        bits = b.littleEndian(28, 2);
        compression = b.littleEndian(30, 4);
        imageSize = b.littleEndian(34, 4);
    }
    if (width < 0) width = -width;
    if (height < 0) height = -height;
    qint64 needed = 0;
    // Uncompressed rows (also with bit fields) are padded to four bytes; compressed data has its
    // size in the header.
    if (compression == 0 || compression == 3 || compression == 6)
        needed = (width * bits + 31) / 32 * 4 * height;
    else
        needed = imageSize;
    return pixelsAt + needed > b.size();
}
