#include "platform/desktop/icons.h"

#include <QImage>
#include <QImageReader>

QIcon themeIcon(const QString& themeName, const QString& fallbackResource) {
    // Without a desktop theme Qt looks in the freedesktop base theme, which holds programs' own
    // icons and no actions: our image shows either way, and reading that theme's index would be a
    // good part of the start.
    const QString theme = QIcon::themeName();
    if (theme.isEmpty() || theme == QLatin1String("hicolor")) return pngIcon(fallbackResource);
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
