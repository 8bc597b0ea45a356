/*
 * Turns an image into the bytes of a picture file, held in memory. encodePicture picks the path:
 * Qt's writer fills a buffer, the GIF and TGA encoders append header and pixels byte by byte, and
 * OpenJPEG takes separate colour planes and writes through callbacks into a growing vector. GIF,
 * TGA and JPEG 2000 first convert to 32-bit ARGB, after noting whether the source had alpha. No
 * state is kept between calls, and a failure comes back as an empty array that the caller has to
 * test for.
 */
#include "picture_writers.h"

#include <openjpeg.h>

#include <QBuffer>
#include <QImageWriter>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// The low byte goes first, so 300 (0x012C) becomes 2C 01. Higher bits are dropped, which is why
// the encoders check their sizes against 0xFFFF beforehand.
void appendLittleEndian16(QByteArray& out, int value) {
    out.append(static_cast<char>(value & 0xFF));
    out.append(static_cast<char>((value >> 8) & 0xFF));
}

QByteArray writeWithQt(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly)) return {};
    QImageWriter writer(&buffer, format);
    if (qstrcmp(format, "jpeg") == 0) writer.setQuality(90);
    // A format whose Qt plugin is not installed fails here, so it ends as an empty array too.
    if (!writer.write(image)) return {};
    buffer.close();
    return bytes;
}

// ---- GIF ----------------------------------------------------------------------------------

// A 6x6x6 colour cube fills the first 216 palette entries; the next one stands for transparency.
constexpr int kCubeLevels = 6;
constexpr int kTransparentIndex = kCubeLevels * kCubeLevels * kCubeLevels;

// Rounds to the nearest of six levels, which lie 51 apart: 25 gives 0, 26 gives 1 and 255 gives 5.
int cubeLevel(int channel) { return (channel * (kCubeLevels - 1) + 127) / 255; }

// Packs 9-bit codes into bytes, lowest bit first, as GIF expects. At most 7 bits stay behind
// between calls, so the accumulator holds no more than 16. The codes 256 and 0 write the bytes 00
// and 01 and leave 2 bits waiting.
class LzwBitWriter {
  public:
    void put(int code) {
        accumulator_ |= static_cast<quint32>(code) << bitCount_;
        bitCount_ += kCodeBits;
        while (bitCount_ >= 8) {
            bytes_.append(static_cast<char>(accumulator_ & 0xFF));
            accumulator_ >>= 8;
            bitCount_ -= 8;
        }
    }

    // Writes the bits still waiting, filled up with zeros to a whole byte. It belongs after the
    // last code: a code put later would start on a new byte and no longer join the stream before
    // it.
    QByteArray finish() {
        if (bitCount_ > 0) bytes_.append(static_cast<char>(accumulator_ & 0xFF));
        accumulator_ = 0;
        bitCount_ = 0;
        return bytes_;
    }

    static constexpr int kCodeBits = 9;

  private:
    QByteArray bytes_;
    quint32 accumulator_ = 0;
    int bitCount_ = 0;
};

// Every pixel is sent as a literal code. The decoder still grows its table by one entry per code,
// so a clear code goes out before the table would need 10-bit codes; all codes then stay 9 bits.
QByteArray lzwLiterals(const std::vector<quint8>& indices) {
    constexpr int kClear = 256;
    constexpr int kEnd = 257;
    // After a clear the table starts at 258 and reaches 512 after 254 more codes.
    constexpr int kCodesPerClear = 250;
    LzwBitWriter writer;
    // Starting at the limit makes a clear code the first one sent. Without pixels the stream holds
    // just the end code.
    int sinceClear = kCodesPerClear;
    for (const quint8 index : indices) {
        // The first code after a clear adds no table entry, so 250 codes add 249 and the decoder's
        // next entry is 507, still below 512. For 251 pixels the stream is clear, 250 codes,
        // clear, one code, end.
        if (sinceClear == kCodesPerClear) {
            writer.put(kClear);
            sinceClear = 0;
        }
        writer.put(index);
        ++sinceClear;
    }
    writer.put(kEnd);
    return writer.finish();
}

QByteArray encodeGif(const QImage& source) {
    // The header has 16 bits for each side; a width of 65536 would be stored as 0.
    if (source.width() > 0xFFFF || source.height() > 0xFFFF) return {};
    // Asked of the source, because the converted image has an alpha channel in any case.
    const bool transparent = source.hasAlphaChannel();
    const QImage image = source.convertToFormat(QImage::Format_ARGB32);

    std::vector<quint8> indices;
    indices.reserve(static_cast<size_t>(image.width()) * image.height());
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = line[x];
            // GIF knows no partial transparency: alpha 127 becomes fully transparent, 128 fully
            // opaque.
            if (transparent && qAlpha(pixel) < 128) {
                indices.push_back(kTransparentIndex);
                continue;
            }
            // Red counts 36, green 6 and blue 1, so pure red is 5 * 36 = 180 and white is 215. The
            // palette loop below takes the index apart in the same way, and the two must stay in
            // step.
            indices.push_back(static_cast<quint8>(
                (cubeLevel(qRed(pixel)) * kCubeLevels + cubeLevel(qGreen(pixel))) * kCubeLevels +
                cubeLevel(qBlue(pixel))));
        }
    }

    QByteArray out("GIF89a");
    appendLittleEndian16(out, image.width());
    appendLittleEndian16(out, image.height());
    out.append(char(0xF7));  // global table of 256 entries, 8 bits per primary
    out.append(char(0));     // background index
    out.append(char(0));     // square pixels
    // Index 180 gives the levels 5, 0, 0 and so the colour 255, 0, 0. The entries from 216 on are
    // black; they fill the table up to the 256 entries that the header announces.
    for (int i = 0; i < 256; ++i) {
        const int r = i < kTransparentIndex ? i / (kCubeLevels * kCubeLevels) : 0;
        const int g = i < kTransparentIndex ? (i / kCubeLevels) % kCubeLevels : 0;
        const int b = i < kTransparentIndex ? i % kCubeLevels : 0;
        for (const int level : {r, g, b})
            out.append(static_cast<char>(level * 255 / (kCubeLevels - 1)));
    }
    if (transparent) {
        // This block has to come before the image it applies to. The 1 switches the transparent
        // index on, the two zeros after it are the delay, and the last zero ends the block.
        const char control[] = {'\x21', '\xF9', 4, 1, 0, 0, static_cast<char>(kTransparentIndex),
                                0};
        out.append(control, sizeof control);
    }
    out.append(char(0x2C));
    appendLittleEndian16(out, 0);
    appendLittleEndian16(out, 0);
    appendLittleEndian16(out, image.width());
    appendLittleEndian16(out, image.height());
    out.append(char(0));  // no local table, not interlaced
    out.append(char(8));  // minimum code size
    const QByteArray data = lzwLiterals(indices);
    // One byte holds a block's length, so the data is cut into pieces of at most 255: 600 bytes
    // become 255, 255 and 90.
    for (qsizetype at = 0; at < data.size(); at += 255) {
        const qsizetype length = std::min<qsizetype>(255, data.size() - at);
        out.append(static_cast<char>(length));
        out.append(data.constData() + at, length);
    }
    // A block of length zero ends the pixel data, and 0x3B then ends the file.
    out.append(char(0));
    out.append(char(0x3B));
    return out;
}

// ---- TGA ----------------------------------------------------------------------------------

QByteArray encodeTga(const QImage& source) {
    if (source.width() > 0xFFFF || source.height() > 0xFFFF) return {};
    const bool alpha = source.hasAlphaChannel();
    const QImage image = source.convertToFormat(QImage::Format_ARGB32);

    QByteArray out;
    out.append(char(0));  // no image id
    out.append(char(0));  // no colour map
    out.append(char(2));  // uncompressed true colour
    // The colour map's description, empty here but still part of the fixed 18-byte header.
    out.append(5, char(0));
    appendLittleEndian16(out, 0);
    appendLittleEndian16(out, 0);
    appendLittleEndian16(out, image.width());
    appendLittleEndian16(out, image.height());
    out.append(char(alpha ? 32 : 24));
    // Rows go bottom-up (origin bit clear); the low bits count the alpha bits per pixel.
    out.append(char(alpha ? 8 : 0));
    // The row order has to agree with the origin bit above, or the picture would stand on its
    // head. Pixels are stored as blue, green, red and then alpha, and rows have no padding.
    for (int y = image.height() - 1; y >= 0; --y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            out.append(static_cast<char>(qBlue(line[x])));
            out.append(static_cast<char>(qGreen(line[x])));
            out.append(static_cast<char>(qRed(line[x])));
            if (alpha) out.append(static_cast<char>(qAlpha(line[x])));
        }
    }
    // No extension or developer area, then the signature that marks the newer layout.
    out.append(8, char(0));
    // The length of 17 leaves out the literal's own terminator; the zero byte is appended after
    // it. With the 8 bytes before, the footer has 26.
    out.append("TRUEVISION-XFILE.", 17);
    out.append(char(0));
    return out;
}

// ---- JPEG 2000 ----------------------------------------------------------------------------

struct MemorySink {
    std::vector<unsigned char> bytes;
    // Where the next write lands. A seek can move it back, so that a length in an earlier header
    // can be filled in, while the vector itself does not shrink.
    size_t position = 0;

    void reach(size_t end) {
        if (bytes.size() < end) bytes.resize(end);
    }
};

// The vector has to grow before the copy. After a seek back, the copy overwrites what was there
// and leaves the bytes behind it alone.
OPJ_SIZE_T writeSink(void* buffer, OPJ_SIZE_T count, void* user) {
    auto* sink = static_cast<MemorySink*>(user);
    sink->reach(sink->position + count);
    std::memcpy(sink->bytes.data() + sink->position, buffer, count);
    sink->position += count;
    return count;
}

OPJ_OFF_T skipSink(OPJ_OFF_T count, void* user) {
    auto* sink = static_cast<MemorySink*>(user);
    // A step back may not pass the start: from position 10, -10 is allowed and -11 is refused.
    if (count < 0 && static_cast<size_t>(-count) > sink->position) return -1;
    sink->position += count;
    sink->reach(sink->position);
    return count;
}

// Seeking past the end fills the gap with zeros, so position stays within the vector's size.
OPJ_BOOL seekSink(OPJ_OFF_T offset, void* user) {
    auto* sink = static_cast<MemorySink*>(user);
    if (offset < 0) return OPJ_FALSE;
    sink->position = static_cast<size_t>(offset);
    sink->reach(sink->position);
    return OPJ_TRUE;
}

void ignoreMessage(const char*, void*) {}

// These deleters let the early returns in encodeJpeg2000 release OpenJPEG's objects, each with its
// own destroy function.
struct CodecDeleter {
    void operator()(opj_codec_t* codec) const { opj_destroy_codec(codec); }
};
struct StreamDeleter {
    void operator()(opj_stream_t* stream) const { opj_stream_destroy(stream); }
};
struct ImageDeleter {
    void operator()(opj_image_t* image) const { opj_image_destroy(image); }
};

// Eight-bit red, green and blue components, and alpha when the picture has it.
std::unique_ptr<opj_image_t, ImageDeleter> toComponents(const QImage& source) {
    const OPJ_UINT32 channels = source.hasAlphaChannel() ? 4 : 3;
    const QImage image = source.convertToFormat(QImage::Format_ARGB32);
    const int width = image.width();
    const int height = image.height();

    opj_image_cmptparm_t components[4];
    // The fields not set below stay zero, which means unsigned samples and an origin at the top
    // left corner.
    std::memset(components, 0, sizeof components);
    for (OPJ_UINT32 i = 0; i < channels; ++i) {
        components[i].dx = 1;
        components[i].dy = 1;
        components[i].w = static_cast<OPJ_UINT32>(width);
        components[i].h = static_cast<OPJ_UINT32>(height);
        components[i].prec = 8;
    }
    std::unique_ptr<opj_image_t, ImageDeleter> picture(
        opj_image_create(channels, components, OPJ_CLRSPC_SRGB));
    if (!picture) return {};
    // opj_image_create does not derive the picture's extent from its components, so the far edges
    // are set here. With steps of 1 they equal width and height.
    picture->x1 = static_cast<OPJ_UINT32>(width);
    picture->y1 = static_cast<OPJ_UINT32>(height);
    if (channels == 4) picture->comps[3].alpha = 1;
    for (int y = 0; y < height; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < width; ++x) {
            // The cast comes before the multiplication, so that a large picture does not overflow
            // int. In a picture 10 wide, x 2 in row 1 is sample 12.
            const size_t at = static_cast<size_t>(y) * width + x;
            picture->comps[0].data[at] = qRed(line[x]);
            picture->comps[1].data[at] = qGreen(line[x]);
            picture->comps[2].data[at] = qBlue(line[x]);
            if (channels == 4) picture->comps[3].data[at] = qAlpha(line[x]);
        }
    }
    return picture;
}

QByteArray encodeJpeg2000(const QImage& source) {
    if (source.isNull()) return {};
    const std::unique_ptr<opj_image_t, ImageDeleter> picture = toComponents(source);
    if (!picture) return {};

    opj_cparameters_t parameters;
    opj_set_default_encoder_parameters(&parameters);
    parameters.tcp_numlayers = 1;
    parameters.tcp_rates[0] = 0;  // lossless
    parameters.cp_disto_alloc = 1;
    parameters.tcp_mct = 1;
    // Each resolution level halves the picture; the smallest one must still hold a pixel.
    int resolutions = 1;
    // For 24 x 18 the shorter side shrinks to 9, 4, 2 and 1, which gives 5 resolutions. From 32
    // pixels on the limit of 6 applies, and a side of one pixel leaves 1.
    while (resolutions < 6 && (std::min(source.width(), source.height()) >> resolutions) > 0)
        ++resolutions;
    parameters.numresolution = resolutions;

    std::unique_ptr<opj_codec_t, CodecDeleter> codec(opj_create_compress(OPJ_CODEC_JP2));
    if (!codec) return {};
    opj_set_info_handler(codec.get(), ignoreMessage, nullptr);
    opj_set_warning_handler(codec.get(), ignoreMessage, nullptr);
    opj_set_error_handler(codec.get(), ignoreMessage, nullptr);
    if (!opj_setup_encoder(codec.get(), &parameters, picture.get())) return {};

    // The stream keeps a pointer to the sink, so the sink is declared first and is destroyed last.
    MemorySink sink;
    std::unique_ptr<opj_stream_t, StreamDeleter> stream(
        opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_FALSE));
    if (!stream) return {};
    opj_stream_set_write_function(stream.get(), writeSink);
    opj_stream_set_skip_function(stream.get(), skipSink);
    opj_stream_set_seek_function(stream.get(), seekSink);
    opj_stream_set_user_data(stream.get(), &sink, nullptr);

    // The three steps must run in this order, and the first that fails stops the rest. What the
    // sink has received by then is thrown away.
    if (!opj_start_compress(codec.get(), picture.get(), stream.get()) ||
        !opj_encode(codec.get(), stream.get()) || !opj_end_compress(codec.get(), stream.get()))
        return {};
    stream.reset();  // flushes what the stream still buffers
    return QByteArray(reinterpret_cast<const char*>(sink.bytes.data()),
                      static_cast<qsizetype>(sink.bytes.size()));
}

}  // namespace

QByteArray encodePicture(const QImage& image, PictureFormat format) {
    // encodeGif and encodeTga make no such test themselves: they would write a header with a size
    // of 0 x 0.
    if (image.isNull()) return {};
    switch (format) {
        case PictureFormat::Png:
            return writeWithQt(image, "png");
        case PictureFormat::Jpeg:
            return writeWithQt(image, "jpeg");
        case PictureFormat::Bmp:
            return writeWithQt(image, "bmp");
        case PictureFormat::Ico:
            return writeWithQt(image, "ico");
        case PictureFormat::Tiff:
            return writeWithQt(image, "tiff");
        case PictureFormat::Gif:
            return encodeGif(image);
        case PictureFormat::Tga:
            return encodeTga(image);
        case PictureFormat::Jpeg2000:
            return encodeJpeg2000(image);
    }
    return {};
}
