#include "platform/pictures/jpeg2000_reader.h"

#include <openjpeg.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

namespace {

constexpr std::array<unsigned char, 12> kJp2Signature = {0x00, 0x00, 0x00, 0x0C, 0x6A, 0x50,
                                                         0x20, 0x20, 0x0D, 0x0A, 0x87, 0x0A};
constexpr std::array<unsigned char, 4> kCodestreamStart = {0xFF, 0x4F, 0xFF, 0x51};

// We show gray, gray+alpha, colour and colour+alpha; anything wider is refused.
constexpr quint32 kMaxChannels = 4;

template <size_t N>
bool startsWith(const QByteArray& bytes, const std::array<unsigned char, N>& prefix) {
    // The length test must come first, because memcmp would otherwise read past a buffer shorter
    // than the prefix.
    return static_cast<size_t>(bytes.size()) >= N &&
           std::memcmp(bytes.constData(), prefix.data(), N) == 0;
}

// Bounds-checked reader over the caller's bytes. It keeps only a pointer and a size, so the
// QByteArray must outlive it and stay unmodified.
class ByteView {
  public:
    explicit ByteView(const QByteArray& bytes)
        : data_(reinterpret_cast<const unsigned char*>(bytes.constData())),
          size_(static_cast<quint64>(bytes.size())) {}

    quint64 size() const { return size_; }

    std::optional<quint64> bigEndian(quint64 offset, int width) const {
        // Testing the offset first keeps size_ - offset from wrapping, and subtracting instead of
        // adding avoids overflow when a box supplies a huge offset. With 10 bytes, offset 8 and
        // width 4, 4 > 2 gives nullopt.
        if (offset > size_ || static_cast<quint64>(width) > size_ - offset) return std::nullopt;
        quint64 value = 0;
        for (int i = 0; i < width; ++i)
            value = (value << 8) | data_[offset + i];
        return value;
    }

  private:
    const unsigned char* data_;
    quint64 size_;
};

// Packs a four-letter name into the number bigEndian yields for the same bytes, so "jp2h" becomes
// 0x6A703268. The array of 5 is four letters plus the terminating zero, and quint8 prevents sign
// extension.
constexpr quint32 boxType(const char (&name)[5]) {
    return (quint32(quint8(name[0])) << 24) | (quint32(quint8(name[1])) << 16) |
           (quint32(quint8(name[2])) << 8) | quint32(quint8(name[3]));
}

struct Box {
    quint32 type;
    // Both offsets count from the start of the buffer, not from the enclosing box, so a nested
    // walk can use them unchanged.
    quint64 contentStart;
    quint64 end;  // clipped to the buffer
};

// Walks the boxes in [begin, end); stops at the first one that cannot be framed.
template <typename Visit>
void forEachBox(const ByteView& view, quint64 begin, quint64 end, Visit visit) {
    // Every box is at least 8 bytes long, so each step moves forward.
    for (quint64 position = begin; position < end;) {
        const auto length = view.bigEndian(position, 4);
        const auto type = view.bigEndian(position + 4, 4);
        if (!length || !type) return;
        quint64 header = 8;
        quint64 boxLength = *length;
        // A length of 1 means the real length follows as 8 more bytes, making the header 16 bytes;
        // a length of 0 means the box runs to the end of the range.
        if (boxLength == 1) {
            const auto extended = view.bigEndian(position + 8, 8);
            if (!extended) return;
            header = 16;
            boxLength = *extended;
        } else if (boxLength == 0) {
            boxLength = end - position;
        }
        if (boxLength < header) return;
        // Comparing with the remaining room avoids overflowing position + boxLength. A box
        // claiming 500 bytes with 100 left is clipped to those 100 and still visited, so truncated
        // files get this far.
        const quint64 boxEnd = boxLength > end - position ? end : position + boxLength;
        if (!visit(Box{static_cast<quint32>(*type), position + header, boxEnd})) return;
        position = boxEnd;
    }
}

struct Codestream {
    quint64 start = 0;
    quint64 paletteColumns = 0;  // a JP2 palette turns one plane into this many
};

// Where the codestream starts; none when the boxes before it cannot be read or a palette is wider
// than the channels we show.
std::optional<Codestream> findCodestream(const QByteArray& bytes) {
    const ByteView view(bytes);
    if (startsWith(bytes, kCodestreamStart)) return Codestream{};
    std::optional<Codestream> found;
    Codestream codestream;
    bool paletteTooWide = false;
    forEachBox(view, 0, view.size(), [&](const Box& box) {
        if (box.type == boxType("jp2h")) {
            forEachBox(view, box.contentStart, box.end, [&](const Box& inner) {
                if (inner.type != boxType("pclr")) return true;
                const auto columns = view.bigEndian(inner.contentStart + 2, 1);
                paletteTooWide = !columns || *columns > kMaxChannels;
                if (columns) codestream.paletteColumns = *columns;
                return !paletteTooWide;
            });
        } else if (box.type == boxType("jp2c")) {
            codestream.start = box.contentStart;
            found = codestream;
            return false;
        }
        return !paletteTooWide;
    });
    if (paletteTooWide) return std::nullopt;
    return found;
}

// The SIZ segment: grid size, grid offset, tile size, tile offset, the component count, then for
// each component its depth and subsampling.
struct SizeSegment {
    quint64 width, height, x0, y0, tileWidth, tileHeight, tileX0, tileY0, components;
    double samples;  // over all components, subsampled (no integer holds them all for any header)
    std::vector<std::pair<quint64, quint64>> subsampling;  // of each component we show
};

std::optional<SizeSegment> readSizeSegment(const QByteArray& bytes, quint64 codestream) {
    const ByteView view(bytes);
    if (view.bigEndian(codestream, 4) != 0xFF4FFF51) return std::nullopt;
    const auto field = [&](int index) { return view.bigEndian(codestream + 8 + 4 * index, 4); };
    const auto width = field(0), height = field(1), x0 = field(2), y0 = field(3),
               tileWidth = field(4), tileHeight = field(5), tileX0 = field(6), tileY0 = field(7);
    const auto components = view.bigEndian(codestream + 40, 2);
    if (!width || !height || !x0 || !y0 || !tileWidth || !tileHeight || !tileX0 || !tileY0 ||
        !components)
        return std::nullopt;
    if (*width <= *x0 || *height <= *y0) return std::nullopt;
    SizeSegment segment{*width,  *height, *x0,         *y0, *tileWidth, *tileHeight,
                        *tileX0, *tileY0, *components, 0.0, {}};
    for (quint64 i = 0; i < segment.components; ++i) {
        const auto dx = view.bigEndian(codestream + 42 + 3 * i + 1, 1);
        const auto dy = view.bigEndian(codestream + 42 + 3 * i + 2, 1);
        if (!dx || !dy || *dx == 0 || *dy == 0) return std::nullopt;
        const quint64 columns = (segment.width + *dx - 1) / *dx - (segment.x0 + *dx - 1) / *dx;
        const quint64 rows = (segment.height + *dy - 1) / *dy - (segment.y0 + *dy - 1) / *dy;
        segment.samples += static_cast<double>(columns) * static_cast<double>(rows);
        if (i < kMaxChannels) segment.subsampling.emplace_back(*dx, *dy);
    }
    return segment;
}

// The smallest code-block the coding styles allow (their precincts can make blocks smaller still),
// and the most wavelet levels, over the main header and every tile-part header: OpenJPEG keeps a
// few hundred bytes for each code-block of the picture.
struct CodingStyles {
    quint64 narrowestBlock = quint64{1} << 10;
    quint64 lowestBlock = quint64{1} << 10;
    quint64 mostLevels = 0;
};

// Reads the coding style of a COD or COC segment from its SPcod/SPcoc parameters.
void readCodingStyle(const ByteView& view, quint64 parameters, bool precincts,
                     CodingStyles& styles) {
    const auto levels = view.bigEndian(parameters, 1);
    const auto xcb = view.bigEndian(parameters + 1, 1);
    const auto ycb = view.bigEndian(parameters + 2, 1);
    if (!levels || !xcb || !ycb) return;
    styles.mostLevels = std::max(styles.mostLevels, *levels);
    const quint64 blockWidth = quint64{1} << std::min<quint64>(*xcb + 2, 16);
    const quint64 blockHeight = quint64{1} << std::min<quint64>(*ycb + 2, 16);
    for (quint64 r = 0; r <= std::min<quint64>(*levels, 32); ++r) {
        quint64 width = blockWidth, height = blockHeight;
        if (precincts) {
            const auto sizes = view.bigEndian(parameters + 5 + r, 1);
            if (!sizes) break;
            // Below the lowest resolution a precinct is split between the bands.
            const quint64 shift = r == 0 ? 0 : 1;
            const quint64 px = *sizes & 0x0F, py = *sizes >> 4;
            width = std::min(width, quint64{1} << (px > shift ? px - shift : 0));
            height = std::min(height, quint64{1} << (py > shift ? py - shift : 0));
        }
        styles.narrowestBlock = std::min(styles.narrowestBlock, width);
        styles.lowestBlock = std::min(styles.lowestBlock, height);
    }
}

// Walks the marker segments from `at` to the next SOD (a tile-part's data) or SOT (the first
// tile-part), reading each COD and COC; gives where it stopped.
quint64 readHeaderSegments(const ByteView& view, quint64 at, quint64 components,
                           CodingStyles& styles) {
    while (true) {
        const auto marker = view.bigEndian(at, 2);
        if (!marker || *marker == 0xFF93 || *marker == 0xFF90 || *marker == 0xFFD9) return at;
        const auto length = view.bigEndian(at + 2, 2);
        if (!length || *length < 2) return view.size();
        if (*marker == 0xFF52) {
            const auto scod = view.bigEndian(at + 4, 1);
            if (scod) readCodingStyle(view, at + 9, (*scod & 1) != 0, styles);
        } else if (*marker == 0xFF53) {
            const quint64 index = components < 257 ? 1 : 2;
            const auto scoc = view.bigEndian(at + 4 + index, 1);
            if (scoc) readCodingStyle(view, at + 5 + index, (*scoc & 1) != 0, styles);
        }
        at += 2 + *length;
    }
}

CodingStyles readCodingStyles(const QByteArray& bytes, quint64 codestream, quint64 components) {
    const ByteView view(bytes);
    CodingStyles styles;
    quint64 at = readHeaderSegments(view, codestream + 2, components, styles);
    // Each tile-part: SOT (its length Psot counts from the SOT), its own header, its data.
    while (view.bigEndian(at, 2) == 0xFF90) {
        const auto partLength = view.bigEndian(at + 6, 4);
        readHeaderSegments(view, at + 12, components, styles);
        if (!partLength || *partLength < 12) break;
        at += *partLength;
    }
    return styles;
}

// The code-blocks of one component of one tile: each resolution's bands cut into blocks, the
// last of a row or column clipped (a narrow or a low picture has many of those).
double codeBlocksOfTile(double width, double height, const CodingStyles& styles) {
    const quint64 levels = std::min<quint64>(styles.mostLevels, 32);
    const double blockWidth = double(styles.narrowestBlock);
    const double blockHeight = double(styles.lowestBlock);
    double blocks = 0;
    for (quint64 r = 0; r <= levels; ++r) {
        const double scale = std::ldexp(1.0, static_cast<int>(levels - r));
        double bandWidth = std::ceil(width / scale);
        double bandHeight = std::ceil(height / scale);
        double bands = 1;
        if (r > 0) {
            bandWidth = std::ceil(bandWidth / 2);
            bandHeight = std::ceil(bandHeight / 2);
            bands = 3;
        }
        blocks += bands * std::ceil(bandWidth / blockWidth) * std::ceil(bandHeight / blockHeight);
    }
    return blocks;
}

// OpenJPEG sets up state for every tile and component while reading the main header, and turns a
// palette into one full-size plane per palette column while decoding. Both are sized by header
// fields alone, so a few dozen bytes could make it allocate gigabytes; check them first.
bool headerWithinLimits(const QByteArray& bytes) {
    const std::optional<Codestream> codestream = findCodestream(bytes);
    if (!codestream) return false;
    const std::optional<SizeSegment> siz = readSizeSegment(bytes, codestream->start);
    if (!siz) return false;
    if (siz->components < 1 || siz->components > kMaxChannels) return false;
    if (siz->tileWidth == 0 || siz->tileHeight == 0 || siz->width <= siz->tileX0 ||
        siz->height <= siz->tileY0)
        return false;
    // Every tile needs at least an SOT and an SOD marker, 14 bytes, so the bytes bound the count.
    const quint64 tiles = ((siz->width - siz->tileX0 + siz->tileWidth - 1) / siz->tileWidth) *
                          ((siz->height - siz->tileY0 + siz->tileHeight - 1) / siz->tileHeight);
    return tiles <= (static_cast<quint64>(bytes.size()) - codestream->start) / 14;
}

// Cursor over the caller's bytes, shared by the three stream callbacks, which keep position
// between 0 and size.
struct MemorySource {
    const unsigned char* data;
    OPJ_SIZE_T size;
    OPJ_SIZE_T position;
};

OPJ_SIZE_T readSource(void* buffer, OPJ_SIZE_T count, void* user) {
    auto* source = static_cast<MemorySource*>(user);
    // OpenJPEG recognises the end of the data by this value, not by a count of 0.
    if (source->position >= source->size) return static_cast<OPJ_SIZE_T>(-1);
    const OPJ_SIZE_T n = std::min(count, source->size - source->position);
    std::memcpy(buffer, source->data + source->position, n);
    source->position += n;
    return n;
}

OPJ_OFF_T skipSource(OPJ_OFF_T count, void* user) {
    auto* source = static_cast<MemorySource*>(user);
    if (count < 0) {
        // Negating the most negative offset would overflow; any backward skip that far hits 0.
        const OPJ_SIZE_T wanted = count == std::numeric_limits<OPJ_OFF_T>::min()
                                      ? source->position
                                      : static_cast<OPJ_SIZE_T>(-count);
        // A backward skip stops at the start and reports the distance really moved: from position
        // 10, a skip of -25 lands on 0 and returns -10.
        const OPJ_SIZE_T back = std::min(wanted, source->position);
        source->position -= back;
        return -static_cast<OPJ_OFF_T>(back);
    }
    // OpenJPEG loops until the whole skip is done, so a short skip must not report 0 bytes.
    if (source->position >= source->size) return -1;
    const OPJ_SIZE_T n = std::min(static_cast<OPJ_SIZE_T>(count), source->size - source->position);
    source->position += n;
    return static_cast<OPJ_OFF_T>(n);
}

OPJ_BOOL seekSource(OPJ_OFF_T offset, void* user) {
    auto* source = static_cast<MemorySource*>(user);
    // An offset equal to the size is allowed; the next read then reports the end.
    if (offset < 0 || static_cast<OPJ_SIZE_T>(offset) > source->size) return OPJ_FALSE;
    source->position = static_cast<OPJ_SIZE_T>(offset);
    return OPJ_TRUE;
}

void ignoreMessage(const char*, void*) {}

struct CodecDeleter {
    void operator()(opj_codec_t* codec) const { opj_destroy_codec(codec); }
};
struct StreamDeleter {
    void operator()(opj_stream_t* stream) const { opj_stream_destroy(stream); }
};
struct ImageDeleter {
    void operator()(opj_image_t* image) const { opj_image_destroy(image); }
};
using CodecPtr = std::unique_ptr<opj_codec_t, CodecDeleter>;
using StreamPtr = std::unique_ptr<opj_stream_t, StreamDeleter>;
using ImagePtr = std::unique_ptr<opj_image_t, ImageDeleter>;

// One decoded component, sampled on the image's reference grid and scaled to 8 bits. The sample
// positions of a column and the scale of a value are worked out once, not for every pixel: a
// large picture has tens of millions of them.
class Plane {
  public:
    Plane(const opj_image_comp_t& component, const opj_image_t& image, int width)
        : component_(component), gridY0_(image.y0) {
        maxValue_ = (qint64(1) << component.prec) - 1;
        offset_ = component.sgnd ? qint64(1) << (component.prec - 1) : 0;
        columns_.resize(static_cast<std::size_t>(width));
        for (int x = 0; x < width; ++x)
            columns_[static_cast<std::size_t>(x)] =
                sampleIndex(image.x0 + quint64(x), component.dx, component.x0, component.w);
        if (component.prec <= kTabledPrecision) {
            scaled_.resize(static_cast<std::size_t>(maxValue_) + 1);
            for (qint64 v = 0; v <= maxValue_; ++v)
                scaled_[static_cast<std::size_t>(v)] = static_cast<quint8>(scale(v));
        }
    }

    // Must hold before a Plane is built or sampled: zero steps would divide by zero, empty
    // dimensions would leave no valid sample to clamp to, and a precision of 0 would make
    // maxValue_ zero, the divisor in at().
    static bool usable(const opj_image_comp_t& component) {
        return component.data != nullptr && component.w > 0 && component.h > 0 &&
               component.dx > 0 && component.dy > 0 && component.prec >= 1 && component.prec <= 31;
    }

    // The samples of the picture's row y, to be read with at().
    const OPJ_INT32* row(int y) const {
        const quint32 index =
            sampleIndex(gridY0_ + quint64(y), component_.dy, component_.y0, component_.h);
        return component_.data + qint64(index) * component_.w;
    }

    int at(const OPJ_INT32* row, int x) const {
        const qint64 value =
            std::clamp<qint64>(row[columns_[static_cast<std::size_t>(x)]] + offset_, 0, maxValue_);
        return scaled_.empty() ? scale(value) : scaled_[static_cast<std::size_t>(value)];
    }

  private:
    // Values up to this many bits are scaled through a table.
    static constexpr OPJ_UINT32 kTabledPrecision = 16;

    int scale(qint64 value) const {
        return static_cast<int>((value * 255 + maxValue_ / 2) / maxValue_);
    }

    // Subsampled components hold one sample per dx x dy block of the grid.
    static quint32 sampleIndex(quint64 grid, quint32 step, quint32 origin, quint32 count) {
        // The clamp covers edges where rounding leaves the samples: grid position 3 with step 2
        // and origin 2 gives 1 - 2 = -1, which becomes 0.
        const qint64 index = qint64(grid / step) - qint64(origin);
        return static_cast<quint32>(std::clamp<qint64>(index, 0, qint64(count) - 1));
    }

    const opj_image_comp_t& component_;
    quint64 gridY0_;
    qint64 maxValue_ = 1;
    qint64 offset_ = 0;
    std::vector<quint32> columns_;
    std::vector<quint8> scaled_;
};

// Chroma is centred on 128, which means no colour. Strong chroma can leave the range, hence the
// clamp: y 128, cb 128, cr 255 gives a red of about 306, stored as 255.
QRgb syccToRgb(int y, int cb, int cr) {
    const double u = cb - 128.0;
    const double v = cr - 128.0;
    const auto channel = [](double value) {
        return std::clamp(static_cast<int>(value + 0.5), 0, 255);
    };
    return qRgb(channel(y + 1.402 * v), channel(y - 0.344136 * u - 0.714136 * v),
                channel(y + 1.772 * u));
}

bool isYcc(const opj_image_t& image) {
    if (image.color_space == OPJ_CLRSPC_SYCC || image.color_space == OPJ_CLRSPC_EYCC) return true;
    // Raw codestreams carry no colour space; subsampled chroma only makes sense for YCC.
    if (image.color_space != OPJ_CLRSPC_UNSPECIFIED && image.color_space != OPJ_CLRSPC_UNKNOWN)
        return false;
    // Reads three components, so callers must check the count first, as toQImage does.
    const opj_image_comp_t* c = image.comps;
    return c[0].dx == 1 && c[0].dy == 1 &&
           (c[1].dx != 1 || c[1].dy != 1 || c[2].dx != 1 || c[2].dy != 1);
}

QImage toQImage(const opj_image_t& image) {
    const quint32 channels = image.numcomps;
    if (channels < 1 || channels > kMaxChannels || image.comps == nullptr) return {};
    if (image.x1 <= image.x0 || image.y1 <= image.y0) return {};
    for (quint32 i = 0; i < channels; ++i)
        if (!Plane::usable(image.comps[i])) return {};
    const int width = static_cast<int>(image.x1 - image.x0);
    const int height = static_cast<int>(image.y1 - image.y0);

    const bool hasAlpha = channels == 2 || channels == 4;
    QImage result(width, height, hasAlpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    if (result.isNull()) return {};

    std::vector<Plane> planes;
    planes.reserve(channels);
    for (quint32 i = 0; i < channels; ++i)
        planes.emplace_back(image.comps[i], image, width);
    const bool ycc = channels >= 3 && isYcc(image);

    // Once for all lines: asking the image for each line checks for sharing each time.
    uchar* const bits = result.bits();
    const qsizetype bytesPerLine = result.bytesPerLine();
    std::array<const OPJ_INT32*, kMaxChannels> rows{};
    for (int y = 0; y < height; ++y) {
        bool sameSamples = y > 0;
        for (quint32 i = 0; i < channels; ++i) {
            const OPJ_INT32* row = planes[i].row(y);
            sameSamples = sameSamples && row == rows[i];
            rows[i] = row;
        }
        auto* line = reinterpret_cast<QRgb*>(bits + bytesPerLine * y);
        // Components sampled coarser than the grid give the same line several times over.
        if (sameSamples) {
            std::memcpy(line, bits + bytesPerLine * (y - 1), sizeof(QRgb) * std::size_t(width));
            continue;
        }
        for (int x = 0; x < width; ++x) {
            QRgb pixel;
            if (channels <= 2) {
                const int gray = planes[0].at(rows[0], x);
                pixel = qRgb(gray, gray, gray);
            } else if (ycc) {
                pixel = syccToRgb(planes[0].at(rows[0], x), planes[1].at(rows[1], x),
                                  planes[2].at(rows[2], x));
            } else {
                pixel = qRgb(planes[0].at(rows[0], x), planes[1].at(rows[1], x),
                             planes[2].at(rows[2], x));
            }
            const int alpha = hasAlpha ? planes[channels - 1].at(rows[channels - 1], x) : 255;
            line[x] = (pixel & RGB_MASK) | (QRgb(alpha) << 24);
        }
    }
    return result;
}

}  // namespace

bool looksLikeJpeg2000(const QByteArray& bytes) {
    return startsWith(bytes, kJp2Signature) || startsWith(bytes, kCodestreamStart);
}

std::optional<Jpeg2000Demand> jpeg2000Demand(const QByteArray& bytes) {
    if (!looksLikeJpeg2000(bytes)) return std::nullopt;
    const std::optional<Codestream> codestream = findCodestream(bytes);
    if (!codestream) return std::nullopt;
    const std::optional<SizeSegment> siz = readSizeSegment(bytes, codestream->start);
    // OpenJPEG refuses a header without tiles or with the tiles beside the picture; so does this.
    if (!siz || siz->components > kMaxChannels || siz->tileWidth == 0 || siz->tileHeight == 0 ||
        siz->tileX0 >= siz->width || siz->tileY0 >= siz->height ||
        siz->width - siz->x0 > quint64(std::numeric_limits<int>::max()) ||
        siz->height - siz->y0 > quint64(std::numeric_limits<int>::max()))
        return std::nullopt;
    const double width = static_cast<double>(siz->width - siz->x0);
    const double height = static_cast<double>(siz->height - siz->y0);
    const double pixels = width * height;
    const double tileColumns =
        std::ceil(static_cast<double>(siz->width - siz->tileX0) / double(siz->tileWidth));
    const double tileRows =
        std::ceil(static_cast<double>(siz->height - siz->tileY0) / double(siz->tileHeight));
    const double tiles = tileColumns * tileRows;
    const CodingStyles styles = readCodingStyles(bytes, codestream->start, siz->components);
    // Every tile counted as a whole one: the edge tiles can only have fewer.
    const double tileWidth = std::min(double(siz->tileWidth), width);
    const double tileHeight = std::min(double(siz->tileHeight), height);
    double codeBlocks = 0;
    for (const auto& [dx, dy] : siz->subsampling)
        codeBlocks += tiles * codeBlocksOfTile(std::ceil(tileWidth / double(dx)),
                                               std::ceil(tileHeight / double(dy)), styles);
    // With several tiles, each is decoded in a buffer of its own before it goes into the picture.
    const double largestTile = tiles > 1
                                   ? siz->samples * std::min(1.0, double(siz->tileWidth) / width) *
                                         std::min(1.0, double(siz->tileHeight) / height)
                                   : 0.0;
    // OpenJPEG holds 32 bits a sample, a palette's columns as planes of their own, and a few
    // hundred bytes a code-block; the image takes 32 bits a pixel.
    constexpr double kCodeBlockBytes = 512;
    const double bytesNeeded = 4 * (siz->samples + largestTile +
                                    static_cast<double>(codestream->paletteColumns + 1) * pixels) +
                               kCodeBlockBytes * codeBlocks;
    // No header may turn the sum into something a number cannot hold.
    constexpr double kMost = static_cast<double>(std::numeric_limits<qint64>::max() / 2);
    return Jpeg2000Demand{
        QSize(static_cast<int>(siz->width - siz->x0), static_cast<int>(siz->height - siz->y0)),
        static_cast<qint64>(bytesNeeded < kMost ? bytesNeeded : kMost)};
}

QImage readJpeg2000(const QByteArray& bytes, qint64 maxPixels) {
    if (!looksLikeJpeg2000(bytes) || !headerWithinLimits(bytes)) return {};

    const bool jp2 = startsWith(bytes, kJp2Signature);
    CodecPtr codec(opj_create_decompress(jp2 ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K));
    if (!codec) return {};
    opj_set_info_handler(codec.get(), ignoreMessage, nullptr);
    opj_set_warning_handler(codec.get(), ignoreMessage, nullptr);
    opj_set_error_handler(codec.get(), ignoreMessage, nullptr);
    opj_dparameters_t parameters;
    opj_set_default_decoder_parameters(&parameters);
    if (!opj_setup_decoder(codec.get(), &parameters)) return {};

    // Declared before the stream so that it is destroyed after it, as the stream holds a pointer
    // to it.
    MemorySource source{reinterpret_cast<const unsigned char*>(bytes.constData()),
                        static_cast<OPJ_SIZE_T>(bytes.size()), 0};
    // The stream buffers this much at a time; small pictures need no megabyte buffer.
    const OPJ_SIZE_T chunk = std::clamp<OPJ_SIZE_T>(source.size, 4096, OPJ_J2K_STREAM_CHUNK_SIZE);
    StreamPtr stream(opj_stream_create(chunk, OPJ_TRUE));
    if (!stream) return {};
    opj_stream_set_read_function(stream.get(), readSource);
    opj_stream_set_skip_function(stream.get(), skipSource);
    opj_stream_set_seek_function(stream.get(), seekSource);
    // No free function is given, because the source lives on this stack frame.
    opj_stream_set_user_data(stream.get(), &source, nullptr);
    opj_stream_set_user_data_length(stream.get(), source.size);

    opj_image_t* header = nullptr;
    const bool headerRead = opj_read_header(stream.get(), codec.get(), &header);
    // Takes ownership before the result is tested, so an image left by a failed header read is
    // still released.
    ImagePtr image(header);
    if (!headerRead || !image) return {};
    if (image->x1 <= image->x0 || image->y1 <= image->y0) return {};
    const qint64 pixels = qint64(image->x1 - image->x0) * qint64(image->y1 - image->y0);
    if (pixels > maxPixels || image->numcomps < 1 || image->numcomps > kMaxChannels) return {};

    if (!opj_decode(codec.get(), stream.get(), image.get())) return {};
    // A failure while finishing also discards the picture, even though opj_decode succeeded.
    if (!opj_end_decompress(codec.get(), stream.get())) return {};
    return toQImage(*image);
}
