#include <QGuiApplication>

#include <cstddef>
#include <cstdint>

#include "platform/pictures/picture_decoder.h"

namespace {

// Image plugins are found through the application object; one is made on first use and kept.
void ensureApplication() {
    static int argc = 1;
    static char name[] = "decode_picture_fuzz";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* application = [] {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QGuiApplication(argc, argv);
    }();
    (void)application;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ensureApplication();
    // No copy: the fuzzer's buffer is exactly this long, so any read past the end is reported.
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const DecodedPicture picture = decodePicture(bytes);
    if (picture.image.isNull() != picture.format.isEmpty()) __builtin_trap();
    if (picture.tooLarge.isValid() && !picture.image.isNull()) __builtin_trap();
    if (picture.partial && picture.image.isNull()) __builtin_trap();
    if (qint64(picture.image.width()) * picture.image.height() > kMaxPicturePixels)
        __builtin_trap();
    return 0;
}
