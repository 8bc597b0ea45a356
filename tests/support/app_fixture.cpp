#include "support/app_fixture.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QTest>

#include "app/configuration.h"
#include "editing/cell_delegates.h"
#include "editing/editor_placement.h"

AppFixture::AppFixture(const QString& schemaAndRows)
    : database(schemaAndRows), workingDirectory(database.dirPath()), loop(info, grid, view) {
    start(QString::fromLatin1(kDatabaseFile), QString::fromLatin1(kTableName));
}

AppFixture::AppFixture(const QString& schemaAndRows, const QString& table)
    : database(schemaAndRows), workingDirectory(database.dirPath()), loop(info, grid, view) {
    start(QString::fromLatin1(kDatabaseFile), table);
}

AppFixture::AppFixture(const Named& named)
    : database(QString(), QStringLiteral("unused.sqlite3")),
      workingDirectory(database.dirPath()),
      loop(info, grid, view) {
    start(named.name, QString::fromLatin1(kTableName));
}

AppFixture::AppFixture(const Named& named, const QString& table)
    : database(QString(), QStringLiteral("unused.sqlite3")),
      workingDirectory(database.dirPath()),
      loop(info, grid, view) {
    start(named.name, table);
}

void AppFixture::start(const QString& databaseName, const QString& table) {
    clearEvents();
    EXPECT_EQ(openDB(databaseName, info).outcome, OpenOutcome::Opened);
    grid.model = &rows;
    window = (createMainWindow(kWindowLeft, kWindowTop, kWindowInnerWidth, kWindowInnerHeight, grid,
                               view, table, makeCellFont()));
    defineConfiguredColumns(grid, view, info, window.get(), table);
    QApplication::setActiveWindow(window.get());
    startEventLoop(loop);
    // The tests work on the whole table; a load in slices is tested on its own.
    finishLoading(loop);
    runPending();
}

AppFixture::~AppFixture() {
    setBusyWaitObserver({});
    setIdleWork({});
    // A load still running ends before the grid it fills goes.
    loop.load.reset();
    window.reset();
    clearEvents();
}

void AppFixture::runPending() {
    QApplication::processEvents();
    while (auto event = takeEvent()) {
        answerEvent(loop, *event);
        if (finishLoads) finishLoading(loop);
        prepareWait(loop);
        QApplication::processEvents();
    }
    prepareWait(loop);
}

void AppFixture::clickCell(int row, int column) {
    // The row is a stored row: where it shows depends on a filter.
    const QModelIndex cell = control()->gridModel()->index(control()->shownPosition(row), column);
    control()->scrollTo(cell);
    const QRect rect = control()->visualRect(cell);
    QTest::mouseClick(control()->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
    runPending();
}

QPoint AppFixture::cellButtonPoint() const {
    const auto* content =
        qobject_cast<const ContentCellDelegate*>(delegateOf(view, view.current.col));
    const int row = activeRow();
    if (!content || row < 0) return {};
    const QRect cell = control()->visualRect(
        control()->gridModel()->index(control()->shownPosition(row), view.current.col));
    return content->buttonRect(cell, control()->fontMetrics()).center();
}

void AppFixture::clickCellButton() {
    QTest::mouseClick(control()->viewport(), Qt::LeftButton, Qt::NoModifier, cellButtonPoint());
    runPending();
}

void AppFixture::clickButton(int command) {
    window->toolbarButton(command)->trigger();
    runPending();
}

void AppFixture::sendCommand(int command) {
    postEvent({EventKind::Command, command, nullptr, {}});
    runPending();
}

void AppFixture::pressKey(Qt::Key key) {
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : window.get();
    QTest::keyClick(target, key);
    runPending();
}

QString AppFixture::status(int field) const { return window->statusField(field); }

RecordKey AppFixture::key(int row) const { return recordKeyOfRow(grid, row); }

bool AppFixture::changed(int row) const { return grid.pending.hasChanges(key(row)); }

bool AppFixture::save(int row) { return !saveGridRow(db(), grid, key(row)); }

int AppFixture::activeRow() const { return currentRow(grid, view); }

void AppFixture::edit(int row, int column, const QString& text) {
    EXPECT_TRUE(setCellByUser(grid, key(row), column, text, row));
}
