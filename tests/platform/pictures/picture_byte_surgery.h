/*
 * Locates and rewrites the width and height fields of encoded pictures. sizeFields lists the
 * fields for a format and drops those outside the bytes; withDeclaredSize writes new values
 * through that list into its own copy. The put helpers make no range check of their own and rely
 * on that filter, while getLittleEndian checks its range because it also follows offsets read from
 * the file. PNG needs fixPngChecksums after the last edit, as its chunks carry a CRC.
 */
#pragma once

#include <QByteArray>

#include <algorithm>
#include <vector>

#include "picture_writers.h"

// Byte surgery on encoded pictures: the fields each of our encoders writes, to be damaged on
// purpose.

inline quint32 crc32(const char* data, qsizetype size) {
    quint32 crc = 0xFFFFFFFFu;
    for (qsizetype i = 0; i < size; ++i) {
        crc ^= quint8(data[i]);
        // 0u - (crc & 1u) is all ones when the low bit is set and zero otherwise, so the
        // polynomial is applied without a branch.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

inline void putBigEndian(QByteArray& bytes, qsizetype at, quint32 value, int width) {
    // With width 2, i = 0 shifts by 8 and i = 1 by 0, so 0x1234 is stored as 12 34; bits above the
    // width are dropped.
    for (int i = 0; i < width; ++i)
        bytes[at + i] = char((value >> (8 * (width - 1 - i))) & 0xFF);
}

inline void putLittleEndian(QByteArray& bytes, qsizetype at, quint32 value, int width) {
    for (int i = 0; i < width; ++i)
        bytes[at + i] = char((value >> (8 * i)) & 0xFF);
}

// Zero when the field lies outside the bytes, which mutated copies often make it do.
inline quint32 getLittleEndian(const QByteArray& bytes, qsizetype at, int width) {
    if (at < 0 || at + width > bytes.size()) return 0;
    quint32 value = 0;
    for (int i = width - 1; i >= 0; --i)
        value = (value << 8) | quint8(bytes[at + i]);
    return value;
}

// Recomputes every chunk checksum, so that damage reaches the PNG decoder instead of its CRC check.
inline void fixPngChecksums(QByteArray& bytes) {
    qsizetype at = 8;
    // The smallest chunk takes 12 bytes: length, type and checksum at 4 bytes each, with no data.
    while (at + 12 <= bytes.size()) {
        const quint32 length = (quint32(quint8(bytes[at])) << 24) |
                               (quint32(quint8(bytes[at + 1])) << 16) |
                               (quint32(quint8(bytes[at + 2])) << 8) | quint8(bytes[at + 3]);
        // A length that runs past the end stops the walk; that chunk and whatever follows keep
        // their old checksums.
        if (length > quint32(bytes.size() - at - 12)) return;
        // The checksum covers the type and the data but not the length, hence at + 4 and length +
        // 4.
        putBigEndian(bytes, at + 8 + length, crc32(bytes.constData() + at + 4, length + 4), 4);
        at += 12 + length;
    }
}

struct SizeField {
    qsizetype offset;
    int width;  // bytes
    bool bigEndian;
    bool isHeight;
    int scale;  // ICO's bitmap header counts the mask rows too
};

// Where each encoder of ours puts the picture's width and height.
inline std::vector<SizeField> sizeFields(PictureFormat format, const QByteArray& bytes) {
    std::vector<SizeField> fields;
    switch (format) {
        case PictureFormat::Bmp:
            fields = {{18, 4, false, false, 1}, {22, 4, false, true, 1}};
            break;
        case PictureFormat::Ico: {
            // The first directory entry follows 6 header bytes and keeps its image offset 12 bytes
            // in, at 18.
            const qsizetype bitmap = getLittleEndian(bytes, 18, 4);
            fields = {{bitmap + 4, 4, false, false, 1}, {bitmap + 8, 4, false, true, 2}};
            break;
        }
        case PictureFormat::Gif: {
            fields = {{6, 2, false, false, 1}, {8, 2, false, true, 1}};
            // The search starts behind 13 header bytes and a table of 256 three-byte colours,
            // where 0x2C could be just a colour value.
            const qsizetype descriptor = bytes.indexOf(char(0x2C), 13 + 768);
            if (descriptor > 0)
                fields.insert(fields.end(), {{descriptor + 5, 2, false, false, 1},
                                             {descriptor + 7, 2, false, true, 1}});
            break;
        }
        case PictureFormat::Tga:
            fields = {{12, 2, false, false, 1}, {14, 2, false, true, 1}};
            break;
        case PictureFormat::Png:
            fields = {{16, 4, true, false, 1}, {20, 4, true, true, 1}};
            break;
        case PictureFormat::Jpeg: {
            const qsizetype frame = bytes.indexOf(QByteArray("\xFF\xC0", 2));
            // Marker, length and precision take 5 bytes; the height then comes before the width.
            if (frame > 0) fields = {{frame + 5, 2, true, true, 1}, {frame + 7, 2, true, false, 1}};
            break;
        }
        case PictureFormat::Jpeg2000: {
            const qsizetype header = bytes.indexOf("ihdr");
            if (header > 0)
                fields = {{header + 4, 4, true, true, 1}, {header + 8, 4, true, false, 1}};
            // Image and tile size alike, so that the picture stays a single tile.
            const qsizetype siz = bytes.indexOf(QByteArray("\xFF\x51", 2));
            if (siz >= 0)
                fields.insert(fields.end(), {{siz + 6, 4, true, false, 1},
                                             {siz + 10, 4, true, true, 1},
                                             {siz + 22, 4, true, false, 1},
                                             {siz + 26, 4, true, true, 1}});
            break;
        }
        case PictureFormat::Tiff: {
            // Qt writes little-endian TIFF; the first directory holds width (256) and length (257).
            const qsizetype directory = getLittleEndian(bytes, 4, 4);
            const int entries = int(getLittleEndian(bytes, directory, 2));
            for (int i = 0; i < entries; ++i) {
                const qsizetype entry = directory + 2 + 12 * i;
                const quint32 tag = getLittleEndian(bytes, entry, 2);
                // Type 3 is a 16-bit value; other types are treated as 32-bit.
                const int width = getLittleEndian(bytes, entry + 2, 2) == 3 ? 2 : 4;
                if (tag == 256 || tag == 257)
                    fields.push_back({entry + 8, width, false, tag == 257, 1});
            }
            break;
        }
    }
    // Offsets found in cut or damaged bytes can point anywhere, so only fields wholly inside
    // survive and callers may write to them directly.
    fields.erase(std::remove_if(fields.begin(), fields.end(),
                                [&](const SizeField& f) {
                                    return f.offset < 0 || f.offset + f.width > bytes.size();
                                }),
                 fields.end());
    return fields;
}

inline QByteArray withDeclaredSize(PictureFormat format, QByteArray bytes, quint32 width,
                                   quint32 height) {
    for (const SizeField& field : sizeFields(format, bytes)) {
        const quint64 value = quint64(field.isHeight ? height : width) * field.scale;
        // Too large a value is clamped, not wrapped: 70000 in a 2-byte field becomes 65535 instead
        // of 4464. The 64-bit product keeps a doubled icon height from wrapping first.
        const quint32 limited =
            quint32(std::min<quint64>(value, field.width == 2 ? 0xFFFF : 0xFFFFFFFF));
        if (field.bigEndian)
            putBigEndian(bytes, field.offset, limited, field.width);
        else
            putLittleEndian(bytes, field.offset, limited, field.width);
    }
    // The size lies inside a checksummed chunk, so without this the PNG would fail on its CRC and
    // the size would go untested.
    if (format == PictureFormat::Png) fixPngChecksums(bytes);
    return bytes;
}
