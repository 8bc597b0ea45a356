#pragma once

#include <QByteArray>
#include <QImage>

// True when the bytes start like a JP2 file or like a raw JPEG 2000 codestream.
bool looksLikeJpeg2000(const QByteArray& bytes);

// Decodes a JP2 file or a raw codestream held in memory. The image is null when the bytes are not
// JPEG 2000, are damaged, use a layout we do not show, or declare more than maxPixels pixels.
QImage readJpeg2000(const QByteArray& bytes, qint64 maxPixels);
