#include "platform/pictures/tga_reader.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

namespace {

constexpr qsizetype kHeaderSize = 18;

// The newer layout ends in two offsets and this signature (its closing zero included). Those bytes
// are never pixels, so a file that needs them for its pixels is cut short.
constexpr char kFooterSignature[] = "TRUEVISION-XFILE.";
constexpr qsizetype kFooterSize = 8 + sizeof kFooterSignature;

// One run-length packet covers at most this many pixels.
constexpr qint64 kMaxPacketPixels = 128;

enum class Kind { ColourMapped, TrueColour, Gray };

struct Header {
    Kind kind;
    bool runLength;
    int mapFirst;
    int mapLength;  // zero when the file has no map, or one we skip
    int mapEntryBits;
    int width;
    int height;
    int depth;
    bool alpha;  // whether the attribute bits of a pixel (or map entry) are its opacity
    bool rightToLeft;
    bool topDown;
    qsizetype mapStart;
    qsizetype pixelStart;
};

bool validEntryBits(int bits) { return bits == 15 || bits == 16 || bits == 24 || bits == 32; }

int bytesFor(int bits) { return (bits + 7) / 8; }

// Bit 3 of the image type marks run-length encoding; the rest names the kind of picture.
std::optional<Kind> kindOf(int imageType) {
    switch (imageType & ~8) {
        case 1:
            return Kind::ColourMapped;
        case 2:
            return Kind::TrueColour;
        case 3:
            return Kind::Gray;
        default:
            return std::nullopt;
    }
}

// Bits per pixel: an index into the map, a colour as map entries hold it, or a gray level with or
// without opacity.
bool validDepth(Kind kind, int depth) {
    switch (kind) {
        case Kind::ColourMapped:
            return depth == 8;
        case Kind::TrueColour:
            return validEntryBits(depth);
        case Kind::Gray:
            return depth == 8 || depth == 16;
    }
    return false;
}

std::optional<Header> parseHeader(const QByteArray& bytes) {
    if (bytes.size() < kHeaderSize) return std::nullopt;
    const auto* d = reinterpret_cast<const uchar*>(bytes.constData());
    const auto word = [&](int at) { return int(d[at]) | (int(d[at + 1]) << 8); };
    const int idLength = d[0];
    const int mapType = d[1];
    const int imageType = d[2];
    const int descriptor = d[17];

    const std::optional<Kind> kind = kindOf(imageType);
    if (!kind) return std::nullopt;
    Header h{};
    h.kind = *kind;
    h.runLength = (imageType & 8) != 0;
    h.mapFirst = word(3);
    h.mapLength = word(5);
    h.mapEntryBits = d[7];
    h.width = word(12);
    h.height = word(14);
    h.depth = d[16];

    if (mapType > 1) return std::nullopt;
    if (h.kind == Kind::ColourMapped) {
        if (mapType != 1 || h.mapLength == 0 || !validEntryBits(h.mapEntryBits))
            return std::nullopt;
    } else if (mapType == 0) {
        h.mapLength = 0;  // the map fields mean nothing then
    } else if (h.mapLength > 0 && !validEntryBits(h.mapEntryBits)) {
        return std::nullopt;  // without a known entry size the map cannot be skipped
    }

    if (!validDepth(h.kind, h.depth)) return std::nullopt;
    if (h.width == 0 || h.height == 0) return std::nullopt;

    // The two top bits once meant interleaved rows, which nothing writes any more.
    const int alphaBits = descriptor & 0x0F;
    if ((descriptor & 0xC0) != 0 || alphaBits > 8) return std::nullopt;
    h.rightToLeft = (descriptor & 0x10) != 0;
    h.topDown = (descriptor & 0x20) != 0;
    // Only 16- and 32-bit colours have bits to spare for opacity; elsewhere the count means
    // nothing.
    const int carrierBits = h.kind == Kind::ColourMapped ? h.mapEntryBits : h.depth;
    h.alpha = alphaBits > 0 && (carrierBits == 16 || carrierBits == 32);

    h.mapStart = kHeaderSize + idLength;
    h.pixelStart = h.mapStart + qsizetype(h.mapLength) * bytesFor(h.mapEntryBits);
    if (bytes.size() < h.pixelStart) return std::nullopt;
    if (h.kind != Kind::ColourMapped) h.mapLength = 0;
    return h;
}

QRgb fromFiveBitChannels(uint word, bool alpha) {
    const auto widen = [](uint v) { return int((v << 3) | (v >> 2)); };
    return qRgba(widen((word >> 10) & 31), widen((word >> 5) & 31), widen(word & 31),
                 alpha && (word & 0x8000) == 0 ? 0 : 255);
}

// A colour as stored in true-colour pixels and in map entries: little-endian, blue first.
QRgb colourAt(const uchar* p, int bits, bool alpha) {
    switch (bits) {
        case 15:
        case 16:
            return fromFiveBitChannels(uint(p[0]) | (uint(p[1]) << 8), alpha);
        case 24:
            return qRgb(p[2], p[1], p[0]);
        default:
            return qRgba(p[2], p[1], p[0], alpha ? p[3] : 255);
    }
}

class PixelReader {
  public:
    PixelReader(const Header& header, const uchar* data)
        : header_(header), bytesPerPixel_(bytesFor(header.depth)) {
        const int entryBytes = bytesFor(header.mapEntryBits);
        palette_.reserve(header.mapLength);
        for (int i = 0; i < header.mapLength; ++i)
            palette_.push_back(colourAt(data + header.mapStart + qsizetype(i) * entryBytes,
                                        header.mapEntryBits, header.alpha));
    }

    int bytesPerPixel() const { return bytesPerPixel_; }

    // False for an index outside the colour map.
    bool read(const uchar* p, QRgb& colour) const {
        switch (header_.kind) {
            case Kind::ColourMapped: {
                const int index = p[0] - header_.mapFirst;
                if (index < 0 || index >= int(palette_.size())) return false;
                colour = palette_[index];
                return true;
            }
            case Kind::Gray:
                colour = qRgba(p[0], p[0], p[0], header_.alpha ? p[1] : 255);
                return true;
            case Kind::TrueColour:
                colour = colourAt(p, header_.depth, header_.alpha);
                return true;
        }
        return false;
    }

  private:
    const Header& header_;
    int bytesPerPixel_;
    std::vector<QRgb> palette_;
};

// Puts pixels in the order the file stores them, wherever the origin bits place them.
class PixelWriter {
  public:
    PixelWriter(QImage& image, const Header& header)
        : image_(image),
          width_(header.width),
          height_(header.height),
          topDown_(header.topDown),
          rightToLeft_(header.rightToLeft),
          line_(lineFor(0)) {}

    // Called exactly width * height times.
    void put(QRgb colour) {
        line_[rightToLeft_ ? width_ - 1 - x_ : x_] = colour;
        if (++x_ < width_) return;
        x_ = 0;
        if (++row_ < height_) line_ = lineFor(row_);
    }

  private:
    QRgb* lineFor(int row) {
        return reinterpret_cast<QRgb*>(image_.scanLine(topDown_ ? row : height_ - 1 - row));
    }

    QImage& image_;
    int width_;
    int height_;
    bool topDown_;
    bool rightToLeft_;
    int x_ = 0;
    int row_ = 0;
    QRgb* line_;
};

qsizetype pixelDataEnd(const QByteArray& bytes, qsizetype pixelStart) {
    const qsizetype footer = bytes.size() - kFooterSize;
    const qsizetype signature = bytes.size() - qsizetype(sizeof kFooterSignature);
    if (footer >= pixelStart &&
        std::memcmp(bytes.constData() + signature, kFooterSignature, sizeof kFooterSignature) == 0)
        return footer;
    return bytes.size();
}

bool readUncompressed(const uchar* data, qsizetype at, qint64 pixels, const PixelReader& reader,
                      PixelWriter& writer) {
    const int step = reader.bytesPerPixel();
    for (qint64 i = 0; i < pixels; ++i, at += step) {
        QRgb colour;
        if (!reader.read(data + at, colour)) return false;
        writer.put(colour);
    }
    return true;
}

bool readRunLength(const uchar* data, qsizetype at, qsizetype end, qint64 pixels,
                   const PixelReader& reader, PixelWriter& writer) {
    const int step = reader.bytesPerPixel();
    for (qint64 done = 0; done < pixels;) {
        if (at >= end) return false;
        const int packet = data[at++];
        // A packet reaching past the picture is clipped; its surplus is never read.
        const qint64 count = std::min<qint64>((packet & 0x7F) + 1, pixels - done);
        if (packet & 0x80) {
            QRgb colour;
            if (end - at < step || !reader.read(data + at, colour)) return false;
            at += step;
            for (qint64 i = 0; i < count; ++i)
                writer.put(colour);
        } else {
            if ((end - at) / step < count) return false;
            for (qint64 i = 0; i < count; ++i, at += step) {
                QRgb colour;
                if (!reader.read(data + at, colour)) return false;
                writer.put(colour);
            }
        }
        done += count;
    }
    return true;
}

// Whether the bytes can hold what the header claims, checked before the picture is allocated.
bool canHoldPixels(const QByteArray& bytes, const Header& header) {
    const qint64 pixels = qint64(header.width) * header.height;
    const qsizetype end = pixelDataEnd(bytes, header.pixelStart);
    const qint64 available = end - header.pixelStart;
    const int step = bytesFor(header.depth);
    const qint64 leastBytes = header.runLength
                                  ? (pixels + kMaxPacketPixels - 1) / kMaxPacketPixels * (1 + step)
                                  : pixels * step;
    return available >= leastBytes;
}

}  // namespace

bool looksLikeTga(const QByteArray& bytes) { return parseHeader(bytes).has_value(); }

QSize tgaDeclaredSize(const QByteArray& bytes) {
    const std::optional<Header> header = parseHeader(bytes);
    if (!header || !canHoldPixels(bytes, *header)) return {};
    return {header->width, header->height};
}

QImage readTga(const QByteArray& bytes, qint64 maxPixels) {
    const std::optional<Header> header = parseHeader(bytes);
    if (!header) return {};
    const qint64 pixels = qint64(header->width) * header->height;
    if (pixels > maxPixels || !canHoldPixels(bytes, *header)) return {};
    const qsizetype end = pixelDataEnd(bytes, header->pixelStart);

    const auto* data = reinterpret_cast<const uchar*>(bytes.constData());
    const PixelReader reader(*header, data);
    QImage image(header->width, header->height,
                 header->alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    if (image.isNull()) return {};
    PixelWriter writer(image, *header);
    const bool complete = header->runLength
                              ? readRunLength(data, header->pixelStart, end, pixels, reader, writer)
                              : readUncompressed(data, header->pixelStart, pixels, reader, writer);
    return complete ? image : QImage();
}
