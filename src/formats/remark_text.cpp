/*
 * Converts between a QString and its stored bytes, in little-endian order on any machine.
 */
#include "formats/remark_text.h"

#include <QtEndian>

QString bufferToText(const ContentBuffer& buffer) {
    const qsizetype units = buffer.size() / 2;
    const auto* bytes = reinterpret_cast<const uchar*>(buffer.constData());
    qsizetype length = 0;
    while (length < units && (bytes[2 * length] | bytes[2 * length + 1]) != 0)
        ++length;
    QString text(length, Qt::Uninitialized);
    qFromLittleEndian<char16_t>(bytes, length, text.data());
    return text;
}

ContentBuffer textToBuffer(const QString& text) {
    const qsizetype units = text.size();
    // The two extra bytes, zero from the fill, are the ending unit: "ab" takes 6 bytes.
    ContentBuffer buffer(2 * units + 2, '\0');
    qToLittleEndian<char16_t>(text.utf16(), units, buffer.data());
    return buffer;
}
