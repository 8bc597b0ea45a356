/*
 * Encodes generated pictures with the test writers, hands the bytes to decodePicture and compares
 * the result with the source. The colour checks run for each entry of kFormats and take their
 * tolerances from it; the alpha check runs only for entries whose AlphaKept is not No. Sizes are
 * asserted before pixels are read, because the loops index the decoded image with the original's
 * coordinates. The last test steps over the pixel limit by a single column.
 */
#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <vector>

#include "picture_writers.h"
#include "platform/pictures/picture_decoder.h"
#include "platform/pictures/picture_test_formats.h"

namespace {

// ---- Round trips ----------------------------------------------------------------------------

class PictureRoundTrip : public testing::TestWithParam<FormatCase> {};

TEST_P(PictureRoundTrip, KeepsSizeFormatAndColours) {
    const FormatCase& c = GetParam();
    // One pixel, an odd size that needs row padding, and the widest icon.
    const QSize sizes[] = {{1, 1}, {37, 23}, {256, 5}};
    for (const QSize size : sizes) {
        SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height());
        // The width is also passed as the variant, so the three sizes ask for different ones: 1,
        // 37 and 256.
        const QImage original = samplePicture(size.width(), size.height(), size.width());
        const DecodedPicture picture = decodePicture(encodePicture(original, c.format));
        ASSERT_FALSE(picture.image.isNull());
        EXPECT_EQ(picture.format, c.name);
        EXPECT_FALSE(picture.partial) << "a whole file is no cut one";
        EXPECT_FALSE(picture.tooLarge.isValid());
        ASSERT_EQ(picture.image.size(), size);
        const QImage decoded = picture.image.convertToFormat(QImage::Format_ARGB32);
        int worst = 0;
        double total = 0;
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x) {
                // The largest of the red, green and blue differences; alpha is ignored here. The
                // mean below is per pixel, so at 37 x 23 a limit of 12 lets the 851 errors add up
                // to 10212.
                const int error = channelError(original.pixel(x, y), decoded.pixel(x, y));
                worst = std::max(worst, error);
                total += error;
            }
        EXPECT_LE(worst, c.maxChannelError);
        EXPECT_LE(total / (size.width() * size.height()), c.meanChannelError);
    }
}

INSTANTIATE_TEST_SUITE_P(PictureFormats, PictureRoundTrip, testing::ValuesIn(kFormats), caseName);

// Leaves out BMP and JPEG, which kFormats marks as keeping no alpha.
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
            // Alpha rises from 0 in column 0 to 255 in column 18 and is the same in every row, so
            // checking row 3 alone is enough.
            original.setPixel(x, y, qRgba(qRed(p), qGreen(p), qBlue(p), x * 255 / 18));
        }
    const DecodedPicture picture = decodePicture(encodePicture(original, c.format));
    ASSERT_EQ(picture.image.size(), original.size());
    const QImage decoded = picture.image.convertToFormat(QImage::Format_ARGB32);
    for (int x = 0; x < original.width(); ++x) {
        const int sent = qAlpha(original.pixel(x, 3));
        // On/off formats switch at 128: column 9 is sent as 127 and must come back 0, column 10 is
        // sent as 141 and must come back 255.
        const int expected = c.alpha == AlphaKept::Exactly ? sent : (sent < 128 ? 0 : 255);
        EXPECT_EQ(qAlpha(decoded.pixel(x, 3)), expected) << "column " << x;
    }
}

INSTANTIATE_TEST_SUITE_P(PictureFormats, PictureTransparency, testing::ValuesIn(formatsWithAlpha()),
                         caseName);

// One-bit pictures this large need little memory, so only the pixel count can stop them.
TEST(PictureDecoder, PixelLimitIsExact) {
    // 100,000,000 pixels pass and 100,010,000 do not, so the limit itself is still allowed.
    const struct {
        int width, height;
        bool accepted;
    } cases[] = {{10000, 10000, true}, {10001, 10000, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        QImage mono(c.width, c.height, QImage::Format_Mono);
        mono.fill(1);
        const DecodedPicture picture = decodePicture(encodePicture(mono, PictureFormat::Png));
        if (c.accepted) {
            EXPECT_EQ(picture.image.size(), mono.size());
        } else {
            EXPECT_TRUE(picture.image.isNull());
            // A picture, only too large: its size is named, not "no picture".
            EXPECT_EQ(picture.tooLarge, mono.size());
            EXPECT_EQ(tooLargeText(picture.tooLarge),
                      QStringLiteral("Bild zu groß (10001 × 10000)"));
        }
    }
}

}  // namespace
