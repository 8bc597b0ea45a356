/*
 * Feeds hand-built TGA files to looksLikeTga, readTga and decodePicture, and checks which are
 * taken and what pixels come out. The files are put together from headerBytes, bgr, bytes and
 * footer, so a case can be wrong in one chosen place. The tests go from header checks to damaged
 * pixel data, cuts at each length, the cost of oversized claims, and the exact limits at which a
 * picture is still accepted. Time is judged against a real PNG decode through quickLimitNs, memory
 * against the process-wide peak, which PeakMemory tries to reset before each measured case.
 */
#include "platform/pictures/tga_reader.h"
#include "support/time_budget.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/pictures/picture_decoder.h"
#include "platform/pictures/picture_test_formats.h"
#include "platform/pictures/tga_test_files.h"

namespace {

// ---- Headers ------------------------------------------------------------------------------

TEST(TgaReader, HeaderPlausibility) {
    const QByteArray pixel = bgr(0);
    // The smallest colour-mapped picture: one 24-bit map entry and 8-bit indices. mapAndIndex
    // supplies the three bytes of that entry and then index 0.
    const TgaHeader mapped{
        .mapType = 1, .imageType = 1, .mapLength = 1, .mapEntryBits = 24, .depth = 8};
    const QByteArray mapAndIndex = bgr(0) + bytes({0});
    // Plausibility covers the header fields and the presence of the id field and colour map, even
    // an unused map, but not the pixels. So a bare header passes, while an id length of 40 with
    // only 7 bytes following fails, as does a map of 100 three-byte entries with 3 bytes
    // following. In the descriptor, up to eight alpha bits and both origin bits are accepted;
    // either interleave bit is refused.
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
        // Checked in one direction only: a plausible header, such as one with no pixels behind it,
        // may still be unreadable. An implausible one must be refused by readTga on its own,
        // without the caller asking looksLikeTga first.
        if (!c.plausible) {
            EXPECT_TRUE(readTga(c.file, kMaxPicturePixels).isNull()) << c.what;
        }
    }
}

// ---- Damaged and hostile input ------------------------------------------------------------

TEST(TgaReader, RefusesDamagedPixelData) {
    // The map holds two entries and starts at 2, so 2 and 3 are the only valid indices. An index
    // has to be checked against both ends before the first entry's number is subtracted to find
    // the colour.
    const TgaHeader mapFromTwo{.mapType = 1,
                               .imageType = 1,
                               .mapFirst = 2,
                               .mapLength = 2,
                               .mapEntryBits = 24,
                               .width = 3,
                               .depth = 8};
    TgaHeader runLengthMap = mapFromTwo;
    runLengthMap.imageType = 9;
    // Needs four pixels of three bytes. Packet byte 0x82 is a run of three, one pixel too few;
    // 0x83 is a run of four, here with two of its three value bytes; 0x03 announces four raw
    // pixels, 12 bytes, of which 10 follow.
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
        // The header has to pass, or the refusals below would say nothing about the pixel data.
        ASSERT_TRUE(looksLikeTga(c.file)) << c.what;
        EXPECT_TRUE(readTga(c.file, kMaxPicturePixels).isNull()) << c.what;
        // Asked through the decoder as well, so that no other format's reader makes a picture of
        // these bytes.
        EXPECT_TRUE(decodePicture(c.file).image.isNull()) << c.what;
    }
}

// Every cut inside the pixels must give nothing; every cut after them (into the footer, which then
// no longer marks itself) the whole picture.
TEST(TgaReader, TruncatedAtEveryByte) {
    constexpr int kWidth = 5, kHeight = 3;
    // Each file puts something between header and pixels that the reader has to skip: here a
    // two-byte id, in the run-length file a colour map that true-colour pixels do not use. The
    // map's colour 5 occurs in no pixel.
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
        // Pixels 0 to 6 have colour 1, pixels 7 to 11 have colours 2, 3, 4, 0, 1, and pixels 12 to
        // 14 have colour 2. The packets below must spell out the same sequence, since both files
        // are compared with this one list.
        const int colour = i < 7 ? 1 : i < 12 ? i % 5 : 2;
        uncompressed += bgr(colour);
        expected.push_back(kColours[colour]);
    }
    // A run of 7, 5 raw pixels and a run of 3 make the 15 pixels. The first run ends two pixels
    // into the second row and the raw packet goes on into the third, so packets have to be
    // followed across row ends.
    runLength +=
        bytes({0x86}) + bgr(1) + bytes({0x04}) + bgr({2, 3, 4, 0, 1}) + bytes({0x82}) + bgr(2);
    for (QByteArray* file : {&uncompressed, &runLength}) {
        // Taken before the footer is appended: this length separates the cuts that must fail from
        // those that must still give the whole picture.
        const qsizetype pixelEnd = file->size();
        *file += footer();
        const QImage whole = readTga(*file, kMaxPicturePixels);
        ASSERT_EQ(whole.size(), QSize(kWidth, kHeight));
        // The uncut picture is the reference for the cuts below, so it is checked first. The file
        // starts with the bottom row: y = 2 is compared with entries 0 to 4, y = 0 with entries 10
        // to 14.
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
            // fromRawData wraps the buffer without copying it, so the reader works on the exact
            // allocation; the buffer must outlive that array.
            const QImage image =
                readTga(QByteArray::fromRawData(copy.get(), length), kMaxPicturePixels);
            if (length < pixelEnd)
                EXPECT_TRUE(image.isNull());
            else
                EXPECT_EQ(image, whole);
        }
    }
}

// Gives the number after a line's leading field name, which must include the colon: "VmHWM:   5120
// kB" gives 5120, as atol skips the blanks and stops at the unit. A missing file or field gives 0,
// so where there is no such file the measured growth is 0 too.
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
        // The temporary stream is flushed and closed at the end of this statement, so the reset is
        // done before the starting value is read. If the file cannot be opened, the write does
        // nothing and no error is raised.
        std::ofstream("/proc/self/clear_refs") << "5";
        start_ = statusFieldKb("VmHWM:");
    }
    // Compares peaks, not current use, so memory already freed by the time of the call still
    // counts.
    long growthKb() const { return statusFieldKb("VmHWM:") - start_; }

  private:
    long start_ = 0;
};

// A few bytes must not cost the picture their header claims, nor the time to fill it.
TEST(TgaReader, HugeClaimsAreRefusedQuickly) {
    // 10000 x 10000 is within the pixel limit, so these claims must fail on the bytes present.
    // Uncompressed they would need 300,000,000. A packet covers at most 128 pixels, so run-length
    // needs at least 781,250 packets; the gray file's 100,000 bytes make 50,000 full runs, enough
    // for only 6,400,000 pixels.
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
        // Made anew for each case and before any decoding, so that the peak of one case is not
        // charged to the next.
        const PeakMemory memory;
        QImage image;
        DecodedPicture picture;
        // Each timed run covers both the bare reader and the whole decoder. The results are kept
        // outside the lambda so that they can be checked after the timing.
        const qint64 nanoseconds = fastestRunNs([&] {
            image = readTga(c.file, kMaxPicturePixels);
            picture = decodePicture(c.file);
        });
        EXPECT_LT(nanoseconds, quickLimitNs()) << c.what;
        // Filling the claimed 10000 x 10000 picture would take over 95,000 KB even at one byte per
        // pixel, far above the 16 MB figure given here.
        EXPECT_LT(memory.growthKb(), memoryBudgetKb(16 * 1024)) << c.what;
        EXPECT_TRUE(image.isNull()) << c.what;
        EXPECT_TRUE(picture.image.isNull()) << c.what;
    }
}

TEST(TgaReader, PixelLimitIsExact) {
    // 4 x 3 gray pixels of one byte each. A limit equal to the 12 pixels accepts the file, 11
    // refuses it, and 0 means no pixels at all, not no limit.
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
        // A full run is 0x80 | 127 = 0xFF. For 300 x 3 the eighth packet has 900 - 896 = 4 pixels
        // left and becomes 0x83. Values step by 10 per packet, up to 70, so a run that lands in
        // the wrong place shows up as a wrong gray.
        for (int packet = 0; packet * 128 < pixels; ++packet)
            file += bytes({0x80 | (std::min(128, pixels - packet * 128) - 1), packet * 10});
        const QImage image = readTga(file, kMaxPicturePixels);
        ASSERT_EQ(image.size(), size);
        for (int i = 0; i < pixels; ++i) {
            // Turns the position in the file into coordinates, with the bottom row first. At width
            // 256, pixel 300 is x = 44, y = 1; it lies in packet 2 and must have gray 20.
            const int x = i % size.width(), y = size.height() - 1 - i / size.width();
            ASSERT_EQ(image.pixel(x, y), gray(i / 128 * 10)) << i;
        }
    }
}

}  // namespace
