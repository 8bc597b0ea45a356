#include "platform/picture_decoder.h"

#include <QBuffer>
#include <QImageReader>

#include "platform/jpeg2000_reader.h"

namespace {

// Qt's TGA reader takes only uncompressed pictures and fills in whatever the bytes leave out, so
// a 44-byte file could otherwise cost a quarter-gigabyte picture and seconds of reading.
bool tgaHoldsItsPixels(const QByteArray& bytes) {
    constexpr qsizetype kHeaderSize = 18;
    constexpr qsizetype kFooterSize = 26;  // Qt reads only the layout that ends in one
    if (bytes.size() < kHeaderSize + kFooterSize) return false;
    const auto byte = [&](int i) { return qint64(quint8(bytes[i])); };
    const qint64 type = byte(2);
    if (type < 1 || type > 3) return true;  // run-length encoded: the header bounds nothing
    const qint64 width = byte(12) | (byte(13) << 8);
    const qint64 height = byte(14) | (byte(15) << 8);
    const qint64 bytesPerPixel = (byte(16) + 7) / 8;
    return bytes.size() >= kHeaderSize + byte(0) + width * height * bytesPerPixel + kFooterSize;
}

struct Candidate {
    const char* qtFormat;  // null for the formats we decode ourselves
    const char* displayName;
    bool (*holdsItsPixels)(const QByteArray&) = nullptr;  // for formats without compression
};

// The order matters: formats with weak signatures (TGA has none) come after the ones that can
// tell their own bytes apart.
constexpr Candidate kCandidates[] = {
    {"ico", "ICO"},
    {"bmp", "BMP"},
    {"gif", "GIF"},
    {nullptr, "JPEG 2000"},
    {"jpeg", "JPEG"},
    {"png", "PNG"},
    {"tga", "TGA", tgaHoldsItsPixels},
    {"tiff", "TIFF"},
};

// Enough for the largest picture we accept at 32 bits a pixel; Qt's own default is lower.
constexpr int kAllocationLimitMegabytes =
    static_cast<int>((kMaxPicturePixels * 4 + (1 << 20) - 1) >> 20);

enum class Outcome { NotThisFormat, TooLarge, Decoded };

Outcome readWithQt(const QByteArray& bytes, const Candidate& candidate, QImage& image) {
    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly)) return Outcome::NotThisFormat;
    QImageReader reader(&buffer, candidate.qtFormat);
    // Otherwise a reader that rejects the bytes quietly hands them to whichever plugin claims them.
    reader.setAutoDetectImageFormat(false);
    if (!reader.canRead()) return Outcome::NotThisFormat;
    const QSize declared = reader.size();
    if (declared.isValid() && qint64(declared.width()) * declared.height() > kMaxPicturePixels)
        return Outcome::TooLarge;
    if (candidate.holdsItsPixels && !candidate.holdsItsPixels(bytes)) return Outcome::NotThisFormat;
    image = reader.read();
    if (image.isNull()) return Outcome::NotThisFormat;
    // Not every reader declares its size up front.
    if (qint64(image.width()) * image.height() > kMaxPicturePixels) {
        image = QImage();
        return Outcome::TooLarge;
    }
    return Outcome::Decoded;
}

}  // namespace

DecodedPicture decodePicture(const QByteArray& bytes) {
    if (bytes.isEmpty()) return {};
    QImageReader::setAllocationLimit(kAllocationLimitMegabytes);
    for (const Candidate& candidate : kCandidates) {
        QImage image;
        if (candidate.qtFormat == nullptr) {
            if (!looksLikeJpeg2000(bytes)) continue;
            image = readJpeg2000(bytes, kMaxPicturePixels);
        } else {
            switch (readWithQt(bytes, candidate, image)) {
                case Outcome::NotThisFormat:
                    continue;
                // The bytes are this format, so reading them as another would only find noise.
                case Outcome::TooLarge:
                    return {};
                case Outcome::Decoded:
                    break;
            }
        }
        if (!image.isNull()) return {image, QString::fromLatin1(candidate.displayName)};
    }
    return {};
}
