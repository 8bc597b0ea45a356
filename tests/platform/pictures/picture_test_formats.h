#pragma once

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "picture_writers.h"
#include "platform/pictures/picture_decoder.h"
#include "support/time_budget.h"

// The picture formats our encoders write, and what the decoder must give back for each.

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

inline std::string caseName(const testing::TestParamInfo<FormatCase>& info) {
    std::string name = info.param.name;
    name.erase(std::remove(name.begin(), name.end(), ' '), name.end());
    return name;
}

inline int channelError(QRgb a, QRgb b) {
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                     std::abs(qBlue(a) - qBlue(b))});
}

// The contract every result must keep, whatever the input.
inline void expectConsistent(const DecodedPicture& picture) {
    EXPECT_EQ(picture.image.isNull(), picture.format.isEmpty());
    EXPECT_LE(qint64(picture.image.width()) * picture.image.height(), kMaxPicturePixels);
}

// Refusing a hostile header must cost next to nothing; decoding what it claims would not.
struct MeasuredDecode {
    DecodedPicture picture;
    qint64 milliseconds;
    long peakGrowthKb;
};

inline MeasuredDecode decodeMeasured(const QByteArray& bytes) {
    const long peakBefore = peakResidentKb();
    QElapsedTimer timer;
    timer.start();
    DecodedPicture picture = decodePicture(bytes);
    return {std::move(picture), timer.elapsed(), peakResidentKb() - peakBefore};
}

const qint64 kQuickMilliseconds = timeBudgetMs(3000);
const long kSmallGrowthKb = memoryBudgetKb(64 * 1024);

inline QByteArray encodedSample(PictureFormat format, int width, int height, int variant = 0) {
    const QByteArray bytes = encodePicture(samplePicture(width, height, variant), format);
    EXPECT_FALSE(bytes.isEmpty());
    return bytes;
}
