#include "platform/pictures/picture_decoder.h"

#include <QBuffer>
#include <QImageReader>
#include <algorithm>
#include <optional>

#include "platform/pictures/jpeg2000_reader.h"
#include "platform/pictures/picture_completeness.h"
#include "platform/pictures/tga_reader.h"

namespace {

// The size a header gives and the memory its decoding takes; none when the header does not say.
struct Demand {
    QSize size;
    qint64 bytes;
};

// No encoder makes a picture of more than this many pixels a byte of its stream, even of one
// colour (a blank picture of 100 megapixels takes kilobytes); a few dozen bytes that claim tens of
// megapixels would only cost the second it takes to build them.
constexpr qint64 kMostPixelsPerStreamByte = 100'000;

std::optional<Demand> jpeg2000Header(const QByteArray& bytes) {
    const std::optional<Jpeg2000Demand> demand = jpeg2000Demand(bytes);
    if (!demand) return std::nullopt;
    const qint64 pixels = qint64(demand->size.width()) * demand->size.height();
    if (pixels > kMostPixelsPerStreamByte * std::max<qint64>(bytes.size(), 1))
        return Demand{demand->size, kMaxPictureBytes + 1};
    return Demand{demand->size, demand->bytes};
}

std::optional<Demand> tgaHeader(const QByteArray& bytes) {
    const QSize size = tgaDeclaredSize(bytes);
    if (!size.isValid()) return std::nullopt;
    return Demand{size, qint64(size.width()) * size.height() * 4};
}

struct Candidate {
    const char* qtFormat;  // null for the formats we decode ourselves
    const char* displayName;
    bool (*looksLike)(const QByteArray&) = nullptr;  // ours only
    QImage (*read)(const QByteArray&, qint64 maxPixels) = nullptr;
    std::optional<Demand> (*header)(const QByteArray&) = nullptr;
    // Qt's readers that show a cut picture as if it were whole.
    bool (*endsEarly)(const QByteArray&) = nullptr;
};

// The order matters: formats with weak signatures (TGA has none) come after the ones that can
// tell their own bytes apart.
constexpr Candidate kCandidates[] = {
    {"ico", "ICO"},
    {"bmp", "BMP", nullptr, nullptr, nullptr, bmpEndsEarly},
    {"gif", "GIF", nullptr, nullptr, nullptr, gifEndsEarly},
    {nullptr, "JPEG 2000", looksLikeJpeg2000, readJpeg2000, jpeg2000Header},
    {"jpeg", "JPEG", nullptr, nullptr, nullptr, jpegEndsEarly},
    {"png", "PNG"},
    {nullptr, "TGA", looksLikeTga, readTga, tgaHeader},
    {"tiff", "TIFF"},
};

// Qt's own check, set to our limit: a reader that does not declare its size up front is stopped
// when it allocates.
constexpr int kAllocationLimitMegabytes = static_cast<int>(kMaxPictureBytes >> 20);

enum class Outcome { NotThisFormat, TooLarge, Decoded };

bool withinLimits(const Demand& demand) {
    return qint64(demand.size.width()) * demand.size.height() <= kMaxPicturePixels &&
           demand.bytes <= kMaxPictureBytes;
}

bool isGif(const QByteArray& bytes) {
    return bytes.startsWith("GIF87a") || bytes.startsWith("GIF89a");
}

// A GIF's frames are drawn onto a screen of the size its header gives, and the reader makes that
// screen before it looks at any frame: a few bytes can ask for gigabytes.
std::optional<Demand> gifScreen(const QByteArray& bytes) {
    if (bytes.size() < 10) return std::nullopt;
    const auto byte = [&](int i) { return static_cast<int>(static_cast<unsigned char>(bytes[i])); };
    const QSize screen(byte(6) | byte(7) << 8, byte(8) | byte(9) << 8);
    return Demand{screen, qint64(screen.width()) * screen.height() * 4};
}

int bytesPerPixel(QImage::Format format) {
    if (format == QImage::Format_Invalid) return 4;
    return std::max(1, QImage::toPixelFormat(format).bitsPerPixel() / 8);
}

Outcome readWithQt(const QByteArray& bytes, const Candidate& candidate, QImage& image,
                   QSize& declared) {
    const bool gif = qstrcmp(candidate.qtFormat, "gif") == 0;
    // Qt's GIF reader takes bytes without the signature, sizing them as a GIF.
    if (gif && !isGif(bytes)) return Outcome::NotThisFormat;
    if (gif) {
        const std::optional<Demand> screen = gifScreen(bytes);
        if (screen && !withinLimits(*screen)) {
            declared = screen->size;
            return Outcome::TooLarge;
        }
    }
    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly)) return Outcome::NotThisFormat;
    QImageReader reader(&buffer, candidate.qtFormat);
    // Otherwise a reader that rejects the bytes quietly hands them to whichever plugin claims them.
    reader.setAutoDetectImageFormat(false);
    if (!reader.canRead()) return Outcome::NotThisFormat;
    declared = reader.size();
    if (declared.isValid() &&
        !withinLimits({declared, qint64(declared.width()) * declared.height() *
                                     bytesPerPixel(reader.imageFormat())}))
        return Outcome::TooLarge;
    image = reader.read();
    if (image.isNull()) return Outcome::NotThisFormat;
    // Not every reader declares its size up front.
    declared = image.size();
    if (qint64(image.width()) * image.height() > kMaxPicturePixels) {
        image = QImage();
        return Outcome::TooLarge;
    }
    return Outcome::Decoded;
}

}  // namespace

QString tooLargeText(const QSize& size) {
    return QStringLiteral("Bild zu groß (%1 × %2)").arg(size.width()).arg(size.height());
}

DecodedPicture decodePicture(const QByteArray& bytes) {
    if (bytes.isEmpty()) return {};
    QImageReader::setAllocationLimit(kAllocationLimitMegabytes);
    for (const Candidate& candidate : kCandidates) {
        QImage image;
        if (candidate.qtFormat == nullptr) {
            if (!candidate.looksLike(bytes)) continue;
            // The bytes are this format, so reading them as another would only find noise.
            if (const std::optional<Demand> demand = candidate.header(bytes);
                demand && !withinLimits(*demand)) {
                DecodedPicture refused;
                refused.tooLarge = demand->size;
                return refused;
            }
            image = candidate.read(bytes, kMaxPicturePixels);
        } else {
            QSize declared;
            switch (readWithQt(bytes, candidate, image, declared)) {
                case Outcome::NotThisFormat:
                    continue;
                case Outcome::TooLarge: {
                    DecodedPicture refused;
                    refused.tooLarge = declared;
                    return refused;
                }
                case Outcome::Decoded:
                    break;
            }
        }
        if (image.isNull()) continue;
        DecodedPicture picture{image, QString::fromLatin1(candidate.displayName), {}, false};
        picture.partial = candidate.endsEarly && candidate.endsEarly(bytes);
        return picture;
    }
    return {};
}
