#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>
#include <cstdio>

#include "dialogs/dialog_fixture.h"
#include "dialogs/text_content_dialog.h"
#include "platform/desktop/command_numbers.h"
#include "platform/desktop/control_numbers.h"
#include "platform/desktop/event_window.h"
#include "support/time_budget.h"

namespace {

// Generous limits: the steps take well under a second each on a plain build. Ctrl+End is answered
// in milliseconds unless the editor lays out the whole text first, which takes seconds.
constexpr qint64 kKeyLimitMs = 1000;
constexpr qint64 kStepLimitMs = 8000;

// 200,000 lines of 75 characters: 15 million characters, 30 MB as stored.
QString largeRemark() {
    QString text;
    text.reserve(200000 * 75);
    // No-break spaces, a tab, umlauts and a character beyond 16 bits must come back unchanged.
    const QString filler = QStringLiteral(
        "Schraube\tM8\u00A0x\u00A040 \u20AC 0,12 \u2013 Gr\u00FC\u00DFe \U0001F600 ");
    for (int line = 0; line < 200000; ++line) {
        text += QStringLiteral("%1 ").arg(line, 6, 10, QLatin1Char('0'));
        text += filler;
        text += QString(74 - 7 - filler.size(), QLatin1Char('.'));
        text += QLatin1Char('\n');
    }
    return text;
}

class LargeTextTest : public DialogGridTest {
  protected:
    void SetUp() override {
        DialogGridTest::SetUp();
        openCell(kTextColumn);
    }
};

// Opening, jumping to the end and taking over must not lay out the whole text.
TEST_F(LargeTextTest, OpensScrollsToTheEndAndIsTakenOverQuickly) {
    const QString text = largeRemark();
    ASSERT_EQ(text.size(), 15000000);
    column(kTextColumn).blobMem = textToBuffer(text);
    view.gridControl->setCellValue(kRow, kTextColumn, QStringLiteral("[TXT]"));

    QElapsedTimer clock;
    clock.start();
    auto dialog = std::make_unique<TextContentDialog>(grid, view, rowKey(), kTextColumn);
    QCoreApplication::processEvents();
    const qint64 openMs = clock.restart();

    auto* editor = dialog->editor();
    QTest::keyClick(editor, Qt::Key_End, Qt::ControlModifier);
    QCoreApplication::processEvents();
    const qint64 endMs = clock.restart();
    EXPECT_TRUE(editor->textCursor().atEnd());
    EXPECT_GT(editor->verticalScrollBar()->value(), 0);
    EXPECT_TRUE(editor->viewport()->rect().contains(editor->cursorRect())) << "the end is in view";

    EXPECT_FALSE(dialog->answer({EventKind::Command, CMD_TAKE_OVER, dialog->window(), {}}));
    dialog.reset();
    QCoreApplication::processEvents();
    const qint64 takeOverMs = clock.restart();
    ASSERT_TRUE(column(kTextColumn).blobMem);
    EXPECT_EQ(bufferToText(*column(kTextColumn).blobMem), text);

    // Reopening the stored text and closing again.
    openCell(kTextColumn);
    clock.restart();
    dialog = std::make_unique<TextContentDialog>(grid, view, rowKey(), kTextColumn);
    QCoreApplication::processEvents();
    EXPECT_FALSE(dialog->answer({EventKind::CloseRequest, -1, dialog->window(), {}}));
    dialog.reset();
    QCoreApplication::processEvents();
    const qint64 reopenMs = clock.restart();

    std::printf(
        "[   TIME   ] open %lld ms, Ctrl+End %lld ms, take-over %lld ms, reopen+close %lld ms\n",
        static_cast<long long>(openMs), static_cast<long long>(endMs),
        static_cast<long long>(takeOverMs), static_cast<long long>(reopenMs));
    EXPECT_LT(openMs, timeBudgetMs(kStepLimitMs));
    EXPECT_LT(endMs, timeBudgetMs(kKeyLimitMs));
    EXPECT_LT(takeOverMs, timeBudgetMs(kStepLimitMs));
    EXPECT_LT(reopenMs, timeBudgetMs(kStepLimitMs));
}

}  // namespace
