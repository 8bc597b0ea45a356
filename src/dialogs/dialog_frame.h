#pragma once

#include <QKeySequence>
#include <QString>

class EventWindow;
class QAction;
class QIcon;
class QToolBar;
class QWidget;
struct Event;

// The window and toolbar every content dialog runs in. Opening disables the main window; the
// window is handed to finishContentDialog when the dialog ends. Escape asks to close the window,
// as its close box does.
class DialogFrame {
  public:
    static constexpr int kInnerWidth = 800;
    static constexpr int kInnerHeight = 500;

    // Runs on the window before it is first shown, for what must be there from the start.
    using WindowPreparation = void (*)(QWidget* window);

    // Opens over the main window (none in tests of a dialog alone).
    explicit DialogFrame(QWidget* mainWindow, WindowPreparation prepare = nullptr);
    ~DialogFrame();
    DialogFrame(const DialogFrame&) = delete;
    DialogFrame& operator=(const DialogFrame&) = delete;

    EventWindow* window() const { return window_; }
    QToolBar* toolbar() const { return toolbar_; }
    int toolbarHeight() const;

    // A toolbar button that posts its command with the dialog window as source. A key, if given,
    // posts the same command while the window is active, and its German name ends the tooltip.
    QAction* addButton(int command, const QIcon& icon, const QString& tooltip,
                       const QKeySequence& key = {});

    // Whether the event is meant for this dialog; the main window's events are not.
    bool owns(const Event& event) const;

    // Keeps the toolbar strip as wide as the window.
    void fitToolbar();

    // Gives up the window, for the closing steps that delete it.
    EventWindow* release();

  private:
    EventWindow* window_;
    QToolBar* toolbar_;
};

// "Ctrl+S" -> "Strg+S", "Alt+Left" -> "Alt+Links": a key as German keyboards label it.
QString germanKeyName(const QKeySequence& key);

// The toolbar button of a dialog window for a command, or nullptr.
QAction* dialogButton(const QWidget* dialogWindow, int command);
