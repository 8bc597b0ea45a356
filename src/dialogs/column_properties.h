#pragma once

#include <span>

#include "table/table_session.h"

class QObject;

// Lists every grid column with its fields and how its cells are edited (the GadgetID: the
// column's delegate) in a window of its own, until that window is closed.
void showColumnProperties(const TableSession& grid, std::span<const QObject* const> editors);
