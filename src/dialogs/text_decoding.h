#pragma once

#include <QByteArrayView>
#include <QString>

// The lines of a text file's bytes, each followed by a line feed. CR LF, a lone LF, a lone CR and
// a zero character end a line. A byte-order mark names the encoding (UTF-8, UTF-16 or UTF-32, LE or
// BE) and is dropped; without one, bytes that are valid UTF-8 are read as such and all others as
// Windows-1252, the encoding of older German text files.
QString decodeTextLines(QByteArrayView bytes);

// Windows-1252, one character for every byte: the five bytes it leaves unassigned (0x81, 0x8D,
// 0x8F, 0x90, 0x9D) keep their Latin-1 meaning, as browsers read them, so that no byte is lost.
QString decodeWindows1252(QByteArrayView bytes);
