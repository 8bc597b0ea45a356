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

// What decoding a real picture of a million pixels takes here and now.
inline qint64 realDecodeNs() {
    static const qint64 nanoseconds = [] {
        const QByteArray png = encodePicture(samplePicture(1000, 1000, 0), PictureFormat::Png);
        return fastestRunNs([&] { EXPECT_FALSE(decodePicture(png).image.isNull()); });
    }();
    return nanoseconds;
}

// Refusing a hostile header must cost next to nothing; decoding what it claims would not. The
// guard: less than ten real decodes of a million pixels.
inline qint64 quickLimitNs() { return kGuardFactor * realDecodeNs(); }

struct MeasuredDecode {
    DecodedPicture picture;
    qint64 nanoseconds;
    long peakGrowthKb;
};

inline MeasuredDecode decodeMeasured(const QByteArray& bytes) {
    const long peakBefore = peakResidentKb();
    QElapsedTimer timer;
    timer.start();
    DecodedPicture picture = decodePicture(bytes);
    qint64 nanoseconds = timer.nsecsElapsed();
    const long growth = peakResidentKb() - peakBefore;
    // A run over the limit is tried again: a busy machine slows some runs, a hang every one.
    if (nanoseconds >= quickLimitNs())
        nanoseconds = std::min(nanoseconds, fastestRunNs([&] { decodePicture(bytes); }, 2));
    return {std::move(picture), nanoseconds, growth};
}

const long kSmallGrowthKb = memoryBudgetKb(64 * 1024);

inline QByteArray encodedSample(PictureFormat format, int width, int height, int variant = 0) {
    const QByteArray bytes = encodePicture(samplePicture(width, height, variant), format);
    EXPECT_FALSE(bytes.isEmpty());
    return bytes;
}
