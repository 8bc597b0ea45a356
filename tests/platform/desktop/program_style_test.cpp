#include "platform/desktop/program_style.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QStyleFactory>
#include <QStyleOption>
#include <memory>

#include "platform/desktop/icons.h"

namespace {

QImage imageOf(const QIcon& icon, const QSize& size, QIcon::Mode mode = QIcon::Normal) {
    return icon.pixmap(size, mode).toImage().convertToFormat(QImage::Format_ARGB32);
}

// The same sizes and, at each of them and between them, the same pixels in every mode.
void expectSameIcon(const QIcon& ours, const QIcon& theirs) {
    ASSERT_FALSE(theirs.isNull());
    EXPECT_EQ(ours.availableSizes(), theirs.availableSizes());
    QList<QSize> sizes = theirs.availableSizes();
    sizes << QSize(12, 12) << QSize(24, 24) << QSize(64, 64);
    for (const QSize& size : sizes) {
        for (const QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled, QIcon::Active}) {
            SCOPED_TRACE(testing::Message()
                         << size.width() << "x" << size.height() << " mode " << mode);
            EXPECT_EQ(imageOf(ours, size, mode), imageOf(theirs, size, mode));
        }
    }
}

TEST(ProgramStyle, ToolbarExtensionArrowsAreTheBaseStylesOwn) {
    struct Case {
        const char* style;
        QStyle::StandardPixmap arrow;
        Qt::LayoutDirection direction;
    };
    const Case cases[] = {
        {"Fusion", QStyle::SP_ToolBarHorizontalExtensionButton, Qt::LeftToRight},
        {"Fusion", QStyle::SP_ToolBarHorizontalExtensionButton, Qt::RightToLeft},
        {"Fusion", QStyle::SP_ToolBarVerticalExtensionButton, Qt::LeftToRight},
        {"Windows", QStyle::SP_ToolBarHorizontalExtensionButton, Qt::LeftToRight},
        {"Windows", QStyle::SP_ToolBarVerticalExtensionButton, Qt::RightToLeft},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.style << " " << c.arrow << " " << c.direction);
        const std::unique_ptr<QStyle> base(QStyleFactory::create(QString::fromLatin1(c.style)));
        ASSERT_NE(base, nullptr);
        ProgramStyle ours(QStyleFactory::create(QString::fromLatin1(c.style)));
        QStyleOption option;
        option.direction = c.direction;
        expectSameIcon(ours.standardIcon(c.arrow, &option), base->standardIcon(c.arrow, &option));
    }
}

TEST(ProgramStyle, OtherIconsComeFromTheBaseStyle) {
    const std::unique_ptr<QStyle> base(QStyleFactory::create(QStringLiteral("Fusion")));
    ProgramStyle ours(QStyleFactory::create(QStringLiteral("Fusion")));
    for (const QStyle::StandardPixmap icon :
         {QStyle::SP_LineEditClearButton, QStyle::SP_ArrowLeft, QStyle::SP_MessageBoxQuestion}) {
        SCOPED_TRACE(icon);
        expectSameIcon(ours.standardIcon(icon), base->standardIcon(icon));
    }
}

TEST(PngIcon, ReadsAsQIconWouldAndNothingForNoImage) {
    for (const char* resource :
         {":/images/new_row.png", ":/images/reload.png", ":/images/arrow_back.png"}) {
        SCOPED_TRACE(resource);
        expectSameIcon(pngIcon(QString::fromLatin1(resource)),
                       QIcon(QString::fromLatin1(resource)));
    }
    EXPECT_TRUE(pngIcon(QString()).isNull());
    EXPECT_TRUE(pngIcon(QStringLiteral(":/images/no_such_image.png")).isNull());
    EXPECT_TRUE(pngPixmap(QStringLiteral(":/images/no_such_image.png")).isNull());
}

}  // namespace
