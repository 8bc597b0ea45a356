#pragma once

#include <QString>

class EventWindow;
class QAction;
class QIcon;
class QToolBar;
class QWidget;
struct Event;
struct GridTable;

// The window and toolbar every content dialog runs in. Opening disables the main window; the
// window is handed to finishContentDialog when the dialog ends.
class DialogFrame {
  public:
    static constexpr int kInnerWidth = 800;
    static constexpr int kInnerHeight = 500;

    explicit DialogFrame(GridTable& grid);
    ~DialogFrame();
    DialogFrame(const DialogFrame&) = delete;
    DialogFrame& operator=(const DialogFrame&) = delete;

    EventWindow* window() const { return window_; }
    QToolBar* toolbar() const { return toolbar_; }
    int toolbarHeight() const;

    // A toolbar button that posts its command with the dialog window as source.
    QAction* addButton(int command, const QIcon& icon, const QString& tooltip);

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

// The toolbar button of a dialog window for a command, or nullptr.
QAction* dialogButton(const QWidget* dialogWindow, int command);
