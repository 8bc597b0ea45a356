#include "dialogs/text_decoding.h"

#include <QStringDecoder>

namespace {

// Windows-1252 differs from Latin-1 only in 0x80 to 0x9F. Its five unassigned bytes there keep
// their Latin-1 meaning, as browsers read them, so that no byte is lost.
constexpr char16_t kWindows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

QString fromWindows1252(QByteArrayView bytes) {
    QString text(bytes.size(), Qt::Uninitialized);
    auto* out = reinterpret_cast<char16_t*>(text.data());
    for (const char c : bytes) {
        const auto b = static_cast<uchar>(c);
        *out++ = (b >= 0x80 && b < 0xA0) ? kWindows1252High[b - 0x80] : char16_t(b);
    }
    return text;
}

// Stateless: a sequence cut off by the end of the file counts as an error, not as pending input.
// The mark itself has been cut off already; a second one belongs to the text.
QString decodeStrictly(QStringConverter::Encoding encoding, QByteArrayView bytes, bool* valid) {
    QStringDecoder decoder(
        encoding, QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    QString text = decoder.decode(bytes);
    if (valid) *valid = !decoder.hasError();
    return text;
}

QString decodeText(QByteArrayView bytes) {
    // A file that names its encoding is read in it; what does not decode shows as U+FFFD.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return decodeStrictly(QStringConverter::Utf8, bytes.sliced(3), nullptr);
    if (bytes.startsWith("\xFF\xFE"))
        return decodeStrictly(QStringConverter::Utf16LE, bytes.sliced(2), nullptr);
    if (bytes.startsWith("\xFE\xFF"))
        return decodeStrictly(QStringConverter::Utf16BE, bytes.sliced(2), nullptr);
    // A UTF-8 file is valid UTF-8 from start to end; German text in Windows-1252 almost never is.
    // The whole file is read in one of the two.
    bool valid = false;
    QString text = decodeStrictly(QStringConverter::Utf8, bytes, &valid);
    return valid ? text : fromWindows1252(bytes);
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

QString decodeTextLines(QByteArrayView bytes) {
    QString text = decodeText(bytes);
    endLines(text);
    return text;
}
