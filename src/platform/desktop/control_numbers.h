#pragma once

#include <QWidget>

// Fixed control numbers.
inline constexpr int SORT_BOX = 30;
inline constexpr int DIALOG_TOOLBAR = 31;
inline constexpr int MAIN_TOOLBAR = 37;
inline constexpr int MAIN_STATUSBAR = 38;

// A multi-line editor that types Tab itself carries this property set to true.
inline constexpr char kTakesTabProperty[] = "takesTab";
// Every editor laid over a grid cell carries this property set to true.
inline constexpr char kCellEditorProperty[] = "cellEditor";
// Fields outside the grid's editing (the find bar, the filter row) keep Return, Escape and Tab.
inline constexpr char kOwnKeysProperty[] = "ownKeys";

// Some controls are known by a fixed number rather than a handle; the number is kept on the
// control.
void setControlNumber(QWidget* control, int number);
int controlNumber(const QWidget* control);

// The child of window that carries the number, or nullptr.
QWidget* controlByNumber(const QWidget* window, int number);

template <typename T>
T* controlOf(const QWidget* window, int number) {
    return qobject_cast<T*>(controlByNumber(window, number));
}
