/*
 * Compares icons by their pixels: those the program's style and PNG loader deliver against those
 * of a plain Qt style or QIcon. A shared helper renders both sides at several sizes and modes and
 * expects equal images. The theme test instead builds a small icon theme on disk and switches Qt
 * to it, to see when the theme's icon wins over the built-in image. That test changes settings
 * shared by the whole process, so it notes the old ones first and puts them back at its end.
 */
#include "platform/desktop/program_style.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QStyleFactory>
#include <QStyleOption>
#include <QTemporaryDir>
#include <memory>

#include "platform/desktop/icons.h"

namespace {

QImage imageOf(const QIcon& icon, const QSize& size, QIcon::Mode mode = QIcon::Normal) {
    // QImage's comparison takes the format into account, so both sides are brought to the same one
    // first.
    return icon.pixmap(size, mode).toImage().convertToFormat(QImage::Format_ARGB32);
}

// The same sizes and, at each of them and between them, the same pixels in every mode.
void expectSameIcon(const QIcon& ours, const QIcon& theirs) {
    // Without this, two missing icons would compare as equal. The assertion leaves only this
    // helper, and the calling test goes on.
    ASSERT_FALSE(theirs.isNull());
    EXPECT_EQ(ours.availableSizes(), theirs.availableSizes());
    QList<QSize> sizes = theirs.availableSizes();
    // Sizes the icon may not have itself, so that its scaling or its choice of the nearest image
    // is compared as well.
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
        // The program's style gets an instance of its own, because the one in base is deleted by
        // its unique_ptr.
        ProgramStyle ours(QStyleFactory::create(QString::fromLatin1(c.style)));
        QStyleOption option;
        // The horizontal arrow depends on the reading direction, which reaches the style only
        // through this option.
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

// A desktop theme's icon is taken where it has one; with only the base theme our own image is.
TEST(ThemeIcon, TakesTheDesktopThemesIconAndOursWithoutOne) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    QDir(root.path()).mkpath(QStringLiteral("Probe/22x22/actions"));
    QFile index(root.filePath(QStringLiteral("Probe/index.theme")));
    ASSERT_TRUE(index.open(QIODevice::WriteOnly));
    index.write(
        "[Icon Theme]\nName=Probe\nDirectories=22x22/actions\n\n"
        "[22x22/actions]\nSize=22\nType=Fixed\n");
    // The index has to be on disk before Qt looks the theme up, and until the file is closed the
    // text may still sit in its buffer.
    index.close();
    QImage red(22, 22, QImage::Format_ARGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(root.filePath(QStringLiteral("Probe/22x22/actions/edit-undo.png"))));

    // Theme name and search paths are static in QIcon, so later tests in the same process would
    // see the changed values.
    const QString themeBefore = QIcon::themeName();
    const QStringList pathsBefore = QIcon::themeSearchPaths();
    // With only the temporary folder to search, the icons of the desktop running the test do not
    // take part.
    QIcon::setThemeSearchPaths({root.path()});
    const QString fallback = QStringLiteral(":/images/edit-undo.png");
    const QImage ours = imageOf(pngIcon(fallback), QSize(22, 22));
    // A null image would make the comparisons with the fallback below meaningless.
    ASSERT_FALSE(ours.isNull());
    struct Case {
        const char* theme;
        const char* name;
        bool theirs;
    };
    // Probe holds edit-undo and nothing else, so edit-redo gets the fallback, which is the same
    // edit-undo image for every case. The hicolor case has no folder of that name under the search
    // path and falls back too.
    const Case cases[] = {
        {"Probe", "edit-undo", true},
        {"Probe", "edit-redo", false},
        {"hicolor", "edit-undo", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.theme << " " << c.name);
        QIcon::setThemeName(QString::fromLatin1(c.theme));
        const QImage shown =
            imageOf(themeIcon(QString::fromLatin1(c.name), fallback), QSize(22, 22));
        if (c.theirs) {
            // The theme's image is solid red at the very size asked for, so any one pixel
            // identifies it.
            EXPECT_EQ(shown.pixel(5, 5), qRgb(255, 0, 0));
        } else {
            EXPECT_EQ(shown, ours);
        }
    }
    QIcon::setThemeSearchPaths(pathsBefore);
    QIcon::setThemeName(themeBefore);
}

}  // namespace
