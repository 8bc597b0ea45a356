#include "platform/pictures/picture_decoder.h"

#include <QBuffer>
#include <QImageReader>

#include "platform/pictures/jpeg2000_reader.h"
#include "platform/pictures/tga_reader.h"

namespace {

struct Candidate {
    const char* qtFormat;  // null for the formats we decode ourselves
    const char* displayName;
    bool (*looksLike)(const QByteArray&) = nullptr;  // ours only
    QImage (*read)(const QByteArray&, qint64 maxPixels) = nullptr;
};

// The order matters: formats with weak signatures (TGA has none) come after the ones that can
// tell their own bytes apart.
constexpr Candidate kCandidates[] = {
    {"ico", "ICO"},
    {"bmp", "BMP"},
    {"gif", "GIF"},
    {nullptr, "JPEG 2000", looksLikeJpeg2000, readJpeg2000},
    {"jpeg", "JPEG"},
    {"png", "PNG"},
    {nullptr, "TGA", looksLikeTga, readTga},
    {"tiff", "TIFF"},
};

// Enough for the largest picture we accept at 32 bits a pixel; Qt's own default is lower.
constexpr int kAllocationLimitMegabytes =
    static_cast<int>((kMaxPicturePixels * 4 + (1 << 20) - 1) >> 20);

enum class Outcome { NotThisFormat, TooLarge, Decoded };

bool isGif(const QByteArray& bytes) {
    return bytes.startsWith("GIF87a") || bytes.startsWith("GIF89a");
}

// A GIF's frames are drawn onto a screen of the size its header gives, and the reader makes that
// screen before it looks at any frame: a few bytes can ask for gigabytes.
bool gifScreenTooLarge(const QByteArray& bytes) {
    if (bytes.size() < 10) return false;
    const auto byte = [&](int i) {
        return static_cast<qint64>(static_cast<unsigned char>(bytes[i]));
    };
    return (byte(6) | byte(7) << 8) * (byte(8) | byte(9) << 8) > kMaxPicturePixels;
}

Outcome readWithQt(const QByteArray& bytes, const Candidate& candidate, QImage& image) {
    const bool gif = qstrcmp(candidate.qtFormat, "gif") == 0;
    // Qt's GIF reader takes bytes without the signature, sizing them as a GIF.
    if (gif && !isGif(bytes)) return Outcome::NotThisFormat;
    if (gif && gifScreenTooLarge(bytes)) return Outcome::TooLarge;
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
            if (!candidate.looksLike(bytes)) continue;
            image = candidate.read(bytes, kMaxPicturePixels);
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
