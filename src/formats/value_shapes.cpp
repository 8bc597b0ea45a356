/*
 * Judges values by their content: pictures by the signature in their first bytes, web addresses by
 * parsing them, texts by their line breaks. The column checks run the single-value checks over a
 * sample, skip empty values and stop at the first misfit.
 */
#include "formats/value_shapes.h"

#include <QUrl>
#include <algorithm>

namespace {

// substr() clips at the end, so a head shorter than the signature does not match.
bool startsWith(std::string_view bytes, std::string_view magic) {
    return bytes.substr(0, magic.size()) == magic;
}

}  // namespace

bool isPictureHead(std::string_view head) {
    using namespace std::string_view_literals;
    // The sv suffix keeps zero bytes in the length; as a plain C string the ICO signature would be
    // empty and match every head.
    static constexpr std::string_view kMagics[] = {
        "\x89PNG\r\n\x1a\n"sv,
        "\xff\xd8\xff"sv,
        "GIF87a"sv,
        "GIF89a"sv,
        "II*\0"sv,
        "MM\0*"sv,
        "\0\0\1\0"sv,                  // ICO
        "\0\0\0\x0cjP  \r\n\x87\n"sv,  // JPEG 2000 file
        "\xff\x4f\xff\x51"sv,          // JPEG 2000 code stream
    };
    if (std::any_of(std::begin(kMagics), std::end(kMagics),
                    [head](std::string_view magic) { return startsWith(head, magic); }))
        return true;
    // BMP: "BM" and a header size that one of its versions has.
    if (startsWith(head, "BM"sv) && head.size() >= 18) {
        // Bytes 14 to 17 hold the size, lowest byte first; as no accepted size exceeds 124, the
        // upper three must be 0.
        const auto size = static_cast<unsigned char>(head[14]);
        return head[15] == 0 && head[16] == 0 && head[17] == 0 &&
               (size == 12 || size == 40 || size == 52 || size == 56 || size == 108 || size == 124);
    }
    return false;
}

bool isWebAddress(const QString& text) {
    if (!text.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) &&
        !text.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
        return false;
    if (std::any_of(text.begin(), text.end(), [](QChar c) { return c.isSpace(); })) return false;
    const QUrl url(text, QUrl::StrictMode);
    return url.isValid() && !url.host().isEmpty();
}

bool allPictures(const std::vector<std::string_view>& heads) {
    bool any = false;
    for (const std::string_view head : heads) {
        if (head.empty()) continue;
        if (!isPictureHead(head)) return false;
        any = true;
    }
    // Still false when every head was empty.
    return any;
}

bool allWebAddresses(const std::vector<QString>& texts) {
    bool any = false;
    for (const QString& text : texts) {
        if (text.isEmpty()) continue;
        if (!isWebAddress(text)) return false;
        any = true;
    }
    return any;
}

bool anyLineBreak(const std::vector<QString>& texts) {
    return std::any_of(texts.begin(), texts.end(), [](const QString& text) {
        return text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'));
    });
}
