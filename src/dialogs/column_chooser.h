#pragma once

#include <QString>
#include <functional>
#include <optional>
#include <vector>

// One column of the view as the user arranges them: its name and whether it is shown.
struct ColumnChoice {
    QString name;
    bool shown = true;

    bool operator==(const ColumnChoice&) const = default;
};

// "Spalten": the table's columns in the order shown, each with a box for showing it, moved up and
// down with two buttons. The new arrangement, or none when the user cancels. At least one column
// stays shown.
std::optional<std::vector<ColumnChoice>> chooseColumns(const std::vector<ColumnChoice>& columns);

// Tests answer the question themselves: the handler gets the columns as they are shown now.
using ColumnChoiceHandler = std::function<std::optional<std::vector<ColumnChoice>>(
    const std::vector<ColumnChoice>& columns)>;
void setColumnChoiceHandler(ColumnChoiceHandler handler);
