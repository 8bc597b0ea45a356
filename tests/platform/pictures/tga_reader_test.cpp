#include "platform/pictures/tga_reader.h"
#include "support/time_budget.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "platform/pictures/picture_decoder.h"

namespace {

// ---- Writing TGA bytes by hand ------------------------------------------------------------

struct TgaHeader {
    int idLength = 0;
    int mapType = 0;
    int imageType = 2;
    int mapFirst = 0;
    int mapLength = 0;
    int mapEntryBits = 0;
    int width = 1;
    int height = 1;
    int depth = 24;
    int descriptor = 0;
};

QByteArray bytes(std::initializer_list<int> values) {
    QByteArray out;
    for (const int value : values)
        out.append(char(value));
    return out;
}

QByteArray littleEndian16(std::initializer_list<int> values) {
    QByteArray out;
    for (const int value : values)
        out += bytes({value & 0xFF, (value >> 8) & 0xFF});
    return out;
}

QByteArray headerBytes(const TgaHeader& h) {
    return bytes({h.idLength, h.mapType, h.imageType}) + littleEndian16({h.mapFirst, h.mapLength}) +
           bytes({h.mapEntryBits}) + littleEndian16({0, 0, h.width, h.height}) +
           bytes({h.depth, h.descriptor});
}

// No extension or developer area, then the signature of the newer layout.
QByteArray footer() { return QByteArray(8, '\0') + QByteArray("TRUEVISION-XFILE.", 18); }

// Six colours, each stored blue, green, red.
const QRgb kColours[] = {qRgb(255, 0, 0),  qRgb(0, 255, 0),   qRgb(0, 0, 255),
                         qRgb(10, 20, 30), qRgb(200, 100, 1), qRgb(255, 255, 255)};

QByteArray bgr(int colour) {
    const QRgb c = kColours[colour];
    return bytes({qBlue(c), qGreen(c), qRed(c)});
}

QByteArray bgr(std::initializer_list<int> colours) {
    QByteArray out;
    for (const int colour : colours)
        out += bgr(colour);
    return out;
}

std::vector<QRgb> colours(std::initializer_list<int> indices) {
    std::vector<QRgb> out;
    for (const int index : indices)
        out.push_back(kColours[index]);
    return out;
}

QRgb gray(int v, int alpha = 255) { return qRgba(v, v, v, alpha); }

// ---- Pictures that decode -----------------------------------------------------------------

constexpr int kTopDown = 0x20;
constexpr int kRightToLeft = 0x10;

struct DecodeCase {
    std::string name;
    QByteArray file;
    QSize size;
    std::vector<QRgb> pixels;  // top row first, each row left to right
    QImage::Format format;
};

void PrintTo(const DecodeCase& c, std::ostream* out) { *out << c.name; }

std::vector<DecodeCase> decodeCases() {
    const auto opaque = QImage::Format_RGB32;
    const auto withAlpha = QImage::Format_ARGB32;
    // 5-5-5 words: (31, 16, 1) widens to (255, 132, 8), (1, 2, 3) to (8, 16, 24).
    const int kOrange555 = 0x7E01, kDark555 = 0x0443, kAttribute = 0x8000;
    std::vector<DecodeCase> cases = {
        {"Gray8BottomUp",
         headerBytes({.imageType = 3, .width = 2, .height = 2, .depth = 8}) +
             bytes({10, 20, 30, 40}),
         {2, 2},
         {gray(30), gray(40), gray(10), gray(20)},
         opaque},
        {"GrayAlpha16",
         headerBytes(
             {.imageType = 3, .width = 2, .height = 2, .depth = 16, .descriptor = kTopDown | 8}) +
             bytes({50, 0, 60, 128, 70, 255, 80, 7}),
         {2, 2},
         {gray(50, 0), gray(60, 128), gray(70, 255), gray(80, 7)},
         withAlpha},
        {"Gray16WithoutAlphaBitsIsOpaque",
         headerBytes({.imageType = 3, .width = 2, .depth = 16}) + bytes({50, 0, 60, 128}),
         {2, 1},
         {gray(50), gray(60)},
         opaque},
        {"MappedBgr24FromFirstIndex",
         headerBytes({.mapType = 1,
                      .imageType = 1,
                      .mapFirst = 5,
                      .mapLength = 3,
                      .mapEntryBits = 24,
                      .width = 3,
                      .depth = 8}) +
             bgr({0, 1, 2}) + bytes({7, 5, 6}),
         {3, 1},
         colours({2, 0, 1}),
         opaque},
        {"Mapped15IgnoresTopBit",
         headerBytes({.mapType = 1,
                      .imageType = 1,
                      .mapLength = 2,
                      .mapEntryBits = 15,
                      .width = 2,
                      .depth = 8,
                      .descriptor = 1}) +
             littleEndian16({kOrange555 | kAttribute, kDark555}) + bytes({1, 0}),
         {2, 1},
         {qRgb(8, 16, 24), qRgb(255, 132, 8)},
         opaque},
        {"Mapped16AttributeBitIsAlpha",
         headerBytes({.mapType = 1,
                      .imageType = 1,
                      .mapLength = 2,
                      .mapEntryBits = 16,
                      .width = 2,
                      .depth = 8,
                      .descriptor = 1}) +
             littleEndian16({kOrange555 | kAttribute, kDark555}) + bytes({1, 0}),
         {2, 1},
         {qRgba(8, 16, 24, 0), qRgba(255, 132, 8, 255)},
         withAlpha},
        {"Mapped32WithAlphaBits",
         headerBytes({.mapType = 1,
                      .imageType = 1,
                      .mapLength = 2,
                      .mapEntryBits = 32,
                      .width = 3,
                      .depth = 8,
                      .descriptor = 8}) +
             bytes({10, 20, 30, 40, 1, 2, 3, 255}) + bytes({1, 0, 1}),
         {3, 1},
         {qRgba(3, 2, 1, 255), qRgba(30, 20, 10, 40), qRgba(3, 2, 1, 255)},
         withAlpha},
        {"Mapped32WithoutAlphaBitsIsOpaque",
         headerBytes({.mapType = 1,
                      .imageType = 1,
                      .mapLength = 2,
                      .mapEntryBits = 32,
                      .width = 2,
                      .depth = 8}) +
             bytes({10, 20, 30, 40, 1, 2, 3, 0}) + bytes({1, 0}),
         {2, 1},
         {qRgb(3, 2, 1), qRgb(30, 20, 10)},
         opaque},
        {"TrueColour15IgnoresTopBit",
         headerBytes({.width = 2, .depth = 15, .descriptor = 1}) +
             littleEndian16({kOrange555, kDark555 | kAttribute}),
         {2, 1},
         {qRgb(255, 132, 8), qRgb(8, 16, 24)},
         opaque},
        {"TrueColour16WithoutAlphaBitsIsOpaque",
         headerBytes({.width = 2, .depth = 16}) + littleEndian16({kOrange555, kDark555}),
         {2, 1},
         {qRgb(255, 132, 8), qRgb(8, 16, 24)},
         opaque},
        {"TrueColour16AttributeBitIsAlpha",
         headerBytes({.width = 2, .depth = 16, .descriptor = 1}) +
             littleEndian16({kOrange555, kDark555 | kAttribute}),
         {2, 1},
         {qRgba(255, 132, 8, 0), qRgba(8, 16, 24, 255)},
         withAlpha},
        // The file holds colours 0..5 in order; the origin bits say where they land.
        {"Bgr24BottomLeft",
         headerBytes({.width = 3, .height = 2}) + bgr({0, 1, 2, 3, 4, 5}),
         {3, 2},
         colours({3, 4, 5, 0, 1, 2}),
         opaque},
        {"Bgr24TopLeft",
         headerBytes({.width = 3, .height = 2, .descriptor = kTopDown}) + bgr({0, 1, 2, 3, 4, 5}),
         {3, 2},
         colours({0, 1, 2, 3, 4, 5}),
         opaque},
        {"Bgr24BottomRight",
         headerBytes({.width = 3, .height = 2, .descriptor = kRightToLeft}) +
             bgr({0, 1, 2, 3, 4, 5}),
         {3, 2},
         colours({5, 4, 3, 2, 1, 0}),
         opaque},
        {"Bgr24TopRight",
         headerBytes({.width = 3, .height = 2, .descriptor = kTopDown | kRightToLeft}) +
             bgr({0, 1, 2, 3, 4, 5}),
         {3, 2},
         colours({2, 1, 0, 5, 4, 3}),
         opaque},
        {"Bgra32WithAlphaBits",
         headerBytes({.width = 2, .depth = 32, .descriptor = 8}) + bytes({1, 2, 3, 4, 5, 6, 7, 0}),
         {2, 1},
         {qRgba(3, 2, 1, 4), qRgba(7, 6, 5, 0)},
         withAlpha},
        {"Bgra32WithoutAlphaBitsIsOpaque",
         headerBytes({.width = 2, .depth = 32}) + bytes({1, 2, 3, 4, 5, 6, 7, 0}),
         {2, 1},
         {qRgb(3, 2, 1), qRgb(7, 6, 5)},
         opaque},
        {"IdFieldAndUnusedMapAreSkipped",
         headerBytes({.idLength = 3, .mapType = 1, .mapLength = 2, .mapEntryBits = 24}) + "abc" +
             bgr({5, 5}) + bgr(4),
         {1, 1},
         colours({4}),
         opaque},
        {"MapFieldsWithoutMapAreIgnored",
         headerBytes({.mapFirst = 9, .mapLength = 500, .mapEntryBits = 99}) + bgr(4),
         {1, 1},
         colours({4}),
         opaque},
        {"FooterAfterThePixels",
         headerBytes({.width = 2}) + bgr({3, 4}) + footer(),
         {2, 1},
         colours({3, 4}),
         opaque},

        // Run-length packets: the top bit marks a run of one value, the rest count pixels - 1.
        {"RunLengthBgr24CrossesRows",
         headerBytes({.imageType = 10, .width = 3, .height = 2, .descriptor = kTopDown}) +
             bytes({0x83}) + bgr(0) + bytes({0x01}) + bgr({1, 2}),
         {3, 2},
         colours({0, 0, 0, 0, 1, 2}),
         opaque},
        {"RunLengthMapped",
         headerBytes({.mapType = 1,
                      .imageType = 9,
                      .mapFirst = 2,
                      .mapLength = 2,
                      .mapEntryBits = 24,
                      .width = 4,
                      .depth = 8}) +
             bgr({3, 4}) + bytes({0x82, 3, 0x00, 2}),
         {4, 1},
         colours({4, 4, 4, 3}),
         opaque},
        {"RunLengthGrayBottomUp",
         headerBytes({.imageType = 11, .width = 2, .height = 2, .depth = 8}) +
             bytes({0x81, 10, 0x81, 20}),
         {2, 2},
         {gray(20), gray(20), gray(10), gray(10)},
         opaque},
        {"RunLengthGrayAlpha",
         headerBytes({.imageType = 11, .width = 3, .depth = 16, .descriptor = 8}) +
             bytes({0x81, 50, 100, 0x00, 60, 200}),
         {3, 1},
         {gray(50, 100), gray(50, 100), gray(60, 200)},
         withAlpha},
        {"RunLength16RightToLeft",
         headerBytes({.imageType = 10, .width = 3, .depth = 16, .descriptor = kRightToLeft | 1}) +
             bytes({0x81}) + littleEndian16({kOrange555}) + bytes({0x00}) +
             littleEndian16({kDark555 | kAttribute}),
         {3, 1},
         {qRgba(8, 16, 24, 255), qRgba(255, 132, 8, 0), qRgba(255, 132, 8, 0)},
         withAlpha},
        {"RunLengthBgra32",
         headerBytes({.imageType = 10, .width = 3, .depth = 32, .descriptor = 8}) +
             bytes({0x00, 9, 8, 7, 6, 0x81, 1, 2, 3, 4}),
         {3, 1},
         {qRgba(7, 8, 9, 6), qRgba(3, 2, 1, 4), qRgba(3, 2, 1, 4)},
         withAlpha},
        // Packets may not cross the picture's end; ones that do are cut, and their surplus
        // values may be missing.
        {"RunPastThePictureIsClipped",
         headerBytes({.imageType = 10, .width = 2, .height = 2, .descriptor = kTopDown}) +
             bytes({0x82}) + bgr(0) + bytes({0xFF}) + bgr(1) + bytes({0xFF}) + bgr(2),
         {2, 2},
         colours({0, 0, 0, 1}),
         opaque},
        {"RawPacketPastThePictureIsClipped",
         headerBytes({.imageType = 10, .width = 2}) + bytes({0x7F}) + bgr({3, 4}),
         {2, 1},
         colours({3, 4}),
         opaque},
    };

    // The longest packets, 128 pixels each, across a picture of 130.
    DecodeCase longest{"LongestPackets",
                       headerBytes({.imageType = 10, .width = 130}) + bytes({0xFF}) + bgr(1) +
                           bytes({0x7F}) + bgr({2, 3}),
                       {130, 1},
                       std::vector<QRgb>(128, kColours[1]),
                       opaque};
    longest.pixels.insert(longest.pixels.end(), {kColours[2], kColours[3]});
    cases.push_back(longest);
    return cases;
}

void expectPixels(const QImage& image, const DecodeCase& c) {
    ASSERT_EQ(image.size(), c.size);
    EXPECT_EQ(image.format(), c.format);
    for (int y = 0; y < c.size.height(); ++y)
        for (int x = 0; x < c.size.width(); ++x) {
            const QRgb want = c.pixels[size_t(y * c.size.width() + x)];
            EXPECT_EQ(image.pixel(x, y), want) << "pixel " << x << "," << y << ": " << std::hex
                                               << image.pixel(x, y) << " instead of " << want;
        }
}

class TgaDecode : public testing::TestWithParam<DecodeCase> {};

TEST_P(TgaDecode, GivesExactPixels) {
    const DecodeCase& c = GetParam();
    ASSERT_EQ(c.pixels.size(), size_t(c.size.width() * c.size.height()));
    EXPECT_TRUE(looksLikeTga(c.file));
    expectPixels(readTga(c.file, kMaxPicturePixels), c);
}

// Nothing earlier in the decoder's order may claim these bytes, and nothing may be lost on the way.
TEST_P(TgaDecode, ThroughPictureDecoder) {
    const DecodeCase& c = GetParam();
    const DecodedPicture picture = decodePicture(c.file);
    EXPECT_EQ(picture.format, "TGA");
    expectPixels(picture.image, c);
}

INSTANTIATE_TEST_SUITE_P(Layouts, TgaDecode, testing::ValuesIn(decodeCases()),
                         [](const testing::TestParamInfo<DecodeCase>& info) {
                             return info.param.name;
                         });

// ---- Headers ------------------------------------------------------------------------------

TEST(TgaReader, HeaderPlausibility) {
    const QByteArray pixel = bgr(0);
    const TgaHeader mapped{
        .mapType = 1, .imageType = 1, .mapLength = 1, .mapEntryBits = 24, .depth = 8};
    const QByteArray mapAndIndex = bgr(0) + bytes({0});
    const struct {
        const char* what;
        QByteArray file;
        bool plausible;
    } cases[] = {
        {"true colour", headerBytes({}) + pixel, true},
        {"header alone", headerBytes({}), true},  // the pixels are the reader's business
        {"one byte short of a header", headerBytes({}).left(17), false},
        {"colour map type 2", headerBytes({.mapType = 2}) + pixel, false},
        {"image type 0", headerBytes({.imageType = 0}) + pixel, false},
        {"image type 4", headerBytes({.imageType = 4}) + pixel, false},
        {"image type 8", headerBytes({.imageType = 8}) + pixel, false},
        {"image type 12", headerBytes({.imageType = 12}) + pixel, false},
        {"image type 32", headerBytes({.imageType = 32}) + pixel, false},
        {"image type 130", headerBytes({.imageType = 130}) + pixel, false},
        {"colour-mapped", headerBytes(mapped) + mapAndIndex, true},
        {"run-length colour-mapped",
         headerBytes(
             {.mapType = 1, .imageType = 9, .mapLength = 1, .mapEntryBits = 24, .depth = 8}) +
             mapAndIndex,
         true},
        {"colour-mapped without map", headerBytes({.imageType = 1, .depth = 8}) + bytes({0}),
         false},
        {"colour-mapped with empty map",
         headerBytes({.mapType = 1, .imageType = 1, .mapEntryBits = 24, .depth = 8}) + bytes({0}),
         false},
        {"colour map of 8-bit entries",
         headerBytes(
             {.mapType = 1, .imageType = 1, .mapLength = 1, .mapEntryBits = 8, .depth = 8}) +
             bytes({0, 0}),
         false},
        {"16-bit colour map indices",
         headerBytes(
             {.mapType = 1, .imageType = 1, .mapLength = 1, .mapEntryBits = 24, .depth = 16}) +
             bgr(0) + bytes({0, 0}),
         false},
        {"colour map cut short", headerBytes(mapped) + bgr(0).left(2), false},
        {"unused colour map",
         headerBytes({.mapType = 1, .mapLength = 1, .mapEntryBits = 32}) + bytes({0, 0, 0, 0}) +
             pixel,
         true},
        {"unused colour map of unknown entries",
         headerBytes({.mapType = 1, .mapLength = 1, .mapEntryBits = 12}) + bytes({0, 0}) + pixel,
         false},
        {"unused colour map cut short",
         headerBytes({.mapType = 1, .mapLength = 100, .mapEntryBits = 24}) + pixel, false},
        {"id field", headerBytes({.idLength = 4}) + "name" + pixel, true},
        {"id field cut short", headerBytes({.idLength = 40}) + "name" + pixel, false},
        {"true colour of 8 bits", headerBytes({.depth = 8}) + bytes({0}), false},
        {"true colour of 15 bits", headerBytes({.depth = 15}) + bytes({0, 0}), true},
        {"true colour of 16 bits", headerBytes({.depth = 16}) + bytes({0, 0}), true},
        {"true colour of 32 bits", headerBytes({.depth = 32}) + pixel + bytes({0}), true},
        {"true colour of 48 bits", headerBytes({.depth = 48}) + pixel + pixel, false},
        {"gray of 8 bits", headerBytes({.imageType = 3, .depth = 8}) + bytes({0}), true},
        {"gray of 16 bits", headerBytes({.imageType = 11, .depth = 16}) + bytes({0, 0}), true},
        {"gray of 24 bits", headerBytes({.imageType = 3, .depth = 24}) + pixel, false},
        {"gray of 1 bit", headerBytes({.imageType = 3, .depth = 1}) + bytes({0}), false},
        {"no width", headerBytes({.width = 0}) + pixel, false},
        {"no height", headerBytes({.height = 0}) + pixel, false},
        {"widest", headerBytes({.width = 65535}), true},
        {"eight alpha bits", headerBytes({.depth = 32, .descriptor = 8}) + pixel + bytes({0}),
         true},
        {"nine alpha bits", headerBytes({.depth = 32, .descriptor = 9}) + pixel + bytes({0}),
         false},
        {"both origin bits", headerBytes({.descriptor = 0x30}) + pixel, true},
        {"interleave bit 6", headerBytes({.descriptor = 0x40}) + pixel, false},
        {"interleave bit 7", headerBytes({.descriptor = 0x80}) + pixel, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(looksLikeTga(c.file), c.plausible) << c.what;
        if (!c.plausible) {
            EXPECT_TRUE(readTga(c.file, kMaxPicturePixels).isNull()) << c.what;
        }
    }
}

// ---- Damaged and hostile input ------------------------------------------------------------

TEST(TgaReader, RefusesDamagedPixelData) {
    const TgaHeader mapFromTwo{.mapType = 1,
                               .imageType = 1,
                               .mapFirst = 2,
                               .mapLength = 2,
                               .mapEntryBits = 24,
                               .width = 3,
                               .depth = 8};
    TgaHeader runLengthMap = mapFromTwo;
    runLengthMap.imageType = 9;
    const TgaHeader runLength{.imageType = 10, .width = 4};
    const struct {
        const char* what;
        QByteArray file;
    } cases[] = {
        {"index below the first entry", headerBytes(mapFromTwo) + bgr({0, 1}) + bytes({2, 1, 3})},
        {"index past the last entry", headerBytes(mapFromTwo) + bgr({0, 1}) + bytes({2, 4, 3})},
        {"index 255", headerBytes(mapFromTwo) + bgr({0, 1}) + bytes({2, 3, 255})},
        {"run of an index past the map",
         headerBytes(runLengthMap) + bgr({0, 1}) + bytes({0x80, 2, 0x81, 4})},
        {"raw index past the map",
         headerBytes(runLengthMap) + bgr({0, 1}) + bytes({0x02, 2, 3, 4})},
        {"uncompressed one byte short", headerBytes({.width = 2}) + bgr({0, 1}).chopped(1)},
        // The pixels would be there if the footer's bytes were taken for them.
        {"pixels short before a footer", headerBytes({.width = 2}) + bgr(0) + footer()},
        {"packets covering too few pixels", headerBytes(runLength) + bytes({0x82}) + bgr(0)},
        {"no packets at all", headerBytes(runLength)},
        {"run without its value", headerBytes(runLength) + bytes({0x83}) + bgr(0).left(2)},
        {"raw packet short of values",
         headerBytes(runLength) + bytes({0x03}) + bgr({0, 1, 2}) + bytes({0})},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(looksLikeTga(c.file)) << c.what;
        EXPECT_TRUE(readTga(c.file, kMaxPicturePixels).isNull()) << c.what;
        EXPECT_TRUE(decodePicture(c.file).image.isNull()) << c.what;
    }
}

// Every cut inside the pixels must give nothing; every cut after them (into the footer, which then
// no longer marks itself) the whole picture.
TEST(TgaReader, TruncatedAtEveryByte) {
    constexpr int kWidth = 5, kHeight = 3;
    QByteArray uncompressed =
        headerBytes({.idLength = 2, .width = kWidth, .height = kHeight}) + "id";
    QByteArray runLength = headerBytes({.mapType = 1,
                                        .imageType = 10,
                                        .mapLength = 1,
                                        .mapEntryBits = 24,
                                        .width = kWidth,
                                        .height = kHeight}) +
                           bgr(5);
    std::vector<QRgb> expected;
    // Rows bottom-up: a run across the first two rows, then raw pixels, then one more run.
    for (int i = 0; i < kWidth * kHeight; ++i) {
        const int colour = i < 7 ? 1 : i < 12 ? i % 5 : 2;
        uncompressed += bgr(colour);
        expected.push_back(kColours[colour]);
    }
    runLength +=
        bytes({0x86}) + bgr(1) + bytes({0x04}) + bgr({2, 3, 4, 0, 1}) + bytes({0x82}) + bgr(2);
    for (QByteArray* file : {&uncompressed, &runLength}) {
        const qsizetype pixelEnd = file->size();
        *file += footer();
        const QImage whole = readTga(*file, kMaxPicturePixels);
        ASSERT_EQ(whole.size(), QSize(kWidth, kHeight));
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                ASSERT_EQ(whole.pixel(x, y), expected[size_t((kHeight - 1 - y) * kWidth + x)])
                    << x << "," << y;
        for (qsizetype length = 0; length < file->size(); ++length) {
            SCOPED_TRACE(testing::Message() << "file " << (file == &uncompressed ? "raw" : "rle")
                                            << ", length " << length);
            // Exactly this long, without the terminator a QByteArray keeps, so that the sanitizers
            // catch any read past the end.
            const std::unique_ptr<char[]> copy(new char[size_t(length)]);
            std::memcpy(copy.get(), file->constData(), size_t(length));
            const QImage image =
                readTga(QByteArray::fromRawData(copy.get(), length), kMaxPicturePixels);
            if (length < pixelEnd)
                EXPECT_TRUE(image.isNull());
            else
                EXPECT_EQ(image, whole);
        }
    }
}

long statusFieldKb(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + field.size());
    return 0;
}

// The peak memory from here on. Linux lets the high-water mark be reset, so that a large picture
// an earlier test decoded does not hide this one's; where it cannot be, the old peak stands.
class PeakMemory {
  public:
    PeakMemory() {
        std::ofstream("/proc/self/clear_refs") << "5";
        start_ = statusFieldKb("VmHWM:");
    }
    long growthKb() const { return statusFieldKb("VmHWM:") - start_; }

  private:
    long start_ = 0;
};

// A few bytes must not cost the picture their header claims, nor the time to fill it.
TEST(TgaReader, HugeClaimsAreRefusedQuickly) {
    const struct {
        const char* what;
        QByteArray file;
    } cases[] = {
        {"65535x65535, over the limit", headerBytes({.width = 65535, .height = 65535}) + bgr(0)},
        {"10000x10000 uncompressed, within the limit",
         headerBytes({.width = 10000, .height = 10000}) + bgr({0, 1, 2}) + footer()},
        {"10000x10000 run-length, within the limit",
         headerBytes({.imageType = 10, .width = 10000, .height = 10000}) + bytes({0xFF}) + bgr(0)},
        {"10000x10000 run-length, gray",
         headerBytes({.imageType = 11, .width = 10000, .height = 10000, .depth = 8}) +
             QByteArray(100000, char(0xFF))},
    };
    for (const auto& c : cases) {
        const PeakMemory memory;
        QElapsedTimer timer;
        timer.start();
        const QImage image = readTga(c.file, kMaxPicturePixels);
        const DecodedPicture picture = decodePicture(c.file);
        EXPECT_LT(timer.elapsed(), timeBudgetMs(1000)) << c.what;
        EXPECT_LT(memory.growthKb(), memoryBudgetKb(16 * 1024)) << c.what;
        EXPECT_TRUE(image.isNull()) << c.what;
        EXPECT_TRUE(picture.image.isNull()) << c.what;
    }
}

TEST(TgaReader, PixelLimitIsExact) {
    const QByteArray file = headerBytes({.imageType = 3, .width = 4, .height = 3, .depth = 8}) +
                            QByteArray(12, char(0x80));
    const struct {
        qint64 maxPixels;
        bool accepted;
    } cases[] = {{12, true}, {11, false}, {0, false}};
    for (const auto& c : cases)
        EXPECT_EQ(readTga(file, c.maxPixels).isNull(), !c.accepted) << c.maxPixels;
}

// Exactly enough packets for the picture: the least that the size check must let through.
TEST(TgaReader, FewestPacketsThatCanFillThePicture) {
    const QSize sizes[] = {{256, 3}, {300, 3}};  // six full runs; seven and one of four pixels
    for (const QSize size : sizes) {
        SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height());
        const int pixels = size.width() * size.height();
        QByteArray file = headerBytes(
            {.imageType = 11, .width = size.width(), .height = size.height(), .depth = 8});
        for (int packet = 0; packet * 128 < pixels; ++packet)
            file += bytes({0x80 | (std::min(128, pixels - packet * 128) - 1), packet * 10});
        const QImage image = readTga(file, kMaxPicturePixels);
        ASSERT_EQ(image.size(), size);
        for (int i = 0; i < pixels; ++i) {
            const int x = i % size.width(), y = size.height() - 1 - i / size.width();
            ASSERT_EQ(image.pixel(x, y), gray(i / 128 * 10)) << i;
        }
    }
}

}  // namespace
