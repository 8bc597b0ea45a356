// Values as the program stores them.

#include <chrono>
#include <string>

#include "demo_records.h"

namespace {

const char* formatName(PictureFormat format) {
    switch (format) {
        case PictureFormat::Png:
            return "PNG";
        case PictureFormat::Jpeg:
            return "JPEG";
        case PictureFormat::Gif:
            return "GIF";
        case PictureFormat::Bmp:
            return "BMP";
        case PictureFormat::Ico:
            return "ICO";
        case PictureFormat::Tga:
            return "TGA";
        case PictureFormat::Tiff:
            return "TIFF";
        case PictureFormat::Jpeg2000:
            return "JPEG 2000";
    }
    return "?";
}

}  // namespace

std::int64_t secondsSince1970(const Date& date) {
    using namespace std::chrono;
    // Counts calendar days in UTC at 86400 seconds each: 1 January 1970 gives 0 and the next day
    // 86400. Earlier dates come out negative.
    const sys_days days{year(date.year) / month(date.month) / day(date.day)};
    return static_cast<std::int64_t>(days.time_since_epoch().count()) * 86400;
}

// Writes UTF-16 with the low byte first and a closing zero unit: "A" becomes 41 00 00 00. An empty
// text still gives two zero bytes, so it remains distinct from a null array. A character outside
// the basic plane takes two units.
QByteArray remarkBytes(const QString& text) {
    QByteArray bytes;
    bytes.reserve((text.size() + 1) * 2);
    for (const QChar c : text) {
        const char16_t unit = c.unicode();
        bytes.append(static_cast<char>(unit & 0xff));
        bytes.append(static_cast<char>(unit >> 8));
    }
    bytes.append('\0');
    bytes.append('\0');
    return bytes;
}

// The result is never empty. A size of zero or less yields a null image, which encodes to nothing
// and so ends in the same exception as a failed encoder.
QByteArray picture(int width, int height, int variant, PictureFormat format) {
    QByteArray bytes = encodePicture(samplePicture(width, height, variant), format);
    if (bytes.isEmpty()) {
        throw Error(std::string("cannot encode a ") + std::to_string(width) + "x" +
                    std::to_string(height) + " picture as " + formatName(format));
    }
    return bytes;
}

const char* yesNo(bool value) { return value ? "JA" : "NEIN"; }
