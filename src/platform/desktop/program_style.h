#pragma once

#include <QProxyStyle>

// The desktop's style, except that the arrows of a toolbar's extension button are read as PNG
// straight away. The style reads them through QIcon, which asks every image plugin whether it
// reads the file: each toolbar would load all of them at start, for a button seldom shown.
// Only for the styles whose arrows are these images; any other keeps its own.
class ProgramStyle : public QProxyStyle {
    Q_OBJECT
  public:
    using QProxyStyle::QProxyStyle;

    QIcon standardIcon(StandardPixmap standardIcon, const QStyleOption* option = nullptr,
                       const QWidget* widget = nullptr) const override;
};
