#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>

// True when the bytes start with a TGA header we can decode. TGA carries no signature up front, so
// every header field must hold a value that makes sense.
bool looksLikeTga(const QByteArray& bytes);

// The size a TGA header declares, when its bytes could hold that many pixels; invalid otherwise.
QSize tgaDeclaredSize(const QByteArray& bytes);

// Decodes an uncompressed or run-length encoded TGA picture held in memory. The image is null when
// the bytes are not TGA, are cut short, index past their colour map, or declare more than
// maxPixels pixels.
QImage readTga(const QByteArray& bytes, qint64 maxPixels);
