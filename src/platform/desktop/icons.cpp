#include "platform/desktop/icons.h"

QIcon themeIcon(const QString& themeName, const QString& fallbackResource) {
    return QIcon::fromTheme(themeName, QIcon(fallbackResource));
}
