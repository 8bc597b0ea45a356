#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <optional>

// True when the bytes start like a JP2 file or like a raw JPEG 2000 codestream.
bool looksLikeJpeg2000(const QByteArray& bytes);

// The picture's size and the memory decoding it takes (the decoder's planes and the image), as the
// codestream's header gives them; none when the header cannot be read.
struct Jpeg2000Demand {
    QSize size;
    qint64 bytes = 0;
};
std::optional<Jpeg2000Demand> jpeg2000Demand(const QByteArray& bytes);

// Decodes a JP2 file or a raw codestream held in memory. The image is null when the bytes are not
// JPEG 2000, are damaged, use a layout we do not show, or declare more than maxPixels pixels.
QImage readJpeg2000(const QByteArray& bytes, qint64 maxPixels);
