#pragma once

#include <QString>
#include <optional>

#include "binding/grid_model.h"

// Shows the picture of a PIC cell and lets the user replace it by an image file's bytes; only the
// cell text and the column's content buffer change.
void pictureContentDialog(GridTable& grid, int row, int column);

// Asks for a file and gives all its bytes; none when cancelled, unreadable, empty or too large.
std::optional<ContentBuffer> readFileToBuffer(const QString& filterText);
