#include <gtest/gtest.h>
#include <openjpeg.h>
#include <sys/resource.h>

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

#include "picture_writers.h"
#include "platform/pictures/picture_decoder.h"
#include "support/time_budget.h"

namespace {

enum class AlphaKept { No, Exactly, AsOnOff };

struct FormatCase {
    PictureFormat format;
    const char* name;
    int maxChannelError;      // worst pixel, against the encoded picture
    double meanChannelError;  // over the whole picture
    AlphaKept alpha;
};

const FormatCase kFormats[] = {
    {PictureFormat::Ico, "ICO", 0, 0, AlphaKept::Exactly},
    {PictureFormat::Bmp, "BMP", 0, 0, AlphaKept::No},
    // Six levels per primary: no channel is further than half a step from its level.
    {PictureFormat::Gif, "GIF", 26, 26, AlphaKept::AsOnOff},
    {PictureFormat::Jpeg2000, "JPEG 2000", 0, 0, AlphaKept::Exactly},
    // Edges ring, but flat areas stay close.
    {PictureFormat::Jpeg, "JPEG", 64, 12, AlphaKept::No},
    {PictureFormat::Png, "PNG", 0, 0, AlphaKept::Exactly},
    {PictureFormat::Tga, "TGA", 0, 0, AlphaKept::Exactly},
    {PictureFormat::Tiff, "TIFF", 0, 0, AlphaKept::Exactly},
};

std::string caseName(const testing::TestParamInfo<FormatCase>& info) {
    std::string name = info.param.name;
    name.erase(std::remove(name.begin(), name.end(), ' '), name.end());
    return name;
}

int channelError(QRgb a, QRgb b) {
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                     std::abs(qBlue(a) - qBlue(b))});
}

// The contract every result must keep, whatever the input.
void expectConsistent(const DecodedPicture& picture) {
    EXPECT_EQ(picture.image.isNull(), picture.format.isEmpty());
    EXPECT_LE(qint64(picture.image.width()) * picture.image.height(), kMaxPicturePixels);
}

// Refusing a hostile header must cost next to nothing; decoding what it claims would not.
struct MeasuredDecode {
    DecodedPicture picture;
    qint64 milliseconds;
    long peakGrowthKb;
};

MeasuredDecode decodeMeasured(const QByteArray& bytes) {
    const long peakBefore = peakResidentKb();
    QElapsedTimer timer;
    timer.start();
    DecodedPicture picture = decodePicture(bytes);
    return {std::move(picture), timer.elapsed(), peakResidentKb() - peakBefore};
}

const qint64 kQuickMilliseconds = timeBudgetMs(3000);
const long kSmallGrowthKb = memoryBudgetKb(64 * 1024);

// ---- Byte surgery on encoded pictures -------------------------------------------------------

quint32 crc32(const char* data, qsizetype size) {
    quint32 crc = 0xFFFFFFFFu;
    for (qsizetype i = 0; i < size; ++i) {
        crc ^= quint8(data[i]);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void putBigEndian(QByteArray& bytes, qsizetype at, quint32 value, int width) {
    for (int i = 0; i < width; ++i)
        bytes[at + i] = char((value >> (8 * (width - 1 - i))) & 0xFF);
}

void putLittleEndian(QByteArray& bytes, qsizetype at, quint32 value, int width) {
    for (int i = 0; i < width; ++i)
        bytes[at + i] = char((value >> (8 * i)) & 0xFF);
}

// Zero when the field lies outside the bytes, which mutated copies often make it do.
quint32 getLittleEndian(const QByteArray& bytes, qsizetype at, int width) {
    if (at < 0 || at + width > bytes.size()) return 0;
    quint32 value = 0;
    for (int i = width - 1; i >= 0; --i)
        value = (value << 8) | quint8(bytes[at + i]);
    return value;
}

// Recomputes every chunk checksum, so that damage reaches the PNG decoder instead of its CRC check.
void fixPngChecksums(QByteArray& bytes) {
    qsizetype at = 8;
    while (at + 12 <= bytes.size()) {
        const quint32 length = (quint32(quint8(bytes[at])) << 24) |
                               (quint32(quint8(bytes[at + 1])) << 16) |
                               (quint32(quint8(bytes[at + 2])) << 8) | quint8(bytes[at + 3]);
        if (length > quint32(bytes.size() - at - 12)) return;
        putBigEndian(bytes, at + 8 + length, crc32(bytes.constData() + at + 4, length + 4), 4);
        at += 12 + length;
    }
}

struct SizeField {
    qsizetype offset;
    int width;  // bytes
    bool bigEndian;
    bool isHeight;
    int scale;  // ICO's bitmap header counts the mask rows too
};

// Where each encoder of ours puts the picture's width and height.
std::vector<SizeField> sizeFields(PictureFormat format, const QByteArray& bytes) {
    std::vector<SizeField> fields;
    switch (format) {
        case PictureFormat::Bmp:
            fields = {{18, 4, false, false, 1}, {22, 4, false, true, 1}};
            break;
        case PictureFormat::Ico: {
            const qsizetype bitmap = getLittleEndian(bytes, 18, 4);
            fields = {{bitmap + 4, 4, false, false, 1}, {bitmap + 8, 4, false, true, 2}};
            break;
        }
        case PictureFormat::Gif: {
            fields = {{6, 2, false, false, 1}, {8, 2, false, true, 1}};
            const qsizetype descriptor = bytes.indexOf(char(0x2C), 13 + 768);
            if (descriptor > 0)
                fields.insert(fields.end(), {{descriptor + 5, 2, false, false, 1},
                                             {descriptor + 7, 2, false, true, 1}});
            break;
        }
        case PictureFormat::Tga:
            fields = {{12, 2, false, false, 1}, {14, 2, false, true, 1}};
            break;
        case PictureFormat::Png:
            fields = {{16, 4, true, false, 1}, {20, 4, true, true, 1}};
            break;
        case PictureFormat::Jpeg: {
            const qsizetype frame = bytes.indexOf(QByteArray("\xFF\xC0", 2));
            if (frame > 0) fields = {{frame + 5, 2, true, true, 1}, {frame + 7, 2, true, false, 1}};
            break;
        }
        case PictureFormat::Jpeg2000: {
            const qsizetype header = bytes.indexOf("ihdr");
            if (header > 0)
                fields = {{header + 4, 4, true, true, 1}, {header + 8, 4, true, false, 1}};
            // Image and tile size alike, so that the picture stays a single tile.
            const qsizetype siz = bytes.indexOf(QByteArray("\xFF\x51", 2));
            if (siz >= 0)
                fields.insert(fields.end(), {{siz + 6, 4, true, false, 1},
                                             {siz + 10, 4, true, true, 1},
                                             {siz + 22, 4, true, false, 1},
                                             {siz + 26, 4, true, true, 1}});
            break;
        }
        case PictureFormat::Tiff: {
            // Qt writes little-endian TIFF; the first directory holds width (256) and length (257).
            const qsizetype directory = getLittleEndian(bytes, 4, 4);
            const int entries = int(getLittleEndian(bytes, directory, 2));
            for (int i = 0; i < entries; ++i) {
                const qsizetype entry = directory + 2 + 12 * i;
                const quint32 tag = getLittleEndian(bytes, entry, 2);
                const int width = getLittleEndian(bytes, entry + 2, 2) == 3 ? 2 : 4;
                if (tag == 256 || tag == 257)
                    fields.push_back({entry + 8, width, false, tag == 257, 1});
            }
            break;
        }
    }
    fields.erase(std::remove_if(fields.begin(), fields.end(),
                                [&](const SizeField& f) {
                                    return f.offset < 0 || f.offset + f.width > bytes.size();
                                }),
                 fields.end());
    return fields;
}

QByteArray withDeclaredSize(PictureFormat format, QByteArray bytes, quint32 width, quint32 height) {
    for (const SizeField& field : sizeFields(format, bytes)) {
        const quint64 value = quint64(field.isHeight ? height : width) * field.scale;
        const quint32 limited =
            quint32(std::min<quint64>(value, field.width == 2 ? 0xFFFF : 0xFFFFFFFF));
        if (field.bigEndian)
            putBigEndian(bytes, field.offset, limited, field.width);
        else
            putLittleEndian(bytes, field.offset, limited, field.width);
    }
    if (format == PictureFormat::Png) fixPngChecksums(bytes);
    return bytes;
}

QByteArray encodedSample(PictureFormat format, int width, int height, int variant = 0) {
    const QByteArray bytes = encodePicture(samplePicture(width, height, variant), format);
    EXPECT_FALSE(bytes.isEmpty());
    return bytes;
}

// ---- Round trips ----------------------------------------------------------------------------

class PictureRoundTrip : public testing::TestWithParam<FormatCase> {};

TEST_P(PictureRoundTrip, KeepsSizeFormatAndColours) {
    const FormatCase& c = GetParam();
    // One pixel, an odd size that needs row padding, and the widest icon.
    const QSize sizes[] = {{1, 1}, {37, 23}, {256, 5}};
    for (const QSize size : sizes) {
        SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height());
        const QImage original = samplePicture(size.width(), size.height(), size.width());
        const DecodedPicture picture = decodePicture(encodePicture(original, c.format));
        ASSERT_FALSE(picture.image.isNull());
        EXPECT_EQ(picture.format, c.name);
        ASSERT_EQ(picture.image.size(), size);
        const QImage decoded = picture.image.convertToFormat(QImage::Format_ARGB32);
        int worst = 0;
        double total = 0;
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x) {
                const int error = channelError(original.pixel(x, y), decoded.pixel(x, y));
                worst = std::max(worst, error);
                total += error;
            }
        EXPECT_LE(worst, c.maxChannelError);
        EXPECT_LE(total / (size.width() * size.height()), c.meanChannelError);
    }
}

INSTANTIATE_TEST_SUITE_P(PictureFormats, PictureRoundTrip, testing::ValuesIn(kFormats), caseName);

std::vector<FormatCase> formatsWithAlpha() {
    std::vector<FormatCase> formats;
    for (const FormatCase& c : kFormats)
        if (c.alpha != AlphaKept::No) formats.push_back(c);
    return formats;
}

class PictureTransparency : public testing::TestWithParam<FormatCase> {};

TEST_P(PictureTransparency, SurvivesRoundTrip) {
    const FormatCase& c = GetParam();
    QImage original = samplePicture(19, 7, 2).convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < original.height(); ++y)
        for (int x = 0; x < original.width(); ++x) {
            const QRgb p = original.pixel(x, y);
            original.setPixel(x, y, qRgba(qRed(p), qGreen(p), qBlue(p), x * 255 / 18));
        }
    const DecodedPicture picture = decodePicture(encodePicture(original, c.format));
    ASSERT_EQ(picture.image.size(), original.size());
    const QImage decoded = picture.image.convertToFormat(QImage::Format_ARGB32);
    for (int x = 0; x < original.width(); ++x) {
        const int sent = qAlpha(original.pixel(x, 3));
        const int expected = c.alpha == AlphaKept::Exactly ? sent : (sent < 128 ? 0 : 255);
        EXPECT_EQ(qAlpha(decoded.pixel(x, 3)), expected) << "column " << x;
    }
}

INSTANTIATE_TEST_SUITE_P(PictureFormats, PictureTransparency, testing::ValuesIn(formatsWithAlpha()),
                         caseName);

// ---- JPEG 2000 component layouts ------------------------------------------------------------

struct ComponentLayout {
    quint32 dx, dy, prec;
    bool sgnd;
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
    std::function<QRgb(int x, int y)> expected;  // ARGB, in output pixels
    int tolerance = 0;
};

void ignoreMessage(const char*, void*) {}

// Layouts our own writer never produces, encoded losslessly through a temporary file.
QByteArray encodeLayout(const LayoutCase& layout) {
    const auto ceilDiv = [](quint32 a, quint32 b) { return (a + b - 1) / b; };
    const Area& area = layout.area;
    std::vector<opj_image_cmptparm_t> parameters(layout.components.size());
    for (size_t i = 0; i < parameters.size(); ++i) {
        const ComponentLayout& component = layout.components[i];
        opj_image_cmptparm_t& p = parameters[i];
        std::memset(&p, 0, sizeof p);
        p.dx = component.dx;
        p.dy = component.dy;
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
    settings.tcp_numlayers = 1;
    settings.tcp_rates[0] = 0;
    settings.cp_disto_alloc = 1;
    settings.numresolution = 2;

    QTemporaryDir dir;
    const QString path = dir.filePath("layout");
    opj_codec_t* codec = opj_create_compress(layout.codec);
    opj_set_error_handler(codec, ignoreMessage, nullptr);
    opj_set_warning_handler(codec, ignoreMessage, nullptr);
    opj_stream_t* stream = opj_stream_create_default_file_stream(path.toLocal8Bit(), OPJ_FALSE);
    const bool written = opj_setup_encoder(codec, &settings, image) &&
                         opj_start_compress(codec, image, stream) && opj_encode(codec, stream) &&
                         opj_end_compress(codec, stream);
    opj_stream_destroy(stream);
    opj_destroy_codec(codec);
    opj_image_destroy(image);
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
ComponentLayout constant(quint32 step, int value) {
    return {step, step, 8, false, [=](int, int) { return value; }};
}

// Y, Cb, Cr of pure red in the full-range encoding JPEG uses.
constexpr int kRedY = 76, kRedCb = 85, kRedCr = 255;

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
    ASSERT_EQ(picture.image.size(), QSize(int(layout.area.width), int(layout.area.height)));
    const QImage decoded = picture.image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < decoded.height(); ++y)
        for (int x = 0; x < decoded.width(); ++x) {
            const QRgb got = decoded.pixel(x, y);
            const QRgb want = layout.expected(x, y);
            EXPECT_LE(channelError(got, want), layout.tolerance) << x << "," << y;
            EXPECT_LE(std::abs(qAlpha(got) - qAlpha(want)), layout.tolerance) << x << "," << y;
        }
}

INSTANTIATE_TEST_SUITE_P(PictureLayouts, PictureJpeg2000Layout, testing::ValuesIn(kLayouts),
                         [](const testing::TestParamInfo<LayoutCase>& info) {
                             return std::string(info.param.name);
                         });

// ---- Damaged and hostile input --------------------------------------------------------------

TEST(PictureDecoder, RefusesInputThatIsNoPicture) {
    const auto repeated = [](char c, int n) { return QByteArray(n, c); };
    const struct {
        const char* what;
        QByteArray bytes;
    } cases[] = {
        {"empty", QByteArray()},
        {"zeros", repeated('\0', 4096)},
        {"ones", repeated('\xFF', 4096)},
        {"text", QByteArray("name,price\nhammer,12\n")},
        {"bmp signature alone", QByteArray("BM")},
        {"gif signature alone", QByteArray("GIF89a")},
        {"png signature alone", QByteArray("\x89PNG\r\n\x1A\n", 8)},
        {"jpeg start alone", QByteArray("\xFF\xD8\xFF", 3)},
        {"tiff header alone", QByteArray("II*\0\x08\0\0\0", 8)},
        {"icon directory alone", QByteArray("\0\0\1\0\1\0", 6)},
        {"jp2 signature alone", QByteArray("\0\0\0\x0CjP  \r\n\x87\n", 12)},
        {"codestream start alone", QByteArray("\xFF\x4F\xFF\x51", 4)},
    };
    for (const auto& c : cases) {
        const DecodedPicture picture = decodePicture(c.bytes);
        EXPECT_TRUE(picture.image.isNull()) << c.what;
        EXPECT_TRUE(picture.format.isEmpty()) << c.what;
    }
}

class PictureDamage : public testing::TestWithParam<FormatCase> {};

TEST_P(PictureDamage, TruncatedCopiesNeverCrash) {
    const QByteArray whole = encodedSample(GetParam().format, 23, 17, 1);
    // Every cut in the headers, then a spread through the data.
    const qsizetype step = std::max<qsizetype>(1, whole.size() / 300);
    for (qsizetype length = 0; length < whole.size(); length += length < 256 ? 1 : step) {
        SCOPED_TRACE(length);
        expectConsistent(decodePicture(whole.left(length)));
    }
}

TEST_P(PictureDamage, HugeDeclaredSizeIsRefusedQuickly) {
    const PictureFormat format = GetParam().format;
    const QByteArray small = encodedSample(format, 20, 10);
    ASSERT_FALSE(sizeFields(format, small).empty());
    // ICO's directory stops at 256, but the bitmap inside can claim anything.
    const QByteArray huge = withDeclaredSize(format, small, 50000, 50000);
    const MeasuredDecode result = decodeMeasured(huge);
    // Refused, or (ICO) the claim ignored in favour of the icon directory.
    const QImage& image = result.picture.image;
    EXPECT_TRUE(image.isNull() || image.size() == QSize(20, 10))
        << image.width() << "x" << image.height();
    EXPECT_LT(result.milliseconds, kQuickMilliseconds);
    EXPECT_LT(result.peakGrowthKb, kSmallGrowthKb);
}

INSTANTIATE_TEST_SUITE_P(PictureFormats, PictureDamage, testing::ValuesIn(kFormats), caseName);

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
    for (const quint32 field : {width, height, 0u, 0u, tileWidth, tileHeight, 0u, 0u})
        siz += bigEndianBytes(field, 4);
    siz += bigEndianBytes(components, 2);
    for (int i = 0; i < components; ++i)
        siz += QByteArray("\x07\x01\x01", 3);
    QByteArray out("\xFF\x4F\xFF\x51", 4);
    out += bigEndianBytes(siz.size() + 2, 2) + siz;
    // One layer, no wavelet levels, 64x64 code blocks, reversible; no quantisation.
    out += QByteArray("\xFF\x52\x00\x0C\x00\x00\x00\x01\x00\x00\x04\x04\x00\x01", 14);
    out += QByteArray("\xFF\x5C\x00\x04\x40\x40", 6);
    out += QByteArray("\xFF\x90\x00\x0A\x00\x00\x00\x00\x00\x00\x00\x01\xFF\x93\xFF\xD9", 16);
    return out;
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
        // OpenJPEG sets up every component of every tile: seconds and hundreds of megabytes.
        {"the most components there can be", codestreamHeader(64, 64, 16, 16, 16384)},
    };
    for (const auto& c : cases) {
        const MeasuredDecode result = decodeMeasured(c.bytes);
        EXPECT_TRUE(result.picture.image.isNull()) << c.what;
        EXPECT_LT(result.milliseconds, kQuickMilliseconds) << c.what;
        EXPECT_LT(result.peakGrowthKb, kSmallGrowthKb) << c.what;
    }
}

TEST(PictureDecoder, TgaMustHoldThePixelsItDeclares) {
    const QByteArray whole = encodedSample(PictureFormat::Tga, 20, 10);
    const QByteArray footer = whole.right(26);
    const QByteArray pixels = whole.left(whole.size() - 26);
    QByteArray runLengthHeader = whole.left(18);
    runLengthHeader[2] = 10;
    const struct {
        const char* what;
        QByteArray bytes;
        bool accepted;
    } cases[] = {
        {"complete", whole, true},
        {"older layout, without the footer", pixels, true},
        {"one pixel byte short", pixels.left(pixels.size() - 1) + footer, false},
        {"one pixel byte short, without the footer", pixels.left(pixels.size() - 1), false},
        // Under the pixel limit, so only the missing bytes give it away.
        {"header claiming 2560x24576",
         withDeclaredSize(PictureFormat::Tga, whole.left(18) + footer, 2560, 24576), false},
        {"run-length header claiming 2560x24576",
         withDeclaredSize(PictureFormat::Tga, runLengthHeader + footer, 2560, 24576), false},
    };
    for (const auto& c : cases) {
        const MeasuredDecode result = decodeMeasured(c.bytes);
        EXPECT_EQ(!result.picture.image.isNull(), c.accepted) << c.what;
        EXPECT_LT(result.milliseconds, kQuickMilliseconds) << c.what;
        EXPECT_LT(result.peakGrowthKb, kSmallGrowthKb) << c.what;
    }
}

QByteArray jp2Box(const char* type, const QByteArray& content) {
    return bigEndianBytes(quint64(content.size()) + 8, 4) + QByteArray(type, 4) + content;
}

// A JP2 file whose single component indexes a palette with the given colours.
QByteArray palettedJp2(const std::vector<std::vector<quint8>>& palette, int width, int height) {
    const LayoutCase layout{
        .name = "indices",
        .codec = OPJ_CODEC_J2K,
        .space = OPJ_CLRSPC_UNSPECIFIED,
        .area = {0, 0, quint32(width), quint32(height)},
        .components = {full(8, [&](int x, int) { return x % int(palette.size()); })},
        .expected = {}};
    const QByteArray codestream = encodeLayout(layout);
    const int columns = int(palette[0].size());
    QByteArray header = bigEndianBytes(height, 4) + bigEndianBytes(width, 4) +
                        bigEndianBytes(1, 2) + QByteArray("\x07\x07\x00\x00", 4);
    QByteArray colour = QByteArray("\x01\x00\x00", 3) + bigEndianBytes(16, 4);
    QByteArray pclr = bigEndianBytes(palette.size(), 2) + bigEndianBytes(columns, 1) +
                      QByteArray(columns, '\x07');
    for (const auto& entry : palette)
        for (const quint8 value : entry)
            pclr += char(value);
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
            EXPECT_EQ(image.pixel(x, 1), want) << "column " << x;
        }
    }
}

// One-bit pictures this large need little memory, so only the pixel count can stop them.
TEST(PictureDecoder, PixelLimitIsExact) {
    const struct {
        int width, height;
        bool accepted;
    } cases[] = {{10000, 10000, true}, {10001, 10000, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        QImage mono(c.width, c.height, QImage::Format_Mono);
        mono.fill(1);
        const DecodedPicture picture = decodePicture(encodePicture(mono, PictureFormat::Png));
        if (c.accepted)
            EXPECT_EQ(picture.image.size(), mono.size());
        else
            EXPECT_TRUE(picture.image.isNull());
    }
}

// ---- Bounded fuzzing ------------------------------------------------------------------------

QByteArray mutate(const QByteArray& seed, PictureFormat format, std::mt19937& random) {
    QByteArray bytes = seed;
    const auto below = [&](qsizetype n) {
        return std::uniform_int_distribution<qsizetype>(0, std::max<qsizetype>(n, 1) - 1)(random);
    };
    const int rounds = 1 + int(below(3));
    for (int round = 0; round < rounds && !bytes.isEmpty(); ++round) {
        switch (below(5)) {
            case 0:  // bit flips
                for (int i = 0, n = 1 + int(below(4)); i < n; ++i)
                    bytes[below(bytes.size())] ^= char(1 << below(8));
                break;
            case 1:  // byte overwrites, often with the values that break arithmetic
                for (int i = 0, n = 1 + int(below(8)); i < n; ++i) {
                    static constexpr char kEdgeValues[] = {0, 1, char(0x7F), char(0x80),
                                                           char(0xFF)};
                    bytes[below(bytes.size())] =
                        below(2) ? char(below(256)) : kEdgeValues[below(5)];
                }
                break;
            case 2:  // truncation
                bytes.truncate(below(bytes.size()));
                break;
            case 3: {  // a declared size set to an extreme
                const auto fields = sizeFields(format, bytes);
                if (fields.empty()) break;
                const SizeField& field = fields[below(qsizetype(fields.size()))];
                const quint32 values[] = {0, 1, 0x7FFF, 0xFFFF, 0x7FFFFFFF, 0xFFFFFFFF};
                const quint32 value = values[below(6)];
                if (field.bigEndian)
                    putBigEndian(bytes, field.offset, value, field.width);
                else
                    putLittleEndian(bytes, field.offset, value, field.width);
                break;
            }
            default: {  // a run of 0xFF somewhere in the headers
                const qsizetype at = below(std::min<qsizetype>(bytes.size(), 128));
                const qsizetype end = std::min(bytes.size(), at + 1 + below(4));
                for (qsizetype i = at; i < end; ++i)
                    bytes[i] = char(0xFF);
                break;
            }
        }
    }
    if (format == PictureFormat::Png && below(2)) fixPngChecksums(bytes);
    return bytes;
}

TEST_P(PictureDamage, MutatedCopiesNeverCrash) {
    const PictureFormat format = GetParam().format;
    std::mt19937 random(20240607u + unsigned(format));
    const QByteArray seeds[] = {encodedSample(format, 24, 16, 0), encodedSample(format, 9, 31, 3)};
    constexpr int kMutationsPerFormat = 1000;
    for (int i = 0; i < kMutationsPerFormat; ++i) {
        const QByteArray input = mutate(seeds[i % 2], format, random);
        SCOPED_TRACE(testing::Message()
                     << "mutation " << i << ": " << input.toHex().left(200).constData());
        expectConsistent(decodePicture(input));
    }
}

}  // namespace

// Qt's GIF reader sizes bytes that lack the GIF signature, and makes the whole screen a GIF's
// header asks for before reading any frame; both are stopped before Qt sees the bytes.
TEST(PictureDecoder, GifScreenAndSignatureAreCheckedFirst) {
    const QByteArray notGif =
        QByteArray::fromHex("00000a10170c282e161d140b282c454d33ffcc3301000009ff00000000");
    QByteArray hugeScreen = QByteArray::fromHex(
        "474946383961ffffffff000000"            // GIF89a, screen 65535 x 65535, no colour table
        "2c0000000001000100000002024401003b");  // one 1 x 1 frame, end
    for (const QByteArray& bytes : {notGif, hugeScreen}) {
        QElapsedTimer timer;
        timer.start();
        EXPECT_TRUE(decodePicture(bytes).image.isNull());
        EXPECT_LT(timer.elapsed(), timeBudgetMs(300));
    }
    // With a screen of 1 x 65535 pixels the same bytes are a picture like any other.
    hugeScreen[6] = 1;
    hugeScreen[7] = 0;
    EXPECT_EQ(decodePicture(hugeScreen).format, QStringLiteral("GIF"));
}
