/*
 * Stores a control's number as a dynamic Qt property on the widget itself, so the number needs no
 * separate table and goes when the widget goes.
 */
#include "platform/desktop/control_numbers.h"

namespace {

constexpr const char* kProperty = "controlNumber";

}  // namespace

void setControlNumber(QWidget* control, int number) { control->setProperty(kProperty, number); }

int controlNumber(const QWidget* control) {
    const QVariant value = control->property(kProperty);
    return value.isValid() ? value.toInt() : -1;
}

QWidget* controlByNumber(const QWidget* window, int number) {
    if (!window) return nullptr;
    // The search covers nested children too, and the first match wins.
    const QList<QWidget*> children = window->findChildren<QWidget*>();
    for (QWidget* child : children) {
        if (controlNumber(child) == number) return child;
    }
    return nullptr;
}
