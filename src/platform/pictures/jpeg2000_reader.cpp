/*
 * Turns an in-memory JPEG 2000 picture, boxed or raw, into an 8-bit QImage through OpenJPEG.
 * readJpeg2000 first has the bytes' own size fields checked by a small box and marker parser, and
 * only then creates a codec. OpenJPEG pulls its input through callbacks that share one
 * MemorySource cursor, reading the header first so that the pixel count can be refused before
 * decoding. The decoded components are then sampled through Plane objects, converted from YCC
 * where needed, and packed into pixels. Failures along the way end in a null image.
 */
#include "platform/pictures/jpeg2000_reader.h"

#include <openjpeg.h>

#include <algorithm>
#include <array>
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

// OpenJPEG sets up state for every tile and component while reading the main header, and turns a
// palette into one full-size plane per palette column while decoding. Both are sized by header
// fields alone, so a few dozen bytes could make it allocate gigabytes; check them first.
bool headerWithinLimits(const QByteArray& bytes) {
    const ByteView view(bytes);
    std::optional<quint64> codestream;
    bool paletteTooWide = false;
    if (startsWith(bytes, kCodestreamStart)) {
        codestream = 0;
    } else {
        // The visitor returns false to stop its walk. The outer walk ends at the first codestream
        // box or as soon as a palette proves too wide; a palette whose column count cannot be read
        // counts as too wide.
        forEachBox(view, 0, view.size(), [&](const Box& box) {
            if (box.type == boxType("jp2h")) {
                forEachBox(view, box.contentStart, box.end, [&](const Box& inner) {
                    if (inner.type != boxType("pclr")) return true;
                    // The column count is a single byte that follows the two-byte entry count.
                    const auto columns = view.bigEndian(inner.contentStart + 2, 1);
                    paletteTooWide = !columns || *columns > kMaxChannels;
                    return !paletteTooWide;
                });
            } else if (box.type == boxType("jp2c")) {
                codestream = box.contentStart;
                return false;
            }
            return !paletteTooWide;
        });
    }
    if (paletteTooWide || !codestream) return false;
    // A codestream box may contain anything, so the two opening markers are checked here before
    // the fixed offsets below are trusted. An unreadable value compares unequal and is refused
    // too.
    if (view.bigEndian(*codestream, 4) != 0xFF4FFF51) return false;

    // The SIZ segment: grid size, grid offset, tile size, tile offset, then the component count.
    const auto field = [&](int index) { return view.bigEndian(*codestream + 8 + 4 * index, 4); };
    const auto width = field(0), height = field(1), tileWidth = field(4), tileHeight = field(5),
               tileX0 = field(6), tileY0 = field(7);
    const auto components = view.bigEndian(*codestream + 40, 2);
    if (!width || !height || !tileWidth || !tileHeight || !tileX0 || !tileY0 || !components)
        return false;
    if (*components < 1 || *components > kMaxChannels) return false;
    // A zero tile size would divide by zero below, and a grid ending at or before the tile offset
    // would make the unsigned subtraction wrap.
    if (*tileWidth == 0 || *tileHeight == 0 || *width <= *tileX0 || *height <= *tileY0)
        return false;
    // Every tile needs at least an SOT and an SOD marker, 14 bytes, so the bytes bound the count.
    const quint64 tiles = ((*width - *tileX0 + *tileWidth - 1) / *tileWidth) *
                          ((*height - *tileY0 + *tileHeight - 1) / *tileHeight);
    return tiles <= (view.size() - *codestream) / 14;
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

// One decoded component, sampled on the image's reference grid and scaled to 8 bits.
class Plane {
  public:
    Plane(const opj_image_comp_t& component, const opj_image_t& image)
        : component_(component), gridX0_(image.x0), gridY0_(image.y0) {
        // With 8 bits the maximum is 255. A signed component is shifted up by half its range, 128
        // here, so -128..127 becomes 0..255.
        maxValue_ = (qint64(1) << component.prec) - 1;
        offset_ = component.sgnd ? qint64(1) << (component.prec - 1) : 0;
    }

    // Must hold before a Plane is built or sampled: zero steps would divide by zero, empty
    // dimensions would leave no valid sample to clamp to, and a precision of 0 would make
    // maxValue_ zero, the divisor in at().
    static bool usable(const opj_image_comp_t& component) {
        return component.data != nullptr && component.w > 0 && component.h > 0 &&
               component.dx > 0 && component.dy > 0 && component.prec >= 1 && component.prec <= 31;
    }

    int at(int x, int y) const {
        const quint32 column = sampleIndex(gridX0_ + x, component_.dx, component_.x0, component_.w);
        const quint32 row = sampleIndex(gridY0_ + y, component_.dy, component_.y0, component_.h);
        const qint64 raw = component_.data[qint64(row) * component_.w + column];
        const qint64 value = std::clamp<qint64>(raw + offset_, 0, maxValue_);
        // Scales with rounding to nearest: a 12-bit value of 2048 gives (2048 * 255 + 2047) / 4095
        // = 128.
        return static_cast<int>((value * 255 + maxValue_ / 2) / maxValue_);
    }

  private:
    // Subsampled components hold one sample per dx x dy block of the grid.
    static quint32 sampleIndex(quint64 grid, quint32 step, quint32 origin, quint32 count) {
        // The clamp covers edges where rounding leaves the samples: grid position 3 with step 2
        // and origin 2 gives 1 - 2 = -1, which becomes 0.
        const qint64 index = qint64(grid / step) - qint64(origin);
        return static_cast<quint32>(std::clamp<qint64>(index, 0, qint64(count) - 1));
    }

    // A reference, so the OpenJPEG image must outlive the plane.
    const opj_image_comp_t& component_;
    quint64 gridX0_;
    quint64 gridY0_;
    qint64 maxValue_ = 1;
    qint64 offset_ = 0;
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
    // Checked again after decoding, since applying a palette can change the number of components
    // from what the header declared.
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
        planes.emplace_back(image.comps[i], image);
    const bool ycc = channels >= 3 && isYcc(image);

    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(result.scanLine(y));
        for (int x = 0; x < width; ++x) {
            QRgb pixel;
            if (channels <= 2) {
                const int gray = planes[0].at(x, y);
                pixel = qRgb(gray, gray, gray);
            } else if (ycc) {
                pixel = syccToRgb(planes[0].at(x, y), planes[1].at(x, y), planes[2].at(x, y));
            } else {
                pixel = qRgb(planes[0].at(x, y), planes[1].at(x, y), planes[2].at(x, y));
            }
            // Opacity is the last channel: index 1 beside gray, index 3 beside colour.
            const int alpha = hasAlpha ? planes[channels - 1].at(x, y) : 255;
            // qRgb sets the top byte to 255, so it is masked off before the real alpha is merged
            // in.
            line[x] = (pixel & RGB_MASK) | (QRgb(alpha) << 24);
        }
    }
    return result;
}

}  // namespace

bool looksLikeJpeg2000(const QByteArray& bytes) {
    return startsWith(bytes, kJp2Signature) || startsWith(bytes, kCodestreamStart);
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
