#pragma once

#include <QIcon>
#include <QPixmap>
#include <QString>

// An icon of the desktop's theme by its freedesktop name, or our own image where the theme has
// none.
QIcon themeIcon(const QString& themeName, const QString& fallbackResource);

// A PNG image, read as PNG straight away: a plain QIcon(file) or QPixmap(file) first asks every
// image plugin whether it reads the file, which loads them all.
QPixmap pngPixmap(const QString& file);
// One of our own PNG images as an icon; none for an empty name.
QIcon pngIcon(const QString& resource);
