#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

// Pictures with more pixels than this are refused rather than decoded.
inline constexpr qint64 kMaxPicturePixels = 100'000'000;

struct DecodedPicture {
    QImage image;    // null when the bytes form no picture in a known format
    QString format;  // "ICO", "BMP", "GIF", "JPEG 2000", "JPEG", "PNG", "TGA" or "TIFF"; empty when
                     // none
};

// Decodes the first frame of a picture held in memory, trying ICO, BMP, GIF, JPEG 2000, JPEG, PNG,
// TGA and TIFF in that order. Never reads past the buffer; refuses pictures above
// kMaxPicturePixels.
DecodedPicture decodePicture(const QByteArray& bytes);
