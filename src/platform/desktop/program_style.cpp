/*
 * Answers requests for a toolbar's extension arrows with icons built from Qt's own PNG resources,
 * and passes other requests to the base style. The base style's name decides whether the arrows
 * are replaced at all.
 */
#include "platform/desktop/program_style.h"

#include <QGuiApplication>
#include <QStyleOption>

#include "platform/desktop/icons.h"

namespace {

// The images of Qt's common style, which Fusion and Windows draw with, in three sizes each.
QIcon extensionArrows(const QString& name, std::initializer_list<int> sizes) {
    // One icon holds all the sizes, and Qt picks the fitting one when it draws. The name
    // "toolbar-ext-h" with size 16 reads toolbar-ext-h-16.png.
    QIcon icon;
    for (const int size : sizes) {
        icon.addPixmap(
            pngPixmap(QStringLiteral(":/qt-project.org/styles/commonstyle/images/%1-%2.png")
                          .arg(name)
                          .arg(size)));
    }
    return icon;
}

bool drawsCommonArrows(const QStyle* style) {
    const QString name = style ? style->name() : QString();
    return name.compare(QLatin1String("fusion"), Qt::CaseInsensitive) == 0 ||
           name.compare(QLatin1String("windows"), Qt::CaseInsensitive) == 0;
}

}  // namespace

QIcon ProgramStyle::standardIcon(StandardPixmap standardIcon, const QStyleOption* option,
                                 const QWidget* widget) const {
    if (drawsCommonArrows(baseStyle())) {
        // Without an option the application's layout direction decides. Only the horizontal arrow
        // has a mirrored image.
        const bool rightToLeft =
            option ? option->direction == Qt::RightToLeft : QGuiApplication::isRightToLeft();
        if (standardIcon == SP_ToolBarHorizontalExtensionButton)
            return extensionArrows(
                rightToLeft ? QStringLiteral("toolbar-ext-h-rtl") : QStringLiteral("toolbar-ext-h"),
                {8, 16, 32});
        if (standardIcon == SP_ToolBarVerticalExtensionButton)
            return extensionArrows(QStringLiteral("toolbar-ext-v"), {5, 10, 20});
    }
    return QProxyStyle::standardIcon(standardIcon, option, widget);
}
