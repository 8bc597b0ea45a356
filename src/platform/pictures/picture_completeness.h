#pragma once

#include <QByteArray>

// Whether the bytes of a picture that decoded end before its first frame does. Qt's readers of
// these formats show such a picture with its missing part grey or black, and say nothing:
// - JPEG: the scans must reach the end marker;
// - GIF: the first frame's data blocks must close;
// - BMP: the pixel rows the header declares must all be there.
// Other formats are refused when cut, so they are never partial.
bool jpegEndsEarly(const QByteArray& bytes);
bool gifEndsEarly(const QByteArray& bytes);
bool bmpEndsEarly(const QByteArray& bytes);
