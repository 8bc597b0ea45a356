#pragma once

#include <QWidget>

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
