#pragma once

#include <string>

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <memory>

#include "database/column_definitions.h"
#include "database/database.h"
#include "editing/editor_placement.h"
#include "editing/grid_view.h"
#include "platform/desktop/event_queue.h"
#include "platform/desktop/event_window.h"
#include "platform/grid/grid_control.h"
#include "table/row_loading.h"
#include "table/table_session.h"

// A window standing in for the main window, with the grid of the Lager table reduced to the columns
// the dialogs work on, three rows, and the contents of the middle row loaded.
class DialogGridTest : public ::testing::Test {
  protected:
    static constexpr int kIdColumn = 0;
    static constexpr int kTextColumn = 1;
    static constexpr int kPictureColumn = 2;
    static constexpr int kUrlColumn = 3;
    static constexpr int kRow = 1;

    void SetUp() override {
        clearEvents();
        DBInfo info;
        info.tables.push_back(TableInfo{QStringLiteral("Lager"), {}, {}, false, {}});
        window_ = std::make_unique<EventWindow>();
        window_->resize(1100, 500);
        window_->show();
        view.window = window_.get();
        view.gridControl = new GridControl(window_.get(), &model);
        view.gridControl->setGeometry(10, 40, 1085, 400);
        grid.model = &model;
        grid.model->insertColumnAt(0, QStringLiteral("Datenfenster"));
        view.gridControl->show();
        const struct {
            const char* name;
            const char* type;
            int changeable;
        } columns[] = {{"ID", "INTEGER", 0},
                       {"Bemerkung", "EDIT1", 1},
                       {"Abbildung", "PIC", 1},
                       {"WWW_Infos", "URL", 1}};
        auto schema = std::make_shared<TableSchema>();
        schema->table = QStringLiteral("Lager");
        schema->idCol = 1;
        for (const auto& c : columns)
            defineGridColumn(*schema, info, QString::fromLatin1(c.name),
                             QString::fromLatin1(c.type), {}, c.changeable, 100);
        grid.bindSchema(std::move(schema));
        for (int k = 0; k < grid.schema().colCount; ++k)
            view.gridControl->setColumnWidth(k, 100);
        installCellDelegates(grid, view);
        for (int row = 0; row < 3; ++row) {
            std::string key;
            RecordKey::fromInteger(row + 11).encode(key);
            view.gridControl->gridModel()->appendRow({}, key);
            view.gridControl->setCellValue(row, kIdColumn, QString::number(row + 11));
        }
        grid.contentKey = RecordKey::fromInteger(12);
        view.gridControl->selectGridRow(0);
    }

    void TearDown() override {
        window_.reset();
        clearEvents();
    }

    // Makes the cell the active one in edit mode, where it shows its button, as before the click
    // that opens the dialog. A dialog's column opens no editor in the cell.
    void openCell(int column) {
        view.editMode = true;
        view.current = cellOfRow(grid, kRow, column);
        EXPECT_FALSE(placeEditor(grid, view));
        EXPECT_FALSE(view.editorShown);
    }

    // The contents the grid holds of the record in edit, by column.
    std::optional<ContentBuffer>& content(int index) { return grid.content(index); }
    QString cell(int column) const { return view.gridControl->cellText(kRow, column); }
    EventWindow* mainWindow() const { return window_.get(); }

    // What every dialog leaves behind when it has ended.
    void expectGridHandedBack() {
        EXPECT_TRUE(window_->isEnabled());
        EXPECT_TRUE(QTest::qWaitFor(
            [this] { return QApplication::activeWindow() == window_.get(); }, 5000));
        EXPECT_TRUE(view.gridControl->isEnabled());
        EXPECT_EQ(window_->focusWidget(), view.gridControl);
        EXPECT_EQ(view.gridControl->selectedRow(), kRow);
        EXPECT_FALSE(view.editorShown);
    }

    // The record in the middle row, which the dialogs work on.
    RecordKey rowKey() const { return recordKeyOfRow(grid, kRow); }

    GridModel model;
    TableSession grid;
    GridView view;

  private:
    std::unique_ptr<EventWindow> window_;
};

inline QByteArray bytesOf(std::initializer_list<int> values) {
    QByteArray bytes;
    for (int v : values)
        bytes.append(static_cast<char>(v));
    return bytes;
}

inline QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        ADD_FAILURE() << "cannot write " << path.toStdString();
    }
    return path;
}

// The open dialog window, for code that runs inside a dialog's own loop.
inline QWidget* openDialogWindow() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible() && widget->windowTitle() == QStringLiteral("Editor")) return widget;
    }
    return nullptr;
}

// Runs action once the dialog's loop waits for events.
template <typename Action>
void whileDialogRuns(Action action) {
    QTimer::singleShot(0, [action] {
        QWidget* dialog = openDialogWindow();
        ASSERT_NE(dialog, nullptr);
        action(dialog);
    });
}

// Ends a dialog's own loop that a failed test would leave waiting forever.
class DialogWatchdog {
  public:
    explicit DialogWatchdog(int milliseconds = 30000) {
        timer_.setSingleShot(true);
        QObject::connect(&timer_, &QTimer::timeout, [] {
            if (QWidget* dialog = openDialogWindow()) {
                ADD_FAILURE() << "the dialog did not end";
                postEvent({EventKind::CloseRequest, -1, dialog, {}});
            }
        });
        timer_.start(milliseconds);
    }

  private:
    QTimer timer_;
};
