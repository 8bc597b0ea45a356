/*
 * Checks that hand-built TGA files decode to exact pixels and to the expected image format.
 * decodeCases joins header, optional colour map and pixel bytes into a file and sets beside it the
 * pixels that must come out. Each case runs twice, once straight through readTga and once through
 * decodePicture, and expectPixels judges both results. The cases cover grey, mapped and true
 * colour, raw and run-length coded, with different depths, origins and alpha settings.
 */
#include <gtest/gtest.h>

#include <QImage>

#include <ostream>
#include <string>
#include <vector>

#include "platform/pictures/picture_decoder.h"
#include "platform/pictures/tga_reader.h"
#include "platform/pictures/tga_test_files.h"

namespace {

// ---- Pictures that decode -----------------------------------------------------------------

constexpr int kTopDown = 0x20;
// Both origin flags belong to the header's descriptor byte. With neither set, rows run bottom up
// and pixels left to right. The low four bits of the same byte count the alpha bits, which is why
// cases combine them, as in kTopDown | 8 or kRightToLeft | 1.
constexpr int kRightToLeft = 0x10;

// One file and what must come out of it. The expected pixels are in display order whatever the
// file's origin, and there must be exactly width x height of them, because expectPixels indexes
// them without a check.
struct DecodeCase {
    std::string name;
    QByteArray file;
    QSize size;
    std::vector<QRgb> pixels;  // top row first, each row left to right
    // Compared as well as the pixels, since it tells whether the reader treated the file as having
    // alpha at all.
    QImage::Format format;
};

// gtest finds this overload by argument-dependent lookup and prints the case's name in place of
// the struct's raw bytes.
void PrintTo(const DecodeCase& c, std::ostream* out) { *out << c.name; }

// Designated initialisers name just the header fields a case cares about and must follow their
// order of declaration; a case that gives neither size nor depth is one 24-bit pixel.
// RunLengthMapped shows how packets and maps combine: 0x82 repeats the next index for 2 + 1 = 3
// pixels, and with mapFirst = 2 the index 3 selects map entry 3 - 2 = 1, colour 4. Then 0x00
// introduces one literal index, 2, which is entry 0, colour 3.
std::vector<DecodeCase> decodeCases() {
    const auto opaque = QImage::Format_RGB32;
    // Expected when the descriptor declares alpha bits and the values have room for them. The
    // 32-bit pixel 1, 2, 3, 4 keeps alpha 4 with descriptor 8, but is opaque with descriptor 0.
    // Words of 15 bits stay opaque even with descriptor 1.
    const auto withAlpha = QImage::Format_ARGB32;
    // 5-5-5 words: (31, 16, 1) widens to (255, 132, 8), (1, 2, 3) to (8, 16, 24).
    const int kOrange555 = 0x7E01, kDark555 = 0x0443, kAttribute = 0x8000;
    // The words pack red << 10 | green << 5 | blue, so 31, 16, 1 gives 0x7C00 + 0x200 + 1 =
    // 0x7E01. Widening repeats the high bits at the bottom: (16 << 3) | (16 >> 2) = 132.
    // kAttribute is the one bit left over at the top; it becomes alpha 255 or 0 in 16-bit values
    // with one alpha bit, and is ignored otherwise.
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
    // The run fills 128 pixels. The raw packet announces 128 more, but only 130 - 128 = 2 fit, and
    // the file holds just those two values. They have to be added before the case is copied into
    // the list.
    longest.pixels.insert(longest.pixels.end(), {kColours[2], kColours[3]});
    cases.push_back(longest);
    return cases;
}

// QImage::pixel gives alpha 255 for RGB32 pictures, so opaque cases can be compared with qRgb
// values directly, without converting the image and losing sight of its format.
void expectPixels(const QImage& image, const DecodeCase& c) {
    // A null or wrongly sized image ends the comparison here, before pixel() is asked for
    // coordinates outside it.
    ASSERT_EQ(image.size(), c.size);
    EXPECT_EQ(image.format(), c.format);
    for (int y = 0; y < c.size.height(); ++y)
        for (int x = 0; x < c.size.width(); ++x) {
            // Rows follow one another in the list: pixel (1, 1) of a picture 3 wide is entry 1 * 3
            // + 1 = 4.
            const QRgb want = c.pixels[size_t(y * c.size.width() + x)];
            EXPECT_EQ(image.pixel(x, y), want) << "pixel " << x << "," << y << ": " << std::hex
                                               << image.pixel(x, y) << " instead of " << want;
        }
}

class TgaDecode : public testing::TestWithParam<DecodeCase> {};

TEST_P(TgaDecode, GivesExactPixels) {
    const DecodeCase& c = GetParam();
    // Guards against a mistake in the table itself: with too few pixels listed, expectPixels would
    // read past the end of the vector.
    ASSERT_EQ(c.pixels.size(), size_t(c.size.width() * c.size.height()));
    // TGA has no signature at its start, so recognition has to accept each of these layouts by
    // other means, with or without a footer.
    EXPECT_TRUE(looksLikeTga(c.file));
    // The largest picture here has 130 pixels, so the limit passed in plays no part in the
    // outcome.
    expectPixels(readTga(c.file, kMaxPicturePixels), c);
}

// Nothing earlier in the decoder's order may claim these bytes, and nothing may be lost on the way.
TEST_P(TgaDecode, ThroughPictureDecoder) {
    const DecodeCase& c = GetParam();
    const DecodedPicture picture = decodePicture(c.file);
    // Not fatal, so the pixels are compared even when the wrong format is named, and both failures
    // show up together.
    EXPECT_EQ(picture.format, "TGA");
    expectPixels(picture.image, c);
}

// gtest accepts only letters, digits and underscores in these names and wants them unique, so a
// new case needs a name of that kind.
INSTANTIATE_TEST_SUITE_P(Layouts, TgaDecode, testing::ValuesIn(decodeCases()),
                         [](const testing::TestParamInfo<DecodeCase>& info) {
                             return info.param.name;
                         });

}  // namespace
