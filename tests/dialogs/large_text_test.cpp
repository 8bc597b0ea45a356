#include <QElapsedTimer>
#include <QPlainTextDocumentLayout>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <algorithm>
#include <cstdio>

#include "dialogs/dialog_fixture.h"
#include "dialogs/text_content_dialog.h"
#include "platform/desktop/command_numbers.h"
#include "platform/desktop/control_numbers.h"
#include "platform/desktop/event_window.h"
#include "support/time_budget.h"

namespace {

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

// The lines of a document that have been laid out for showing.
int laidOutLines(const QTextDocument* document) {
    int lines = 0;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
        lines += block.layout() && block.layout()->lineCount() > 0;
    return lines;
}

// Opening, jumping to the end and taking over must not lay out the whole text. Each step may take
// what the text costs to hold at all, the time to make a plain document of it here and now, but
// not what laying out 200,000 lines would add to that.
TEST_F(LargeTextTest, OpensScrollsToTheEndAndIsTakenOverQuickly) {
    const QString text = largeRemark();
    ASSERT_EQ(text.size(), 15000000);
    QElapsedTimer baselineClock;
    baselineClock.start();
    {
        QTextDocument document;
        document.setDocumentLayout(new QPlainTextDocumentLayout(&document));
        document.setPlainText(text);
    }
    const qint64 baselineMs = baselineClock.elapsed();
    const qint64 limitMs = kGuardFactor * std::max<qint64>(baselineMs, 1);
    content(kTextColumn) = textToBuffer(text);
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
    EXPECT_LT(laidOutLines(editor->document()), 2000) << "only the lines around the view";

    EXPECT_FALSE(dialog->answer({EventKind::Command, CMD_TAKE_OVER, dialog->window(), {}}));
    dialog.reset();
    QCoreApplication::processEvents();
    const qint64 takeOverMs = clock.restart();
    ASSERT_TRUE(content(kTextColumn));
    EXPECT_EQ(bufferToText(*content(kTextColumn)), text);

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
        "[   TIME   ] plain document %lld ms; open %lld ms, Ctrl+End %lld ms, take-over "
        "%lld ms, reopen+close %lld ms\n",
        static_cast<long long>(baselineMs), static_cast<long long>(openMs),
        static_cast<long long>(endMs), static_cast<long long>(takeOverMs),
        static_cast<long long>(reopenMs));
    for (const qint64 stepMs : {openMs, endMs, takeOverMs, reopenMs})
        EXPECT_LT(stepMs, limitMs);
}

}  // namespace
