#include <gtest/gtest.h>
#include <openjpeg.h>

#include <QFile>
#include <QTemporaryDir>

#include <cstring>
#include <functional>
#include <optional>
#include <vector>

#include "platform/pictures/jpeg2000_reader.h"
#include "platform/pictures/picture_byte_surgery.h"
#include "platform/pictures/picture_decoder.h"
#include "platform/pictures/picture_test_formats.h"

namespace {

// ---- JPEG 2000 component layouts ------------------------------------------------------------

struct ComponentLayout {
    // dx and dy are the steps between samples on the reference grid: 2 means one sample for two
    // grid positions. prec is the number of bits in a sample.
    quint32 dx, dy, prec;
    bool sgnd;
    // Called with x and y counted from 0 at the component's first sample, even if the area starts
    // off the origin.
    std::function<int(int x, int y)> sample;  // in the component's own sample grid
};

struct Area {
    quint32 x0, y0, width, height;  // on the reference grid
};

struct LayoutCase {
    const char* name;
    OPJ_CODEC_FORMAT codec;
    OPJ_COLOR_SPACE space;
    Area area;
    std::vector<ComponentLayout> components;
    // Counted from 0 at the top left of the decoded image, not in reference grid positions. It may
    // stay empty if the layout is only encoded, as palettedJp2 does; the layout test calls it for
    // each pixel.
    std::function<QRgb(int x, int y)> expected;  // ARGB, in output pixels
    // Largest difference allowed in a channel. The default 0 demands exact values; layouts that
    // scale from 12 or 16 bits or convert from YCC need room for rounding.
    int tolerance = 0;
};

// Keeps OpenJPEG's messages out of the test output; encodeLayout learns of a failure from the
// return values instead.
void ignoreMessage(const char*, void*) {}

// Layouts our own writer never produces, encoded losslessly through a temporary file.
QByteArray encodeLayout(const LayoutCase& layout) {
    // Division rounded up, for b above zero: 7 / 2 gives 4.
    const auto ceilDiv = [](quint32 a, quint32 b) { return (a + b - 1) / b; };
    const Area& area = layout.area;
    std::vector<opj_image_cmptparm_t> parameters(layout.components.size());
    for (size_t i = 0; i < parameters.size(); ++i) {
        const ComponentLayout& component = layout.components[i];
        opj_image_cmptparm_t& p = parameters[i];
        std::memset(&p, 0, sizeof p);
        p.dx = component.dx;
        p.dy = component.dy;
        // Both edges of the area are rounded up and then subtracted; rounding the width itself
        // would be wrong off the origin. With x0 = 3, width 7 and step 2 the edges are 2 and 5, so
        // the plane is 3 samples wide, not 4.
        p.x0 = ceilDiv(area.x0, component.dx);
        p.y0 = ceilDiv(area.y0, component.dy);
        p.w = ceilDiv(area.x0 + area.width, component.dx) - p.x0;
        p.h = ceilDiv(area.y0 + area.height, component.dy) - p.y0;
        p.prec = component.prec;
        p.sgnd = component.sgnd;
    }
    opj_image_t* image =
        opj_image_create(OPJ_UINT32(parameters.size()), parameters.data(), layout.space);
    if (image == nullptr) return {};
    // The component parameters do not set the area of the image as a whole, so it is filled in
    // here. x1 and y1 lie just past the last column and row.
    image->x0 = area.x0;
    image->y0 = area.y0;
    image->x1 = area.x0 + area.width;
    image->y1 = area.y0 + area.height;
    for (size_t i = 0; i < parameters.size(); ++i)
        for (quint32 y = 0; y < parameters[i].h; ++y)
            for (quint32 x = 0; x < parameters[i].w; ++x)
                image->comps[i].data[y * parameters[i].w + x] =
                    layout.components[i].sample(int(x), int(y));

    opj_cparameters_t settings;
    opj_set_default_encoder_parameters(&settings);
    // One quality layer with rate 0 asks for no loss, so the expected pixels can be worked out
    // from the samples.
    settings.tcp_numlayers = 1;
    settings.tcp_rates[0] = 0;
    settings.cp_disto_alloc = 1;
    // Two resolutions mean a single wavelet split. The smallest planes encoded here measure just 3
    // by 2 samples.
    settings.numresolution = 2;

    // Deletes the directory when the function returns. The QFile below is declared later and so
    // closes before that.
    QTemporaryDir dir;
    const QString path = dir.filePath("layout");
    opj_codec_t* codec = opj_create_compress(layout.codec);
    opj_set_error_handler(codec, ignoreMessage, nullptr);
    opj_set_warning_handler(codec, ignoreMessage, nullptr);
    opj_stream_t* stream = opj_stream_create_default_file_stream(path.toLocal8Bit(), OPJ_FALSE);
    // The chain stops at the first step that fails, and the three objects are released either way.
    const bool written = opj_setup_encoder(codec, &settings, image) &&
                         opj_start_compress(codec, image, stream) && opj_encode(codec, stream) &&
                         opj_end_compress(codec, stream);
    // Destroying the stream closes the file, so this must come before the file is read back.
    opj_stream_destroy(stream);
    opj_destroy_codec(codec);
    opj_image_destroy(image);
    // An empty array stands for any failure; the layout test asserts on it before decoding.
    if (!written) return {};
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QRgb gray(int v, int alpha = 255) { return qRgba(v, v, v, alpha); }

ComponentLayout full(quint32 prec, std::function<int(int, int)> sample) {
    return {1, 1, prec, false, std::move(sample)};
}
ComponentLayout signedFull(quint32 prec, std::function<int(int, int)> sample) {
    return {1, 1, prec, true, std::move(sample)};
}
// The lambda copies the value, because it is called long after this function has returned.
ComponentLayout constant(quint32 step, int value) {
    return {step, step, 8, false, [=](int, int) { return value; }};
}

// Y, Cb, Cr of pure red in the full-range encoding JPEG uses.
constexpr int kRedY = 76, kRedCb = 85, kRedCr = 255;

// The formulas follow from the samples. Four bits stretch by 255 / 15 = 17, so 15 becomes 255.
// Signed samples move up by 128, so -128 becomes 0. In 16 bits, 16448 / 257 gives 64. Red from YCC
// is 76 + 1.402 * (255 - 128), about 254, which is why those cases allow a tolerance. In the
// subsampled gray a sample fills a block of 2 by 2 pixels: pixel (5, 3) shows sample (2, 1), which
// is 161.
const LayoutCase kLayouts[] = {
    {.name = "Gray8",
     .codec = OPJ_CODEC_JP2,
     .space = OPJ_CLRSPC_GRAY,
     .area = {0, 0, 9, 4},
     .components = {full(8, [](int x, int y) { return x * 30 + y; })},
     .expected = [](int x, int y) { return gray(x * 30 + y); }},
    {.name = "Gray4BitStretchesToFullRange",
     .codec = OPJ_CODEC_J2K,
     .space = OPJ_CLRSPC_UNSPECIFIED,
     .area = {0, 0, 16, 2},
     .components = {full(4, [](int x, int) { return x; })},
     .expected = [](int x, int) { return gray(x * 17); }},
    {.name = "SignedGrayIsShiftedUp",
     .codec = OPJ_CODEC_J2K,
     .space = OPJ_CLRSPC_UNSPECIFIED,
     .area = {0, 0, 16, 2},
     .components = {signedFull(8, [](int x, int) { return x * 17 - 128; })},
     .expected = [](int x, int) { return gray(x * 17); }},
    {.name = "GrayWithAlpha",
     .codec = OPJ_CODEC_JP2,
     .space = OPJ_CLRSPC_GRAY,
     .area = {0, 0, 9, 3},
     .components = {full(8, [](int, int) { return 200; }),
                    full(8, [](int x, int) { return x * 31; })},
     .expected = [](int x, int) { return gray(200, x * 31); }},
    {.name = "Rgb12Bit",
     .codec = OPJ_CODEC_JP2,
     .space = OPJ_CLRSPC_SRGB,
     .area = {0, 0, 5, 5},
     .components = {full(12, [](int, int) { return 4095; }),
                    full(12, [](int, int) { return 2048; }),
                    full(12, [](int x, int) { return x * 1000; })},
     .expected = [](int x, int) { return qRgb(255, 128, (x * 1000 * 255 + 2047) / 4095); },
     .tolerance = 1},
    {.name = "Rgba16Bit",
     .codec = OPJ_CODEC_JP2,
     .space = OPJ_CLRSPC_SRGB,
     .area = {0, 0, 4, 4},
     .components = {full(16, [](int, int) { return 0; }), full(16, [](int, int) { return 65535; }),
                    full(16, [](int, int) { return 32768; }),
                    full(16, [](int, int) { return 16448; })},
     .expected = [](int, int) { return qRgba(0, 255, 128, 64); },
     .tolerance = 1},
    {.name = "SyccWithHalfSizeChroma",
     .codec = OPJ_CODEC_JP2,
     .space = OPJ_CLRSPC_SYCC,
     .area = {0, 0, 7, 5},
     .components = {full(8, [](int, int) { return kRedY; }), constant(2, kRedCb),
                    constant(2, kRedCr)},
     .expected = [](int, int) { return qRgb(255, 0, 0); },
     .tolerance = 3},
    {.name = "RawCodestreamWithHalfSizeChromaIsYcc",
     .codec = OPJ_CODEC_J2K,
     .space = OPJ_CLRSPC_UNSPECIFIED,
     .area = {0, 0, 7, 5},
     .components = {full(8, [](int, int) { return kRedY; }), constant(2, kRedCb),
                    constant(2, kRedCr)},
     .expected = [](int, int) { return qRgb(255, 0, 0); },
     .tolerance = 3},
    {.name = "NeutralChromaKeepsLuma",
     .codec = OPJ_CODEC_JP2,
     .space = OPJ_CLRSPC_SYCC,
     .area = {0, 0, 9, 3},
     .components = {full(8, [](int x, int) { return x * 30; }), constant(2, 128), constant(2, 128)},
     .expected = [](int x, int) { return gray(x * 30); },
     .tolerance = 1},
    // An image area that starts off the grid origin, at an odd offset for the chroma planes.
    {.name = "OffsetOriginWithSubsampling",
     .codec = OPJ_CODEC_J2K,
     .space = OPJ_CLRSPC_SYCC,
     .area = {3, 1, 7, 5},
     .components = {full(8, [](int x, int y) { return x * 30 + y; }), constant(2, 128),
                    constant(2, 128)},
     .expected = [](int x, int y) { return gray(x * 30 + y); },
     .tolerance = 1},
    {.name = "SubsampledGrayFillsTheGrid",
     .codec = OPJ_CODEC_J2K,
     .space = OPJ_CLRSPC_UNSPECIFIED,
     .area = {0, 0, 6, 4},
     .components = {{2, 2, 8, false, [](int x, int y) { return x * 80 + y; }}},
     .expected = [](int x, int y) { return gray(x / 2 * 80 + y / 2); }},
};

class PictureJpeg2000Layout : public testing::TestWithParam<LayoutCase> {};

TEST_P(PictureJpeg2000Layout, DecodesToExpectedPixels) {
    const LayoutCase& layout = GetParam();
    const QByteArray bytes = encodeLayout(layout);
    ASSERT_FALSE(bytes.isEmpty());
    const DecodedPicture picture = decodePicture(bytes);
    ASSERT_EQ(picture.format, "JPEG 2000");
    // The size must be that of the area, even if a component has fewer samples. Stopping here also
    // keeps the loop from comparing pixels the formula was not meant for.
    ASSERT_EQ(picture.image.size(), QSize(int(layout.area.width), int(layout.area.height)));
    const QImage decoded = picture.image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < decoded.height(); ++y)
        for (int x = 0; x < decoded.width(); ++x) {
            const QRgb got = decoded.pixel(x, y);
            const QRgb want = layout.expected(x, y);
            EXPECT_LE(channelError(got, want), layout.tolerance) << x << "," << y;
            // Alpha has its own check: in GrayWithAlpha a lost alpha plane would read 255 at x =
            // 0, where 0 is expected.
            EXPECT_LE(std::abs(qAlpha(got) - qAlpha(want)), layout.tolerance) << x << "," << y;
        }
}

INSTANTIATE_TEST_SUITE_P(PictureLayouts, PictureJpeg2000Layout, testing::ValuesIn(kLayouts),
                         [](const testing::TestParamInfo<LayoutCase>& info) {
                             // GoogleTest takes this as part of the test's name, so names in the
                             // table must be unique and made of letters, digits and underscores.
                             return std::string(info.param.name);
                         });

// Writes the value with its highest byte first: 50000 in 4 bytes is 00 00 C3 50. Higher bytes that
// do not fit are dropped, and width must not exceed 8.
QByteArray bigEndianBytes(quint64 value, int width) {
    QByteArray bytes(width, '\0');
    for (int i = 0; i < width; ++i)
        bytes[i] = char((value >> (8 * (width - 1 - i))) & 0xFF);
    return bytes;
}

// A main header and one empty tile: enough for OpenJPEG to set everything up for the picture.
QByteArray codestreamHeader(quint32 width, quint32 height, quint32 tileWidth, quint32 tileHeight,
                            int components) {
    QByteArray siz = bigEndianBytes(0, 2);
    // Picture size, picture offset, tile size and tile offset, each as width then height. The
    // zeros carry a u because all items of the list must have one type.
    for (const quint32 field : {width, height, 0u, 0u, tileWidth, tileHeight, 0u, 0u})
        siz += bigEndianBytes(field, 4);
    siz += bigEndianBytes(components, 2);
    for (int i = 0; i < components; ++i)
        siz += QByteArray("\x07\x01\x01", 3);
    QByteArray out("\xFF\x4F\xFF\x51", 4);
    // The length counts its own two bytes but not the marker before it. One component gives 2 + 32
    // + 2 + 3 + 2 = 41; the 16384 used below give 49190, which still fits in two bytes.
    out += bigEndianBytes(siz.size() + 2, 2) + siz;
    // One layer, no wavelet levels, 64x64 code blocks, reversible; no quantisation.
    out += QByteArray("\xFF\x52\x00\x0C\x00\x00\x00\x01\x00\x00\x04\x04\x00\x01", 14);
    out += QByteArray("\xFF\x5C\x00\x04\x40\x40", 6);
    out += QByteArray("\xFF\x90\x00\x0A\x00\x00\x00\x00\x00\x00\x00\x01\xFF\x93\xFF\xD9", 16);
    return out;
}

// A picture whose every packet is empty: a flat grey picture of any size from a hundred bytes,
// which OpenJPEG decodes in full. Such streams took seconds and gigabytes. Code-blocks of
// 2^(blockExponent + 2) pixels a side; tiles as wide as tileWidth (0: one tile).
QByteArray emptyCodestream(quint32 width, quint32 height, int components, int levels,
                           int blockExponent = 4, quint32 tileWidth = 0) {
    QByteArray siz = bigEndianBytes(0, 2);
    for (const quint32 field :
         {width, height, 0u, 0u, tileWidth ? tileWidth : width, height, 0u, 0u})
        siz += bigEndianBytes(field, 4);
    siz += bigEndianBytes(components, 2);
    for (int i = 0; i < components; ++i)
        siz += QByteArray("\x07\x01\x01", 3);
    QByteArray out("\xFF\x4F\xFF\x51", 4);
    out += bigEndianBytes(siz.size() + 2, 2) + siz;
    out += QByteArray("\xFF\x52\x00\x0C\x00\x00\x00\x01\x00", 9) + char(levels) +
           char(blockExponent) + char(blockExponent) + QByteArray("\x00\x01", 2);
    out += QByteArray("\xFF\x5C\x00\x04\x40\x40", 6);
    // One empty packet for each resolution of each component.
    const QByteArray packets(components * (levels + 1), '\0');
    out += QByteArray("\xFF\x90\x00\x0A\x00\x00", 6) + bigEndianBytes(14 + packets.size(), 4) +
           QByteArray("\x00\x01\xFF\x93", 4) + packets + QByteArray("\xFF\xD9", 2);
    return out;
}

// What decoding takes is known from the header: the planes OpenJPEG fills (32 bits a sample), a
// tile's own buffer when there are several, its code-blocks (a few hundred bytes each) and the
// image (32 bits a pixel). Beyond 512 MB the picture is refused with its size, before any of it is
// allocated.
TEST(PictureDecoder, RefusesCodestreamsThatWouldNeedTooMuchMemory) {
    const struct {
        const char* what;
        QByteArray bytes;
        QSize size;
        qint64 megabytes;  // -1: only the refusal counts
        bool refused;
    } cases[] = {
        {"small", emptyCodestream(64, 64, 3, 5), {64, 64}, 0, false},
        {"colour, within", emptyCodestream(5000, 5000, 3, 5), {5000, 5000}, 390, false},
        {"colour, too much", emptyCodestream(6000, 6000, 3, 5), {6000, 6000}, 562, true},
        {"colour, a gigabyte", emptyCodestream(8000, 8000, 3, 5), {8000, 8000}, 1000, true},
        {"gray, within", emptyCodestream(8000, 8000, 1, 5), {8000, 8000}, 496, false},
        {"gray, too much", emptyCodestream(10000, 10000, 1, 5), {10000, 10000}, 775, true},
        // Found by the fuzzer: 4 x 4 code-blocks, 2.6 million of them, 1.3 GB.
        {"tiny code-blocks", emptyCodestream(4135, 10000, 1, 0, 0), {4135, 10000}, -1, true},
        {"the same with 64 x 64", emptyCodestream(4135, 10000, 1, 0), {4135, 10000}, -1, false},
        // Found by the fuzzer: two tiles, each decoded apart before it goes into the picture.
        {"two tiles", emptyCodestream(7500, 7500, 1, 5, 4, 7000), {7500, 7500}, -1, true},
        {"one tile", emptyCodestream(7500, 7500, 1, 5), {7500, 7500}, -1, false},
        // Found by the fuzzer: a narrow picture cuts its bands into many clipped code-blocks.
        {"narrow and tall", emptyCodestream(5, 12000000, 1, 5), {5, 12000000}, -1, true},
        {"wide and low", emptyCodestream(12000000, 5, 1, 5), {12000000, 5}, -1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<Jpeg2000Demand> demand = jpeg2000Demand(c.bytes);
        ASSERT_TRUE(demand);
        EXPECT_EQ(demand->size, c.size);
        if (c.megabytes >= 0) {
            EXPECT_EQ(demand->bytes >> 20, c.megabytes);
        }
        EXPECT_EQ(demand->bytes > kMaxPictureBytes, c.refused) << (demand->bytes >> 20) << " MB";
        if (!c.refused) continue;
        const MeasuredDecode result = decodeMeasured(c.bytes);
        EXPECT_TRUE(result.picture.image.isNull());
        EXPECT_EQ(result.picture.tooLarge, c.size);
        EXPECT_LT(result.nanoseconds, quickLimitNs());
        EXPECT_LT(result.peakGrowthKb, kSmallGrowthKb);
    }
    // A small one decodes: the stream is sound, only its claim is too large.
    const DecodedPicture small = decodePicture(emptyCodestream(64, 64, 3, 5));
    EXPECT_EQ(small.image.size(), QSize(64, 64));
    EXPECT_EQ(small.format, QStringLiteral("JPEG 2000"));
}

// A stream of a few dozen bytes that claims megapixels is no picture an encoder made: it is refused
// at once rather than built for a second. A picture of one colour that an encoder made, however
// small its stream, decodes.
TEST(PictureDecoder, AStreamFarTooShortForItsPictureIsRefused) {
    const QByteArray bomb = emptyCodestream(5000, 5000, 3, 5);
    ASSERT_LT(bomb.size(), 250);
    const MeasuredDecode refused = decodeMeasured(bomb);
    EXPECT_TRUE(refused.picture.image.isNull());
    EXPECT_EQ(refused.picture.tooLarge, QSize(5000, 5000));
    EXPECT_LT(refused.nanoseconds, quickLimitNs());

    QImage blank(2000, 1500, QImage::Format_RGB32);
    blank.fill(Qt::white);
    const QByteArray encoded = encodePicture(blank, PictureFormat::Jpeg2000);
    const DecodedPicture picture = decodePicture(encoded);
    EXPECT_EQ(picture.image.size(), QSize(2000, 1500)) << encoded.size() << " bytes";
    EXPECT_EQ(picture.format, QStringLiteral("JPEG 2000"));
}

TEST(PictureDecoder, RefusesHostileCodestreams) {
    const QByteArray jp2 = encodedSample(PictureFormat::Jpeg2000, 20, 10);
    const QByteArray codestream = jp2.mid(jp2.indexOf("jp2c") + 4);
    ASSERT_EQ(decodePicture(codestream).format, "JPEG 2000");
    const struct {
        const char* what;
        QByteArray bytes;
    } cases[] = {
        {"real codestream claiming 50000x50000",
         withDeclaredSize(PictureFormat::Jpeg2000, codestream, 50000, 50000)},
        {"header claiming 50000x50000", codestreamHeader(50000, 50000, 50000, 50000, 1)},
        // 65535 tiles from 80 bytes: OpenJPEG alone spends seconds and most of a gigabyte.
        {"one-pixel tiles", codestreamHeader(255, 257, 1, 1, 1)},
        {"small tiles over a large picture", codestreamHeader(10000, 10000, 64, 64, 3)},
        {"more components than we show", codestreamHeader(64, 64, 64, 64, 5)},
        // Found by the fuzzer: no tile width and no components made the memory estimate not a
        // number (infinitely many tiles times none).
        {"tiles of no width and no components", codestreamHeader(64, 64, 0, 64, 0)},
        {"tiles of no width", codestreamHeader(64, 64, 0, 64, 1)},
        {"tiles of no height", codestreamHeader(64, 64, 64, 0, 3)},
        // OpenJPEG sets up every component of every tile: seconds and hundreds of megabytes.
        {"the most components there can be", codestreamHeader(64, 64, 16, 16, 16384)},
    };
    for (const auto& c : cases) {
        if (const std::optional<Jpeg2000Demand> demand = jpeg2000Demand(c.bytes)) {
            EXPECT_GE(demand->bytes, 0) << c.what;
        }
        const MeasuredDecode result = decodeMeasured(c.bytes);
        EXPECT_TRUE(result.picture.image.isNull()) << c.what;
        EXPECT_LT(result.nanoseconds, quickLimitNs()) << c.what;
        EXPECT_LT(result.peakGrowthKb, kSmallGrowthKb) << c.what;
    }
}

// A box starts with its length and a type of four letters. The length includes these 8 bytes: the
// 14 bytes of "ihdr" content give 22. Boxes can be nested by passing one as the content of
// another.
QByteArray jp2Box(const char* type, const QByteArray& content) {
    return bigEndianBytes(quint64(content.size()) + 8, 4) + QByteArray(type, 4) + content;
}

// A JP2 file whose single component indexes a palette with the given colours.
QByteArray palettedJp2(const std::vector<std::vector<quint8>>& palette, int width, int height) {
    // Column x holds index x modulo the palette size: 0, 1, 2, 0, 1, 2 for three colours and width
    // 6. The lambda refers to the palette without copying it, which works because the layout is
    // encoded before this function returns.
    const LayoutCase layout{
        .name = "indices",
        .codec = OPJ_CODEC_J2K,
        .space = OPJ_CLRSPC_UNSPECIFIED,
        .area = {0, 0, quint32(width), quint32(height)},
        .components = {full(8, [&](int x, int) { return x % int(palette.size()); })},
        .expected = {}};
    const QByteArray codestream = encodeLayout(layout);
    // Taken from the first entry, so the palette must not be empty and its entries must all have
    // the same length.
    const int columns = int(palette[0].size());
    // Height comes before width here, the reverse of the order in the codestream header.
    QByteArray header = bigEndianBytes(height, 4) + bigEndianBytes(width, 4) +
                        bigEndianBytes(1, 2) + QByteArray("\x07\x07\x00\x00", 4);
    QByteArray colour = QByteArray("\x01\x00\x00", 3) + bigEndianBytes(16, 4);
    // The number of entries in two bytes, the number of columns in one, a depth byte for each
    // column, then the entries one after another.
    QByteArray pclr = bigEndianBytes(palette.size(), 2) + bigEndianBytes(columns, 1) +
                      QByteArray(columns, '\x07');
    for (const auto& entry : palette)
        for (const quint8 value : entry)
            pclr += char(value);
    // One record of four bytes for each palette column. It ends in the column's number, so the
    // channels come out in palette order.
    QByteArray cmap;
    for (int i = 0; i < columns; ++i)
        cmap += QByteArray("\x00\x00\x01", 3) + char(i);
    return QByteArray("\0\0\0\x0CjP  \r\n\x87\n", 12) +
           jp2Box("ftyp", QByteArray("jp2 \0\0\0\0jp2 ", 12)) +
           jp2Box("jp2h", jp2Box("ihdr", header) + jp2Box("colr", colour) + jp2Box("pclr", pclr) +
                              jp2Box("cmap", cmap)) +
           jp2Box("jp2c", codestream);
}

TEST(PictureDecoder, AppliesJpeg2000Palette) {
    // The second palette has a fourth column, which is expected to come out as alpha.
    const std::vector<std::vector<quint8>> palettes[] = {
        {{255, 0, 0}, {0, 0, 255}, {10, 200, 30}},
        {{255, 0, 0, 255}, {0, 0, 255, 0}, {10, 200, 30, 128}},
    };
    for (const auto& palette : palettes) {
        SCOPED_TRACE(palette[0].size());
        const DecodedPicture picture = decodePicture(palettedJp2(palette, 6, 2));
        ASSERT_EQ(picture.image.size(), QSize(6, 2));
        const QImage image = picture.image.convertToFormat(QImage::Format_ARGB32);
        for (int x = 0; x < 6; ++x) {
            const auto& entry = palette[x % 3];
            const QRgb want =
                qRgba(entry[0], entry[1], entry[2], entry.size() > 3 ? entry[3] : 255);
            // Column 4 uses entry 4 % 3 = 1. In the second palette that is blue with alpha 0, and
            // the exact comparison requires the blue to survive although the pixel is fully
            // transparent.
            EXPECT_EQ(image.pixel(x, 1), want) << "column " << x;
        }
    }
}

}  // namespace
