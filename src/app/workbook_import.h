#pragma once

#include <QString>

struct EventLoopState;

// "Importieren …" for a workbook (.xlsx): its first sheet or the one picked in the dialog, read
// with the same column match, checks, question, transaction and undo step as a CSV file.
void importWorkbook(EventLoopState& state, const QString& path);
