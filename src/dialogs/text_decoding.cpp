#include "dialogs/text_decoding.h"

#include <QStringDecoder>

namespace {

// Stateless: a sequence cut off by the end of the file counts as an error, not as pending input.
// The mark itself has been cut off already; a second one belongs to the text.
QString decodeStrictly(QStringConverter::Encoding encoding, QByteArrayView bytes, bool* valid) {
    QStringDecoder decoder(
        encoding, QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    QString text = decoder.decode(bytes);
    if (valid) *valid = !decoder.hasError();
    return text;
}

qsizetype markSize(QStringConverter::Encoding encoding) {
    switch (encoding) {
        case QStringConverter::Utf8:
            return 3;
        case QStringConverter::Utf32LE:
        case QStringConverter::Utf32BE:
            return 4;
        default:
            return 2;  // UTF-16, the only other encoding a mark names
    }
}

QString decodeText(QByteArrayView bytes) {
    // A file that names its encoding is read in it; what does not decode shows as U+FFFD.
    // FF FE 00 00 is the mark of UTF-32 LE, not UTF-16 LE text that starts with a zero character.
    if (const auto encoding = QStringConverter::encodingForData(bytes))
        return decodeStrictly(*encoding, bytes.sliced(markSize(*encoding)), nullptr);
    // A UTF-8 file is valid UTF-8 from start to end; German text in Windows-1252 almost never is.
    // The whole file is read in one of the two.
    bool valid = false;
    QString text = decodeStrictly(QStringConverter::Utf8, bytes, &valid);
    return valid ? text : decodeWindows1252(bytes);
}

// CR LF, a lone CR and a zero character become one line feed; an open last line gets one too.
void endLines(QString& text) {
    const qsizetype size = text.size();
    auto* units = reinterpret_cast<char16_t*>(text.data());
    qsizetype out = 0;
    for (qsizetype i = 0; i < size; ++i) {
        char16_t c = units[i];
        if (c == u'\r') {
            if (i + 1 < size && units[i + 1] == u'\n') ++i;
            c = u'\n';
        } else if (c == 0) {
            c = u'\n';
        }
        units[out++] = c;
    }
    text.truncate(out);
    if (out > 0 && text.back() != u'\n') text.append(u'\n');
}

}  // namespace

// Qt's converter already leaves the five unassigned bytes their Latin-1 meaning; the tests hold it
// to that, byte for byte.
QString decodeWindows1252(QByteArrayView bytes) {
    QStringDecoder decoder("windows-1252", QStringConverter::Flag::Stateless);
    return decoder.decode(bytes);
}

QString decodeTextLines(QByteArrayView bytes) {
    QString text = decodeText(bytes);
    endLines(text);
    return text;
}
