#pragma once

#include <QString>
#include <QtGlobal>

// SQLite's default length limit for one value: a content above it could be taken over but never
// written, and the failed write would take the row's other changes with it.
inline constexpr qint64 kMaxContentBytes = 1'000'000'000;

// Title of the open-file dialog of the content dialogs.
QString contentFileDialogTitle();

// Tells the user that a file is too large to become a content; nothing else changes.
void reportContentTooLarge(const QString& path);
