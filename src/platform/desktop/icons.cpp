#include "platform/desktop/icons.h"

#include <QImage>
#include <QImageReader>

QIcon themeIcon(const QString& themeName, const QString& fallbackResource) {
    return QIcon::fromTheme(themeName, pngIcon(fallbackResource));
}

QPixmap pngPixmap(const QString& file) {
    QImageReader reader(file, "png");
    reader.setAutoDetectImageFormat(false);
    return QPixmap::fromImage(reader.read());
}

QIcon pngIcon(const QString& resource) {
    if (resource.isEmpty()) return {};
    const QPixmap pixmap = pngPixmap(resource);
    return pixmap.isNull() ? QIcon() : QIcon(pixmap);
}
