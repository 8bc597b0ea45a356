#pragma once

#include <QString>

#include "binding/grid_model.h"

// Edits the multi-line text of an EDIT1 cell in a dialog of its own; only the cell text and the
// column's content buffer change.
void textContentDialog(GridTable& grid, int row, int column);

// The stored text encoding: UTF-16LE code units followed by one zero unit.
QString bufferToText(const ContentBuffer& buffer);
ContentBuffer textToBuffer(const QString& text);

// Asks for a text file and gives its lines, each followed by a line feed; empty when nothing was
// read.
QString readTextFile();
