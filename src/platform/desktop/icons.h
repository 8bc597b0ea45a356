#pragma once

#include <QIcon>
#include <QString>

// An icon of the desktop's theme by its freedesktop name, or our own image where the theme has
// none.
QIcon themeIcon(const QString& themeName, const QString& fallbackResource);
