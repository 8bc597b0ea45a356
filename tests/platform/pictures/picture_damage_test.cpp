#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "platform/pictures/picture_byte_surgery.h"
#include "platform/pictures/picture_decoder.h"
#include "platform/pictures/picture_test_formats.h"
#include "support/time_budget.h"

namespace {

// ---- Damaged and hostile input --------------------------------------------------------------

TEST(PictureDecoder, RefusesInputThatIsNoPicture) {
    const auto repeated = [](char c, int n) { return QByteArray(n, c); };
    // Entries with zero bytes inside pass an explicit length, since a QByteArray made from the
    // bare literal would end at the first zero: the TIFF header would shrink from 8 bytes to 3.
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
        // A refused input must not name a format either, even when its signature was recognisable.
        EXPECT_TRUE(picture.format.isEmpty()) << c.what;
    }
}

class PictureDamage : public testing::TestWithParam<FormatCase> {};

TEST_P(PictureDamage, TruncatedCopiesNeverCrash) {
    const QByteArray whole = encodedSample(GetParam().format, 23, 17, 1);
    // Every cut in the headers, then a spread through the data.
    const qsizetype step = std::max<qsizetype>(1, whole.size() / 300);
    // Files over 256 bytes get 256 single-byte cuts and then about 300 at most: at 3000 bytes the
    // step is 10, which adds 275. The uncut picture is left out.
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
    EXPECT_LT(result.nanoseconds, quickLimitNs());
    EXPECT_LT(result.peakGrowthKb, kSmallGrowthKb);
}

// A file cut in its pixel data is refused, or decodes with what was there and says so: Qt's JPEG,
// GIF and BMP readers fill the rest grey or black.
TEST_P(PictureDamage, ACutPictureIsRefusedOrKnownAsPartial) {
    const QByteArray whole = encodedSample(GetParam().format, 200, 100, 1);
    for (const double kept : {0.5, 0.9}) {
        SCOPED_TRACE(kept);
        const DecodedPicture cut = decodePicture(whole.left(qsizetype(whole.size() * kept)));
        EXPECT_TRUE(cut.image.isNull() || cut.partial) << cut.format.toStdString();
    }
    EXPECT_FALSE(decodePicture(whole).partial);
}

// gtest combines suites and instantiations only when it starts, so the TEST_P further down is
// covered as well.
INSTANTIATE_TEST_SUITE_P(PictureFormats, PictureDamage, testing::ValuesIn(kFormats), caseName);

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
        EXPECT_LT(result.nanoseconds, quickLimitNs()) << c.what;
        EXPECT_LT(result.peakGrowthKb, kSmallGrowthKb) << c.what;
    }
}

// ---- Bounded fuzzing ------------------------------------------------------------------------

QByteArray mutate(const QByteArray& seed, PictureFormat format, std::mt19937& random) {
    QByteArray bytes = seed;
    // Draws from 0 to n - 1. An n of 0 is treated as 1 and gives 0, which keeps the distribution's
    // range valid.
    const auto below = [&](qsizetype n) {
        return std::uniform_int_distribution<qsizetype>(0, std::max<qsizetype>(n, 1) - 1)(random);
    };
    const int rounds = 1 + int(below(3));
    // Rounds build on each other's damage. A truncation may leave nothing, and then there is no
    // byte to index, so the loop ends early.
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
                // The new length is at most size - 1, so at least one byte goes and possibly all
                // of them.
                bytes.truncate(below(bytes.size()));
                break;
            case 3: {  // a declared size set to an extreme
                // Looked up anew each time, because earlier rounds may have cut the bytes or
                // changed the offsets that lead to the fields.
                const auto fields = sizeFields(format, bytes);
                if (fields.empty()) break;
                const SizeField& field = fields[below(qsizetype(fields.size()))];
                // Written without the clamping and scaling of withDeclaredSize: a 2-byte field
                // keeps the low 16 bits, so 0x7FFFFFFF arrives there as 0xFFFF.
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
                // The run is 1 to 4 bytes long and is cut at the end of the data.
                const qsizetype end = std::min(bytes.size(), at + 1 + below(4));
                for (qsizetype i = at; i < end; ++i)
                    bytes[i] = char(0xFF);
                break;
            }
        }
    }
    // About half of the PNGs get matching checksums, so that damage reaches the decoding proper;
    // the rest keep whatever checksums the damage left, which exercises the CRC check too.
    if (format == PictureFormat::Png && below(2)) fixPngChecksums(bytes);
    return bytes;
}

TEST_P(PictureDamage, MutatedCopiesNeverCrash) {
    const PictureFormat format = GetParam().format;
    // The fixed seed makes a failing mutation come back on the next run of the same build, and
    // adding the format gives each one its own sequence.
    std::mt19937 random(20240607u + unsigned(format));
    // A wide and a tall picture take turns through i % 2, so each is mutated 500 times.
    const QByteArray seeds[] = {encodedSample(format, 24, 16, 0), encodedSample(format, 9, 31, 3)};
    constexpr int kMutationsPerFormat = 1000;
    for (int i = 0; i < kMutationsPerFormat; ++i) {
        const QByteArray input = mutate(seeds[i % 2], format, random);
        // The trace shows 200 hex digits, the first 100 bytes of the input.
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
        const MeasuredDecode result = decodeMeasured(bytes);
        EXPECT_TRUE(result.picture.image.isNull());
        EXPECT_LT(result.nanoseconds, quickLimitNs());
        EXPECT_LT(result.peakGrowthKb, kSmallGrowthKb);
    }
    // With a screen of 1 x 65535 pixels the same bytes are a picture like any other.
    hugeScreen[6] = 1;
    hugeScreen[7] = 0;
    EXPECT_EQ(decodePicture(hugeScreen).format, QStringLiteral("GIF"));
}
