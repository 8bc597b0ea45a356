#include "app/main_window.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>

#include "app/command_menus.h"
#include "app/commands.h"
#include "app/find_bar.h"

#include "editing/cell_delegates.h"
#include "editing/grid_view.h"
#include "platform/desktop/command_numbers.h"
#include "platform/desktop/control_numbers.h"
#include "platform/desktop/event_queue.h"
#include "platform/desktop/icons.h"
#include "platform/desktop/user_dialogs.h"
#include "platform/grid/grid_control.h"
#include "table/table_session.h"

namespace {

// layoutBars starts the edit bar 8 pixels right of the sort box, at 300 + 100 + 8 = 408, so
// changing the position or width here moves that bar too.
constexpr int kSortBoxX = 300;
constexpr int kSortBoxY = 5;
constexpr int kSortBoxWidth = 100;
constexpr int kSortBoxHeight = 20;
constexpr int kFirstColumnWidth = 60;
constexpr int kMinimumWidth = 640;
constexpr int kMinimumHeight = 240;

// A multi-line editor that types Tab itself is marked with this property (see markTakesTab).
bool hasProperty(QWidget* widget, const char* property) {
    // The widget that gets the key may be an inner part of the marked editor, so the parents are
    // searched as well. A mark on a container therefore holds for everything inside it, and a null
    // widget gives false.
    for (QWidget* w = widget; w; w = w->parentWidget()) {
        if (w->property(property).toBool()) return true;
    }
    return false;
}

bool takesTab(QWidget* widget) { return hasProperty(widget, kTakesTabProperty); }

// The cell editor a widget is (or is part of), or nullptr.
QWidget* cellEditorOf(QWidget* widget) {
    for (QWidget* w = widget; w; w = w->parentWidget()) {
        if (w->property(kCellEditorProperty).toBool()) return w;
    }
    return nullptr;
}

// Left, Right, Pos1 and Ende leave a one-line cell editor as they move in the grid, until the user
// clicks into it to place the caret; from then on they move in its text.
int columnMoveCommand(QWidget* widget, int key) {
    QWidget* editor = cellEditorOf(widget);
    if (!editor || takesTab(widget) || CellDelegate::caretPlaced(editor)) return -1;
    switch (key) {
        case Qt::Key_Left:
            return CMD_COLUMN_LEFT;
        case Qt::Key_Right:
            return CMD_COLUMN_RIGHT;
        case Qt::Key_Home:
            return CMD_ROW_START;
        case Qt::Key_End:
            return CMD_ROW_END;
        default:
            return -1;
    }
}

// Up, Down, Bild auf and Bild ab in a one-line cell editor move to another row, as in the grid.
int rowMoveCommand(QWidget* widget, int key) {
    // A multi-line editor needs these keys to move its own cursor, so it is left out although it
    // may also be a cell editor. -1 means that the key is no row move.
    if (!hasProperty(widget, kCellEditorProperty) || takesTab(widget)) return -1;
    switch (key) {
        case Qt::Key_Up:
            return CMD_ROW_UP;
        case Qt::Key_Down:
            return CMD_ROW_DOWN;
        case Qt::Key_PageUp:
            return CMD_PAGE_UP;
        case Qt::Key_PageDown:
            return CMD_PAGE_DOWN;
        default:
            return -1;
    }
}

}  // namespace

MainWindow::MainWindow(QWidget* parent)
    : EventWindow(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                              Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      toolbar_(new QToolBar(this)),
      editBar_(new QToolBar(this)),
      sortBox_(new QComboBox(this)),
      statusBar_(new QStatusBar(this)) {
    setWindowTitle(QStringLiteral("Window"));

    setControlNumber(toolbar_, MAIN_TOOLBAR);
    setControlNumber(sortBox_, SORT_BOX);
    setControlNumber(statusBar_, MAIN_STATUSBAR);
    toolbar_->setObjectName(QStringLiteral("mainToolbar"));
    toolbar_->setMovable(false);
    toolbar_->setFloatable(false);
    toolbar_->setIconSize(QSize(16, 16));
    toolbar_->setToolButtonStyle(Qt::ToolButtonIconOnly);
    // Undo, redo and the edit menu stand right of the sort box, which keeps its place.
    editBar_->setObjectName(QStringLiteral("editToolbar"));
    editBar_->setMovable(false);
    editBar_->setFloatable(false);
    editBar_->setIconSize(QSize(16, 16));
    editBar_->setToolButtonStyle(Qt::ToolButtonIconOnly);
    addCommands();

    findBar_ = new FindBar(this);
    findBar_->hide();

    sortBox_->setObjectName(QStringLiteral("sortBox"));
    sortBox_->setEditable(false);
    sortBox_->setGeometry(kSortBoxX, kSortBoxY, kSortBoxWidth, kSortBoxHeight);
    sortBox_->raise();
    connect(sortBox_, &QComboBox::activated, this, [this](int) {
        postEvent({EventKind::SortBoxPick, SORT_BOX, sortBox_, {}});
    });

    statusBar_->setObjectName(QStringLiteral("mainStatusBar"));
    // The fields are narrow; the small font of the grid keeps their texts whole.
    QFont statusFont(QStringLiteral("Arial"));
    statusFont.setPointSize(8);
    statusBar_->setFont(statusFont);
    for (int field = 0; field < kStatusFieldCount; ++field) {
        auto* label = new QLabel(statusBar_);
        label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        label->setFixedWidth(kStatusFieldWidths[field]);
        statusBar_->addWidget(label);
        statusFields_[field] = label;
    }
    note_ = new QLabel(statusBar_);
    note_->setObjectName(QStringLiteral("statusNote"));
    note_->hide();
    statusBar_->addWidget(note_, 1);
    // How many records a filter leaves; stays visible while a load reports its progress.
    recordCount_ = new QLabel(statusBar_);
    recordCount_->setObjectName(QStringLiteral("recordCount"));
    statusBar_->addPermanentWidget(recordCount_);

    // The three shortcuts act whichever control of this window has the focus.
    qApp->installEventFilter(this);
    layoutBars();
    // Below this the toolbar with the sort box and the status fields could no longer be read.
    setMinimumSize(kMinimumWidth, kMinimumHeight);
}

void MainWindow::addCommands() {
    for (const Command& command : mainWindowCommands()) {
        // The keys of the grid and its editors are answered as commands without an action.
        if (command.bar == CommandBar::None && command.menu == CommandMenu::None) continue;
        QToolBar* bar = command.bar == CommandBar::Main   ? toolbar_
                        : command.bar == CommandBar::Edit ? editBar_
                                                          : nullptr;
        const QIcon icon =
            command.icon.isEmpty() ? QIcon()
            : command.icon.startsWith(':')
                ? pngIcon(command.icon)
                : themeIcon(command.icon, QStringLiteral(":/images/%1.png").arg(command.icon));
        // Set up before it joins a bar: each change of an action on a bar lays the bar out anew.
        auto* action = new QAction(icon, command.text, bar ? static_cast<QObject*>(bar) : this);
        const QString tooltip = command.tooltip.isEmpty() ? command.text : command.tooltip;
        action->setToolTip(command.keyName.isEmpty() ? tooltip
                                                     : tooltip + QStringLiteral(" (") +
                                                           command.keyName + QLatin1Char(')'));
        // A window shortcut: a text field keeps the keys it edits with (Entf deletes a character).
        action->setShortcuts(command.keys);
        action->setShortcutContext(Qt::WindowShortcut);
        action->setCheckable(command.checkable);
        action->setData(command.number);
        connect(action, &QAction::triggered, this, [number = command.number] {
            postEvent({EventKind::Command, number, nullptr, {}});
        });
        if (bar) {
            bar->addAction(action);
        } else {
            addAction(action);
        }
        buttons_[command.number] = action;
    }
    const auto actionOf = [this](int command) { return toolbarButton(command); };
    commandMenu_ = makeCommandMenu(this, editBar_, actionOf);
    contextMenu_ = makeContextMenu(this, actionOf);
}

void MainWindow::showContextMenu(const QPoint& globalPosition) {
    contextMenu_->popup(globalPosition);
}

void MainWindow::setHistoryLabels(const QString& undo, const QString& redo) {
    nameStep(toolbarButton(CMD_UNDO), QStringLiteral("Rückgängig"), undo, QStringLiteral("Strg+Z"));
    nameStep(toolbarButton(CMD_REDO), QStringLiteral("Wiederholen"), redo,
             QStringLiteral("Strg+Y"));
}

void MainWindow::setDiscardLabel(const QString& record) {
    nameDiscard(toolbarButton(CMD_DISCARD), record);
}

// Uses find because operator[] would add a null entry. Callers can get null, for example for
// CMD_FIND_NEXT, since addShortcut does not file its actions.
QAction* MainWindow::toolbarButton(int command) const {
    const auto found = buttons_.find(command);
    return found == buttons_.end() ? nullptr : found->second;
}

// The size hint is known before the bar has been laid out, so the height can be used while the
// window is still being built. layoutBars, createGrid and resizeGrid rely on the same value.
int MainWindow::toolbarHeight() const { return toolbar_->sizeHint().height(); }

int MainWindow::statusBarHeight() const { return statusBar_->sizeHint().height(); }

void MainWindow::setStatusField(int field, const QString& text) {
    if (field < 0 || field >= kStatusFieldCount) return;
    QLabel* label = statusFields_[field];
    // An unchanged text ends here and spares the measuring and the new layout.
    if (label->text() == text) return;
    label->setText(text);
    // A field is as wide as the window's layout gives it, or wider when its text needs it: a
    // number must never show cut.
    const int needed = label->fontMetrics().horizontalAdvance(text) + 2 * label->frameWidth() +
                       2 * label->margin() + 6;
    // With a one-pixel frame and no margin, a text 50 pixels wide needs 50 + 2 + 6 = 58: a field
    // of 40 grows to 58, one of 80 stays. A shorter text later lets the field shrink again, but
    // not below its table width.
    label->setFixedWidth(std::max(kStatusFieldWidths[field], needed));
}

QString MainWindow::recordCount() const { return recordCount_->text(); }

QString MainWindow::statusField(int field) const {
    return field >= 0 && field < kStatusFieldCount ? statusFields_[field]->text() : QString();
}

int MainWindow::findBarHeight() const {
    // isHidden asks for the bar's own state. isVisible would also be false while the window is not
    // yet shown, and the bar would then get no height.
    return findBar_->isHidden() ? 0 : findBar_->sizeHint().height();
}

void MainWindow::setFindBarShown(bool shown) {
    findBar_->setVisible(shown);
    // The bar's height counts as 0 while it is hidden, so the layout must follow the change. The
    // grid is not resized here; resizeGrid takes the new height into account when it is called.
    layoutBars();
}

void MainWindow::setRecordCount(const QString& text) {
    recordCount_->setText(text);
    recordCount_->setVisible(!text.isEmpty());
}

void MainWindow::setNote(const QString& text) {
    note_->setText(text);
    note_->setVisible(!text.isEmpty());
}

QString MainWindow::note() const { return note_->text(); }

// Stacks the bars from the window edges inward. With a height of 600, a status bar of 22 and a
// find bar of 30, the find bar starts at 548. The edit bar takes what is left right of the sort
// box, and max keeps its width from going negative in a narrow window.
void MainWindow::layoutBars() {
    toolbar_->setGeometry(0, 0, width(), toolbarHeight());
    const int editBarX = kSortBoxX + kSortBoxWidth + 8;
    editBar_->setGeometry(editBarX, 0, std::max(0, width() - editBarX), toolbarHeight());
    statusBar_->setGeometry(0, height() - statusBarHeight(), width(), statusBarHeight());
    findBar_->setGeometry(0, height() - statusBarHeight() - findBarHeight(), width(),
                          findBarHeight());
    sortBox_->raise();
}

void MainWindow::resizeEvent(QResizeEvent* event) {
    layoutBars();
    EventWindow::resizeEvent(event);
}

void MainWindow::addColumn(GridView& view, int column, const QString& name, int width) {
    // The first column keeps the width the grid was made with.
    if (column > 0) view.gridControl->setColumnWidth(column, width);
    sortBox_->addItem(name);
    // The box goes back to its first entry after each added column, so it does not matter how many
    // columns follow.
    sortBox_->setCurrentIndex(0);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    // A view claims keys such as F2 and Entf for editing it never does here: they stay the
    // window's commands. (Text fields still claim the keys they edit with.)
    if (event->type() == QEvent::ShortcutOverride && qobject_cast<QAbstractItemView*>(watched) &&
        static_cast<QWidget*>(watched)->window() == this)
        return true;
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType()) return false;
    auto* widget = static_cast<QWidget*>(watched);
    if (widget->window() != this || !isEnabled() || hasProperty(widget, kOwnKeysProperty))
        return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
    if (key->key() == Qt::Key_Backtab && (modifiers & ~Qt::ShiftModifier) == Qt::NoModifier &&
        !takesTab(widget)) {
        postEvent({EventKind::Command, CMD_BACKTAB, nullptr, {}});
        return true;
    }
    if (modifiers != Qt::NoModifier) return false;
    int command = rowMoveCommand(widget, key->key());
    if (command < 0) command = columnMoveCommand(widget, key->key());
    switch (command >= 0 ? 0 : key->key()) {
        case 0:
            break;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            command = CMD_ENTER;
            break;
        case Qt::Key_Escape:
            command = CMD_ESCAPE;
            break;
        case Qt::Key_Tab:
            if (takesTab(widget)) return false;
            command = CMD_TAB;
            break;
        default:
            return false;
    }
    postEvent({EventKind::Command, command, nullptr, {}});
    return true;
}

std::unique_ptr<MainWindow> createMainWindow(int x, int y, int innerWidth, int innerHeight,
                                             TableSession& grid, GridView& view,
                                             const QString& tableName, const QFont& font) {
    auto window = std::make_unique<MainWindow>();
    window->move(x, y);
    window->resize(innerWidth, innerHeight);
    window->show();
    // Boxes and dialogs belong to this window when no other of the program's is active.
    setDialogOwner(window.get());

    const int toolbarHeight = window->toolbarHeight();
    const int statusHeight = window->statusBarHeight();
    createGrid(window.get(), grid, view, QStringLiteral("Datenfenster"), 10, 5, innerWidth - 15,
               innerHeight - toolbarHeight - statusHeight - 10, font, 1);
    window->setWindowTitle(QStringLiteral("Daten der Tabelle '") + tableName + QLatin1Char('\''));
    return window;
}

void createGrid(QWidget* window, TableSession& grid, GridView& view,
                const QString& firstColumnTitle, int x, int y, int width, int height,
                const QFont& font, int idColumn) {
    grid.unbind();
    view.x = x;
    view.y = y;
    view.width = width;
    view.height = height;
    view.current = {};
    view.font = font;
    view.window = window;

    auto* main = qobject_cast<MainWindow*>(window);
    const int toolbarHeight = main ? main->toolbarHeight() : 0;
    auto* control = new GridControl(window, grid.model);
    control->setObjectName(QStringLiteral("grid"));
    control->setGeometry(x, y + toolbarHeight, width, height);
    control->addColumn(0, firstColumnTitle, kFirstColumnWidth);
    control->setFont(font);
    view.gridControl = control;
    grid.model = control->gridModel();
    // A short note stands in the note field a few seconds, unless another one took its place.
    if (main)
        view.note = [main](const QString& text) {
            main->setNote(text);
            QTimer::singleShot(5000, main, [main, text] {
                if (main->note() == text) main->setNote({});
            });
        };
    control->setToolTip(QStringLiteral("Edit: Click auf Listenelement"));
    if (main) {
        control->setContextMenuPolicy(Qt::CustomContextMenu);
        QObject::connect(control, &QWidget::customContextMenuRequested, main,
                         [main, control](const QPoint& at) {
                             main->showContextMenu(control->viewport()->mapToGlobal(at));
                         });
    }
    control->show();

    if (idColumn <= 0)
        showMessage(QStringLiteral("Hinweis"), QStringLiteral("Keine ID-Spalte definiert"));
    view.delegates.clear();
}

// Changes the size alone; the position from createGrid stays. In a window of 800 x 600 with a
// toolbar of 30, a status bar of 22 and a find bar of 30, the grid becomes 784 x 502, and 532 high
// once the find bar is hidden.
void resizeGrid(QWidget* window, GridView& view) {
    auto* main = qobject_cast<MainWindow*>(window);
    const int statusHeight = main ? main->statusBarHeight() + main->findBarHeight() : 0;
    const int toolbarHeight = main ? main->toolbarHeight() : 0;
    view.gridControl->resize(window->width() - 16,
                             window->height() - statusHeight - toolbarHeight - 16);
}
