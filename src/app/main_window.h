#pragma once

#include <QFont>
#include <QKeySequence>
#include <QList>
#include <QString>
#include <QWidget>
#include <map>
#include <memory>

#include "platform/desktop/event_window.h"

class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QStatusBar;
class QToolBar;
class FindBar;
struct TableSession;
struct GridView;

// The program's only permanent window: toolbar with the sort box, the grid and the status bar,
// laid out by hand so that every control sits at the pixel position the program gives it.
class MainWindow : public EventWindow {
    Q_OBJECT
  public:
    static constexpr int kStatusFieldCount = 5;
    static constexpr int kStatusFieldWidths[kStatusFieldCount] = {150, 150, 100, 100, 100};

    explicit MainWindow(QWidget* parent = nullptr);

    QToolBar* toolbar() const { return toolbar_; }
    // Undo, redo, export, import and the menu's button.
    QToolBar* editBar() const { return editBar_; }
    QComboBox* sortBox() const { return sortBox_; }
    QStatusBar* statusBar() const { return statusBar_; }
    int toolbarHeight() const;
    int statusBarHeight() const;

    // A command's action: a toolbar button, an entry of the menu and the grid's context menu (see
    // commands.h).
    QAction* toolbarButton(int command) const;
    // The menu behind the button right of the sort box, with a submenu for each title.
    QMenu* commandMenu() const { return commandMenu_; }
    QMenu* contextMenu() const { return contextMenu_; }
    // The undo and redo entries name what they would do ("Rückgängig: Artikel von ID 5").
    void setHistoryLabels(const QString& undo, const QString& redo);
    // The discard entry names the record it works on.
    void setDiscardLabel(const QString& record);
    // The context menu at a point on the screen (a right click on the grid).
    void showContextMenu(const QPoint& globalPosition);
    FindBar* findBar() const { return findBar_; }
    void setFindBarShown(bool shown);
    int findBarHeight() const;  // 0 while the bar is hidden
    // The record count a filter leaves, right in the status bar; empty hides it.
    void setRecordCount(const QString& text);
    // A short note beside the fields ("Aktualisiert 14:03", a load's progress, a wait for a lock):
    // it stands in a field of its own and never covers the fields; empty hides it.
    void setNote(const QString& text);
    QString note() const;
    QString recordCount() const;
    void setStatusField(int field, const QString& text);
    QString statusField(int field) const;

    // Adds a defined column's sort box entry and its width on screen.
    void addColumn(GridView& view, int column, const QString& name, int width);

  protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // Makes the actions of the commands, their buttons and the menus.
    void addCommands();

    void layoutBars();

    QToolBar* toolbar_;
    QToolBar* editBar_;
    QComboBox* sortBox_;
    QStatusBar* statusBar_;
    QLabel* statusFields_[kStatusFieldCount] = {};
    std::map<int, QAction*> buttons_;
    FindBar* findBar_ = nullptr;
    QMenu* commandMenu_ = nullptr;
    QMenu* contextMenu_ = nullptr;
    QLabel* recordCount_ = nullptr;
    QLabel* note_ = nullptr;
};

// Creates and shows the main window with its controls and the grid over the table's rows; fills
// the grid's first fields.
std::unique_ptr<MainWindow> createMainWindow(int x, int y, int innerWidth, int innerHeight,
                                             TableSession& grid, GridView& view,
                                             const QString& tableName, const QFont& font);
// The grid control in the window, showing the table's model (one of its own when the table has
// none yet).
void createGrid(QWidget* window, TableSession& grid, GridView& view,
                const QString& firstColumnTitle, int x, int y, int width, int height,
                const QFont& font, int idColumn);
// Keeps the grid fitted to the window, with a margin of 8 pixels on each side.
void resizeGrid(QWidget* window, GridView& view);
