#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

// Pictures with more pixels than this are refused rather than decoded.
inline constexpr qint64 kMaxPicturePixels = 100'000'000;
// And so are those whose decoding would take more memory than this.
inline constexpr qint64 kMaxPictureBytes = qint64{512} << 20;

struct DecodedPicture {
    QImage image;    // null when the bytes form no picture in a known format
    QString format;  // "ICO", "BMP", "GIF", "JPEG 2000", "JPEG", "PNG", "TGA" or "TIFF"; empty when
                     // none
    // The size the header of a picture gives that is refused as too large (the image is null then).
    QSize tooLarge;
    // The bytes end before the picture does: the image shows only what was there.
    bool partial = false;
};

// Decodes the first frame of a picture held in memory, trying ICO, BMP, GIF, JPEG 2000, JPEG, PNG,
// TGA and TIFF in that order. Never reads past the buffer. Before decoding, each format's header
// gives the size: pictures above kMaxPicturePixels, or whose decoding would take more than
// kMaxPictureBytes, are refused with their size in tooLarge.
DecodedPicture decodePicture(const QByteArray& bytes);

// What a picture dialog says of a refused picture: "Bild zu groß (12000 × 12000)".
QString tooLargeText(const QSize& size);
