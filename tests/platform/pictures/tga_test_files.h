/*
 * Builds TGA files in memory from a TgaHeader and helpers that turn numbers and colours into raw
 * bytes. headerBytes lays the fields out in file order, two-byte ones low byte first, and callers
 * add the id, map and pixels after it. Nothing is checked, so a test can write a header that
 * contradicts the bytes behind it.
 */
#pragma once

#include <QByteArray>
#include <QRgb>

#include <initializer_list>
#include <vector>

// TGA files written byte by byte, so that every header field can take any value.

struct TgaHeader {
    // The defaults describe one uncompressed 24-bit pixel, so a test names just the fields it
    // changes.
    int idLength = 0;
    int mapType = 0;
    int imageType = 2;
    int mapFirst = 0;
    int mapLength = 0;
    int mapEntryBits = 0;
    int width = 1;
    int height = 1;
    int depth = 24;
    int descriptor = 0;
};

inline QByteArray bytes(std::initializer_list<int> values) {
    QByteArray out;
    for (const int value : values)
        out.append(char(value));
    return out;
}

inline QByteArray littleEndian16(std::initializer_list<int> values) {
    QByteArray out;
    for (const int value : values)
        out += bytes({value & 0xFF, (value >> 8) & 0xFF});
    return out;
}

// The result has 18 bytes: 3, then 4, 1, 8 and 2. The two zeros before the width are the image
// origin.
inline QByteArray headerBytes(const TgaHeader& h) {
    return bytes({h.idLength, h.mapType, h.imageType}) + littleEndian16({h.mapFirst, h.mapLength}) +
           bytes({h.mapEntryBits}) + littleEndian16({0, 0, h.width, h.height}) +
           bytes({h.depth, h.descriptor});
}

// No extension or developer area, then the signature of the newer layout.
inline QByteArray footer() { return QByteArray(8, '\0') + QByteArray("TRUEVISION-XFILE.", 18); }

// Six colours, each stored blue, green, red.
const QRgb kColours[] = {qRgb(255, 0, 0),  qRgb(0, 255, 0),   qRgb(0, 0, 255),
                         qRgb(10, 20, 30), qRgb(200, 100, 1), qRgb(255, 255, 255)};

inline QByteArray bgr(int colour) {
    const QRgb c = kColours[colour];
    return bytes({qBlue(c), qGreen(c), qRed(c)});
}

inline QByteArray bgr(std::initializer_list<int> colours) {
    QByteArray out;
    for (const int colour : colours)
        out += bgr(colour);
    return out;
}

inline std::vector<QRgb> colours(std::initializer_list<int> indices) {
    std::vector<QRgb> out;
    for (const int index : indices)
        out.push_back(kColours[index]);
    return out;
}

inline QRgb gray(int v, int alpha = 255) { return qRgba(v, v, v, alpha); }
